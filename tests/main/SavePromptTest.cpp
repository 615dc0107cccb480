// Nothing unsaved is dropped without asking: New, Open, a dropped file, Exit
// and the window's close button ask to save changes, and only when there are
// some; each answer does what it says. The title names the document and marks
// unsaved changes; File > Revert reads the file again.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QUndoStack>
#include <QUrl>
#include <QWindow>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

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

// The bytes a save of `doc` writes, as the file holds them.
std::string Bytes(const MadDocument& doc) {
  // The bytes are copied into a string so that EXPECT_EQ can compare them directly with what
  // test::FileContents returns.
  const std::vector<std::uint8_t> bytes = test::SavedBytes(doc);
  return std::string(bytes.begin(), bytes.end());
}

// Each test gets its own folder with two files, walk.MAD and other.MAD, and a window built over
// the fixture's doc_ and dialogs_. Answers are queued in dialogs_ before an action, and the
// questions and messages it recorded are checked afterwards. What the window does to the document
// is read straight from doc_.
class SavePromptTest : public ::testing::Test {
 public:
  void SetUp() override {
    dir_ = test::FreshTestFolder("orbel prompt ");
    walk_ = Save("walk.MAD", SampleDocuments::Walk());
    MadDocument other;
    other.DocumentName = "other";
    other_ = Save("other.MAD", other);
  }
  // The window goes first, while the document, the dialogs and the folder still exist. The
  // streamed front() is evaluated only when the expectation fails, so it is never called on an
  // empty list.
  void TearDown() override {
    window_.reset();
    fs::remove_all(dir_);
    EXPECT_TRUE(dialogs_.unexpected.empty()) << dialogs_.unexpected.front().toStdString();
  }

  // Takes the document by value: the path is set on the copy, so a caller can change its own
  // document and save it again under the same name. Returns the full path, which is what
  // doc_.FileName is compared with later.
  std::string Save(const std::string& name, MadDocument doc) {
    doc.FileName = (dir_ / name).string();
    EXPECT_TRUE(SaveMadFile(doc));
    return doc.FileName;
  }
  // The program started on `path` (none: a new document), shown.
  void Start(const std::string& path) {
    // The new window is constructed before the assignment destroys an old one, so a test that
    // starts twice resets window_ first. Otherwise two windows would share doc_ for a moment.
    window_ = std::make_unique<frmMain>(doc_, dialogs_);
    ASSERT_TRUE(window_->Form_Load(QString::fromStdString(path)));
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }
  QLineEdit* VersionBox() { return window_->generalTab->txtMADHEAD[1]; }
  // Typing must reach doc_ at once, without a separate commit. 7 differs from the 261 that
  // walk.MAD holds, so the edit is a real change.
  void Edit() {
    test::TypeInto(VersionBox(), "7");
    ASSERT_EQ(doc_.Version, 7);
  }
  // Sends the enter event and then the drop, the order of a real drag. sendEvent delivers before
  // it returns, so the mime data and both events can live on the stack.
  void DropFile(const std::string& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    const QPoint at = window_->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window_.get(), &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window_.get(), &drop);
  }

  fs::path dir_;
  std::string walk_;
  std::string other_;
  MadDocument doc_;
  ScriptedDialogs dialogs_;
  // Declared last so that it is destroyed before doc_ and dialogs_, which it was given.
  std::unique_ptr<frmMain> window_;
};

