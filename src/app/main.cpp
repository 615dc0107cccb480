// The editor: one window on the one document, optionally opened on the MAD
// file named on the command line.

#include <QApplication>
#include <QIcon>
#include <QStringList>

#include "MadDocument.h"
#include "OrbelVersion.h"
#include "QtDialogs.h"
#include "frmMain.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Orbel"));
  QApplication::setApplicationVersion(QString::fromLatin1(orbel::kOrbelVersion));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/orbel/orbel.svg")));
  QGuiApplication::setDesktopFileName(QStringLiteral("orbel"));

  // The command line is one path: the words after the program's name, as typed.
  QStringList words = QApplication::arguments();
  words.removeFirst();
  const QString commandLine = words.join(QLatin1Char(' '));

  orbel::ui::QtDialogs dialogs;
  orbel::ui::frmMain window(orbel::TheDocument(), dialogs);
  dialogs.SetParent(&window);
  if (!window.Form_Load(commandLine)) return 1;
  window.show();
  return QApplication::exec();
}
