/*
 * Tests the About box at three points: the System Info button, the icon, and the way the main
 * window opens it. A scripted system stands in for registry, files and program starts, and
 * scripted dialogs collect the messages, so each test reads afterwards what the box did. The
 * button cases form a table run by one parameterized test on a box that is merely shown. The menu
 * test opens the box modally, so its checks have to run from a timer inside the box's own event
 * loop.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "MadDocument.h"
#include "OrbelIcon.h"
#include "ScriptedDialogs.h"
#include "ScriptedSystemAccess.h"
#include "frmAbout.h"
#include "frmMain.h"

namespace orbel::ui {
namespace {

const std::string kMsinfo = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
const std::string kLocation = "SOFTWARE\\Microsoft\\Shared Tools Location";
const QString kUnavailable = QStringLiteral("System Information Is Unavailable At This Time");

// The System Info button under a scripted registry: what was launched and what was said.
struct SysInfoCase {
  // Also becomes the test's name, so two cases must still differ once everything but letters and
  // digits is turned into underscores.
  const char* what;
  std::function<void(ScriptedSystemAccess&)> script;
  // The paths the box tried to start, in order, including those whose start failed.
  std::vector<std::string> launched;
  bool message;
};

class SystemInfoTest : public ::testing::TestWithParam<SysInfoCase> {};

TEST_P(SystemInfoTest, FollowsTheTwoRegistryPlacesAndSaysWhenTheToolIsMissing) {
  const SysInfoCase& c = GetParam();
  // Declared before the box, like the dialogs, so that both outlive it.
  ScriptedSystemAccess system;
  c.script(system);
  ScriptedDialogs dialogs;
  frmAbout about(system, dialogs);
  // Shown without a modal loop, so control comes back here and the click can be sent directly.
  about.show();
  QTest::mouseClick(about.cmdSysInfo, Qt::LeftButton);
  EXPECT_EQ(system.launched, c.launched);
  // An assertion that ends the test, because messages[0] below must not be read from an empty
  // list.
  ASSERT_EQ(dialogs.messages.size(), c.message ? 1u : 0u);
  if (c.message) {
    EXPECT_EQ(dialogs.messages[0].text, kUnavailable);
    EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::None);
  }
  EXPECT_TRUE(about.isVisible()) << "the box stays open";
  // Holds for every case in the table, so a key must be closed on the failing paths too.
  EXPECT_EQ(system.openKeys, 0);
}

const std::string kTool = "C:\\Program Files\\Common Files\\Microsoft Shared\\MSInfo\\msinfo32.exe";

INSTANTIATE_TEST_SUITE_P(
    Registry, SystemInfoTest,
    ::testing::Values(SysInfoCase{"neither key", [](ScriptedSystemAccess&) {}, {}, true},
                      SysInfoCase{"PATH names the tool",
                                  [](ScriptedSystemAccess& s) {
                                    // Stored with its terminating zero but expected in launched
                                    // without it: the zero must be gone before the path is used.
                                    s.keys[kMsinfo]["PATH"] = {1, kTool + '\0'};
                                    s.launchable.insert(kTool);
                                  },
                                  {kTool},
                                  false},
                      SysInfoCase{"PATH names a missing file",
                                  [](ScriptedSystemAccess& s) {
                                    // Not entered as launchable, so the start is tried, fails and
                                    // leads to the message.
                                    s.keys[kMsinfo]["PATH"] = {1, "C:\\gone.exe"};
                                  },
                                  {"C:\\gone.exe"},
                                  true},
                      SysInfoCase{"PATH holds no data",
                                  [](ScriptedSystemAccess& s) {
                                    // An empty value still counts as read: the empty path is
                                    // handed to the launch, and its failure brings the message.
                                    s.keys[kMsinfo]["PATH"] = {1, ""};
                                  },
                                  {""},
                                  true},
                      SysInfoCase{"PATH of another type",
                                  [](ScriptedSystemAccess& s) {
                                    // A type that is not text reads as a success without filling
                                    // in any text, so the path that gets launched is empty.
                                    s.keys[kMsinfo]["PATH"] = {3, "\x01"};
                                  },
                                  {""},
                                  true},
                      SysInfoCase{"only the folder, with the tool in it",
                                  [](ScriptedSystemAccess& s) {
                                    // The explicit length of 9 keeps the zero behind the 8
                                    // characters; built from the bare literal, the string would
                                    // end before it.
                                    s.keys[kLocation]["MSINFO"] = {1, std::string("C:\\Tools\0", 9)};
                                    // The folder route needs both entries: the file must exist for
                                    // the path to be tried, and be launchable for the start to
                                    // succeed.
                                    s.files.insert("C:\\Tools\\MSINFO32.EXE");
                                    s.launchable.insert("C:\\Tools\\MSINFO32.EXE");
                                  },
                                  {"C:\\Tools\\MSINFO32.EXE"},
                                  false},
                      SysInfoCase{"only the folder, without the tool",
                                  [](ScriptedSystemAccess& s) {
                                    // Nothing is launched here, because the tool is looked for in
                                    // the folder first. A path from PATH is launched without such
                                    // a look.
                                    s.keys[kLocation]["MSINFO"] = {1, "C:\\Tools"};
                                  },
                                  {},
                                  true},
                      SysInfoCase{"the first key cannot be opened",
                                  [](ScriptedSystemAccess& s) {
                                    s.keys[kMsinfo]["PATH"] = {1, kTool};
                                    // The PATH value is there, but its key refuses to open, so the
                                    // box has to go on to the folder as if the key were missing.
                                    s.lockedKeys.insert(kMsinfo);
                                    s.keys[kLocation]["MSINFO"] = {1, "C:\\Tools"};
                                    s.files.insert("C:\\Tools\\MSINFO32.EXE");
                                    s.launchable.insert("C:\\Tools\\MSINFO32.EXE");
                                  },
                                  {"C:\\Tools\\MSINFO32.EXE"},
                                  false}),
    [](const auto& info) {
      std::string name;
      // GoogleTest takes only letters, digits and underscores in these names: "neither key"
      // becomes "neither_key". The cast keeps a negative char away from isalnum, which is
      // undefined for it.
      for (char ch : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

// The icon comes from the PNGs of the resource, with no SVG module: one image
// of each rendered size, and the About box shows the 48 pixel one unscaled.
TEST(AboutBox, TheIconHoldsEveryRenderedSizeAndTheBoxShowsThe48PixelImage) {
  QList<QSize> sizes;
  for (int size : {ORBEL_ICON_SIZES}) sizes.append(QSize(size, size));
  QList<QSize> available = OrbelIcon().availableSizes();
  // Sorted by width so that the order in which the icon reports its sizes does not matter. The
  // expected list is not sorted, so ORBEL_ICON_SIZES has to run from small to large.
  std::sort(available.begin(), available.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
  EXPECT_EQ(available, sizes);

  ScriptedSystemAccess system;
  ScriptedDialogs dialogs;
  frmAbout about(system, dialogs);
  // Both images are brought to the same pixel format, so the comparison is about size and pixels
  // and not about how they are stored. A scaled icon would fail it.
  const QImage shown = about.picIcon->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(shown, QImage(QStringLiteral(":/orbel/png/orbel-48.png")).convertToFormat(QImage::Format_ARGB32));
}

TEST(AboutBox, HelpAboutShowsTheBoxModallyAndLoadsItAnewEachTime) {
  MadDocument doc;
  ScriptedDialogs dialogs;
  ScriptedSystemAccess system;
  frmMain window(doc, dialogs);
  // Set before the menu is used, so that the box opened by the window works on the scripted
  // system.
  window.SetSystemAccess(system);
  window.show();

  std::vector<QString> seen;
  // Acts inside the box once it is up, then closes it as a user would.
  auto whileOpen = [&](std::function<void(frmAbout&)> act) {
    // Queued before the menu is triggered, because trigger blocks until the box closes; the timer
    // then fires inside the modal loop. Each act must close the box itself, or trigger would not
    // return.
    QTimer::singleShot(0, [&, act] {
      auto* about = dynamic_cast<frmAbout*>(QApplication::activeModalWidget());
      ASSERT_NE(about, nullptr) << "no modal About box";
      act(*about);
    });
    window.mnuHelpAbout->trigger();  // returns when the box is closed
  };

  whileOpen([&](frmAbout& about) {
    EXPECT_EQ(about.objectName(), "frmAbout");
    EXPECT_EQ(about.windowTitle(), "About Orbel");
    EXPECT_EQ(about.lblTitle->text(), "Orbel");
    EXPECT_EQ(about.lblVersion->text(), "Version 1.0.1");
    EXPECT_EQ(about.cmdOK->text(), "OK");
    EXPECT_TRUE(about.cmdOK->isDefault());
    EXPECT_EQ(about.cmdSysInfo->text(), "&System Info...");
    // Looked up by object name at any depth below the box, so the names with an index in brackets
    // must be kept exactly.
    for (const char* name :
         {"picIcon", "lblAouthors(0)", "lblAouthors(3)", "lblThanks", "Line1(0)", "Line1(1)", "lblDisclaimer"}) {
      EXPECT_NE(about.findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    }
    EXPECT_FALSE(about.picIcon->pixmap().isNull()) << "the icon is shown";
    QTest::mouseClick(about.cmdSysInfo, Qt::LeftButton);  // this system has no tool
    // A mark for the second opening: a box that was kept and shown again would still carry this
    // title.
    about.lblTitle->setText("changed");
    QTest::keyClick(&about, Qt::Key_Escape);
  });
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, kUnavailable);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "Escape closed the box";

  whileOpen([&](frmAbout& about) {
    seen.push_back(about.lblTitle->text());
    QTest::keyClick(&about, Qt::Key_Return);  // Enter presses OK
  });
  // The list also shows that the second callback ran: had it not, seen would be empty and the
  // comparison would fail.
  EXPECT_EQ(seen, (std::vector<QString>{"Orbel"})) << "each opening loads the box anew";
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace orbel::ui
