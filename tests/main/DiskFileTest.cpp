// The open file and the disk: a backup that an unfinished save left is
// offered when the file is opened; a file that another program changed or
// removed is not overwritten without asking; a bar with Reload and Ignore
// comes up when the window is activated and the file changed meanwhile.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "GeneralInfoTab.h"
#include "MadWriter.h"
#include "SampleDocuments.h"
#include "SavedBytes.h"
#include "ScriptedDialogs.h"
#include "TestFolder.h"
#include "UserActions.h"
#include "frmMain.h"

namespace orbel::ui {
namespace {

namespace fs = std::filesystem;
using test::SampleDocuments;

std::string Bytes(const MadDocument& doc) {
  const std::vector<std::uint8_t> bytes = test::SavedBytes(doc);
  return std::string(bytes.begin(), bytes.end());
}

class DiskFileTest : public ::testing::Test {
 public:
  void SetUp() override {
    dir_ = test::FreshTestFolder("orbel disk ");
    path_ = (dir_ / "walk.MAD").string();
    Write(SampleDocuments::Walk());
  }
  void TearDown() override {
    window_.reset();
    fs::remove_all(dir_);
    EXPECT_TRUE(dialogs_.unexpected.empty()) << dialogs_.unexpected.front().toStdString();
  }
  // What another program does: writes the file anew.
  void Write(MadDocument doc) {
    doc.FileName = path_;
    // A later modification time even on a file system that keeps whole seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(SaveMadFile(doc));
  }
  void Start() {
    window_ = std::make_unique<frmMain>(doc_, dialogs_);
    ASSERT_TRUE(window_->Form_Load(QString::fromStdString(path_)));
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }
  void Edit(const char* version) { test::TypeInto(window_->generalTab->txtMADHEAD[1], QString::fromLatin1(version)); }
  // The window comes to the front again, as after the user worked in another program.
  void Activate() {
    QEvent change(QEvent::ActivationChange);
    window_->activateWindow();
    QApplication::sendEvent(window_.get(), &change);
    QApplication::processEvents();
  }
  bool BarShown() { return window_->fraFileChanged->isVisibleTo(window_.get()); }

