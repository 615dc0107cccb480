/*
 * Drops files onto a live main window and checks which document it then holds. A test saves sample
 * documents into a fresh folder, turns them into links and sends the drag events straight to the
 * widget that would get them, so no real pointer is involved. Questions and messages go to
 * scripted dialogs, whose answers are set before the drop that triggers them. Each test calls
 * Form_Load first, because the fixture only shows the window.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QTabWidget>
#include <QUrl>
#include <filesystem>
#include <fstream>

#include "GeneralInfoTab.h"
#include "MadFileBuilder.h"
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

class DropFileTest : public ::testing::Test {
 protected:
  // The window has to be visible before a drop, since childAt passes over hidden widgets.
  void SetUp() override {
    dir_ = test::FreshTestFolder("orbel_drop_");
    window_.show();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Drags `data` over the middle of `over` and drops it there, as the window
  // system delivers a drop: to the widget under the pointer, or to the first
  // of its parents that takes drops. Tells whether the drop was taken.
  bool DropOn(QWidget* over, const QMimeData& data) {
    // The middle is converted to window coordinates because childAt searches from the window down.
    const QPoint inWindow = over->mapTo(&window_, over->rect().center());
    QWidget* target = window_.childAt(inWindow);
    // The hit may be a child of `over`, such as the viewport of a list, so an ancestor match
    // counts too. A widget on a hidden tab page fails here.
    EXPECT_TRUE(target == over || over->isAncestorOf(target)) << "the widget is under the pointer";
    while (target != nullptr && !target->acceptDrops()) target = target->parentWidget();
    if (target == nullptr) return false;
    // Drag events carry positions local to their receiver, which may be a parent of the widget
    // that was hit.
    const QPoint at = target->mapFrom(&window_, inWindow);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // As in a real drag, a target that refuses the enter event gets neither move nor drop.
    if (!enter.isAccepted()) return false;
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
  }
  // Files as a file manager drags them: links, with their paths as text too.
  bool Drop(const QList<QUrl>& urls, QWidget* over = nullptr) {
    QMimeData data;
    data.setUrls(urls);
    QStringList texts;
    for (const QUrl& url : urls) texts << url.toString();
    // The text gives a text box something it could paste; without it the checks for pasted names
    // would prove nothing.
    data.setText(texts.join(QLatin1Char('\n')));
    return DropOn(over != nullptr ? over : window_.generalTab->txtMADHEAD[0], data);
  }
  // Takes the document by value, so setting FileName leaves the caller's copy and `doc_` alone.
  QUrl Saved(const std::string& name, MadDocument doc) {
    doc.FileName = (dir_ / name).string();
    EXPECT_TRUE(SaveMadFile(doc));
    return QUrl::fromLocalFile(QString::fromStdString(doc.FileName));
  }

  fs::path dir_;
  MadDocument doc_;
  ScriptedDialogs dialogs_;
  // Declared last because it is built from `doc_` and `dialogs_`, and so is destroyed before them.
  frmMain window_{doc_, dialogs_};
};

TEST_F(DropFileTest, ADroppedFileOpensAsFileOpenWouldOpenIt) {
  ASSERT_TRUE(window_.Form_Load(QString()));
  const QUrl walk = Saved("walk.MAD", test::SampleDocuments::Walk());
  ASSERT_TRUE(Drop({walk}));
  EXPECT_EQ(doc_.FileName, walk.toLocalFile().toStdString());
  EXPECT_EQ(doc_.CurveCount, 3);
  EXPECT_TRUE(window_.mnuFileSave->isEnabled());

  // An edit; dropping the same file again reads it again, once the user agrees.
  test::TypeInto(window_.generalTab->txtMADHEAD[1], "77");
  ASSERT_EQ(doc_.Version, 77);
  dialogs_.revertAnswers = {false};
  // The path is that of the open file, so the revert question comes up; the answer false keeps 77.
  Drop({walk});
  EXPECT_EQ(doc_.Version, 77);
  EXPECT_EQ(dialogs_.revertQuestions, (std::vector<QString>{"walk.MAD"}));

  // The temporary stream closes at the end of the statement, so the four bytes are on disk before
  // the drop.
  std::ofstream(dir_ / "broken.MAD", std::ios::binary) << "FORM";
  dialogs_.saveAnswers = {SaveChoice::Discard};
  Drop({QUrl::fromLocalFile(QString::fromStdString((dir_ / "broken.MAD").string()))});
  // The question names the open document, still unsaved at version 77, not the dropped file.
  EXPECT_EQ(dialogs_.saveQuestions, (std::vector<QString>{"walk.MAD"})) << "asked before the other file is read";
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].icon, MessageIcon::Critical);
  EXPECT_TRUE(dialogs_.messages[0].text.contains("broken.MAD"));
  EXPECT_EQ(doc_.FileName, walk.toLocalFile().toStdString()) << "the previous document stays";
  EXPECT_EQ(doc_.Version, 77);
}

// Wherever the file is dropped (a text box, a list, the graph, a label), it is
// opened, and no text box takes its name as text.
TEST_F(DropFileTest, AFileDroppedOnAnyControlOpensAndIsNeverPasted) {
  ASSERT_TRUE(window_.Form_Load(QString()));
  MadDocument walk = test::SampleDocuments::Walk();
  const QUrl walkUrl = Saved("walk.MAD", walk);
  const QUrl other = Saved("other.MAD", MadDocument{});
  struct Case {
    int tab;
    QWidget* over;
    const char* what;
  };
  // The tab number must be that of the page holding the widget, or the drop would land on another
  // page.
  const Case cases[] = {
      {0, window_.generalTab->txtMADHEAD[0], "the name box"},   {0, window_.generalTab->lstJoints, "the joint list"},
      {0, window_.generalTab->lblMADINFO[1], "a count label"},  {1, window_.markersTab->txtMARKTimes[2], "a time box"},
      {2, window_.curvesTab->txtCURV_Data[1], "the Value box"}, {2, window_.curvesTab->picCURVGraph, "the curve graph"},
  };
  bool even = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    window_.sstMain->setCurrentIndex(c.tab);
    QApplication::processEvents();
    // Files alternate: cases 0, 2 and 4 drop walk.MAD, cases 1, 3 and 5 other.MAD. A drop that did
    // nothing would leave the previous name and fail.
    const QUrl url = even ? walkUrl : other;
    even = !even;
    ASSERT_TRUE(Drop({url}, c.over));
    EXPECT_EQ(doc_.FileName, url.toLocalFile().toStdString());
    EXPECT_EQ(doc_.DocumentName, url == walkUrl ? walk.DocumentName : std::string(kDefaultDocumentName));
    for (QLineEdit* box : window_.findChildren<QLineEdit*>())
      EXPECT_FALSE(box->text().contains(QStringLiteral("file:"))) << box->objectName().toStdString();
  }
  EXPECT_TRUE(dialogs_.messages.empty());

  // Files that are not opened are not pasted either; plain text still is.
  QLineEdit* name = window_.generalTab->txtMADHEAD[0];
  // The last case left tab 2 in front, and the name box is on tab 0.
  window_.sstMain->setCurrentIndex(0);
  const QString before = name->text();
  EXPECT_FALSE(Drop({walkUrl, other}, name));
  EXPECT_EQ(name->text(), before);
  QMimeData text;
  text.setText(QStringLiteral(" 2"));
  name->setFocus();
  name->end(false);
  // Goes to DropOn directly, as Drop would add links to the data.
  EXPECT_TRUE(DropOn(name, text));
  EXPECT_TRUE(name->text().contains(QStringLiteral(" 2"))) << name->text().toStdString();
}

TEST_F(DropFileTest, OnlyASingleLocalFileIsTaken) {
  ASSERT_TRUE(window_.Form_Load(QString()));
  const QUrl a = Saved("a.MAD", MadDocument{});
  // In turn a web address, two local files and an empty list; the document must still have no file
  // name afterwards.
  EXPECT_FALSE(Drop({QUrl(QStringLiteral("https://example.invalid/walk.MAD"))}));
  EXPECT_FALSE(Drop({a, Saved("b.MAD", MadDocument{})}));
  EXPECT_FALSE(Drop({}));
  EXPECT_TRUE(doc_.FileName.empty());
  EXPECT_TRUE(dialogs_.messages.empty());
}

}  // namespace
}  // namespace orbel::ui