// Runs five ways against four answers, 20 runs in all, each with a fresh window on a restored
// walk.MAD.
TEST_F(SavePromptTest, EveryWayOfDroppingTheDocumentAsksOnlyWhenThereAreChangesAndDoesWhatTheAnswerSays) {
  struct Way {
    const char* what;
    std::function<void(SavePromptTest&)> act;
    bool closes;  // the window goes; else another document comes
  };
  const Way ways[] = {
      {"File > New", [](SavePromptTest& t) { t.window_->mnuFileNew->trigger(); }, false},
      {"Ctrl+O, another file",
       [](SavePromptTest& t) {
         t.dialogs_.fileAnswers.push_back(QString::fromStdString(t.other_));
         QTest::keyClick(t.window_.get(), Qt::Key_O, Qt::ControlModifier);
       },
       false},
      {"a dropped file", [](SavePromptTest& t) { t.DropFile(t.other_); }, false},
      {"File > Exit", [](SavePromptTest& t) { t.window_->mnuFileExit->trigger(); }, true},
      {"the close button", [](SavePromptTest& t) { t.window_->windowHandle()->close(); }, true},
  };
  // The choice is queued only when edited is true. In the "no changes" row it is a filler, which
  // is why the checks below test edited together with choice.
  struct Answer {
    const char* what;
    bool edited;
    SaveChoice choice;
  };
  const Answer answers[] = {{"no changes", false, SaveChoice::Cancel},
                            {"Save", true, SaveChoice::Save},
                            {"Discard", true, SaveChoice::Discard},
                            {"Cancel", true, SaveChoice::Cancel}};
  const std::string original = test::FileContents(walk_);
  for (const Way& way : ways) {
    for (const Answer& answer : answers) {
      SCOPED_TRACE(std::string(way.what) + ", " + answer.what);
      // An earlier run that answered Save has rewritten the file, so each run puts the original
      // bytes back.
      test::PutFile(walk_, original);
      // dialogs_ outlives the runs, and its questions would otherwise add up.
      dialogs_.saveQuestions.clear();
      Start(walk_);
      if (answer.edited) {
        Edit();
        dialogs_.saveAnswers.push_back(answer.choice);
      }
      // Taken before the action, because New, Open or a drop replaces the contents of doc_.
      const std::string edited = Bytes(doc_);
      way.act(*this);
      QApplication::processEvents();

      EXPECT_EQ(dialogs_.saveQuestions, answer.edited ? std::vector<QString>{"walk.MAD"} : std::vector<QString>{});
      const bool cancelled = answer.edited && answer.choice == SaveChoice::Cancel;
      // Only an edited document answered with Save may change the file; in the other three rows
      // the original bytes must remain.
      EXPECT_EQ(test::FileContents(walk_), answer.choice == SaveChoice::Save && answer.edited ? edited : original);
      if (cancelled) {
        EXPECT_TRUE(window_->isVisible()) << "cancelled: the window stays";
        EXPECT_EQ(doc_.FileName, walk_);
        EXPECT_EQ(doc_.Version, 7) << "with its changes";
        EXPECT_TRUE(window_->HasUnsavedChanges());
      } else if (way.closes) {
        EXPECT_FALSE(window_->isVisible());
      } else {
        EXPECT_TRUE(window_->isVisible());
        EXPECT_NE(doc_.FileName, walk_) << "the other document is shown";
        EXPECT_FALSE(window_->HasUnsavedChanges());
        EXPECT_FALSE(window_->History().canUndo()) << "a new history for the new document";
      }
      window_.reset();
    }
  }
}

TEST_F(SavePromptTest, SavingANewDocumentAsksForItsFileAndAFailedOrCancelledSaveKeepsEverything) {
  Start(std::string());
  Edit();
  // Save As cancelled: nothing is dropped.
  dialogs_.saveAnswers = {SaveChoice::Save};
  // A null QString stands for a file dialog that was cancelled.
  dialogs_.fileAnswers = {QString()};
  window_->mnuFileNew->trigger();
  EXPECT_EQ(dialogs_.saveQuestions, std::vector<QString>{"Untitled"});
  EXPECT_EQ(dialogs_.fileForms, std::vector<FileDialogForm>{FileDialogForm::Save});
  EXPECT_EQ(doc_.Version, 7);
  // A save that fails (its folder does not exist): nothing is dropped.
  dialogs_.saveAnswers = {SaveChoice::Save};
  dialogs_.fileAnswers = {QString::fromStdString((dir_ / "missing" / "x.MAD").string())};
  window_->mnuFileExit->trigger();
  EXPECT_EQ(dialogs_.messages.size(), 1u) << "the reason the save failed";
  EXPECT_TRUE(window_->isVisible());
  EXPECT_EQ(doc_.Version, 7);
  // The path that failed was not kept, so the document is still untitled and the next save asks
  // for a file again.
  EXPECT_TRUE(doc_.FileName.empty());
  // Saved as a file the user names, then the window closes.
  const fs::path named = dir_ / "named.MAD";
  dialogs_.saveAnswers = {SaveChoice::Save};
  dialogs_.fileAnswers = {QString::fromStdString(named.string())};
  window_->windowHandle()->close();
  QApplication::processEvents();
  EXPECT_FALSE(window_->isVisible());
  // doc_ belongs to the fixture, so it can still be compared after the window has closed.
  EXPECT_EQ(test::FileContents(named), Bytes(doc_));
}

