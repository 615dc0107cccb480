// The marker timeline as an editor, used with the mouse and the keys: the
// playhead set on the ruler and moved by Left and Right, the bars' edges and
// bodies dragged (each storing the times it moves and no other bit), Escape,
// the cursor, a pick that brings its bar into view, the wheel, the "Set ...
// to Current Time" commands, the ruler in frames and the legend.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QUndoStack>
#include <QWheelEvent>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "FrameTicks.h"
#include "NumberText.h"
#include "SampleDocuments.h"
#include "SavedBytes.h"
#include "SessionSettings.h"
#include "UserActions.h"
#include "WindowTesting.h"
#include "frmMain.h"
#include "markers/MarkerTimeline.h"
#include "markers/MarkersTab.h"

namespace orbel::ui {
namespace {

using test::CountColour;
using test::SampleDocuments;
using test::SavedBytes;

// A NaN with a payload of its own, which only an untouched field keeps.
const float kNaN = std::bit_cast<float>(std::uint32_t{0x7fc0abcd});

// Compares floats by their bit patterns, because == calls a NaN unequal to itself and -0 equal to
// 0, so it could not tell whether such a field was left untouched.
std::uint32_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// Reads a time by index: 0 start, 1 end, 2 loop start, 3 loop end. BoxText and
// SetToCurrentTimeAction use the same order, so the index must stay the same in all of them. It is
// not checked here and must lie within 0 to 3.
float TimeField(const MadMarker& marker, int field) {
  const float times[] = {marker.StartTime, marker.EndTime, marker.LoopStartTime, marker.LoopEndTime};
  return times[field];
}
// The writable twin returns a reference into the marker, so that a test can patch one field of an
// expected document. An index other than 0 to 2 lands on the loop end.
float& TimeField(MadMarker& marker, int field) {
  switch (field) {
    case 0:
      return marker.StartTime;
    case 1:
      return marker.EndTime;
    case 2:
      return marker.LoopStartTime;
    default:
      return marker.LoopEndTime;
  }
}

// Times off the frames of 24 a second, so that a snap shows.
MadDocument Markers() {
  MadDocument doc;
  // At 24 frames a second 0.3 s is frame 7.2 and 2.7 s is frame 64.8; the loop times 1.1 and 2.2
  // are frames 26.4 and 52.8. A snapped result therefore differs from the stored value even before
  // any movement.
  MadMarker& walk = SampleDocuments::AddMarker(doc, "Walk", 0.3f, 2.7f);
  walk.LoopStartTime = 1.1f;
  walk.LoopEndTime = 2.2f;
  SampleDocuments::AddJointMap(doc, walk, "Hip", {});
  SampleDocuments::AddMarker(doc, "Run", 3.05f, 4.5f);
  MadMarker& odd = SampleDocuments::AddMarker(doc, "Odd", 1.0f, 2.0f);
  // A NaN with a payload and a negative zero are values that a careless load, copy or store of the
  // float would change without == showing it.
  odd.LoopStartTime = kNaN;
  odd.LoopEndTime = -0.0f;
  return doc;
}

// Opens a document in a window and plays mouse, wheel and key input to the timeline. Rows are
// counted from 0 as in the combo box, while Markers() of the document counts from 1, hence the
// many "row + 1".
class MarkerTimelineEditTest : public test::WindowOnTab {
 public:
  // The snap setting belongs to the session rather than to the window, so it is cleared before and
  // after each test. With no value set, the default applies, which is to snap.
  void SetUp() override { Session().snapToFrames.reset(); }
  void TearDown() override {
    Session().snapToFrames.reset();
    test::WindowOnTab::TearDown();
  }
  // The tests with tables of cases call this for each case, so that every case starts from an
  // unedited document and an empty undo history.
  void Open(MadDocument doc, QSize size = QSize(900, 760)) {
    OpenOnTab(std::move(doc), 1, size);
    Settle();
  }
  // Lets the window lay out and paint before a test reads anything. The wait runs the event loop
  // for a few milliseconds, and the further rounds take up events which the handling of earlier
  // ones has posted.
  static void Settle() {
    QTest::qWait(5);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
  MarkersTab& Tab() { return *window_->markersTab; }
  MarkerTimeline& Timeline() { return *Tab().picMARKTimeline; }
  // Sends a mouse event straight to the timeline at a position in its own coordinates. The
  // position may have a fraction of a pixel, which the QPoint of QTest's functions would lose, and
  // the tests compare times to 1e-12.
  void Mouse(QEvent::Type type, QPointF at, Qt::KeyboardModifiers modifiers = {},
             Qt::MouseButton button = Qt::LeftButton) {
    // By Qt's convention a move is caused by no button but reports the held one, while a release
    // names its button and no longer lists it as held.
    const bool move = type == QEvent::MouseMove;
    QMouseEvent event(type, at, Timeline().mapToGlobal(at), move ? Qt::NoButton : button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : button, modifiers);
    QApplication::sendEvent(&Timeline(), &event);
    Settle();
  }
  // Pressed at `from`, moved by `dx` pixels along the time in four moves; released unless told not to.
  void Drag(QPointF from, double dx, Qt::KeyboardModifiers modifiers = {}, bool release = true) {
    // A real press follows a move of the pointer.
    QTest::mouseMove(&Timeline(), from.toPoint());  // the pointer comes to the bar first
    Mouse(QEvent::MouseButtonPress, from, modifiers);
    // The offsets are taken from the press and do not add up: for a dx of 37 the moves are at
    // 9.25, 18.5, 27.75 and 37 pixels.
    for (int step = 1; step <= 4; ++step) Mouse(QEvent::MouseMove, from + QPointF(dx * step / 4.0, 0.0), modifiers);
    // When told not to release, the caller has to end the drag, with a release of its own or with
    // Escape followed by one.
    if (release) Mouse(QEvent::MouseButtonRelease, from + QPointF(dx, 0.0), modifiers);
  }
  // A point of marker `row`'s bar at `time`: in its upper half, or in the loop band.
  QPointF BarPoint(int row, double time, bool loopBand = false) {
    // The picture's rows start at the first row shown, so the marker's row is made relative to it.
    // With FirstRow at 3, row 5 is entry 2. A row that is scrolled out of the list makes at()
    // throw instead of giving a wrong point.
    const QRectF bar = Timeline().LastPicture().rows.at(static_cast<std::size_t>(row - Timeline().FirstRow())).bar;
    // A quarter of the way down lies in the upper half, where the bar's own edges are gripped;
    // three quarters down lies in the loop band, where the loop's edges are.
    return {Timeline().TimeToX(time), bar.top() + bar.height() * (loopBand ? 0.75 : 0.25)};
  }
  QPointF RulerPoint(double time) { return {Timeline().TimeToX(time), Timeline().RulerRect().center().y()}; }
  void Wheel(QPointF at, QPoint angle, Qt::KeyboardModifiers modifiers = {}) {
    // The angle is in eighths of a degree, 120 for one notch of a common wheel. The pixel delta is
    // left empty, so the timeline has just the angle to go by.
    QWheelEvent wheel(at, Timeline().mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(&Timeline(), &wheel);
    Settle();
  }
  // Measured at the current zoom, so it has to be taken again after the view has been zoomed.
  double PixelsPerSecond() { return Timeline().TimeToX(1.0) - Timeline().TimeToX(0.0); }
  // The ampersand that marks the menu's shortcut letter is taken out, so that the text can be
  // compared with the name of a step.
  QString UndoText() { return window_->mnuEditUndo->text().remove(QLatin1Char('&')); }
  std::string BoxText(int field) { return Tab().txtMARKTimes[static_cast<std::size_t>(field)]->text().toStdString(); }
  // The document as opened with the given fields of marker `row` as they are now.
  MadDocument WithFieldsOfNow(const MadDocument& original, int row, const std::vector<int>& fields) {
    // Comparing the saved bytes of this document with those of the edited one fails on a change
    // anywhere but in the listed fields. It says nothing about whether those fields have the right
    // values, which the callers check on their own.
    MadDocument expected = original;
    for (int field : fields) TimeField(expected.Markers(row + 1), field) = TimeField(doc_.Markers(row + 1), field);
    return expected;
  }
};

// Ctrl reverses the snap setting for as long as it is held, so the cases pair both settings with
// and without it. The playhead is not part of the document, which is why the bytes, the undo
// history and the unsaved mark must all stay as they were.
TEST_F(MarkerTimelineEditTest, AClickOrDragOnTheRulerSetsThePlayheadAndStoresNothing) {
  struct Case {
    const char* what;
    std::optional<bool> snapSetting;
    Qt::KeyboardModifiers modifiers;
    bool drag;
    bool onFrames;
  };
  const Case cases[] = {
      {"a click, snapping by default", std::nullopt, {}, false, true},
      {"a click with Ctrl: free", std::nullopt, Qt::ControlModifier, false, false},
      {"a click, snapping turned off", false, {}, false, false},
      {"a click with Ctrl, snapping turned off: on frames", false, Qt::ControlModifier, false, true},
      {"a drag, snapping", true, {}, true, true},
      {"a drag with Ctrl", true, Qt::ControlModifier, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session().snapToFrames = c.snapSetting;
    Open(Markers());
    const std::vector<std::uint8_t> before = SavedBytes(doc_);
    // A click presses and releases at the same point, 1.37 s. A drag starts at 0.6 s and must end
    // at the same time as the click does.
    const QPointF at = RulerPoint(c.drag ? 0.6 : 1.37);
    const QPointF to = RulerPoint(1.37);
    Mouse(QEvent::MouseButtonPress, at, c.modifiers);
    if (c.drag) {
      Mouse(QEvent::MouseMove, (at + to) / 2.0, c.modifiers);
      Mouse(QEvent::MouseMove, to, c.modifiers);
    }
    Mouse(QEvent::MouseButtonRelease, to, c.modifiers);
    // The expected time is worked back from the pixel, since that is what the timeline sees.
    const double pointed = Timeline().XToTime(to.x());
    if (c.onFrames) {
      EXPECT_EQ(window_->CurrentTime(), std::round(pointed * 24) / 24) << "on the frame nearest the pointer";
      // 1.37 s is frame 32.88, so the nearest frame is 33, at 1.375 s.
      EXPECT_EQ(window_->CurrentTime(), 33.0 / 24);
    } else {
      EXPECT_NEAR(window_->CurrentTime(), pointed, 1e-12);
      // The free time must fall between frames; otherwise a snap that should not have happened
      // would pass unnoticed.
      EXPECT_NE(window_->CurrentTime() * 24, std::round(window_->CurrentTime() * 24));
    }
    EXPECT_NEAR(Timeline().LastPicture().playheadX, Timeline().TimeToX(window_->CurrentTime()), 1e-9);
    EXPECT_TRUE(Timeline().InRulerMode());
    EXPECT_TRUE(Timeline().LastPicture().rulerFocus) << "the ruler is drawn as having the keys";
    EXPECT_EQ(SavedBytes(doc_), before);
    EXPECT_FALSE(window_->History().canUndo());
    EXPECT_FALSE(window_->HasUnsavedChanges());
    EXPECT_EQ(Tab().cboMARKName->currentIndex(), -1) << "a click on the ruler picks no marker";
  }
}

// After a click on the ruler the arrow keys belong to the playhead. With snapping a key goes to
// the neighbouring whole frame, and without it the key adds or takes off the length of one frame,
// keeping the fraction.
TEST_F(MarkerTimelineEditTest, LeftAndRightMoveThePlayheadByAFrameInRulerMode) {
  struct Case {
    const char* what;
    int rate;
    std::optional<bool> snapSetting;
    Qt::KeyboardModifiers clickModifiers;  // of the click on the ruler at 1.37 s
    std::vector<Qt::Key> keys;
    // Gets the time the click has set, because without snapping the result depends on it.
    std::function<double(double clicked)> expected;
  };
  // The snapped click lands on frame 33, so three steps right give 36 and one left gives 32. The
  // Ctrl click stays at frame 32.88, from where Right goes to 33 and Left to 32, each less than a
  // full frame away.
  const std::vector<Case> cases = {
      {"on frames: three frames later",
       24,
       std::nullopt,
       {},
       {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right},
       [](double) { return 36.0 / 24; }},
      {"on frames: back one", 24, std::nullopt, {}, {Qt::Key_Left}, [](double) { return 32.0 / 24; }},
      {"from between frames, to the next frame on",
       24,
       std::nullopt,
       Qt::ControlModifier,
       {Qt::Key_Right},
       [](double) { return 33.0 / 24; }},
      {"from between frames, to the frame before",
       24,
       std::nullopt,
       Qt::ControlModifier,
       {Qt::Key_Left},
       [](double) { return 32.0 / 24; }},
      {"without snapping: by a frame's time",
       24,
       false,
       {},
       {Qt::Key_Right, Qt::Key_Right},
       [](double clicked) { return clicked + 1.0 / 24 + 1.0 / 24; }},
      {"at a rate of 0: by a thirtieth",
       0,
       std::nullopt,
       {},
       {Qt::Key_Right, Qt::Key_Left, Qt::Key_Left},
       [](double clicked) { return clicked + 1.0 / 30 - 1.0 / 30 - 1.0 / 30; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session().snapToFrames = c.snapSetting;
    MadDocument doc = Markers();
    // A rate of 0 has no frames to snap to, and a division by it would give no step, so the keys
    // fall back to a thirtieth of a second.
    doc.FramesPerSecond = c.rate;
    Open(std::move(doc));
    const std::vector<std::uint8_t> before = SavedBytes(doc_);
    Mouse(QEvent::MouseButtonPress, RulerPoint(1.37), c.clickModifiers);
    Mouse(QEvent::MouseButtonRelease, RulerPoint(1.37), c.clickModifiers);
    // Read after the click and before the keys, as the starting point for the cases that step
    // without snapping.
    const double clicked = window_->CurrentTime();
    ASSERT_TRUE(Timeline().InRulerMode());
    for (Qt::Key key : c.keys) QTest::keyClick(&Timeline(), key);
    Settle();
    // A small tolerance is needed because adding 1/24 or 1/30 repeatedly in floating point leaves
    // a rounding error.
    EXPECT_NEAR(window_->CurrentTime(), c.expected(clicked), 1e-12);
    EXPECT_EQ(SavedBytes(doc_), before);
    EXPECT_FALSE(window_->History().canUndo());

    // A click on a row leaves the ruler's keys: Right moves nothing.
    QTest::mouseClick(&Timeline(), Qt::LeftButton, {}, Timeline().RowRect(1).center().toPoint());
    Settle();
    EXPECT_FALSE(Timeline().InRulerMode());
    const double now = window_->CurrentTime();
    QTest::keyClick(&Timeline(), Qt::Key_Right);
    Settle();
    EXPECT_EQ(window_->CurrentTime(), now);
  }
}

// Each grip of a bar dragged with snapping on or off and Ctrl held or not:
// the times it moves are stored, every other bit of the document stays, the
// drag is one step, and the boxes and the readout show the dragged time.
TEST_F(MarkerTimelineEditTest, EachGripOfABarStoresTheTimesItMovesAndNoOtherBit) {
  struct Grip {
    const char* name;  // as the step is named
    int field;         // -1: the body
    double time;       // where it is pressed
    bool loopBand;
    const char* caption;
  };
  // The body is pressed at 1.6 s, between the loop's edges and in the upper half, so that no edge
  // is near enough to be gripped instead. Its readout gives the start time, hence the caption
  // "Start".
  const Grip grips[] = {
      {"Drag of Start Time", 0, 0.3, false, "Start"},
      {"Drag of End Time", 1, 2.7, false, "End"},
      {"Drag of Loop Start Time", 2, 1.1, true, "Loop Start"},
      {"Drag of Loop End Time", 3, 2.2, true, "Loop End"},
      {"Drag of Marker", -1, 1.6, false, "Start"},
  };
  struct Snap {
    const char* what;
    std::optional<bool> setting;
    Qt::KeyboardModifiers modifiers;
    bool onFrames;
  };
  const Snap snaps[] = {
      {"snapping by default", std::nullopt, {}, true},
      {"Ctrl: free", std::nullopt, Qt::ControlModifier, false},
      {"snapping off", false, {}, false},
      {"snapping off, Ctrl: on frames", false, Qt::ControlModifier, true},
  };
  for (const Grip& grip : grips) {
    for (const Snap& snap : snaps) {
      SCOPED_TRACE(std::string(grip.name) + ", " + snap.what);
      Session().snapToFrames = snap.setting;
      Open(Markers());
      const MadDocument original = doc_;
      const std::vector<std::uint8_t> before = SavedBytes(doc_);
      // A copy of the marker, since the one in the document changes while the drag goes on.
      const MadMarker was = doc_.Markers(1);
      // The end edge is dragged to the left and the other grips to the right.
      const double dx = grip.field == 1 ? -37.0 : 37.0;
      // Worked out before the drag at the zoom of that moment; it carries the sign of dx.
      const double offset = dx / PixelsPerSecond();
      // Left unreleased, so that the live values, the boxes and the readout can be looked at in
      // the middle of the drag.
      Drag(BarPoint(0, grip.time, grip.loopBand), dx, snap.modifiers, false);
      EXPECT_EQ(Tab().cboMARKName->currentIndex(), 0) << "the press picked the marker";
      // A drag of the body moves all four times together.
      const std::vector<int> fields = grip.field >= 0 ? std::vector<int>{grip.field} : std::vector<int>{0, 1, 2, 3};
      MadMarker& now = doc_.Markers(1);
      for (int field : fields) {
        const double from = TimeField(was, field);
        const float stored = TimeField(now, field);
        EXPECT_NE(Bits(stored), Bits(static_cast<float>(from))) << "field " << field << " moved";
        EXPECT_EQ(BoxText(field), GeneralNumberText(stored)) << "its box follows";
        // An edge lands on a frame, while a body moves by whole frames and keeps its fraction.
        // With an offset of 0.25 s, a start edge at 0.3 s goes to frame 13.2, rounded to 13, which
        // is 0.5417 s; a body moves by 6 frames and its start becomes 0.55 s, still between
        // frames.
        if (grip.field >= 0 && snap.onFrames) {
          EXPECT_EQ(stored, static_cast<float>(std::round((from + offset) * 24) / 24)) << "the edge on a frame";
        } else if (grip.field < 0 && snap.onFrames) {
          const double byFrames = std::round(offset * 24) / 24;
          EXPECT_EQ(stored, static_cast<float>(from + byFrames)) << "the body by whole frames";
        } else {
          // The tolerance covers the rounding to float when the time is stored.
          EXPECT_NEAR(stored, from + offset, 1e-5) << "by the pointer's offset";
          EXPECT_NE(std::round(stored * 24), stored * 24);
        }
      }
      const std::string readout =
          std::string(grip.caption) + ": " + TimeAndFrameText(TimeField(now, grip.field >= 0 ? grip.field : 0), 24);
      // Just the beginning is compared, because the readout for the body goes on with the offset.
      EXPECT_EQ(Timeline().LastPicture().readout.left(static_cast<qsizetype>(readout.size())).toStdString(), readout);
      // The whole text is checked where the offset is a whole number of frames. The plus signs can
      // be fixed in the text because the body is dragged to the right.
      if (grip.field < 0 && snap.onFrames) {
        const double frames = std::round(offset * 24);
        EXPECT_EQ(Timeline().LastPicture().readout.toStdString(), readout + " (offset +" +
                                                                      ShortFixedText(frames / 24, 4) + " s, +" +
                                                                      ShortFixedText(frames, 2) + " frames)");
      }
      EXPECT_FALSE(window_->History().canUndo()) << "the step comes with the release";
      // The view has not moved during the drag, so the time of the press still maps to the same
      // pixel and this release falls where the last move was.
      Mouse(QEvent::MouseButtonRelease, BarPoint(0, grip.time, grip.loopBand) + QPointF(dx, 0.0), snap.modifiers);
      EXPECT_TRUE(Timeline().LastPicture().readout.isEmpty());
      EXPECT_EQ(SavedBytes(doc_), SavedBytes(WithFieldsOfNow(original, 0, fields)))
          << "no other bit of the document changed";
      // The moves have changed the document several times over, yet the release leaves a single
      // step, and one undo below must bring back every byte.
      EXPECT_EQ(window_->History().count(), 1);
      EXPECT_EQ(UndoText().toStdString(), std::string("Undo ") + grip.name);
      window_->mnuEditUndo->trigger();
      Settle();
      EXPECT_EQ(SavedBytes(doc_), before);
      for (int field : fields) {
        EXPECT_EQ(BoxText(field), GeneralNumberText(TimeField(doc_.Markers(1), field)));
      }
    }
  }
}

// Drags go far beyond the limit of each edge, 900 pixels in a window 900 wide, so the pointer is
// past any time shown. The edge must then take on the exact bits of the time that stops it.
TEST_F(MarkerTimelineEditTest, AnEdgeStopsAtTheOppositeEdgeAndTheBodyKeepsWhatIsNotANumber) {
  struct Case {
    const char* what;
    int row;
    double time;
    bool loopBand;
    double dx;
    int field;
    // Reads the limit from the marker after the drag; that the limit itself has not moved is shown
    // by the comparison of the whole document.
    std::function<float(const MadMarker&)> expected;
  };
  const std::vector<Case> cases = {
      {"the start dragged past the end", 0, 0.3, false, 900.0, 0, [](const MadMarker& m) { return m.EndTime; }},
      {"the end dragged past the start", 0, 2.7, false, -900.0, 1, [](const MadMarker& m) { return m.StartTime; }},
      {"the loop start dragged past the loop end", 0, 1.1, true, 900.0, 2,
       [](const MadMarker& m) { return m.LoopEndTime; }},
      {"the loop end dragged past the bar's end", 0, 2.2, true, 900.0, 3, [](const MadMarker& m) { return m.EndTime; }},
  };
  // Without snapping no rounding to a frame comes into the comparison of bits.
  Session().snapToFrames = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(Markers());
    const MadDocument original = doc_;
    Drag(BarPoint(c.row, c.time, c.loopBand), c.dx);
    EXPECT_EQ(Bits(TimeField(doc_.Markers(c.row + 1), c.field)), Bits(c.expected(doc_.Markers(c.row + 1))));
    EXPECT_EQ(SavedBytes(doc_), SavedBytes(WithFieldsOfNow(original, c.row, {c.field})));
  }
  // The body of a marker with a NaN loop start and a loop end of -0: the NaN
  // keeps its bits, the others move.
  Open(Markers());
  const MadDocument original = doc_;
  Drag(BarPoint(2, 1.5), 40.0);
  const MadMarker& odd = doc_.Markers(3);
  EXPECT_EQ(Bits(odd.LoopStartTime), Bits(kNaN));
  EXPECT_GT(odd.StartTime, 1.0f);
  // The negative zero counts as a number, so it moves with the body and becomes positive.
  EXPECT_GT(odd.LoopEndTime, 0.0f);
  // Field 2 is left out of the list, so the NaN is compared with the bits it had at the start.
  EXPECT_EQ(SavedBytes(doc_), SavedBytes(WithFieldsOfNow(original, 2, {0, 1, 3})));
  EXPECT_EQ(window_->History().count(), 1);
}

// A cancelled drag must look as if it had never been: no changed byte, no step, no unsaved mark,
// and a release that comes afterwards does nothing.
TEST_F(MarkerTimelineEditTest, EscapeDuringADragPutsEveryBitBackAndLeavesNoStep) {
  struct Case {
    const char* what;
    int row;
    double time;
    bool loopBand;
  };
  for (const Case& c : {Case{"the start edge", 0, 0.3, false}, Case{"the loop end edge", 0, 2.2, true},
                        Case{"the body of a marker with a NaN loop start", 2, 1.5, false},
                        Case{"the body of a marker not selected", 1, 3.8, false}}) {
    SCOPED_TRACE(c.what);
    Open(Markers());
    // Picks the marker first, so that the boxes read below are those of the marker about to be
    // dragged.
    QTest::mouseClick(&Timeline(), Qt::LeftButton, {}, Timeline().RowRect(c.row).center().toPoint());
    Settle();
    const std::vector<std::uint8_t> before = SavedBytes(doc_);
    const std::vector<std::string> boxes = {BoxText(0), BoxText(1), BoxText(2), BoxText(3)};
    // For row 1 the selection then goes to another marker, so the press itself has to pick row 1.
    // After Escape its boxes must again show the texts read while it was selected.
    if (c.row == 1) {
      QTest::mouseClick(&Timeline(), Qt::LeftButton, {}, Timeline().RowRect(0).center().toPoint());
      Settle();
    }
    Drag(BarPoint(c.row, c.time, c.loopBand), 45.0, {}, false);
    // Stops here if the drag did nothing, since the checks after Escape would then pass without
    // having tested it.
    ASSERT_NE(SavedBytes(doc_), before) << "the drag moved the marker";
    QTest::keyClick(&Timeline(), Qt::Key_Escape);
    Settle();
    EXPECT_EQ(SavedBytes(doc_), before);
    EXPECT_EQ((std::vector<std::string>{BoxText(0), BoxText(1), BoxText(2), BoxText(3)}), boxes);
    EXPECT_TRUE(Timeline().LastPicture().readout.isEmpty());
    // The button is still down when Escape is pressed, so its release arrives after the drag has
    // ended.
    Mouse(QEvent::MouseButtonRelease, BarPoint(c.row, c.time, c.loopBand) + QPointF(45.0, 0.0));
    EXPECT_EQ(SavedBytes(doc_), before) << "the release after Escape changes nothing";
    EXPECT_FALSE(window_->History().canUndo());
    EXPECT_FALSE(window_->HasUnsavedChanges());
    // The next drag is a drag of its own.
    Drag(BarPoint(c.row, c.time, c.loopBand), 45.0);
    EXPECT_NE(SavedBytes(doc_), before);
    EXPECT_EQ(window_->History().count(), 1);
  }
}

TEST_F(MarkerTimelineEditTest, ADragOnAnotherMarkersBarPicksItAndItsBoxesFollowTheDrag) {
  Open(Markers());
  QTest::mouseClick(&Timeline(), Qt::LeftButton, {}, Timeline().RowRect(0).center().toPoint());
  Settle();
  ASSERT_EQ(Tab().cboMARKName->currentIndex(), 0);
  // Kept because picking a marker can otherwise bring its bar into view, and a view that moved
  // under a held button would shift the bar away from the pointer.
  const double timeMin = Timeline().TimeMin();
  Drag(BarPoint(1, 3.8), 60.0, {}, false);
  EXPECT_EQ(Tab().cboMARKName->currentIndex(), 1);
  EXPECT_GT(doc_.Markers(2).StartTime, 3.05f);
  // The boxes must have changed over to the newly picked marker and show its dragged times, not
  // those it had at the press.
  for (int field = 0; field < 4; ++field) {
    EXPECT_EQ(BoxText(field), GeneralNumberText(TimeField(doc_.Markers(2), field)));
  }
  EXPECT_EQ(Timeline().TimeMin(), timeMin) << "the view stays where the press was";
  Mouse(QEvent::MouseButtonRelease, BarPoint(1, 3.8) + QPointF(60.0, 0.0));
  EXPECT_EQ(window_->History().count(), 1);
  // A click on a bar, without a move, only picks.
  const std::vector<std::uint8_t> before = SavedBytes(doc_);
  QTest::mouseClick(&Timeline(), Qt::LeftButton, {}, BarPoint(0, 1.6).toPoint());
  Settle();
  EXPECT_EQ(Tab().cboMARKName->currentIndex(), 0);
  EXPECT_EQ(SavedBytes(doc_), before);
  // The count is still that of the drag before: a click must not add a step that changes nothing.
  EXPECT_EQ(window_->History().count(), 1);
}

// Moves the pointer without a button and reads the cursor, which has to agree with what a press at
// that point would grip.
TEST_F(MarkerTimelineEditTest, TheCursorShowsTheGripOfTheBarUnderThePointer) {
  Open(Markers());
  struct Case {
    const char* what;
    // A function rather than a point, so that the position is worked out from the layout at the
    // moment the case runs.
    std::function<QPointF()> at;
    std::optional<Qt::CursorShape> shape;  // none: the timeline's own cursor
  };
  const std::vector<Case> cases = {
      {"the start edge", [&] { return BarPoint(0, 0.3); }, Qt::SizeHorCursor},
      {"the end edge", [&] { return BarPoint(0, 2.7) + QPointF(2, 0); }, Qt::SizeHorCursor},
      {"the loop start edge", [&] { return BarPoint(0, 1.1, true); }, Qt::SizeHorCursor},
      {"the body", [&] { return BarPoint(0, 1.6); }, Qt::SizeAllCursor},
      {"the body above the loop start", [&] { return BarPoint(0, 1.1); }, Qt::SizeAllCursor},
      {"beside the bar", [&] { return BarPoint(1, 2.0); }, std::nullopt},
      {"the ruler", [&] { return RulerPoint(1.0); }, std::nullopt},
      {"the names", [&] { return QPointF(10, BarPoint(0, 0.3).y()); }, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTest::mouseMove(&Timeline(), c.at().toPoint());
    Settle();
    if (c.shape) {
      // Qt sets this attribute when a widget gets a cursor of its own and clears it when the
      // cursor is unset. The shape alone could not tell an unset cursor from one set to the
      // inherited shape.
      EXPECT_TRUE(Timeline().testAttribute(Qt::WA_SetCursor));
      EXPECT_EQ(Timeline().cursor().shape(), *c.shape);
    } else {
      EXPECT_FALSE(Timeline().testAttribute(Qt::WA_SetCursor));
    }
  }
  EXPECT_FALSE(window_->History().canUndo());
}

// Follows the view through a chain of picks, each starting from where the last one left it, so the
// order of the cases matters. A pick from the list or by a click off the bar may move the times
// shown; a press on the bar itself may not.
TEST_F(MarkerTimelineEditTest, APickBringsItsBarIntoViewKeepingTheZoom) {
  // A second apart, half a second long, but for one that runs from 10 to 290.
  MadDocument doc;
  for (int m = 0; m < 300; ++m) {
    const float start = m == 150 ? 10.0f : static_cast<float>(m);
    SampleDocuments::AddMarker(doc, "Marker_" + std::to_string(m), start, m == 150 ? 290.0f : start + 0.5f);
  }
  Open(std::move(doc));
  // Zoomed in on the first seconds.
  for (int i = 0; i < 16; ++i) Wheel(QPointF(Timeline().TimeToX(0.0), 200), QPoint(0, 120));
  const double span = Timeline().TimeMax() - Timeline().TimeMin();
  ASSERT_LT(span, 30.0);
  // The bar in view (its start, when it is longer than the view), at the same zoom, and its row.
  const auto expectInView = [&](int marker, double viewSpan) {
    const MadMarker& m = doc_.Markers(marker + 1);
    EXPECT_LE(Timeline().TimeMin(), m.StartTime);
    // A short bar must be in view to its end. For one longer than the view it is enough that nine
    // tenths of the view, counted from its start, are shown.
    EXPECT_GE(Timeline().TimeMax(), std::min<double>(m.EndTime, m.StartTime + viewSpan * 0.9));
    EXPECT_NEAR(Timeline().TimeMax() - Timeline().TimeMin(), viewSpan, viewSpan * 1e-9) << "the zoom stays";
    EXPECT_LE(Timeline().FirstRow(), marker);
    EXPECT_GT(Timeline().FirstRow() + Timeline().RowsInView(), marker);
  };
  struct Case {
    const char* what;
    int marker;
    bool moves;  // the times shown move
  };
  // Marker 4 comes right after marker 3, whose pick has already brought it into view, so that pick
  // must leave the times alone. Marker 149 follows the long one, which starts at 10 s, so the view
  // has to travel again.
  for (const Case& c : {Case{"a marker far later", 250, true}, Case{"a marker far earlier", 3, true},
                        Case{"a neighbour in view", 4, false}, Case{"a marker longer than the view", 150, true},
                        Case{"a marker beside it", 149, true}}) {
    SCOPED_TRACE(c.what);
    const double before = Timeline().TimeMin();
    test::PickEntry(Tab().cboMARKName, c.marker);
    Settle();
    expectInView(c.marker, span);
    if (c.moves) {
      EXPECT_NE(Timeline().TimeMin(), before);
    } else {
      EXPECT_EQ(Timeline().TimeMin(), before);
    }
  }
  // Zoomed in far on marker 149: the long marker's bar covers the view.
  Wheel(QPointF(Timeline().TimeToX(149.25), 200), QPoint(0, 2880));
  Wheel(Timeline().rect().center(), QPoint(0, -120), Qt::ShiftModifier);  // rows 150 and 151 in view
  const double near = Timeline().TimeMax() - Timeline().TimeMin();
  ASSERT_LT(near, 0.5);
  // Row 151 must be shown in full, or the click on its centre further down would not reach it.
  ASSERT_FALSE(Timeline().RowRect(151).isEmpty());
  ASSERT_LT(Timeline().RowRect(151).bottom(), Timeline().height());
  const double left = Timeline().TimeMin();
  // A press on a bar partly in view picks it and leaves the view where it is.
  QTest::mouseClick(&Timeline(), Qt::LeftButton, {}, BarPoint(150, (left + Timeline().TimeMax()) / 2).toPoint());
  Settle();
  ASSERT_EQ(Tab().cboMARKName->currentIndex(), 150);
  EXPECT_EQ(Timeline().TimeMin(), left);
  // A click on a row off its bar, which is out of view, brings the bar in.
  ASSERT_GT(doc_.Markers(152).StartTime, Timeline().TimeMax());
  QTest::mouseClick(&Timeline(), Qt::LeftButton, {}, Timeline().RowRect(151).center().toPoint());
  Settle();
  ASSERT_EQ(Tab().cboMARKName->currentIndex(), 151);
  expectInView(151, near);
  // With a span of about 0.3 s the view may begin at most about 0.03 s before the marker.
  EXPECT_GT(Timeline().TimeMin(), 151.0 - near * 0.1) << "its start near the left, the bar filling the view";
}

// Checks each wheel gesture for the rows scrolled, the zoom and the shift of the times together,
// so that a gesture meant for one of them is seen to leave the others alone. The rest covers
// double-clicks and drags that move the view.
TEST_F(MarkerTimelineEditTest, TheWheelZoomsTheTimeShiftWheelScrollsTheRowsSidewaysMovesTheTime) {
  MadDocument doc;
  for (int m = 0; m < 200; ++m) {
    SampleDocuments::AddMarker(doc, "Marker_" + std::to_string(m), static_cast<float>(m) * 0.5f,
                               static_cast<float>(m) * 0.5f + 3.0f);
  }
  struct Case {
    const char* what;
    QPoint angle;
    Qt::KeyboardModifiers modifiers;
    int rows;      // rows scrolled
    double zoom;   // the span after over the span before
    double shift;  // of the span, when it moves
  };
  // Four notches halve the span. One leaves about 0.84 of it, and two, as in the Ctrl case, about
  // 0.71.
  const double notch = std::pow(0.5, 1.0 / 4.0);
  const Case cases[] = {
      {"the wheel up zooms in around the pointer", {0, 120}, {}, 0, notch, 0.0},
      {"the wheel down zooms out", {0, -120}, {}, 0, 1.0 / notch, 0.0},
      {"Ctrl+wheel zooms too", {0, 240}, Qt::ControlModifier, 0, notch * notch, 0.0},
      {"Shift+wheel down scrolls three rows a notch", {0, -240}, Qt::ShiftModifier, 6, 1.0, 0.0},
      {"Shift with a wheel the system turned sideways", {-120, 0}, Qt::ShiftModifier, 3, 1.0, 0.0},
      {"a sideways wheel moves the time", {-120, 0}, {}, 0, 1.0, 0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Passes a copy, as the same document is opened again for every case and once more afterwards.
    Open(doc);
    const QPointF at(Timeline().TimeToX(20.0), Timeline().RowRect(2).center().y());
    const double lo = Timeline().TimeMin();
    const double span = Timeline().TimeMax() - lo;
    const std::vector<std::uint8_t> before = SavedBytes(doc_);
    Wheel(at, c.angle, c.modifiers);
    EXPECT_EQ(Timeline().FirstRow(), c.rows);
    EXPECT_NEAR((Timeline().TimeMax() - Timeline().TimeMin()) / span, c.zoom, 1e-9);
    if (c.zoom != 1.0) {
      // Zooming keeps the time under the pointer at its pixel. The span changes around it, so the
      // left end of the view is not compared in these cases.
      EXPECT_NEAR(Timeline().TimeToX(20.0), at.x(), 1e-6) << "the time under the pointer stays";
    } else {
      EXPECT_NEAR((Timeline().TimeMin() - lo) / span, c.shift, 1e-9);
    }
    EXPECT_EQ(SavedBytes(doc_), before);
    EXPECT_FALSE(window_->History().canUndo());
  }
  // A double-click on a row keeps the times and picks the marker; on the ruler it shows all times.
  Open(doc);
  // Four notches show half of the span, so a double-click that brings back all times can be told
  // from one that does not.
  Wheel(Timeline().rect().center(), QPoint(0, 480));
  ASSERT_FALSE(Timeline().ShowsAllTimes());
  // As the platform delivers it: a click, then the second press as a double-click, and its release.
  const auto doubleClick = [this](QPoint at) {
    QTest::mouseClick(&Timeline(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(&Timeline(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(&Timeline(), Qt::LeftButton, {}, at);
    Settle();
  };
  doubleClick(Timeline().RowRect(1).center().toPoint());
  EXPECT_FALSE(Timeline().ShowsAllTimes());
  EXPECT_EQ(Tab().cboMARKName->currentIndex(), 1);
  // A second after the left end of the view, so that the point is on the shown part of the ruler
  // at any position of the view.
  doubleClick(RulerPoint(Timeline().TimeMin() + 1.0).toPoint());
  EXPECT_TRUE(Timeline().ShowsAllTimes());
  // A middle drag moves the time, over the bars too, and picks nothing.
  Wheel(Timeline().rect().center(), QPoint(0, 480));
  const double left = Timeline().TimeMin();
  const QPointF from = BarPoint(1, 2.0);
  Mouse(QEvent::MouseButtonPress, from, {}, Qt::MiddleButton);
  Mouse(QEvent::MouseMove, from + QPointF(-50, 0), {}, Qt::MiddleButton);
  Mouse(QEvent::MouseButtonRelease, from + QPointF(-50, 0), {}, Qt::MiddleButton);
  // The picture follows the pointer: 50 pixels to the left bring later times into view, so the
  // left end grows by 50 pixels' worth of time.
  EXPECT_NEAR(Timeline().TimeMin() - left, 50.0 / PixelsPerSecond(), 1e-9);
  EXPECT_EQ(Tab().cboMARKName->currentIndex(), 1);
  // A left drag off the bars moves it too; Escape puts it back.
  const double moved = Timeline().TimeMin();
  const QPointF below(Timeline().TimeToX(Timeline().TimeMin() + 1.0), Timeline().height() - 10.0);
  // Makes sure that the press meets no bar; on a bar the same drag would edit a marker instead of
  // moving the view.
  ASSERT_EQ(Timeline().GripAt(below), MarkerGrip::None);
  Mouse(QEvent::MouseButtonPress, below);
  Mouse(QEvent::MouseMove, below + QPointF(40, 0));
  EXPECT_LT(Timeline().TimeMin(), moved);
  QTest::keyClick(&Timeline(), Qt::Key_Escape);
  Settle();
  EXPECT_EQ(Timeline().TimeMin(), moved);
  Mouse(QEvent::MouseButtonRelease, below + QPointF(40, 0));
  // The left end must be the very value from before the drag, and the late release must not take
  // up the move again.
  EXPECT_EQ(Timeline().TimeMin(), moved);
  EXPECT_EQ(Tab().cboMARKName->currentIndex(), 1) << "a cancelled drag picks nothing";
  EXPECT_FALSE(window_->History().canUndo());
}

// Goes through the four commands by both ways of reaching them. Each must store the playhead's
// time in one field of the selected marker, as one step that can be undone. The command's text is
// also the name of the step.
TEST_F(MarkerTimelineEditTest, SetATimeToTheCurrentTimeFromTheContextMenuOrTheTabsButton) {
  const char* const names[] = {"Set Start to Current Time", "Set End to Current Time", "Set Loop Start to Current Time",
                               "Set Loop End to Current Time"};
  // Picks the command from an open menu with the mouse.
  const auto choose = [](QMenu* menu, const QString& text) {
    ASSERT_NE(menu, nullptr);
    // The menu has to be on the screen and laid out before the position of an action in it can be
    // used for a click.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    for (QAction* action : menu->actions()) {
      if (action->text() == text) {
        ASSERT_TRUE(action->isEnabled());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        return;
      }
    }
    FAIL() << "no command " << text.toStdString();
  };
  for (const bool fromButton : {false, true}) {
    for (int field = 0; field < 4; ++field) {
      SCOPED_TRACE(std::string(names[field]) + (fromButton ? ", the tab's button" : ", the context menu"));
      Open(Markers());
      Mouse(QEvent::MouseButtonPress, RulerPoint(1.25));
      Mouse(QEvent::MouseButtonRelease, RulerPoint(1.25));
      // 1.25 s is frame 30 exactly, so snapping does not shift it, and a float holds it without
      // rounding. The comparisons by == below rely on both.
      ASSERT_EQ(window_->CurrentTime(), 1.25);
      const MadDocument original = doc_;
      const std::vector<std::uint8_t> before = SavedBytes(doc_);
      if (fromButton) {
        // The click on the ruler has picked no marker, and without a selected one the commands are
        // disabled, so a row is clicked first.
        QTest::mouseClick(&Timeline(), Qt::LeftButton, {}, Timeline().RowRect(1).center().toPoint());
        Settle();
        QToolButton* button = Tab().cmdMARKCurrentTime;
        // Queued before the click, because a tool button's menu runs an event loop of its own and
        // the click comes back once the menu has closed. The choice then runs inside that loop,
        // while the captured variables are still alive.
        QTimer::singleShot(0, [&] { choose(button->menu(), QString::fromLatin1(names[field])); });
        QTest::mouseClick(button, Qt::LeftButton);
      } else {
        // A right-click on another marker's row picks it first.
        const QPoint at = Timeline().RowRect(1).center().toPoint();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, Timeline().mapToGlobal(at));
        QApplication::sendEvent(&Timeline(), &event);
        ASSERT_EQ(Tab().cboMARKName->currentIndex(), 1);
        // Here the menu is open when the event has been handled, so the command is chosen
        // directly.
        choose(Timeline().findChild<QMenu*>(QStringLiteral("picMARKTimelineMenu")), QString::fromLatin1(names[field]));
      }
      Settle();
      EXPECT_EQ(TimeField(doc_.Markers(2), field), 1.25f);
      MadDocument expected = original;
      // Patches the one field in a copy of the opened document, so the comparison checks the new
      // value and every other byte at once.
      TimeField(expected.Markers(2), field) = 1.25f;
      EXPECT_EQ(SavedBytes(doc_), SavedBytes(expected)) << "that one field, no other bit";
      EXPECT_EQ(BoxText(field), "1.25");
      EXPECT_EQ(window_->History().count(), 1);
      EXPECT_EQ(UndoText().toStdString(), std::string("Undo ") + names[field]);
      window_->mnuEditUndo->trigger();
      Settle();
      EXPECT_EQ(SavedBytes(doc_), before);
      EXPECT_EQ(BoxText(field), GeneralNumberText(TimeField(doc_.Markers(2), field)));
    }
  }
  // Without a selected marker the commands are off.
  Open(Markers());
  for (int field = 0; field < 4; ++field) EXPECT_FALSE(Timeline().SetToCurrentTimeAction(field)->isEnabled());
}

// Reads what the timeline says it has painted, and for the legend and the playhead also counts
// pixels in a grabbed image. It runs once with a frame rate and once with a rate of 0, where the
// ruler counts in seconds.
TEST_F(MarkerTimelineEditTest, TheRulerInFramesOrSecondsTheLegendAndThePlayheadAsPainted) {
  for (const int rate : {24, 0}) {
    SCOPED_TRACE(rate);
    MadDocument doc = Markers();
    doc.FramesPerSecond = rate;
    Open(std::move(doc));
    const MarkerTimeline::Picture& picture = Timeline().LastPicture();
    EXPECT_EQ(picture.rulerInFrames, rate > 0);
    // With fewer ticks the loop below would prove little or nothing.
    ASSERT_GE(picture.ticks.size(), 3u);
    for (std::size_t i = 0; i < picture.ticks.size(); ++i) {
      const double shown = picture.tickLabels[i].toDouble();
      // The ticks are kept in seconds while the labels may count frames: at 24 a second, a label
      // of 48 belongs to the tick at 2 s.
      EXPECT_NEAR(rate > 0 ? shown / rate : shown, picture.ticks[i], 1e-12) << picture.tickLabels[i].toStdString();
    }
    // The tooltip over the ruler tells the pointer's time in seconds.
    const QPointF over = RulerPoint(1.3);
    QHelpEvent help(QEvent::ToolTip, over.toPoint(), Timeline().mapToGlobal(over.toPoint()));
    QApplication::sendEvent(&Timeline(), &help);
    // The event carries a whole pixel, so the expected text comes from the time at that pixel and
    // not from 1.3 s.
    EXPECT_EQ(QToolTip::text().toStdString(), TimeAndFrameText(Timeline().XToTime(over.toPoint().x()), rate));
    // Hidden so that the round with the other rate cannot read this text by mistake.
    QToolTip::hideText();

    // The legend's swatches in the corner above the names, in the shades of the bars.
    Mouse(QEvent::MouseButtonPress, RulerPoint(2.0));
    Mouse(QEvent::MouseButtonRelease, RulerPoint(2.0));
    const QImage shot = Timeline().grab().toImage();
    EXPECT_LE(picture.rangeSwatch.bottom(), Timeline().RowRect(0).top());
    EXPECT_LE(picture.loopSwatch.bottom(), Timeline().RowRect(0).top());
    EXPECT_LE(picture.loopSwatch.right(), Timeline().RulerRect().left());
    EXPECT_GT(picture.loopSwatch.left(), picture.rangeSwatch.right());
    EXPECT_GT(CountColour(shot, picture.rangeSwatch.toAlignedRect(), MarkerTimeline::kBarColour, 4), 40);
    EXPECT_GT(CountColour(shot, picture.loopSwatch.toAlignedRect(), MarkerTimeline::kLoopColour, 4), 40);
    // The playhead across the ruler and the rows.
    ASSERT_FALSE(std::isnan(picture.playheadX));
    const int x = static_cast<int>(std::floor(picture.playheadX));
    EXPECT_GT(CountColour(shot, QRect(x, 0, 1, shot.height()), MarkerTimeline::kPlayheadColour, 4),
              shot.height() * 3 / 4);
    // Three pixels further right the colour must be missing, so what was counted is a thin line
    // and not a filled area.
    EXPECT_EQ(CountColour(shot, QRect(x + 3, 30, 1, shot.height() - 30), MarkerTimeline::kPlayheadColour, 4), 0);
    // Out of view when the times move away from it.
    for (int i = 0; i < 5; ++i) Wheel(RulerPoint(4.4), QPoint(0, 480));
    EXPECT_TRUE(std::isnan(Timeline().LastPicture().playheadX));
  }
}

}  // namespace
}  // namespace orbel::ui
