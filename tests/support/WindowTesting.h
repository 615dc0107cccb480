#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QSize>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <cstdlib>
#include <initializer_list>
#include <memory>

#include "MadDocument.h"
#include "SampleDocuments.h"
#include "ScriptedDialogs.h"
#include "SessionSettings.h"
#include "frmMain.h"

namespace orbel::test {

inline MadKeyframe Key(double time, double value, float inX = 1.0f, float inY = 0.0f, float outX = 1.0f,
                       float outY = 0.0f) {
  return MadKeyframe{time, value, inX, inY, outX, outY};
}

// A curve of the given keyframes, its count in step, appended to `doc`.
inline MadCurve& AddCurve(MadDocument& doc, const char* name, std::initializer_list<MadKeyframe> keys) {
  MadCurve& curve = SampleDocuments::AddCurve(doc, name, 0);
  for (const MadKeyframe& key : keys) curve.Keyframes.Append(key);
  curve.KeyframeCount = curve.Keyframes.Size();
  return curve;
}

// The number of pixels of nearly `colour` in a rectangle of the image.
inline int CountColour(const QImage& image, QRect area, QRgb colour, int tolerance = 30) {
  int count = 0;
  area = area.intersected(image.rect());
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (std::abs(qRed(p) - qRed(colour)) <= tolerance && std::abs(qGreen(p) - qGreen(colour)) <= tolerance &&
          std::abs(qBlue(p) - qBlue(colour)) <= tolerance) {
        ++count;
      }
    }
  }
  return count;
}

// The main window on a document shown as loaded, with a tab opened by a click
// on its tab as a user would; no dialog may come up unanswered.
class WindowOnTab : public ::testing::Test {
 protected:
  // What the editor keeps while it runs starts afresh for each test.
  void SetUp() override { ui::Session() = ui::SessionSettings{}; }
  void OpenOnTab(MadDocument doc, int tab, QSize size) {
    window_.reset();
    doc_ = std::move(doc);
    window_ = std::make_unique<ui::frmMain>(doc_, dialogs_);
    window_->PopulateControls();
    window_->resize(size);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    QTabBar* tabs = window_->sstMain->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center());
  }
  void TearDown() override {
    window_.reset();
    EXPECT_TRUE(dialogs_.unexpected.empty()) << dialogs_.unexpected.front().toStdString();
  }

  MadDocument doc_;
  ui::ScriptedDialogs dialogs_;
  std::unique_ptr<ui::frmMain> window_;
};

}  // namespace orbel::test