TEST_F(SavePromptTest, TheTitleNamesTheDocumentAndMarksUnsavedChanges) {
  Start(walk_);
  // "[*]" is Qt's place for the modified mark. windowTitle() returns it unexpanded, so the mark
  // itself is checked through isWindowModified().
  EXPECT_EQ(window_->windowTitle(), QString::fromUtf8("walk.MAD[*] \u2014 Orbel"));
  EXPECT_EQ(window_->windowFilePath().toStdString(), walk_);
  EXPECT_FALSE(window_->isWindowModified());
  Edit();
  EXPECT_TRUE(window_->isWindowModified());
  window_->mnuEditUndo->trigger();
  EXPECT_FALSE(window_->isWindowModified()) << "undone back to the saved state";
  window_->mnuEditRedo->trigger();
  EXPECT_TRUE(window_->isWindowModified());
  QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_FALSE(window_->isWindowModified());
  EXPECT_EQ(test::FileContents(walk_), Bytes(doc_));
  EXPECT_TRUE(window_->History().canUndo()) << "Save keeps the history";
  // Version went from 261 to 7 and was saved as 7. Undo brings back 261, which no longer matches
  // the file, so the document counts as changed.
  window_->mnuEditUndo->trigger();
  EXPECT_TRUE(window_->isWindowModified()) << "the saved state was undone";
  EXPECT_EQ(doc_.Version, 261);

  dialogs_.saveAnswers = {SaveChoice::Discard};
  window_->mnuFileNew->trigger();
  EXPECT_EQ(window_->windowTitle(), QString::fromUtf8("Untitled[*] \u2014 Orbel"));
  EXPECT_FALSE(window_->isWindowModified());
  const fs::path named = dir_ / "saved as.MAD";
  dialogs_.fileAnswers = {QString::fromStdString(named.string())};
  window_->mnuFileSaveAs->trigger();
  EXPECT_EQ(window_->windowTitle(), QString::fromUtf8("saved as.MAD[*] \u2014 Orbel"));
}

TEST_F(SavePromptTest, RevertReadsTheFileAgainAskingFirstWhenThereAreChanges) {
  Start(std::string());
  EXPECT_FALSE(window_->mnuFileRevert->isEnabled()) << "a new document has no file to read again";
  window_.reset();

  Start(walk_);
  ASSERT_TRUE(window_->mnuFileRevert->isEnabled());
  Edit();
  // Meanwhile the file changed on disk.
  MadDocument changed = SampleDocuments::Walk();
  changed.Version = 500;
  // Writes over the same path from a separate document; doc_ still holds the edited 7.
  Save("walk.MAD", changed);

  dialogs_.revertAnswers = {false};
  window_->mnuFileRevert->trigger();
  EXPECT_EQ(doc_.Version, 7) << "not agreed: the changes stay";
  EXPECT_TRUE(window_->HasUnsavedChanges());

  dialogs_.revertAnswers = {true};
  window_->mnuFileRevert->trigger();
  // Both questions are listed because the list is not cleared between the two attempts. The extra
  // parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(dialogs_.revertQuestions, (std::vector<QString>{"walk.MAD", "walk.MAD"}));
  EXPECT_EQ(doc_.Version, 500) << "the file as it is on disk now";
  EXPECT_EQ(VersionBox()->text(), "500");
  EXPECT_FALSE(window_->HasUnsavedChanges());
  EXPECT_FALSE(window_->mnuEditUndo->isEnabled()) << "a new history";

  // Without changes it reads the file again without asking.
  changed.Version = 501;
  Save("walk.MAD", changed);
  window_->mnuFileRevert->trigger();
  EXPECT_EQ(doc_.Version, 501);
  // Still the two questions from before, so this revert asked nothing.
  EXPECT_EQ(dialogs_.revertQuestions.size(), 2u);

  // A file that can no longer be read: the message, and the document stays.
  fs::remove(walk_);
  // The edit makes Revert ask, and the answer is yes, so only the failed read can keep the 7. doc_
  // must therefore not be touched until the file has been read.
  Edit();
  dialogs_.revertAnswers = {true};
  window_->mnuFileRevert->trigger();
  EXPECT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(doc_.Version, 7);
  EXPECT_TRUE(window_->HasUnsavedChanges());
}

}  // namespace
}  // namespace orbel::ui
