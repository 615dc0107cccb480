/*
 * Drives the program's main window through its menus, boxes, tabs and command-line text, and
 * checks the document, the files on disk and the messages that result. The fixture gives each test
 * its own folder, document, scripted dialogs and a window that works on that same document and
 * those dialogs. A test queues the answers a dialog will need, triggers the action that asks for
 * them, and then reads what the dialogs recorded and what the document or a file now holds. Sample
 * files go through the real writer, while malformed ones are put on the disk byte by byte.
 * Form_Load has to run before the window is shown, and the window has to go before its folder is
 * removed.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QUndoStack>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "AddressSpaceLimit.h"
#include "GeneralInfoTab.h"
#include "MadFileBuilder.h"
#include "MadReader.h"
#include "MadWriter.h"
#include "SampleDocuments.h"
#include "ScriptedDialogs.h"
#include "TestFolder.h"
#include "UserActions.h"
#include "curves/CurveGraph.h"
#include "curves/CurvesTab.h"
#include "frmMain.h"
#include "markers/MarkersTab.h"

namespace orbel::ui {
namespace {

namespace fs = std::filesystem;
using test::MadFileBuilder;
using test::SampleDocuments;

// Compared as a whole, so any change of wording in the window fails the tests. The range is
// symmetric: -2147483648 would fit an int32_t, but it lies outside the range and is refused.
const QString kRangeMessage =
    QStringLiteral("Value entered is too large. Please enter a value between -2147483647 to 2147483647.");

// The window is the last member because it is built over the document and the dialogs; destroyed
// in reverse order, it could not outlive either of them.
class FrmMainTest : public ::testing::Test {
 public:
  // Only builds the window. Loading waits for Start, so a test can first write the files it names
  // on the command line.
  void SetUp() override {
    dir_ = test::FreshTestFolder("orbel frmMain ");
    window_ = std::make_unique<frmMain>(doc_, dialogs_);
  }
  // The window goes first, so a dialog it asked for while being destroyed would still be counted
  // by the check below.
  void TearDown() override {
    window_.reset();
    fs::remove_all(dir_);
    // A dialog that no test had prepared for fails the test here. The text after << is evaluated
    // only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(dialogs_.unexpected.empty()) << dialogs_.unexpected.front().toStdString();
  }

  // Starts the window as the program does, with the command-line text.
  bool Start(const QString& commandLine = QString()) {
    // False from Form_Load means that the program is to end, so the window is then left hidden.
    // Tests that send shortcut keys must also wait until the window is active, since
    // activateWindow only asks for it.
    const bool shown = window_->Form_Load(commandLine);
    if (shown) {
      window_->show();
      window_->activateWindow();
    }
    return shown;
  }

  // Takes the document by value, so that the caller's own copy does not get the file name. The
  // name may hold a subfolder, which the caller has to create beforehand.
  QString SaveSample(const std::string& name, MadDocument doc) {
    doc.FileName = (dir_ / name).string();
    EXPECT_TRUE(SaveMadFile(doc));
    return QString::fromStdString(doc.FileName);
  }
  // Writes the bytes unchecked, for files that the writer would not produce; an empty list gives a
  // file of zero length.
  QString Put(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const fs::path path = dir_ / name;
    // Binary mode keeps Windows from turning a byte 0x0A into two. The stream is a temporary, so
    // the file is written out and closed by the end of this statement.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return QString::fromStdString(path.string());
  }
  // Binary as well, so that two results can be compared byte for byte. A file that cannot be
  // opened gives an empty string.
  static std::string Contents(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Replaces the text of a box as a user would: select all, then type.
  static void Type(QLineEdit* box, const QString& text) { test::TypeInto(box, text); }

  // These are member functions and not stored pointers, so they still work after a test has
  // rebuilt the window, and a table of cases can name them by pointer to member.
  QLineEdit* NameBox() { return window_->generalTab->txtMADHEAD[0]; }
  QLineEdit* VersionBox() { return window_->generalTab->txtMADHEAD[1]; }
  QLineEdit* RateBox() { return window_->generalTab->txtMADINFO[0]; }
  // Index 1 is the number of markers and 2 the number of curves. The text dates from the last fill
  // of the controls, so a curve added straight to doc_ is not counted until the next one.
  QString Count(int i) { return window_->generalTab->lblMADINFO[i]->text(); }
  // Reads from the model and not from the view, so rows scrolled out of sight are included.
  static QStringList Entries(QListView* list) {
    QStringList texts;
    const QAbstractItemModel* model = list->model();
    for (int i = 0; i < model->rowCount(); ++i) texts << model->index(i, 0).data().toString();
    return texts;
  }
  static QStringList Entries(QComboBox* combo) {
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    return texts;
  }
  // The boxes that must have nothing selected, index -1, after the controls were filled.
  std::vector<QComboBox*> Combos() {
    return {window_->markersTab->cboMARKName, window_->markersTab->cboMARKJointName,
            window_->markersTab->cboMARKJointChannelNo, window_->markersTab->cboMARKJointChannelUsed,
            window_->curvesTab->cboCURVName};
  }

  fs::path dir_;
  // Shared with the window: the tests read the results here, and also change it directly to stand
  // for a change the window was not told about.
  MadDocument doc_;
  // Answers are queued here before an action. Messages pile up until a test clears them, so a test
  // that counts them per step has to clear them between steps.
  ScriptedDialogs dialogs_;
  // Held by pointer so that TearDown, or a test that needs a second start, can destroy the window
  // at a chosen moment.
  std::unique_ptr<frmMain> window_;
};

TEST_F(FrmMainTest, TheMenuHasItsCaptionsShortcutsAndInitialStates) {
  ASSERT_TRUE(Start());
  EXPECT_EQ(window_->objectName(), "frmMain");
  // The [*] is Qt's placeholder for the mark of unsaved changes. windowTitle() returns it as it
  // is, whether or not the mark is shown.
  EXPECT_EQ(window_->windowTitle(), QString::fromUtf8("Untitled[*] \u2014 Orbel"));
  struct Item {
    const char* name;
    const char* caption;
    const char* shortcut;
    bool enabled;
  };
  // The enabled states are those of a new document, which has no file to save to and nothing to
  // undo or redo. The names are looked up exactly, case included, so mnuHElp has to be spelled as
  // the window spells it.
  const Item items[] = {{"mnuFileNew", "&New", "Ctrl+N", true},
                        {"mnuFileOpen", "&Open", "Ctrl+O", true},
                        {"mnuFileSave", "&Save", "Ctrl+S", false},
                        {"mnuFileSaveAs", "Save &As", "Ctrl+A", true},
                        {"mnuFileRevert", "&Revert", "", false},
                        {"mnuFileExit", "E&xit", "", true},
                        {"mnuEditUndo", "&Undo", "Ctrl+Z", false},
                        {"mnuEditRedo", "&Redo", "Ctrl+Y", false},
                        {"mnuHelpAbout", "A&bout", "", true},
                        {"mnuFile", "&File", "", true},
                        {"mnuEdit", "&Edit", "", true},
                        {"mnuHElp", "&Help", "", true}};
  for (const Item& item : items) {
    auto* action = window_->findChild<QAction*>(QString::fromLatin1(item.name));
    // Stops the test here, as the checks below would go through a null pointer.
    ASSERT_NE(action, nullptr) << item.name;
    EXPECT_EQ(action->text(), QString::fromLatin1(item.caption)) << item.name;
    EXPECT_EQ(action->shortcut().toString(), QString::fromLatin1(item.shortcut)) << item.name;
    EXPECT_EQ(action->isEnabled(), item.enabled) << item.name;
  }
  EXPECT_TRUE(window_->findChild<QAction*>("mnuFileSeperator")->isSeparator());
  const QList<QAction*> fileItems = window_->menuBar()->actions().at(0)->menu()->actions();
  // Six commands and the separator, which leaves index 5 for the separator and 6 for Exit.
  ASSERT_EQ(fileItems.size(), 7);
  EXPECT_EQ(fileItems[5], window_->mnuFileSeperator) << "the separator stands before Exit";
  QStringList menus;
  for (QAction* menu : window_->menuBar()->actions()) menus << menu->text();
  EXPECT_EQ(menus, (QStringList{"&File", "&Edit", "&Help"})) << "Edit between File and Help";
  // shortcut() in the table above returns only the first key of the list, so the second one for
  // Redo has to be checked through shortcuts().
  EXPECT_EQ(window_->mnuEditRedo->shortcuts(),
            (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}));

  QStringList tabs;
  for (int i = 0; i < window_->sstMain->count(); ++i) tabs << window_->sstMain->tabText(i);
  EXPECT_EQ(tabs, (QStringList{"General Info", "Animation Markers", "Animation Curves"}));
  // Every control carries its name; control arrays their index.
  for (const char* name : {"txtMADHEAD(1)", "lblMADINFO(4)", "lstJoints", "txtMARKTimes(3)", "cboMARKJointChannelUsed",
                           "fraMARKDecoration(1)", "sldCURVKeyframes", "txtCURV_Tangents(3)", "lneCURVDecoration(3)",
                           "cmdCURVKEYFRemove", "lblCURVInfos(7)", "fraINFODecoration(1)"}) {
    // The index in parentheses is part of the object name, so a control that lost its place in its
    // array is not found.
    EXPECT_NE(window_->findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
  }
}

// A missing argument is no error: the defaults appear in the boxes, and no message is shown.
TEST_F(FrmMainTest, StartsWithANewDocumentWithoutAnArgument) {
  ASSERT_TRUE(Start());
  EXPECT_EQ(NameBox()->text(), "Skyfold MAD File");
  EXPECT_EQ(VersionBox()->text(), "260");
  EXPECT_EQ(RateBox()->text(), "24");
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(Count(i), "0");
  EXPECT_TRUE(doc_.FileName.empty());
  EXPECT_FALSE(window_->mnuFileSave->isEnabled());
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(FrmMainTest, StartsWithTheQuotedPathOfAFileAndFillsTheControls) {
  fs::create_directories(dir_ / "anim files");
  MadDocument walk = SampleDocuments::Walk();
  const QString path = SaveSample("anim files/walk.MAD", walk);

  // The quotes belong to the command line and not to the path: the file name the document ends up
  // with has none.
  ASSERT_TRUE(Start(QLatin1Char('"') + path + QLatin1Char('"')));

  EXPECT_EQ(doc_.FileName, path.toStdString());
  EXPECT_TRUE(window_->mnuFileSave->isEnabled()) << "a file from the command line can be saved with File > Save";
  EXPECT_EQ(NameBox()->text(), QString::fromUtf8("walk cycle \u00e9t\u00e9"));
  EXPECT_EQ(VersionBox()->text(), "261");
  EXPECT_EQ(RateBox()->text(), "30");
  EXPECT_EQ(Count(1), "2");
  EXPECT_EQ(Count(2), "3");
  EXPECT_EQ(Count(3), "3");
  EXPECT_EQ(Count(4), "5");
  EXPECT_EQ(Entries(window_->generalTab->lstJoints), (QStringList{"Arm", "Leg", "Root"}));
  EXPECT_EQ(Entries(window_->markersTab->cboMARKName), (QStringList{"Walk", "Idle"}));
  // Filling a box must not leave its first entry selected, as if the user had chosen it.
  for (QComboBox* combo : Combos()) EXPECT_EQ(combo->currentIndex(), -1) << combo->objectName().toStdString();
}

// Unlike a file that opens but is refused by the reader, one that cannot be opened at all makes
// Form_Load return false, after exactly one message.
TEST_F(FrmMainTest, AFileOnTheCommandLineThatCannotBeOpenedIsNamedWithItsReasonAndEndsTheProgram) {
  Put("empty.MAD", {});
  Put("its.MAD", {});  // what remains of it's.MAD once the apostrophe is removed
  fs::create_directories(dir_ / "folder.MAD");
  struct Case {
    const char* name;
    const char* reason;
  };
  // No it's.MAD is on the disk, so its reason comes from the empty its.MAD: zero length, and not
  // missing.
  std::vector<Case> cases = {Case{"empty.MAD", "is a zero length file"}, Case{"missing.MAD", "does not exist"},
                             Case{"it's.MAD", "is a zero length file"}, Case{"folder.MAD", "is not a regular file"}};
#ifndef _WIN32
  // Opening a pipe for reading waits until something writes to it, so the kind of the file has to
  // be checked before it is opened; otherwise this case would hang.
  ASSERT_EQ(mkfifo((dir_ / "pipe.MAD").c_str(), 0600), 0);
  cases.push_back(Case{"pipe.MAD", "is not a regular file"});
#endif
  for (const Case& c : cases) {
    const QString argument = QString::fromStdString((dir_ / c.name).string());
    dialogs_.messages.clear();
    // Each case is a program start of its own, so it gets a fresh window; the fixture's window is
    // never loaded here.
    frmMain window(doc_, dialogs_);
    EXPECT_FALSE(window.Form_Load(argument)) << c.name;
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    QString shown = argument;
    // The message shows the path without its apostrophes, as it puts the path between apostrophes
    // itself.
    shown.remove(QLatin1Char('\''));
    EXPECT_EQ(dialogs_.messages[0].text, QStringLiteral("Error! File '") + shown + QStringLiteral("' ") +
                                             QString::fromLatin1(c.reason) + QStringLiteral(" (!)\r\nExiting..."));
    EXPECT_EQ(dialogs_.messages[0].icon, MessageIcon::None);
  }
  EXPECT_FALSE(fs::exists(dir_ / "missing.MAD")) << "no file is created";
}

// A file manager passes the name of the file as it is, apostrophes and all.
TEST_F(FrmMainTest, TheCommandLineOpensTheFileItNamesAsItStands) {
  // Both names exist on the disk, so opening the wrong one would raise no error; only the document
  // name inside tells which file was read.
  MadDocument bob = SampleDocuments::Walk();
  bob.DocumentName = "Bob's";
  const QString path = SaveSample("Bob's walk.MAD", bob);
  MadDocument other;
  other.DocumentName = "Bobs";
  SaveSample("Bobs walk.MAD", other);  // what the name would be without its apostrophe

  ASSERT_TRUE(Start(path));
  // A shortcut key reaches its menu action only when the window is active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  EXPECT_TRUE(dialogs_.messages.empty());
  EXPECT_EQ(doc_.FileName, path.toStdString());
  EXPECT_EQ(doc_.DocumentName, "Bob's");

  // Ctrl+S saves the edit back into that file, not into the other one.
  Type(VersionBox(), "777");
  QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
  MadDocument back;
  back.FileName = path.toStdString();
  ASSERT_TRUE(ReadMadFile(back));
  EXPECT_EQ(back.Version, 777);
  MadDocument untouched;
  untouched.FileName = (dir_ / "Bobs walk.MAD").string();
  ASSERT_TRUE(ReadMadFile(untouched));
  EXPECT_EQ(untouched.DocumentName, "Bobs");
  // 260 is the version a default document was saved with; had Ctrl+S gone to this file, it would
  // be 777.
  EXPECT_EQ(untouched.Version, 260);
}

// A name on the command line that is not valid UTF-8 names its file by its
// bytes, quoted or not; Ctrl+S writes back to the same bytes.
TEST_F(FrmMainTest, ACommandLineNameThatIsNotUtf8OpensAndSavesByItsBytes) {
  // The bytes FF and FE occur nowhere in valid UTF-8, so a path that passes through a QString on
  // the way would come out changed and name another file.
  const std::string path = (dir_ / "walk \xff\xfe.MAD").string();
  for (const std::string& commandLine : {path, "\"" + path + "\""}) {
    // The sample is written again for each round, because the first round leaves version 777 in
    // the file and the second could then pass without saving.
    MadDocument walk = SampleDocuments::Walk();
    walk.FileName = path;
    ASSERT_TRUE(SaveMadFile(walk));
    dialogs_.messages.clear();
    frmMain window(doc_, dialogs_);
    // Passed as bytes and not as a QString, which would replace the two invalid ones before the
    // window saw them.
    ASSERT_TRUE(window.Form_Load(QByteArray::fromStdString(commandLine))) << commandLine;
    EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messages.front().text.toStdString();
    EXPECT_EQ(doc_.FileName, path);
    EXPECT_EQ(doc_.DocumentName, walk.DocumentName);
    ASSERT_TRUE(window.mnuFileSave->isEnabled());

    window.show();
    // Being exposed is enough here, because Save is triggered through its action and not by a key.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    Type(window.generalTab->txtMADHEAD[1], "777");
    window.mnuFileSave->trigger();
    EXPECT_TRUE(dialogs_.messages.empty());
    MadDocument back;
    back.FileName = path;
    ASSERT_TRUE(ReadMadFile(back));
    EXPECT_EQ(back.Version, 777);
    // Counts the entries of the folder: a save under a converted name would leave a second one
    // beside the original.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "no other name was written";
  }
}

TEST_F(FrmMainTest, SaveIsEnabledWheneverTheDocumentHasAFileToBeSavedTo) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  EXPECT_FALSE(window_->mnuFileSave->isEnabled()) << "a new document has no file";

  // The folder of this path does not exist, so the dialog is answered but the write fails.
  dialogs_.fileAnswers.push_back(QString::fromStdString((dir_ / "no such folder" / "a.MAD").string()));
  window_->mnuFileSaveAs->trigger();
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  dialogs_.messages.clear();
  EXPECT_FALSE(window_->mnuFileSave->isEnabled()) << "a failed Save As leaves Save as it was";
  EXPECT_TRUE(doc_.FileName.empty());

  const QString saved = QString::fromStdString((dir_ / "a.MAD").string());
  dialogs_.fileAnswers.push_back(saved);
  window_->mnuFileSaveAs->trigger();
  EXPECT_TRUE(dialogs_.messages.empty());
  EXPECT_TRUE(window_->mnuFileSave->isEnabled()) << "Save As gave the document its file";
  Type(VersionBox(), "5");
  QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
  MadDocument back;
  back.FileName = saved.toStdString();
  ASSERT_TRUE(ReadMadFile(back));
  EXPECT_EQ(back.Version, 5);

  // The last edit went to the disk with Ctrl+S, so New has nothing unsaved to ask about and no
  // answer is queued for it.
  window_->mnuFileNew->trigger();
  EXPECT_FALSE(window_->mnuFileSave->isEnabled());
  dialogs_.fileAnswers.push_back(QString::fromStdString((dir_ / "missing.MAD").string()));
  window_->mnuFileOpen->trigger();  // a failed Open leaves it too
  dialogs_.messages.clear();
  EXPECT_FALSE(window_->mnuFileSave->isEnabled());
}

TEST_F(FrmMainTest, ARefusedFileAtStartUpGivesANewDocumentWithoutItsFileName) {
  // The counts declare five markers, but none follow them, so the reader has to refuse the file.
  const QString broken = Put("broken.MAD", MadFileBuilder().Header().Info(24, 5, 0, 0, 0).Build());
  // The start still succeeds: a file refused for its contents does not end the program, as an
  // empty or missing one does.
  ASSERT_TRUE(Start(broken));
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].icon, MessageIcon::Critical);
  EXPECT_TRUE(dialogs_.messages[0].text.contains(broken)) << dialogs_.messages[0].text.toStdString();
  EXPECT_TRUE(dialogs_.messages[0].text.contains("declares 5 markers")) << dialogs_.messages[0].text.toStdString();
  EXPECT_TRUE(doc_.FileName.empty()) << "Save As cannot overwrite the broken file by accident";
  EXPECT_EQ(NameBox()->text(), "Skyfold MAD File");
}

// The known chunk placed after the unknown one shows that exactly its 10 bytes were skipped: had
// the reader lost its place, version 5 would not arrive.
TEST_F(FrmMainTest, UnknownChunksAreReportedWhileTheFileLoads) {
  const QString path =
      Put("odd.MAD", MadFileBuilder().Header().Name("odd").Chunk("ABCD", MadFileBuilder::Bytes(10)).Vers(5).Build());
  ASSERT_TRUE(Start(path));
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].text, "Unknown chunk: ABCD\r\nSkipping 10 bytes...");
  EXPECT_EQ(dialogs_.messages[0].icon, MessageIcon::Critical);
  EXPECT_EQ(NameBox()->text(), "odd");
  EXPECT_EQ(VersionBox()->text(), "5");
}

// Only the first ten unknown chunks get a message each; the rest are counted and reported in one,
// which makes eleven.
TEST_F(FrmMainTest, AFileOfZeroBytesGivesElevenMessagesNotOnePerChunk) {
  // 64 KiB of zeros read as 8192 unknown chunks of size 0.
  const QString zeros = Put("zeros.MAD", std::vector<std::uint8_t>(64 * 1024, 0));
  ASSERT_TRUE(Start());
  window_->OpenFile(zeros);
  ASSERT_EQ(dialogs_.messages.size(), 11u);
  for (std::size_t i = 0; i < 10; ++i) {
    // The length is given because the four zero bytes of the chunk's name would otherwise end the
    // text early: 15 characters, 4 zeros, 2 for the line break and 19 more make 40.
    EXPECT_EQ(dialogs_.messages[i].text, QString::fromLatin1("Unknown chunk: \0\0\0\0\r\nSkipping 0 bytes...", 40));
  }
  // 8192 chunks less the ten reported one by one.
  EXPECT_EQ(dialogs_.messages[10].text, "8182 more unknown chunks were skipped.");
  EXPECT_EQ(dialogs_.messages[10].icon, MessageIcon::Critical);
  EXPECT_EQ(doc_.FileName, zeros.toStdString()) << "the file is read: it holds nothing but skipped chunks";
}

#ifndef _WIN32
// The memory has to run out while the file is read, and neither the document nor the controls may
// have been touched by then.
TEST_F(FrmMainTest, AValidFileTooLargeForMemoryIsRefusedAndTheOpenDocumentStays) {
  if (!test::kCanLimitAddressSpace) GTEST_SKIP() << test::AddressSpaceLimitUnavailable();
  // One curve whose keyframes take 32 MiB; the child may grow by 16 MiB.
  MadDocument large;
  MadCurve& curve = SampleDocuments::AddCurve(large, "Big_RotateX", 0);
  // 1 << 20 is 1048576 keyframes; at 32 MiB in all that is 32 bytes for each, twice what the child
  // is allowed in total.
  curve.KeyframeCount = 1 << 20;
  curve.Keyframes.Resize(curve.KeyframeCount);
  // Moved to avoid a second copy of the keyframes. The reference curve points into large and must
  // not be used from here on.
  const QString largePath = SaveSample("large.MAD", std::move(large));
  const QString walk = SaveSample("walk.MAD", SampleDocuments::Walk());
  ASSERT_TRUE(Start(walk));
  // The work runs in a child process, where a failed expectation would not reach this test. It
  // therefore returns a text naming the first thing that went wrong, and the parent checks that.
  const std::string problem = test::RunWithLittleMemory(std::size_t{16} << 20, [&]() -> std::string {
    window_->OpenFile(largePath);
    if (dialogs_.messages.size() != 1) return "messages shown: " + std::to_string(dialogs_.messages.size());
    const QString expected = "Cannot open \"" + largePath + "\": not enough memory.";
    if (dialogs_.messages[0].text != expected) return "message: " + dialogs_.messages[0].text.toStdString();
    if (doc_.FileName != walk.toStdString() || doc_.CurveCount != 3) return "the open document was replaced";
    if (NameBox()->text() != QString::fromLatin1("walk cycle \xE9t\xE9")) return "the controls changed";
    if (!window_->mnuFileSave->isEnabled()) return "Save was turned off";
    return "";
  });
  EXPECT_EQ(problem, "");
}
#endif

TEST_F(FrmMainTest, TheHeaderBoxesStoreWhatTheUserTypesWithinTheRange) {
  ASSERT_TRUE(Start());
  // Pairs a box with the document field it feeds, both as pointers to members, so that one loop
  // can serve both boxes.
  struct Case {
    QLineEdit* (FrmMainTest::*box)();
    const char* typed;
    int32_t MadDocument::*field;
    int32_t stored;
    int messages;
  };
  // The text is judged after each key. Typing 2147483648 passes through 214748364, which is
  // stored; the last digit goes over the limit, gives one message and leaves that value. Otherwise
  // the leading number counts: 12abc gives 12, 29.97 gives 29, -1.5 gives -1, and 1 000 gives 1000
  // as the space is passed over.
  const Case cases[] = {
      {&FrmMainTest::VersionBox, "2147483647", &MadDocument::Version, 2147483647, 0},
      {&FrmMainTest::VersionBox, "2147483648", &MadDocument::Version, 214748364, 1},  // keeps the last accepted value
      {&FrmMainTest::VersionBox, "-2147483647", &MadDocument::Version, -2147483647, 0},
      {&FrmMainTest::VersionBox, "-2147483648", &MadDocument::Version, -214748364, 1},
      {&FrmMainTest::VersionBox, "", &MadDocument::Version, 0, 0},
      {&FrmMainTest::RateBox, "12abc", &MadDocument::FramesPerSecond, 12, 0},
      {&FrmMainTest::RateBox, "abc", &MadDocument::FramesPerSecond, 0, 0},
      {&FrmMainTest::RateBox, "29.97", &MadDocument::FramesPerSecond, 29, 0},
      {&FrmMainTest::RateBox, "-1.5", &MadDocument::FramesPerSecond, -1, 0},
      {&FrmMainTest::RateBox, "1 000", &MadDocument::FramesPerSecond, 1000, 0},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so the count below belongs to this text alone.
    dialogs_.messages.clear();
    Type((this->*c.box)(), QString::fromLatin1(c.typed));
    EXPECT_EQ(doc_.*c.field, c.stored) << c.typed;
    ASSERT_EQ(dialogs_.messages.size(), static_cast<std::size_t>(c.messages)) << c.typed;
    for (const auto& message : dialogs_.messages) {
      EXPECT_EQ(message.text, kRangeMessage);
      EXPECT_EQ(message.icon, MessageIcon::None);
    }
  }
}

TEST_F(FrmMainTest, TheNameBoxStoresItsWholeTextWhateverNumberItStartsWith) {
  ASSERT_TRUE(Start());
  // Texts that would overflow if they were read as numbers: eleven nines exceed an int32_t, and
  // -1e400 exceeds even a double.
  for (const char* name : {"Walk cycle 2", "99999999999 walk", "99999999999", "-1e400", "&HFFFFFFFFFF"}) {
    Type(NameBox(), QString::fromLatin1(name));
    EXPECT_EQ(doc_.DocumentName, name);
  }
  EXPECT_TRUE(dialogs_.messages.empty()) << "a name is no number: no range message";
}

TEST_F(FrmMainTest, PopulateControlsListsJointsOnceAndCurvesOncePerCurve) {
  MadDocument doc;
  // Each marker gets its joints before the next marker is added, so the reference is no longer
  // needed if the marker list moves its elements as it grows.
  MadMarker& a = SampleDocuments::AddMarker(doc, "A", 0, 1);
  SampleDocuments::AddJointMap(doc, a, "Hip", {0});
  SampleDocuments::AddJointMap(doc, a, "Knee", {1});
  MadMarker& b = SampleDocuments::AddMarker(doc, "B", 0, 1);
  SampleDocuments::AddJointMap(doc, b, "Hip", {0});
  SampleDocuments::AddJointMap(doc, b, "Foot", {});
  // Differs from Hip in case alone and counts as a joint of its own, while the second Hip above is
  // not listed again. The list keeps the order in which the names first appear.
  SampleDocuments::AddJointMap(doc, b, "hip", {});
  SampleDocuments::AddCurve(doc, "Same", 2);
  SampleDocuments::AddCurve(doc, "Same", 2);
  // A name the header handler would refuse must pass untouched while the controls are filled.
  doc.DocumentName = "99999999999 \xB5";
  ASSERT_TRUE(Start(SaveSample("joints.MAD", doc)));

  EXPECT_TRUE(dialogs_.messages.empty());
  EXPECT_EQ(doc_.DocumentName, "99999999999 \xB5");
  EXPECT_EQ(Entries(window_->generalTab->lstJoints), (QStringList{"Hip", "Knee", "Foot", "hip"}));
  EXPECT_EQ(Entries(window_->generalTab->lstChannels), (QStringList{"Same", "Same"}));
  EXPECT_EQ(Entries(window_->curvesTab->cboCURVName), (QStringList{"Same", "Same"}));
  EXPECT_EQ(Entries(window_->markersTab->cboMARKJointChannelUsed), (QStringList{"Same", "Same"}));
  // With no marker selected there are no joints to offer, so these two boxes are empty and not
  // merely unselected.
  EXPECT_EQ(window_->markersTab->cboMARKJointName->count(), 0);
  EXPECT_EQ(window_->markersTab->cboMARKJointChannelNo->count(), 0);
  for (QComboBox* combo : Combos()) EXPECT_EQ(combo->currentIndex(), -1) << combo->objectName().toStdString();

  // A name that is not edited is saved byte for byte.
  dialogs_.fileAnswers.push_back(QString::fromStdString((dir_ / "again.MAD").string()));
  window_->mnuFileSaveAs->trigger();
  MadDocument back;
  back.FileName = (dir_ / "again.MAD").string();
  ASSERT_TRUE(ReadMadFile(back));
  // B5 alone is not valid UTF-8. Had the name been taken back from the box on saving, this byte
  // could have come out as something else.
  EXPECT_EQ(back.DocumentName, "99999999999 \xB5");
}

TEST_F(FrmMainTest, ATabChangeFillsTheControlsAgainWithNothingSelected) {
  ASSERT_TRUE(Start(SaveSample("walk.MAD", SampleDocuments::Walk())));
  window_->cboCURVName->SetListIndex(1);
  window_->cboMARKName->SetListIndex(0);
  // Added straight to the document, so the label still shows 3 here; the tab change below has to
  // bring it to 4.
  SampleDocuments::AddCurve(doc_, "Added", 2);
  EXPECT_EQ(Count(2), "3");

  QTabBar* tabs = window_->sstMain->tabBar();
  // A real click on the tab, so that the change reaches the window in the way a user's does.
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
  ASSERT_EQ(window_->sstMain->currentIndex(), 2);
  EXPECT_EQ(Count(2), "4");
  EXPECT_EQ(window_->curvesTab->cboCURVName->count(), 4);
  for (QComboBox* combo : Combos()) EXPECT_EQ(combo->currentIndex(), -1) << combo->objectName().toStdString();
}

// A tab change that finds the document's lists and names as they were filled
// does not fill the lists again; these are the changes after which it must.
TEST_F(FrmMainTest, ATabChangeShowsEveryChangeOfANameOrAListSinceTheLastFill) {
  ASSERT_TRUE(Start(SaveSample("walk.MAD", SampleDocuments::Walk())));
  QTabBar* tabs = window_->sstMain->tabBar();
  // Clicking the tab already shown is no change, so from tab 0 the calls below go to 2, 1, 0, 2, 0
  // and 2, a different one each time.
  const auto switchTo = [&](int tab) { QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center()); };
  // Takes a snapshot of three combo boxes and two lists as one sequence. The bar after each keeps
  // an entry that moved from the end of one list to the start of the next from going unnoticed.
  const auto lists = [&] {
    std::vector<std::string> texts;
    for (ComboBox* list :
         {window_->cboCURVName.get(), window_->cboMARKJointChannelUsed.get(), window_->cboMARKName.get()}) {
      for (int i = 0; i < list->ListCount(); ++i) texts.push_back(list->List(i));
      texts.push_back("|");
    }
    for (ListBox* list : {window_->lstJoints.get(), window_->lstChannels.get()}) {
      for (int i = 0; i < list->ListCount(); ++i) texts.push_back(list->List(i));
      texts.push_back("|");
    }
    return texts;
  };
  const std::vector<std::string> filled = lists();
  // The checks after the rename look at this first entry, so its starting value is pinned down
  // here.
  ASSERT_EQ(filled.front(), "Arm_RotateX");

  // Unchanged: the same entries, nothing selected.
  window_->cboCURVName->SetListIndex(2);
  window_->cboMARKName->SetListIndex(1);
  switchTo(2);
  EXPECT_EQ(lists(), filled);
  for (QComboBox* combo : Combos()) EXPECT_EQ(combo->currentIndex(), -1) << combo->objectName().toStdString();

  // A rename in a user action, its undo and its redo.
  window_->RunUserAction([&] { RenameEverywhere(doc_, "Arm", "Wing", window_->Recording()); });
  switchTo(1);
  const std::vector<std::string> renamed = lists();
  EXPECT_EQ(renamed.front(), "Wing_RotateX");
  EXPECT_NE(std::find(renamed.begin(), renamed.end(), "Wing"), renamed.end()) << "the joint list too";
  window_->History().undo();
  switchTo(0);
  EXPECT_EQ(lists(), filled);
  window_->History().redo();
  switchTo(2);
  EXPECT_EQ(lists(), renamed);

  // An entry changed in the list alone, as a rename shows it on its entry only.
  window_->cboCURVName->SetList(0, "Shown only");
  switchTo(0);
  EXPECT_EQ(lists(), renamed);

  // A curve added behind the window's back.
  SampleDocuments::AddCurve(doc_, "Added", 2);
  switchTo(2);
  EXPECT_EQ(window_->cboCURVName->ListCount(), 4);
  EXPECT_EQ(window_->cboCURVName->List(3), "Added");
}

// The curve graph's first picture is made while the window is idle on
// another tab; the first switch to the curves only shows it, and a change of
// the markers meanwhile is drawn on the next switch.
TEST_F(FrmMainTest, TheCurveGraphIsReadiedWhileHiddenAndShowsTheDocumentAsItIsWhenShown) {
  ASSERT_TRUE(Start(SaveSample("walk.MAD", SampleDocuments::Walk())));
  ASSERT_EQ(window_->sstMain->currentIndex(), 0);
  const CurveGraph& graph = *window_->curvesTab->picCURVGraph;
  EXPECT_EQ(graph.LastPicture().sceneBuilds, 0) << "not while the window opens";
  // Waits up to 3 seconds in steps of 10 ms and stops as soon as a picture exists. qWait keeps the
  // event loop running, which gives the idle work its chance.
  for (int waited = 0; waited < 3000 && graph.LastPicture().sceneBuilds == 0; waited += 10) QTest::qWait(10);
  EXPECT_FALSE(graph.isVisible());
  // More than one build is allowed while the graph is hidden; what matters below is that showing
  // it adds none.
  const int builds = graph.LastPicture().sceneBuilds;
  EXPECT_GE(builds, 1) << "readied while hidden";
  // One bar for each of the sample's two markers.
  ASSERT_EQ(graph.LastPicture().markerBars.size(), 2u);

  QTabBar* tabs = window_->sstMain->tabBar();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
  // Gives the paint that follows the tab change time to happen before the builds are counted.
  QTest::qWait(20);
  EXPECT_TRUE(graph.isVisible());
  EXPECT_EQ(graph.LastPicture().sceneBuilds, builds) << "shown as readied";

  // A marker's start moved on the Markers tab: drawn anew when shown again.
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
  const float before = graph.LastPicture().markerBars[0].left;
  // The times can be typed only for a selected marker. Entry 0 of the box is Markers(1) in the
  // document, which counts from one.
  window_->cboMARKName->SetListIndex(0);
  test::TypeInto(window_->markersTab->txtMARKTimes[0], "1");
  ASSERT_EQ(doc_.Markers(1).StartTime, 1.0f);
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
  QTest::qWait(20);
  EXPECT_GT(graph.LastPicture().sceneBuilds, builds);
  // A later start moves the bar to the right; the margin of 10 keeps a rounding difference from
  // passing as a move.
  EXPECT_GT(graph.LastPicture().markerBars[0].left, before + 10.0f);
}

TEST_F(FrmMainTest, OpenLoadsAnotherFileAndLeavesTheCurrentOneAlone) {
  ASSERT_TRUE(Start());
  const QString a = SaveSample("a.MAD", SampleDocuments::Walk());

  // An empty answer stands for a cancelled dialog, here and in the other tests.
  dialogs_.fileAnswers.push_back(QString());  // cancelled
  window_->mnuFileOpen->trigger();
  EXPECT_TRUE(doc_.FileName.empty());

  dialogs_.fileAnswers.push_back(a);
  window_->mnuFileOpen->trigger();
  EXPECT_EQ(doc_.FileName, a.toStdString());
  EXPECT_TRUE(window_->mnuFileSave->isEnabled());
  EXPECT_EQ(Count(1), "2");

  Type(VersionBox(), "7");
  dialogs_.fileAnswers.push_back(a);  // the file that is already open: read again, once the user agrees
  // Opening the file that is already open, with edits pending, asks whether to revert and not
  // whether to save. The question names the file without its folder.
  dialogs_.revertAnswers = {false};
  window_->mnuFileOpen->trigger();
  EXPECT_EQ(doc_.Version, 7) << "not agreed: the edits since the load stay";
  dialogs_.fileAnswers.push_back(a);
  dialogs_.revertAnswers = {true};
  window_->mnuFileOpen->trigger();
  EXPECT_EQ(doc_.Version, 261) << "read again from the disk";
  EXPECT_EQ(dialogs_.revertQuestions, (std::vector<QString>{"a.MAD", "a.MAD"}));
  EXPECT_FALSE(window_->HasUnsavedChanges());

  window_->mnuFileNew->trigger();
  EXPECT_FALSE(window_->mnuFileSave->isEnabled());
  EXPECT_TRUE(doc_.FileName.empty());
  EXPECT_EQ(Count(1), "0");
  dialogs_.fileAnswers.push_back(a);
  window_->mnuFileOpen->trigger();
  EXPECT_EQ(doc_.Version, 261) << "after New the same file loads again";
  // One for each Open above: the cancelled one, the first load, the refused and the agreed revert,
  // and the load after New.
  EXPECT_EQ(dialogs_.fileForms, (std::vector<FileDialogForm>(5, FileDialogForm::Open)));
}

TEST_F(FrmMainTest, TheFileDialogsStartInTheFolderOfTheOpenDocument) {
  fs::create_directories(dir_ / "first");
  fs::create_directories(dir_ / "second");
  const QString first = SaveSample("first/a.MAD", SampleDocuments::Walk());
  const QString second = QString::fromStdString((dir_ / "second" / "b.MAD").string());
  // As Qt writes folders: with forward slashes on Windows too.
  const QString firstFolder = QDir::fromNativeSeparators(QString::fromStdString((dir_ / "first").string()));
  const QString secondFolder = QDir::fromNativeSeparators(QString::fromStdString((dir_ / "second").string()));

  ASSERT_TRUE(Start());
  dialogs_.fileAnswers.push_back(QString());
  window_->mnuFileOpen->trigger();  // no file yet: the platform's choice
  dialogs_.fileAnswers.push_back(first);
  window_->mnuFileOpen->trigger();
  dialogs_.fileAnswers.push_back(second);
  window_->mnuFileSaveAs->trigger();  // Save As starts where the open file is
  dialogs_.fileAnswers.push_back(QString());
  window_->mnuFileSaveAs->trigger();  // and then where it was saved
  window_->mnuFileNew->trigger();
  dialogs_.fileAnswers.push_back(QString());
  window_->mnuFileOpen->trigger();  // a new document has no folder
  // In order: two Opens without a file, Save As with first/a.MAD open, Save As after saving to
  // second, and Open after New. The cancelled Open in between changes nothing.
  EXPECT_EQ(dialogs_.fileFolders, (std::vector<QString>{QString(), QString(), firstFolder, secondFolder, QString()}));

  // A file named on the command line by a relative path gives its absolute folder.
  window_.reset();
  dialogs_.fileFolders.clear();
  window_ = std::make_unique<frmMain>(doc_, dialogs_);
  const fs::path previous = fs::current_path();
  // Makes first/a.MAD resolve to the sample saved above. The working folder belongs to the whole
  // process, not to the window.
  fs::current_path(dir_);
  ASSERT_TRUE(Start(QStringLiteral("first/a.MAD")));
  dialogs_.fileAnswers.push_back(QString());
  window_->mnuFileOpen->trigger();
  fs::current_path(previous);
  EXPECT_EQ(dialogs_.fileFolders, std::vector<QString>{firstFolder});
}

TEST_F(FrmMainTest, OpensLargeEnoughForTheGraphButWithinTheScreen) {
#ifdef _WIN32
  // Qt for Windows's offscreen screen is 800 pixels wide whatever its
  // configuration file says, narrower than the Windows style's widgets
  // need (894), and narrower than any screen Windows runs on.
  GTEST_SKIP() << "the offscreen screen of Qt for Windows is smaller than any Windows screen";
#endif
  ASSERT_TRUE(Start());
  // The size of the frame is not known before the window is on the screen, and the sums below
  // depend on it.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  QApplication::processEvents();
  const QRect available = window_->screen()->availableGeometry();
  const QRect frame = window_->frameGeometry();
  const QRect inner = window_->geometry();
  // Without a frame the outer and inner sizes would be equal, and the test would say nothing about
  // leaving room for one.
  ASSERT_GT(frame.height(), inner.height()) << "the window has a frame";
  EXPECT_TRUE(available.contains(frame)) << "the window and its frame are on the free area of the screen";
  // The whole opening size where the screen has room for it with the frame;
  // on a small screen all the room there is, in the direction that is short.
  const int roomWidth = available.width() - (frame.width() - inner.width());
  const int roomHeight = available.height() - (frame.height() - inner.height());
  // The opening size is 1000 by 760, cut down separately in each direction. With 768 pixels of
  // free height and a frame that adds 30, roomHeight is 738, so 738 is expected and not 760.
  EXPECT_EQ(window_->width(), std::min(1000, roomWidth));
  EXPECT_EQ(window_->height(), std::min(760, roomHeight));
}

TEST_F(FrmMainTest, AFailedOpenKeepsThePreviousDocumentFileAndSaveState) {
  ASSERT_TRUE(Start());
  dialogs_.fileAnswers.push_back(SaveSample("a.MAD", SampleDocuments::Walk()));
  window_->mnuFileOpen->trigger();
  // Leaves an unsaved edit, which has to survive both failed loads.
  Type(VersionBox(), "99");
  const std::string file = doc_.FileName;

  // The NAME chunk claims 50 bytes, but only two follow.
  const QString broken = Put("broken.MAD", MadFileBuilder().Header().ChunkWithSize("NAME", 50, {1, 2}).Build());
  const QString missing = QString::fromStdString((dir_ / "missing.MAD").string());
  for (const QString& path : {broken, missing}) {
    dialogs_.messages.clear();
    dialogs_.fileAnswers.push_back(path);
    // Needed in each round, because the failed load leaves the edits unsaved and the question
    // comes again. Agreeing to discard them must not drop them before the other file has been
    // read.
    dialogs_.saveAnswers.push_back(SaveChoice::Discard);  // the edits may go for the other file
    window_->mnuFileOpen->trigger();
    EXPECT_TRUE(window_->HasUnsavedChanges()) << "the file was not read: the edits are still there, unsaved";
    ASSERT_EQ(dialogs_.messages.size(), 1u) << path.toStdString();
    EXPECT_EQ(dialogs_.messages[0].icon, MessageIcon::Critical);
    EXPECT_TRUE(dialogs_.messages[0].text.contains(path)) << dialogs_.messages[0].text.toStdString();
    EXPECT_EQ(doc_.FileName, file);
    EXPECT_EQ(doc_.Version, 99);
    EXPECT_EQ(doc_.CurveCount, 3);
    EXPECT_TRUE(window_->mnuFileSave->isEnabled());
  }
  // The messages are still those of the last round, which was the missing file.
  EXPECT_TRUE(dialogs_.messages[0].text.contains("does not exist"));
}

TEST_F(FrmMainTest, SaveAsWritesTheEditedDocumentThatReadsBackTheSame) {
  ASSERT_TRUE(Start(SaveSample("walk.MAD", SampleDocuments::Walk())));
  // Kept to show that neither the cancelled Save As nor the one to another name touches the file
  // first opened.
  const std::string original = Contents(QString::fromStdString(doc_.FileName));
  Type(NameBox(), "Renamed");
  Type(VersionBox(), "300");
  Type(RateBox(), "60");

  dialogs_.fileAnswers.push_back(QString());
  window_->mnuFileSaveAs->trigger();  // cancelled: nothing is written
  EXPECT_EQ(Contents(QString::fromStdString(doc_.FileName)), original);

  const QString copy = QString::fromStdString((dir_ / "copy.MAD").string());
  dialogs_.fileAnswers.push_back(copy);
  window_->mnuFileSaveAs->trigger();
  EXPECT_EQ(doc_.FileName, copy.toStdString());
  EXPECT_TRUE(window_->mnuFileSave->isEnabled());
  EXPECT_EQ(dialogs_.fileForms.back(), FileDialogForm::Save);
  EXPECT_EQ(Contents(QString::fromStdString((dir_ / "walk.MAD").string())), original);

  MadDocument back;
  back.FileName = copy.toStdString();
  ASSERT_TRUE(ReadMadFile(back));
  EXPECT_EQ(back.DocumentName, "Renamed");
  EXPECT_EQ(back.Version, 300);
  EXPECT_EQ(back.FramesPerSecond, 60);
  // Only the three header boxes were edited, so the curves and markers must come through the
  // writer and reader equal to those in memory.
  EXPECT_EQ(back.Curves, doc_.Curves);
  EXPECT_EQ(back.Markers, doc_.Markers);

  // Save As with the document's own path saves it.
  Type(VersionBox(), "301");
  dialogs_.fileAnswers.push_back(copy);
  window_->mnuFileSaveAs->trigger();
  // Clears what the first read left, so that the values below can only come from the second. That
  // read takes its path from back.FileName, which therefore has to survive the reset.
  ResetDocument(back);
  ASSERT_TRUE(ReadMadFile(back));
  EXPECT_EQ(back.Version, 301);
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(FrmMainTest, AFailedSaveNamesTheFileAndKeepsTheDocumentsFile) {
  ASSERT_TRUE(Start(SaveSample("walk.MAD", SampleDocuments::Walk())));
  const std::string file = doc_.FileName;
  // The missing parent folder makes the write fail after the dialog was answered.
  const QString nowhere = QString::fromStdString((dir_ / "no folder" / "x.MAD").string());
  dialogs_.fileAnswers.push_back(nowhere);
  window_->mnuFileSaveAs->trigger();
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].icon, MessageIcon::Critical);
  EXPECT_TRUE(dialogs_.messages[0].text.startsWith("Could not save \"" + nowhere + "\""))
      << dialogs_.messages[0].text.toStdString();
  // The document takes the new name only once the save has succeeded; otherwise the next Save
  // would go to a path that does not work.
  EXPECT_EQ(doc_.FileName, file);
}

TEST_F(FrmMainTest, ShortcutsAndExitWorkFromTheKeyboard) {
  ASSERT_TRUE(Start(SaveSample("walk.MAD", SampleDocuments::Walk())));
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  // Puts the focus on the tabs, so that no text box can take the key before the menu does.
  window_->sstMain->setFocus();
  QTest::keyClick(window_.get(), Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(Count(2), "0") << "Ctrl+N made a new document";

  // A top-level window without a parent, so Qt would not hide it along with the main window;
  // closing it has to be the main window's doing.
  QWidget other;
  other.show();
  window_->mnuFileExit->trigger();
  EXPECT_FALSE(window_->isVisible());
  EXPECT_FALSE(other.isVisible()) << "closing the main window closes the program's other windows";
}

}  // namespace
}  // namespace orbel::ui
