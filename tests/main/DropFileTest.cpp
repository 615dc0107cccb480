#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <filesystem>
#include <fstream>

#include "MadFileBuilder.h"
#include "MadWriter.h"
#include "SampleDocuments.h"
#include "ScriptedDialogs.h"
#include "frmMain.h"

namespace orbel::ui {
namespace {

namespace fs = std::filesystem;

class DropFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(testing::TempDir()) /
           ("orbel_drop_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    window_.show();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Drags `urls` over the window and drops them, as a file manager does;
  // tells whether the window took the drag.
  bool Drop(const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    const QPoint at(20, 20);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window_, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window_, &drop);
    return drop.isAccepted();
  }
  QUrl Saved(const std::string& name, MadDocument doc) {
    doc.FileName = (dir_ / name).string();
    EXPECT_TRUE(SaveMadFile(doc));
    return QUrl::fromLocalFile(QString::fromStdString(doc.FileName));
  }

  fs::path dir_;
  MadDocument doc_;
  ScriptedDialogs dialogs_;
  frmMain window_{doc_, dialogs_};
};

TEST_F(DropFileTest, ADroppedFileOpensAsFileOpenWouldOpenIt) {
  ASSERT_TRUE(window_.Form_Load(QString()));
  const QUrl walk = Saved("walk.MAD", test::SampleDocuments::Walk());
  ASSERT_TRUE(Drop({walk}));
  EXPECT_EQ(doc_.FileName, walk.toLocalFile().toStdString());
  EXPECT_EQ(doc_.CurveCount, 3);
  EXPECT_TRUE(window_.mnuFileSave->isEnabled());

  doc_.Version = 77;  // an edit; dropping the same file again does not reload it
  Drop({walk});
  EXPECT_EQ(doc_.Version, 77);

  std::ofstream(dir_ / "broken.MAD", std::ios::binary) << "FORM";
  Drop({QUrl::fromLocalFile(QString::fromStdString((dir_ / "broken.MAD").string()))});
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].icon, MessageIcon::Critical);
  EXPECT_TRUE(dialogs_.messages[0].text.contains("broken.MAD"));
  EXPECT_EQ(doc_.FileName, walk.toLocalFile().toStdString()) << "the previous document stays";
  EXPECT_EQ(doc_.Version, 77);
}

TEST_F(DropFileTest, OnlyASingleLocalFileIsTaken) {
  ASSERT_TRUE(window_.Form_Load(QString()));
  const QUrl a = Saved("a.MAD", MadDocument{});
  EXPECT_FALSE(Drop({QUrl(QStringLiteral("https://example.invalid/walk.MAD"))}));
  EXPECT_FALSE(Drop({a, Saved("b.MAD", MadDocument{})}));
  EXPECT_FALSE(Drop({}));
  EXPECT_TRUE(doc_.FileName.empty());
  EXPECT_TRUE(dialogs_.messages.empty());
}

}  // namespace
}  // namespace orbel::ui
