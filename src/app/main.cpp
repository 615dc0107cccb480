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
  // The command line is one path: the words after the program's name, as
  // typed. They are taken before Qt removes the options it knows (-style,
  // -reverse, ...), which may be words of a file name.
  QStringList words;
  for (int i = 1; i < argc; ++i) words << QString::fromLocal8Bit(argv[i]);
  const QString commandLine = words.join(QLatin1Char(' '));

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Orbel"));
  QApplication::setApplicationVersion(QString::fromLatin1(orbel::kOrbelVersion));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/orbel/orbel.svg")));
  QGuiApplication::setDesktopFileName(QStringLiteral("orbel"));

  orbel::ui::QtDialogs dialogs;
  orbel::ui::frmMain window(orbel::TheDocument(), dialogs);
  dialogs.SetParent(&window);
  if (!window.Form_Load(commandLine)) return 1;
  window.show();
  return QApplication::exec();
}
