#include "OrbelIcon.h"

#include <QDir>
#include <QString>
#include <QStringList>

namespace orbel::ui {

QIcon OrbelIcon() {
  QIcon icon;
  const QDir folder(QStringLiteral(":/orbel/png"));
  for (const QString& name : folder.entryList({QStringLiteral("orbel-*.png")}, QDir::Files)) {
    icon.addFile(folder.filePath(name));  // the size is read from the file
  }
  return icon;
}

}  // namespace orbel::ui
