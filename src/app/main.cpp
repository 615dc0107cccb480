// The editor: one window on the one document, optionally opened on the MAD
// file named on the command line.

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QIcon>

#include "MadDocument.h"
#include "OrbelVersion.h"
#include "QtDialogs.h"
#include "frmMain.h"

int main(int argc, char** argv) {
  // The command line is one path: the words after the program's name, as
  // typed. They are taken before Qt removes the options it knows (-style,
  // -reverse, ...), which may be words of a file name, and kept as the file
  // system's bytes: a name that is not valid UTF-8 still names its file.
  QByteArray commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
#ifdef _WIN32
    commandLine += QFile::encodeName(QString::fromLocal8Bit(argv[i]));  // paths are UTF-8 there
#else
    commandLine += argv[i];
#endif
  }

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
