// The editor: one window on the one document, optionally opened on the MAD
// file named on the command line.

#include <QApplication>
#include <QByteArray>
#include <QString>

#include "MadDocument.h"
#include "OrbelIcon.h"
#include "OrbelVersion.h"
#include "QtDialogs.h"
#include "frmMain.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>
#endif

int main(int argc, char** argv) {
  // The command line is one path: the words after the program's name, as
  // typed. They are taken before Qt removes the options it knows (-style,
  // -reverse, ...), which may be words of a file name, and kept as the file
  // system's bytes: a name that is not valid UTF-8 still names its file.
  QByteArray commandLine;
#ifdef _WIN32
  // There the paths are UTF-8, and argv holds the words in the ANSI code
  // page, which lacks most characters; the wide command line has them all.
  int count = 0;
  if (LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) {
      if (i > 1) commandLine += ' ';
      commandLine += QString::fromWCharArray(words[i]).toUtf8();
    }
    LocalFree(words);
  }
#else
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
#endif

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Orbel"));
  QApplication::setApplicationVersion(QString::fromLatin1(orbel::kOrbelVersion));
  QApplication::setWindowIcon(orbel::ui::OrbelIcon());
  QGuiApplication::setDesktopFileName(QStringLiteral("orbel"));

  orbel::ui::QtDialogs dialogs;
  orbel::ui::frmMain window(orbel::TheDocument(), dialogs);
  dialogs.SetParent(&window);
  if (!window.Form_Load(commandLine)) return 1;
  window.show();
  return QApplication::exec();
}
