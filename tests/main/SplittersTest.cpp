/*
 * Drags the splitter bar of the curves tab and the markers tab with mouse events and checks how
 * the height is shared between the boxes and the view beside them. Splits() gives one row per tab,
 * and the tests fetch widgets through the functions of a row once a window is open. DragBar moves
 * the bar and lets the layout settle before heights are read. The place of a bar is kept in byte
 * arrays of Session(), which outlive a window, so a round that expects untouched bars has to start
 * with both arrays empty.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QUndoStack>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "SampleDocuments.h"
#include "SavedBytes.h"
#include "SessionSettings.h"
#include "WindowTesting.h"
#include "curves/CurveGraph.h"
#include "curves/CurvesTab.h"
#include "markers/MarkerTimeline.h"
#include "markers/MarkersTab.h"

namespace orbel::ui {
namespace {

// The bar between the boxes and the view of a tab, its two sides and where
// the program keeps its place.
struct Split {
  const char* name;
  int tab;
  // Functions and not pointers: the rows are built before a window is open, and one row is asked
  // about two windows in the last test.
  std::function<QSplitter*(frmMain&)> splitter;
  std::function<QScrollArea*(frmMain&)> boxes;
  std::function<QWidget*(frmMain&)> view;
  // Returns a reference to the session's own array, so a test sees what was stored after the row
  // was built.
  std::function<QByteArray&()> kept;
};

std::vector<Split> Splits() {
  return {{"Animation Curves", 2, [](frmMain& w) { return w.curvesTab->splCURVGraph; },
           [](frmMain& w) { return w.curvesTab->scrCURVKeyframes; },
           [](frmMain& w) -> QWidget* { return w.curvesTab->picCURVGraph; },
           []() -> QByteArray& { return Session().curvesSplitter; }},
          {"Animation Markers", 1, [](frmMain& w) { return w.markersTab->splMARKTimeline; },
           [](frmMain& w) { return w.markersTab->scrMARKBoxes; },
           [](frmMain& w) -> QWidget* { return w.markersTab->picMARKTimeline; },
           []() -> QByteArray& { return Session().markersSplitter; }}};
}

class SplittersTest : public test::WindowOnTab {
 public:
  void SetUp() override {
    // With an empty array a tab starts with its boxes whole; a place left by an earlier test would
    // change the starting heights.
    Session().curvesSplitter.clear();
    Session().markersSplitter.clear();
  }
  void TearDown() override {
    // Members are destroyed in reverse order, secondDoc_ before second_, so the window is released
    // here while the document it was built on still exists.
    second_.reset();
    WindowOnTab::TearDown();
  }
  void Open(int tab) {
    OpenOnTab(test::SampleDocuments::Walk(), tab, QSize(1000, 760));
    Settle();
  }
  static void Settle() {
    // Handling one event can post another, such as a layout request, so one pass may not be
    // enough.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
  // Drags the bar of `splitter` by `dy` pixels with the mouse, in four moves.
  static void DragBar(QSplitter* splitter, int dy) {
    QSplitterHandle* bar = splitter->handle(1);
    // Kept in global coordinates, since a local point would shift with the bar after each move.
    const QPoint start = bar->mapToGlobal(bar->rect().center());  // the bar moves along
    const auto send = [bar](QEvent::Type type, QPoint global) {
      const bool move = type == QEvent::MouseMove;
      // A move names no button of its own but reports the left one as held; at the release it is
      // held no longer.
      QMouseEvent event(type, bar->mapFromGlobal(global), global, move ? Qt::NoButton : Qt::LeftButton,
                        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(bar, &event);
    };
    send(QEvent::MouseButtonPress, start);
    // Multiplying before dividing keeps the last move exact: -80 gives -20, -40, -60, -80.
    for (int step = 1; step <= 4; ++step) send(QEvent::MouseMove, start + QPoint(0, dy * step / 4));
    send(QEvent::MouseButtonRelease, start + QPoint(0, dy));
    Settle();
  }

  std::unique_ptr<frmMain> second_;
  MadDocument secondDoc_;
};

TEST_F(SplittersTest, MovingTheBarGivesTheViewTheHeightOfTheBoxesWhichScrollButNeverVanish) {
  for (const Split& s : Splits()) {
    SCOPED_TRACE(s.name);
    SetUp();
    Open(s.tab);
    QScrollArea* boxes = s.boxes(*window_);
    QWidget* view = s.view(*window_);
    const int boxesHeight = boxes->height();
    const int viewHeight = view->height();
    EXPECT_GE(boxesHeight, boxes->widget()->sizeHint().height()) << "the boxes start whole";
    EXPECT_FALSE(boxes->verticalScrollBar()->isVisible());
    const std::vector<std::uint8_t> bytes = test::SavedBytes(doc_);

    DragBar(s.splitter(*window_), -80);
    EXPECT_EQ(view->height(), viewHeight + 80);
    EXPECT_EQ(boxes->height(), boxesHeight - 80);
    EXPECT_TRUE(boxes->verticalScrollBar()->isVisible()) << "the boxes scroll in the height left to them";
    EXPECT_FALSE(s.kept().isEmpty()) << "the place is kept for the run";

    // All the way up and all the way down: each side keeps its least height.
    DragBar(s.splitter(*window_), -2000);
    // 2000 pixels is more than the window is high, so the bar stops at the least height of the
    // side it is pushed against.
    EXPECT_EQ(boxes->height(), boxes->minimumSizeHint().height());
    EXPECT_GE(boxes->height(), boxes->fontMetrics().height() * 3) << "three lines of the boxes at least";
    DragBar(s.splitter(*window_), 2000);
    EXPECT_EQ(view->height(), view->minimumSizeHint().height());
    EXPECT_GT(view->height(), 80);
    EXPECT_FALSE(boxes->verticalScrollBar()->isVisible());

    EXPECT_EQ(test::SavedBytes(doc_), bytes) << "moving the bar stores nothing";
    EXPECT_EQ(window_->History().count(), 0);
  }
}

TEST_F(SplittersTest, TheViewTakesTheHeightTheWindowGains) {
  for (const Split& s : Splits()) {
    SCOPED_TRACE(s.name);
    Open(s.tab);
    DragBar(s.splitter(*window_), -50);  // a place of the user's, kept as the window grows
    const int boxesHeight = s.boxes(*window_)->height();
    const int viewHeight = s.view(*window_)->height();
    // All 120 pixels have to go to the view; the boxes keep the height the drag left them.
    window_->resize(window_->width(), window_->height() + 120);
    Settle();
    EXPECT_EQ(s.view(*window_)->height(), viewHeight + 120);
    EXPECT_EQ(s.boxes(*window_)->height(), boxesHeight);
  }
}

TEST_F(SplittersTest, ANewWindowStartsWithTheBarsWhereTheUserLeftThem) {
  const std::vector<Split> splits = Splits();
  for (std::size_t moved = 0; moved < splits.size(); ++moved) {
    const Split& s = splits[moved];
    // Relies on exactly two rows: 0 gives 1, and 1 gives 0.
    const Split& other = splits[1 - moved];
    SCOPED_TRACE(s.name);
    // Empties what the first round stored for the curves tab, which is the other tab in the second
    // round and is expected to have nothing kept.
    SetUp();
    // The window of the round before goes before its document is overwritten below.
    second_.reset();
    Open(s.tab);
    DragBar(s.splitter(*window_), -100);
    const int boxesHeight = s.boxes(*window_)->height();
    const int viewHeight = s.view(*window_)->height();

    secondDoc_ = test::SampleDocuments::Walk();
    second_ = std::make_unique<frmMain>(secondDoc_, dialogs_);
    second_->PopulateControls();
    // The same size as the first window, or the heights could not be compared.
    second_->resize(window_->size());
    second_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(second_.get()));
    second_->sstMain->setCurrentIndex(s.tab);
    Settle();
    EXPECT_EQ(s.boxes(*second_)->height(), boxesHeight);
    EXPECT_EQ(s.view(*second_)->height(), viewHeight);

    // The bar of the other tab was not moved: it starts with its boxes whole.
    second_->sstMain->setCurrentIndex(other.tab);
    Settle();
    QScrollArea* otherBoxes = other.boxes(*second_);
    EXPECT_GE(otherBoxes->height(), otherBoxes->widget()->sizeHint().height());
    EXPECT_TRUE(other.kept().isEmpty());
  }
}

}  // namespace
}  // namespace orbel::ui
