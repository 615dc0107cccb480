// The marker timeline of the Animation Markers tab, used with the mouse: rows
// in list order with their bars, loops and names, the ruler, a click that
// picks a marker as the marker list does, scrolling and zooming, and rows that
// follow every edit of the markers.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SampleDocuments.h"
#include "ScriptedDialogs.h"
#include "UserActions.h"
#include "WindowTesting.h"
#include "frmMain.h"
#include "markers/MarkerTimeline.h"
#include "markers/MarkersTab.h"

namespace orbel::ui {
namespace {

using test::AddCurve;
using test::CountColour;
using test::Key;
using test::SampleDocuments;

// Sends real mouse and wheel events to the timeline widget and reads back what its last paint
// recorded. A test opens a document, acts through Click or Wheel, which both settle the event
// queue, and then compares LastPicture with the document, the marker list and the widget's own
// time-to-pixel mapping.
class MarkerTimelineTest : public test::WindowOnTab {
 public:
  // Takes the document by value, so a test can open the same one again in a loop. The final Settle
  // matters because LastPicture is only as new as the last paint.
  void Open(MadDocument doc, QSize size = QSize(900, 760)) {
    OpenOnTab(std::move(doc), 1, size);
    Settle();
  }
  // Waits 10 ms and then runs the event loop three times, because handling one event can post
  // another, such as a repaint after a layout change.
  static void Settle() {
    QTest::qWait(10);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
  MarkersTab& Tab() { return *window_->markersTab; }
  MarkerTimeline& Timeline() { return *Tab().picMARKTimeline; }
  // The point is rounded to whole pixels, so callers should aim well inside a row and not at its
  // edge.
  void Click(QPointF at) {
    QTest::mouseClick(&Timeline(), Qt::LeftButton, {}, at.toPoint());
    Settle();
  }
  void Wheel(QPointF at, int delta, Qt::KeyboardModifiers modifiers = {}) { Wheel(at, QPoint(0, delta), modifiers); }
  void Wheel(QPointF at, QPoint angle, Qt::KeyboardModifiers modifiers = {}) {
    // The pixel delta is left empty, so the angle alone says how far the wheel turned. Qt counts
    // it in eighths of a degree, which makes 120 one notch of a common mouse wheel.
    QWheelEvent wheel(at, Timeline().mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(&Timeline(), &wheel);
    Settle();
  }
  // The last paint drew the rows in view as the document holds them.
  void ExpectRowsShowDocument(const char* step) {
    SCOPED_TRACE(step);
    const MarkerTimeline::Picture& picture = Timeline().LastPicture();
    const int first = Timeline().FirstRow();
    // Without this check an empty picture would pass, since the loop below would have nothing to
    // compare.
    ASSERT_FALSE(picture.rows.empty());
    for (std::size_t i = 0; i < picture.rows.size(); ++i) {
      const MarkerTimeline::Row& row = picture.rows[i];
      // Rows must follow one another without a gap from the first row in view: with FirstRow at 3,
      // entry 0 is row 3 and entry 1 is row 4.
      ASSERT_EQ(row.position, first + static_cast<int>(i));
      // Rows count from 0 and the document's markers from 1, so row 0 shows Markers(1).
      const MadMarker& marker = doc_.Markers(row.position + 1);
      // The name, or as much of it as fits followed by an ellipsis.
      if (row.name.endsWith(QChar(0x2026))) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The ellipsis is chopped off first because it is not part of the marker's name.
        EXPECT_EQ(marker.Name.rfind(row.name.chopped(1).toStdString(), 0), 0u) << row.name.toStdString();
      } else {
        EXPECT_EQ(row.name.toStdString(), marker.Name);
      }
      // With nothing picked the list's index is -1, which equals no row position, so no row may
      // then be marked as selected.
      EXPECT_EQ(row.selected, row.position == Tab().cboMARKName->currentIndex());
      const QRectF rect = Timeline().RowRect(row.position);
      // The smaller and larger of the two times are used because nothing forces a marker's end to
      // lie after its start.
      if (std::max(marker.StartTime, marker.EndTime) < Timeline().TimeMin() ||
          std::min(marker.StartTime, marker.EndTime) > Timeline().TimeMax()) {
        EXPECT_TRUE(row.bar.isEmpty()) << "out of the times in view: no bar";
        continue;
      }
      EXPECT_TRUE(rect.contains(row.bar.center()));
      EXPECT_NEAR(row.bar.left(), Timeline().TimeToX(std::min(marker.StartTime, marker.EndTime)), 0.5);
      EXPECT_NEAR(row.bar.right(), Timeline().TimeToX(std::max(marker.StartTime, marker.EndTime)), 1.0);
      // A loop that ends at or before its start has no extent to measure, so its rectangle is not
      // compared.
      if (marker.LoopEndTime > marker.LoopStartTime) {
        EXPECT_NEAR(row.loop.left(), Timeline().TimeToX(marker.LoopStartTime), 0.5);
        EXPECT_NEAR(row.loop.right(), Timeline().TimeToX(marker.LoopEndTime), 0.5);
      }
    }
  }
};

// Three markers with different loops: Walk loops from 0.25, Run is left as the helper makes it,
// and Idle loops from 3 to 3.5 inside its 2.5 to 4. Idle also carries a joint map, so that picking
// it has something to show in the joint list.
MadDocument ThreeMarkers() {
  MadDocument doc;
  SampleDocuments::AddMarker(doc, "Walk", 0.0f, 1.25f).LoopStartTime = 0.25f;
  SampleDocuments::AddMarker(doc, "Run", 1.25f, 2.0f);
  MadMarker& idle = SampleDocuments::AddMarker(doc, "Idle_with_a_rather_long_name_that_needs_room", 2.5f, 4.0f);
  idle.LoopStartTime = 3.0f;
  idle.LoopEndTime = 3.5f;
  SampleDocuments::AddJointMap(doc, idle, "Hip", {});
  return doc;
}

TEST_F(MarkerTimelineTest, RowsShowEveryMarkerInListOrderUnderATickedRuler) {
  Open(ThreeMarkers());
  const MarkerTimeline::Picture& picture = Timeline().LastPicture();
  ASSERT_EQ(picture.rows.size(), 3u);
  ExpectRowsShowDocument("opened");
  EXPECT_TRUE(Timeline().ShowsAllTimes());
  // The markers span 0 to 4 seconds, so these two checks ask for a margin on both sides of them.
  EXPECT_LT(Timeline().TimeMin(), 0.0);
  EXPECT_GT(Timeline().TimeMax(), 4.0);
  // The ruler's ticks: whole frames of the document's 24 a second, evenly
  // spaced at 1, 2 or 5 times a power of ten frames, labelled in frames.
  ASSERT_EQ(doc_.FramesPerSecond, 24);
  EXPECT_TRUE(picture.rulerInFrames);
  // Two ticks are evenly spaced whatever they are; it takes a third to test the spacing.
  ASSERT_GE(picture.ticks.size(), 3u);
  ASSERT_EQ(picture.tickLabels.size(), picture.ticks.size());
  // Ticks are held in seconds, so multiplying by the frame rate gives frames.
  const double step = (picture.ticks[1] - picture.ticks[0]) * 24.0;
  // Divides the step by the power of ten below it. A step of 20 has a logarithm of about 1.3,
  // rounded down to 1, and 20 / 10 gives 2. The small addend keeps a step of 10 that came out a
  // hair too low from being divided by 1 and yielding 10.
  const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
  EXPECT_TRUE(std::abs(mantissa - 1) < 1e-9 || std::abs(mantissa - 2) < 1e-9 || std::abs(mantissa - 5) < 1e-9);
  for (std::size_t i = 0; i < picture.ticks.size(); ++i) {
    const double frame = picture.ticks[i] * 24.0;
    EXPECT_NEAR(frame, std::round(frame), 1e-9);
    EXPECT_EQ(picture.tickLabels[i].toStdString(), std::to_string(std::lround(frame)));
    if (i > 0) {
      EXPECT_NEAR(frame - picture.ticks[i - 1] * 24.0, step, 1e-9);
    }
  }
  // Neighbouring ticks must lie at least 60 pixels apart, which leaves room for their labels.
  EXPECT_GE(Timeline().TimeToX(picture.ticks[1]) - Timeline().TimeToX(picture.ticks[0]), 60.0);
  // Painted: the bars in their colour, the loop darker inside them.
  const QImage shot = Timeline().grab().toImage();
  for (const MarkerTimeline::Row& row : picture.rows) {
    EXPECT_GT(CountColour(shot, row.bar.toAlignedRect(), MarkerTimeline::kBarColour, 8), 0);
    if (!row.loop.isEmpty()) {
      EXPECT_GT(CountColour(shot, row.loop.toAlignedRect(), MarkerTimeline::kLoopColour, 8), 0);
    }
  }
}

TEST_F(MarkerTimelineTest, AClickOnARowPicksThatMarkerAsTheListDoes) {
  Open(ThreeMarkers());
  // Opening a document picks no marker, so the index seen after the click comes from the click.
  EXPECT_EQ(Tab().cboMARKName->currentIndex(), -1);
  Click(Timeline().RowRect(2).center());
  EXPECT_EQ(Tab().cboMARKName->currentIndex(), 2);
  // The marker's display chain ran: its times and its joint maps.
  EXPECT_EQ(Tab().txtMARKTimes[0]->text(), "2.5");
  EXPECT_EQ(Tab().txtMARKTimes[1]->text(), "4");
  EXPECT_EQ(Tab().txtMARKTimes[2]->text(), "3");
  EXPECT_EQ(Tab().txtMARKTimes[3]->text(), "3.5");
  EXPECT_EQ(Tab().cboMARKJointName->count(), 1);
  EXPECT_EQ(Tab().cboMARKJointName->currentText(), "Hip");
  ExpectRowsShowDocument("picked");
  EXPECT_TRUE(Timeline().LastPicture().rows[2].selected);
  // The highlight is looked for in the pixels as well, since the recorded flag alone would not
  // prove that it was painted.
  const QImage shot = Timeline().grab().toImage();
  EXPECT_GT(CountColour(shot, Timeline().LastPicture().rows[2].bar.toAlignedRect(), MarkerTimeline::kSelectedColour, 8),
            0)
      << "the selected marker is highlighted";
  EXPECT_EQ(CountColour(shot, Timeline().LastPicture().rows[0].bar.toAlignedRect(), MarkerTimeline::kSelectedColour, 8),
            0);

  // Picking in the list moves the highlight too; a click below the rows picks nothing.
  test::PickEntry(Tab().cboMARKName, 0);
  Settle();
  EXPECT_TRUE(Timeline().LastPicture().rows[0].selected);
  EXPECT_FALSE(Timeline().LastPicture().rows[2].selected);
  // The point keeps the x of the last row and lies 30 pixels below its lower edge, so only the
  // height can be why nothing is picked. The earlier pick must survive and not be cleared.
  Click(QPointF(Timeline().RowRect(2).center().x(), Timeline().RowRect(2).bottom() + 30));
  EXPECT_EQ(Tab().cboMARKName->currentIndex(), 0);
}

TEST_F(MarkerTimelineTest, TheRowsFollowEveryEditOfTheMarkers) {
  Open(ThreeMarkers());
  // The time boxes write to the selected marker, so Run has to be picked before anything is typed.
  Click(Timeline().RowRect(1).center());
  ASSERT_EQ(Tab().cboMARKName->currentIndex(), 1);
  test::TypeInto(Tab().txtMARKTimes[1], "3.25");
  Settle();
  EXPECT_EQ(doc_.Markers(2).EndTime, 3.25f);
  ExpectRowsShowDocument("end time typed");
  // Run's loop ends at 2, so a start of 1.5 still leaves a loop for the row check to measure.
  test::TypeInto(Tab().txtMARKTimes[2], "1.5");
  Settle();
  ExpectRowsShowDocument("loop start typed");

  QTest::mouseClick(Tab().cmdMARKAdd, Qt::LeftButton);
  Settle();
  // An assertion that ends the test, because the next line reads the fourth row.
  ASSERT_EQ(Timeline().LastPicture().rows.size(), 4u);
  EXPECT_EQ(Timeline().LastPicture().rows[3].name, "New_Marker_4");
  ExpectRowsShowDocument("added");

  // The answer has to be queued before F2 is pressed, as the input box takes it while the key is
  // being handled. The marker just added is still the selected one, so it is the one renamed.
  dialogs_.inputAnswers = {QStringLiteral("Sprint")};
  Tab().cboMARKName->setFocus();
  QTest::keyClick(Tab().cboMARKName, Qt::Key_F2);
  Settle();
  EXPECT_EQ(Timeline().LastPicture().rows[3].name, "Sprint");
  ExpectRowsShowDocument("renamed");

  Click(Timeline().RowRect(0).center());
  QTest::mouseClick(Tab().cmdMARKRemove, Qt::LeftButton);
  Settle();
  ASSERT_EQ(Timeline().LastPicture().rows.size(), 3u);
  // The rows below the removed one move up, so Run now stands at position 0.
  EXPECT_EQ(Timeline().LastPicture().rows[0].name, "Run");
  ExpectRowsShowDocument("removed");
}

TEST_F(MarkerTimelineTest, ManyMarkersScrollAndTheTimesZoomAndMove) {
  MadDocument doc;
  // Starts lie half a second apart and each marker lasts 3 seconds, so the last one runs from
  // 999.5 to 1002.5. The check for all times at the end of the test relies on that.
  for (int m = 0; m < 2000; ++m) {
    SampleDocuments::AddMarker(doc, "Marker_" + std::to_string(m), static_cast<float>(m) * 0.5f,
                               static_cast<float>(m) * 0.5f + 3.0f);
  }
  Open(std::move(doc));
  EXPECT_EQ(Timeline().FirstRow(), 0);
  const int inView = Timeline().RowsInView();
  EXPECT_LT(inView, 2000);
  // At this window size the picture holds one row more than RowsInView reports, far fewer than the
  // 2000 in the document.
  EXPECT_EQ(static_cast<int>(Timeline().LastPicture().rows.size()), inView + 1) << "only the rows in view are painted";
  const QPointF middle = Timeline().rect().center();
  Wheel(middle, -120, Qt::ShiftModifier);
  EXPECT_EQ(Timeline().FirstRow(), 3) << "three rows a notch";
  ExpectRowsShowDocument("scrolled");

  // A marker picked in the list far below is scrolled into view.
  test::PickEntry(Tab().cboMARKName, 1500);
  Settle();
  EXPECT_LE(Timeline().FirstRow(), 1500);
  // Together with the line before, this puts row 1500 between the first row and the first row plus
  // the number in view.
  EXPECT_GT(Timeline().FirstRow() + inView, 1500);
  ExpectRowsShowDocument("picked far below");

  // Ctrl+wheel zooms the time around the pointer, a sideways wheel moves it,
  // dragging moves it, a double-click on the ruler shows all times again.
  const double before = Timeline().TimeMax() - Timeline().TimeMin();
  // Turns the pointer's x back into a time. The distance from the x of TimeMin, divided by the
  // width of the whole span, is a fraction of that span: a pointer 40% of the way across stands
  // for TimeMin plus 0.4 times the span.
  const double under =
      Timeline().TimeMin() + (middle.x() - Timeline().TimeToX(Timeline().TimeMin())) /
                                 (Timeline().TimeToX(Timeline().TimeMax()) - Timeline().TimeToX(Timeline().TimeMin())) *
                                 before;
  // Four notches, after which half of the former span is shown.
  Wheel(middle, 480, Qt::ControlModifier);
  EXPECT_NEAR((Timeline().TimeMax() - Timeline().TimeMin()) / before, 0.5, 1e-9);
  EXPECT_NEAR(Timeline().TimeToX(under), middle.x(), 0.5) << "the time under the pointer stays";
  ExpectRowsShowDocument("zoomed");
  const double left = Timeline().TimeMin();
  Wheel(middle, QPoint(-120, 0));
  EXPECT_GT(Timeline().TimeMin(), left);
  const double shifted = Timeline().TimeMin();
  const QPoint from = middle.toPoint();
  QTest::mousePress(&Timeline(), Qt::LeftButton, {}, from);
  QTest::mouseMove(&Timeline(), from + QPoint(-100, 0));
  // The release uses the moved position; releasing at the starting point would end the drag
  // somewhere other than where the pointer was taken.
  QTest::mouseRelease(&Timeline(), Qt::LeftButton, {}, from + QPoint(-100, 0));
  Settle();
  EXPECT_GT(Timeline().TimeMin(), shifted) << "dragged to the left: later times come into view";
  EXPECT_EQ(Tab().cboMARKName->currentIndex(), 1500) << "a drag picks nothing";
  // Five pixels from the top is on the ruler, above the rows.
  QTest::mouseDClick(&Timeline(), Qt::LeftButton, {}, QPoint(from.x(), 5));
  Settle();
  EXPECT_TRUE(Timeline().ShowsAllTimes());
  EXPECT_LT(Timeline().TimeMin(), 0.0);
  EXPECT_GT(Timeline().TimeMax(), 1002.0);
}

// A click picks the marker whose row is drawn under the pointer, wherever the
// rows are scrolled to and whatever times are shown. Where a row is comes
// from what the last paint drew there: its bar, in the row's middle, and the
// name beside it.
TEST_F(MarkerTimelineTest, AClickAfterScrollingOrZoomingPicksTheMarkerDrawnUnderThePointer) {
  const int count = 200;
  MadDocument doc;
  // Long bars that stay partly in view however the times are zoomed or moved below.
  for (int m = 0; m < count; ++m) {
    // Starts are a quarter second apart, so the last marker runs from 49.75 to 89.75.
    SampleDocuments::AddMarker(doc, "Marker_" + std::to_string(m), static_cast<float>(m) * 0.25f,
                               static_cast<float>(m) * 0.25f + 40.0f);
  }
  // Declared ahead of the lambdas, which capture it by reference. They see the scroll bar of the
  // window that is open when they run, as the loop below sets it anew after each Open.
  QScrollBar* bar = nullptr;
  // One turn of the wheel over the middle of the timeline, by `notches` (down when negative).
  const auto wheel = [this](int notches, Qt::KeyboardModifiers modifiers = {}) {
    Wheel(Timeline().rect().center(), notches * 120, modifiers);
  };
  const auto rows = [&](int notches) { wheel(notches, Qt::ShiftModifier); };
  // One way of moving the view before the click. The action runs in a freshly opened window, and
  // the two flags tell the loop which state to demand afterwards.
  struct Scroll {
    const char* what;
    std::function<void()> act;
    bool zoomed;              // the times shown are no longer all times
    bool lastCutOff = false;  // the last row in view shows only its upper part
  };
  const std::vector<Scroll> scrolls = {
      {"wheeled down five notches with Shift", [&] { rows(-5); }, false},
      {"the window made taller so that the last row is cut off in its middle, then wheeled down",
       [&] {
         const MarkerTimeline::Row& row = Timeline().LastPicture().rows.front();  // a bar 3 pixels inside its row
         const int rowHeight = static_cast<int>(std::lround(row.bar.height() + 6.0));
         // The height below the top of the first row, modulo the row height, is how many pixels of
         // the last row show.
         const int shown = (Timeline().height() - static_cast<int>(std::lround(row.bar.top() - 3.0))) % rowHeight;
         // Grows the window until half of a row shows. With rows of 22 pixels and 15 showing, (11
         // - 15 + 22) % 22 is 18, and 15 + 18 = 33 leaves 11. Adding rowHeight keeps the remainder
         // from going negative. It counts on the timeline gaining the height the window gains.
         window_->resize(window_->width(), window_->height() + (rowHeight / 2 - shown + rowHeight) % rowHeight);
         Settle();
         rows(-5);
       },
       false, true},
      {"a click on the scroll bar below its handle",
       [&] {
         // The view starts at the top, so three quarters of the way down the bar lies below its
         // handle and the click pages downwards.
         QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() * 3 / 4));
         Settle();
       },
       false},
      {"wheeled to the last row", [&] { rows(-count); }, false},
      {"wheeled down, then zoomed in with Ctrl+wheel",
       [&] {
         rows(-5);
         wheel(4, Qt::ControlModifier);
       },
       true},
      {"wheeled down, then zoomed in with the wheel",
       [&] {
         rows(-5);
         // No modifier is passed here: the plain wheel zooms too, while Shift makes it scroll the
         // rows.
         wheel(4);
       },
       true},
      {"wheeled down, zoomed in, then the times moved with a sideways wheel",
       [&] {
         rows(-5);
         wheel(4);
         Wheel(Timeline().rect().center(), QPoint(-240, 0));
       },
       true},
      {"scrolled with the scroll bar, zoomed in, then the times dragged with the middle button over the bars",
       [&] {
         QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() * 3 / 4));
         wheel(4, Qt::ControlModifier);
         const QPoint from = Timeline().rect().center();
         QTest::mousePress(&Timeline(), Qt::MiddleButton, {}, from);
         QTest::mouseMove(&Timeline(), from + QPoint(-60, 0));
         QTest::mouseRelease(&Timeline(), Qt::MiddleButton, {}, from + QPoint(-60, 0));
         Settle();
       },
       true},
  };
  enum class Which { kFirst, kMiddle, kLast };
  for (const Scroll& scroll : scrolls) {
    for (const Which which : {Which::kFirst, Which::kMiddle, Which::kLast}) {
      SCOPED_TRACE(std::string(scroll.what) + (which == Which::kFirst    ? ", the first row in view"
                                               : which == Which::kMiddle ? ", a middle row"
                                                                         : ", the last row in view"));
      // The document is copied and the window opened afresh for each combination, so no scroll
      // position, zoom or pick carries over.
      Open(doc);
      bar = Timeline().findChild<QScrollBar*>(QStringLiteral("picMARKTimelineScroll"));
      ASSERT_NE(bar, nullptr);
      ASSERT_TRUE(bar->isVisible()) << "more rows than the timeline shows";
      // Taken before the action, as the measure for the zoom check.
      const double span = Timeline().TimeMax() - Timeline().TimeMin();
      scroll.act();
      ASSERT_GT(bar->value(), 0) << "scrolled";
      // The scroll bar's value is a row number, not a pixel offset.
      EXPECT_EQ(Timeline().FirstRow(), bar->value());
      if (scroll.zoomed) {
        ASSERT_FALSE(Timeline().ShowsAllTimes());
        EXPECT_LT(Timeline().TimeMax() - Timeline().TimeMin(), span * 0.75) << "zoomed in";
      }
      ASSERT_EQ(Tab().cboMARKName->currentIndex(), -1) << "nothing picked yet";

      // The rows drawn, the last one perhaps cut off by the bottom edge: of
      // that one only what shows can be clicked.
      std::vector<MarkerTimeline::Row> drawn;
      for (const MarkerTimeline::Row& row : Timeline().LastPicture().rows) {
        // Leaves out rows without a bar and those with less than about a pixel above the bottom
        // edge, where there is nothing to click.
        if (!row.bar.isEmpty() && row.bar.top() + 1.0 < Timeline().height()) drawn.push_back(row);
      }
      // With three rows the first, middle and last picks are entries 0, 1 and 2, so the three
      // cases differ.
      ASSERT_GE(drawn.size(), 3u);
      // Refers to the copied rows, so the repaint that the click causes cannot change what was
      // expected.
      const MarkerTimeline::Row& target = which == Which::kFirst    ? drawn.front()
                                          : which == Which::kMiddle ? drawn[drawn.size() / 2]
                                                                    : drawn.back();
      if (which == Which::kLast && scroll.lastCutOff) {
        EXPECT_GT(target.bar.bottom(), Timeline().height()) << "the row is cut off";
      }
      if (which == Which::kLast && bar->value() == bar->maximum()) {
        EXPECT_EQ(target.name.toStdString(), "Marker_" + std::to_string(count - 1));
      }
      // Cuts the bar at the last visible pixel line. With a height of 300 and a bar from 290 to
      // 306, the bottom becomes 299 and the click goes to 294.5, within the visible part.
      const double bottom = std::min(target.bar.bottom(), Timeline().height() - 1.0);
      const QPointF at(target.bar.center().x(), (target.bar.top() + bottom) / 2.0);
      const double timeMin = Timeline().TimeMin();
      const double timeMax = Timeline().TimeMax();
      Click(at);

      const int picked = Tab().cboMARKName->currentIndex();
      ASSERT_GE(picked, 0) << "a click on a row picks a marker";
      // Names are unique in this document, so an equal name means that the very marker drawn there
      // was picked.
      EXPECT_EQ(doc_.Markers(picked + 1).Name, target.name.toStdString())
          << "the marker drawn at " << at.x() << ", " << at.y();
      EXPECT_EQ(Timeline().TimeMin(), timeMin) << "a click keeps the times shown";
      EXPECT_EQ(Timeline().TimeMax(), timeMax);
      // Counted so that a highlight left behind on a former row, or none at all, fails as well.
      int highlighted = 0;
      for (const MarkerTimeline::Row& row : Timeline().LastPicture().rows) {
        if (row.selected) {
          ++highlighted;
          EXPECT_EQ(row.name.toStdString(), target.name.toStdString()) << "the clicked row is highlighted";
        }
      }
      EXPECT_EQ(highlighted, 1);
    }
  }
}

TEST_F(MarkerTimelineTest, WithoutMarkersTheTimelineSaysSo) {
  Open(MadDocument{});
  EXPECT_TRUE(Timeline().LastPicture().rows.empty());
  // With no rows, a click in the middle must leave the list without a selection.
  Click(Timeline().rect().center());
  EXPECT_EQ(Tab().cboMARKName->currentIndex(), -1);
  QTest::mouseClick(Tab().cmdMARKAdd, Qt::LeftButton);
  Settle();
  ASSERT_EQ(Timeline().LastPicture().rows.size(), 1u);
  // Adding a marker also selects it, so its row appears highlighted at once.
  EXPECT_TRUE(Timeline().LastPicture().rows[0].selected);
  ExpectRowsShowDocument("the first marker added");
}

}  // namespace
}  // namespace orbel::ui