  fs::path dir_;
  std::string path_;
  MadDocument doc_;
  ScriptedDialogs dialogs_;
  std::unique_ptr<frmMain> window_;
};

TEST_F(DiskFileTest, ABackupOfAnUnfinishedSaveIsOfferedWhenTheFileIsOpened) {
#ifdef _WIN32
  GTEST_SKIP() << "saves on Windows replace the file through ReplaceFileW and leave no backup";
#endif
  // What a killed save left: a file cut short, and the old one in the backup.
  const std::string old = test::FileContents(path_);
  const fs::path backup = dir_ / ".walk.MAD.orbel-backup";
  test::PutFile(backup, old);
  test::PutFile(path_, old.substr(0, old.size() / 2));

  dialogs_.restoreAnswers = {true};
  Start();
  ASSERT_EQ(dialogs_.restoreQuestions.size(), 1u);
  EXPECT_EQ(dialogs_.restoreQuestions[0], QStringLiteral("walk.MAD\n") + QString::fromStdString(backup.string()));
  EXPECT_EQ(test::FileContents(path_), old) << "restored";
  EXPECT_FALSE(fs::exists(backup)) << "and the backup is gone";
  EXPECT_EQ(doc_.FileName, path_);
  EXPECT_EQ(doc_.CurveCount, 3) << "the restored file is the document";
  EXPECT_TRUE(dialogs_.messages.empty());
  window_.reset();

  // Opening it as it is keeps the backup, which is offered again next time.
  test::PutFile(backup, old);
  test::PutFile(path_, old.substr(0, 20));
  dialogs_.restoreAnswers = {false};
  Start();
  EXPECT_EQ(dialogs_.restoreQuestions.size(), 2u);
  EXPECT_TRUE(fs::exists(backup));
  ASSERT_EQ(dialogs_.messages.size(), 1u) << "the file cut short is refused as always";
  EXPECT_TRUE(doc_.FileName.empty());
  dialogs_.messages.clear();
  dialogs_.fileAnswers = {QString::fromStdString(path_)};
  dialogs_.restoreAnswers = {true};
  window_->mnuFileOpen->trigger();
  EXPECT_EQ(dialogs_.restoreQuestions.size(), 3u);
  EXPECT_EQ(doc_.FileName, path_) << "File > Open offers it too";
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(DiskFileTest, SaveAsksBeforeItOverwritesAFileAnotherProgramChangedOrRemoved) {
  Start();
  Edit("7");
  MadDocument theirs = SampleDocuments::Walk();
  theirs.Version = 999;
  Write(theirs);
  const std::string written = test::FileContents(path_);

  dialogs_.overwriteAnswers = {false};
  window_->mnuFileSave->trigger();
  EXPECT_EQ(dialogs_.overwriteQuestions, (std::vector<QString>{"changed: walk.MAD"}));
  EXPECT_EQ(test::FileContents(path_), written) << "cancelled: the other program's file stays";
  EXPECT_TRUE(window_->HasUnsavedChanges());

  dialogs_.overwriteAnswers = {true};
  window_->mnuFileSave->trigger();
  EXPECT_EQ(test::FileContents(path_), Bytes(doc_)) << "overwritten, as the user said";
  EXPECT_FALSE(window_->HasUnsavedChanges());

  // Saved here: the next save asks nothing.
  Edit("8");
  window_->mnuFileSave->trigger();
  EXPECT_EQ(dialogs_.overwriteQuestions.size(), 2u);
  EXPECT_EQ(test::FileContents(path_), Bytes(doc_));

  // Removed: asked before it is made again.
  fs::remove(path_);
  Edit("9");
  dialogs_.overwriteAnswers = {false};
  window_->mnuFileSave->trigger();
  EXPECT_EQ(dialogs_.overwriteQuestions.back(), "deleted: walk.MAD");
  EXPECT_FALSE(fs::exists(path_));
  dialogs_.overwriteAnswers = {true};
  window_->mnuFileSave->trigger();
  EXPECT_EQ(test::FileContents(path_), Bytes(doc_));
}

TEST_F(DiskFileTest, ActivatedAfterTheFileChangedTheWindowOffersToReloadIt) {
  Start();
  Activate();
  EXPECT_FALSE(BarShown()) << "nothing changed";

  MadDocument theirs = SampleDocuments::Walk();
  theirs.Version = 999;
  Write(theirs);
  Activate();
  ASSERT_TRUE(BarShown());
  EXPECT_EQ(window_->lblFileChanged->text(), "walk.MAD has been changed on disk.");
  EXPECT_TRUE(window_->cmdFileReload->isVisibleTo(window_.get()));

  // Ignore: the bar goes and stays away until the file changes again.
  QTest::mouseClick(window_->cmdFileIgnore, Qt::LeftButton);
  EXPECT_FALSE(BarShown());
  EXPECT_EQ(doc_.Version, 261);
  Activate();
  EXPECT_FALSE(BarShown());
  theirs.Version = 1000;
  Write(theirs);
  Activate();
  ASSERT_TRUE(BarShown());

  // Reload with unsaved changes: through the save question; Cancel keeps all.
  Edit("5");
  dialogs_.saveAnswers = {SaveChoice::Cancel};
  QTest::mouseClick(window_->cmdFileReload, Qt::LeftButton);
  EXPECT_EQ(doc_.Version, 5);
  EXPECT_TRUE(BarShown());
  dialogs_.saveAnswers = {SaveChoice::Discard};
  QTest::mouseClick(window_->cmdFileReload, Qt::LeftButton);
  EXPECT_EQ(doc_.Version, 1000) << "the file as the other program wrote it";
  EXPECT_FALSE(window_->HasUnsavedChanges());
  EXPECT_FALSE(BarShown());
  EXPECT_EQ(dialogs_.saveQuestions.size(), 2u);

  // Removed: the bar says so, without Reload.
  fs::remove(path_);
  Activate();
  ASSERT_TRUE(BarShown());
  EXPECT_EQ(window_->lblFileChanged->text(), "walk.MAD has been deleted from the disk.");
  EXPECT_FALSE(window_->cmdFileReload->isVisibleTo(window_.get()));
}

}  // namespace
}  // namespace orbel::ui
