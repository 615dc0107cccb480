// Looking at a document changes nothing: a user who opens a file, visits every
// tab, picks every marker, joint map, channel number and curve, steps the
// keyframe slider over every keyframe and then saves under another name gets
// the same bytes back.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>

#include "MadWriter.h"
#include "SampleDocuments.h"
#include "ScriptedDialogs.h"
#include "TestFolder.h"
#include "UserActions.h"
#include "curves/CurvesTab.h"
#include "frmMain.h"
#include "markers/MarkersTab.h"

namespace orbel::ui {
namespace {

namespace fs = std::filesystem;
using test::SampleDocuments;

float FloatBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }
double DoubleBits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

// Times and values whose texts cannot hold them: eight and nine significant
// digits, NaNs (one with a payload), infinities, negative zero, a denormal.
MadDocument AwkwardNumbers() {
  const float times[] = {1.0f / 24.0f,
                         0.1f + 1e-8f,
                         123456.79f,
                         FloatBits(0x7FC00000),
                         FloatBits(0x7FA12345),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         -0.0f,
                         1e-45f,
                         16777217.0f,
                         -1.23456789f,
                         3.3333333f};
  MadDocument doc;
  for (int c = 0; c < 3; ++c) {
    MadCurve& curve = SampleDocuments::AddCurve(doc, c == 0 ? "Hip_RotateX" : "Hip_TranslateY", 6);
    curve.PreInfinity = -7;
    curve.PostInfinity = 2147483647;
    curve.Keyframes(1).Time = 1.0 / 3.0;
    curve.Keyframes(1).Value = -14.0 / 180.0 * 3.14159265358979;  // -14 degrees
    curve.Keyframes(2).Value = 0.123456789012345678;
    curve.Keyframes(2).InTangentX = 0.123456789f;
    curve.Keyframes(3).Time = DoubleBits(0x7FF8000000000001);
    curve.Keyframes(3).Value = -0.0;
    curve.Keyframes(3).OutTangentY = FloatBits(0xFFC00000);
    curve.Keyframes(4).Value = std::numeric_limits<double>::infinity();
    curve.Keyframes(4).InTangentY = -0.0f;
    curve.Keyframes(5).Value = 7.0 * 3.14159265358979;  // several turns
    curve.Keyframes(6).Time = 1e300;
  }
  SampleDocuments::AddCurve(doc, "Single", 1);
  for (int m = 0; m < 3; ++m) {
    MadMarker& marker = SampleDocuments::AddMarker(doc, "Marker" + std::to_string(m), 0, 1);
    marker.StartTime = times[4 * m];
    marker.EndTime = times[4 * m + 1];
    marker.LoopStartTime = times[4 * m + 2];
    marker.LoopEndTime = times[4 * m + 3];
    SampleDocuments::AddJointMap(doc, marker, "Hip", {0, 2, 1});
    SampleDocuments::AddJointMap(doc, marker, "Knee", {-1, 9, -5});  // no curve, broken links
    SampleDocuments::AddJointMap(doc, marker, "Empty", {});
  }
  return doc;
}

class BrowseRoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = test::FreshTestFolder("orbel browse "); }
  void TearDown() override {
    window_.reset();
    fs::remove_all(dir_);
    EXPECT_TRUE(dialogs_.unexpected.empty()) << dialogs_.unexpected.front().toStdString();
  }

  void ClickTab(int index) {
    QTabBar* tabs = window_->sstMain->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
    ASSERT_EQ(window_->sstMain->currentIndex(), index);
  }

  // Turns the mouse wheel over a list, one notch down, as a user skimming it.
  static void Wheel(QComboBox* list) {
    const QPointF at = QPointF(list->rect().center());
    QWheelEvent wheel(at, list->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(list, &wheel);
  }

  // Everything a user can look at, with mouse and keys.
  void BrowseEverything() {
    for (int tab : {0, 1, 2, 0}) ClickTab(tab);

    ClickTab(1);
    MarkersTab& markers = *window_->markersTab;
    for (int m = 0; m < markers.cboMARKName->count(); ++m) {
      test::PickEntry(markers.cboMARKName, m);
      for (int j = 0; j < markers.cboMARKJointName->count(); ++j) {
        test::PickEntry(markers.cboMARKJointName, j);
        for (int c = 0; c < markers.cboMARKJointChannelNo->count(); ++c)
          test::PickEntry(markers.cboMARKJointChannelNo, c);
      }
    }
    if (markers.cboMARKName->count() > 0) {
      test::PickEntry(markers.cboMARKName, 0);
      for (int m = 0; m < markers.cboMARKName->count(); ++m) Wheel(markers.cboMARKName);
    }

    ClickTab(2);
    CurvesTab& curves = *window_->curvesTab;
    for (int c = 0; c < curves.cboCURVName->count(); ++c) {
      test::PickEntry(curves.cboCURVName, c);
      QSlider* slider = curves.sldCURVKeyframes;
      slider->setFocus();
      QTest::keyClick(slider, Qt::Key_Home);
      for (int k = slider->minimum(); k < slider->maximum(); ++k) QTest::keyClick(slider, Qt::Key_Right);
      for (int k = slider->minimum(); k < slider->maximum(); ++k) QTest::keyClick(slider, Qt::Key_Left);
    }
    ClickTab(0);
  }

  // Opens `original` as the program does at start-up, browses, saves as a
  // copy and tells whether the copy has the same bytes.
  void ExpectBrowsingKeepsTheBytes(const fs::path& original) {
    window_ = std::make_unique<frmMain>(doc_, dialogs_);
    ASSERT_TRUE(window_->Form_Load(QString::fromStdString(original.string())));
    ASSERT_TRUE(dialogs_.messages.empty());
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    BrowseEverything();
    dialogs_.messages.clear();  // the warnings of the broken links

    const fs::path copy = dir_ / "copy.MAD";
    dialogs_.fileAnswers.push_back(QString::fromStdString(copy.string()));
    window_->mnuFileSaveAs->trigger();
    ASSERT_TRUE(dialogs_.messages.empty());
    const std::string before = test::FileContents(original);
    ASSERT_FALSE(before.empty());
    EXPECT_TRUE(test::FileContents(copy) == before) << "the saved copy differs from " << original;
  }

  fs::path dir_;
  MadDocument doc_;
  ScriptedDialogs dialogs_;
  std::unique_ptr<frmMain> window_;
};

TEST_F(BrowseRoundTripTest, TheExampleComesBackByteForByte) {
  ExpectBrowsingKeepsTheBytes(fs::path(ORBEL_SOURCE_DIR) / "examples" / "walk.MAD");
}

TEST_F(BrowseRoundTripTest, NumbersTheBoxesCannotShowExactlyComeBackByteForByte) {
  MadDocument doc = AwkwardNumbers();
  doc.FileName = (dir_ / "awkward.MAD").string();
  ASSERT_TRUE(SaveMadFile(doc));
  ExpectBrowsingKeepsTheBytes(doc.FileName);
}

}  // namespace
}  // namespace orbel::ui
