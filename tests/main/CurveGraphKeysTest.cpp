// The keys of the curve graph that change the document, as a user presses
// them: Delete removes the selected keyframes, the arrow keys move them. Each
// press is one step of the history that one Undo takes back.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSlider>
#include <QTest>
#include <QUndoStack>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "KeyframeEdits.h"
#include "NumberText.h"
#include "SavedBytes.h"
#include "UserActions.h"
#include "WindowTesting.h"
#include "curves/CurveGraph.h"
#include "curves/CurvesTab.h"
#include "frmMain.h"

namespace orbel::ui {
namespace {

using test::AddCurve;
using test::Key;
using Numbers = std::vector<int>;

// The graph's refusal is compared with this text character for character. The cases below expect
// it when one keyframe or none would be left; a deletion that leaves two goes through.
constexpr const char* kRefusal = "Already at <3 keyframes! Can't delete any more keyframes!";

// Eight keyframes half a second apart with tangents of their own, a rotation
// curve in radians, and a curve with two keyframes closer than a frame.
MadDocument Sample(int framesPerSecond = 24) {
  // The rate is stored as given, so the cases can pass 0 or a negative one and test the fallback
  // to 1/30.
  MadDocument doc;
  doc.FramesPerSecond = framesPerSecond;
  AddCurve(doc, "Leg_TranslateY",
           {Key(0.0, 1.0, 0.8f, 0.6f, 0.6f, 0.8f), Key(0.5, -1.1), Key(1.0, 1.2, 0.3f, -0.9f, 0.9f, 0.3f),
            Key(1.5, -1.3), Key(2.0, 1.4), Key(2.5, -1.5, 0.7f, 0.7f, 0.5f, -0.5f), Key(3.0, 1.6), Key(3.5, -1.7)});
  AddCurve(doc, "Hip_RotateX", {Key(0.0, 0.1), Key(1.0, -0.4), Key(2.0, 0.7), Key(3.0, 0.2)});
  // The middle two are 0.02 s apart, less than a frame at 24 per second (about 0.0417 s), so one
  // arrow press on either of them alone would carry it past the other.
  AddCurve(doc, "Close", {Key(0.0, 0.0), Key(1.0, 1.0), Key(1.02, 0.5), Key(2.0, 0.0)});
  return doc;
}

// Stricter than ==, which takes 0.0 and -0.0 as equal: a number that was not to be touched must
// keep its exact bits.
bool SameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// Drives a real window through mouse and key events and judges the result by the document's saved
// bytes, the graph's selection and the undo history.
class CurveGraphKeysTest : public test::WindowOnTab {
 public:
  // `curve` counts from 0 as in the list, while doc_.Curves counts from 1. The bytes are taken
  // last, so that choosing the curve and moving the slider are already part of the state later
  // compared with.
  void Open(MadDocument doc, int curve = 0) {
    OpenOnTab(std::move(doc), 2, QSize(900, 760));
    Settle();
    test::PickEntry(Tab().cboCURVName, curve);
    Settle();
    test::SlideTo(Slider(), 1);
    Settle();
    saved_ = test::SavedBytes(doc_);
  }
  CurvesTab& Tab() { return *window_->curvesTab; }
  CurveGraph& Graph() { return *Tab().picCURVGraph; }
  QSlider* Slider() { return Tab().sldCURVKeyframes; }
  static void Settle() {
    // Several rounds, so that events posted while others are handled get their turn before
    // anything is checked.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
  void Click(QPointF at, Qt::KeyboardModifiers modifiers) {
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      // In Qt the buttons held no longer include the one just let go, so a release reports none.
      const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
      QMouseEvent event(type, at, Graph().mapToGlobal(at), Qt::LeftButton, held, modifiers);
      // Sent straight to the graph, so quick clicks one after another stay single clicks and are
      // not turned into a double-click.
      QApplication::sendEvent(&Graph(), &event);
      Settle();
    }
  }
  // Exactly `numbers` selected by Ctrl+clicks, as a user selects them.
  void Select(const Numbers& numbers) {
    // Ctrl+click toggles, so a selection left from before has to go first, or a keyframe in it
    // would be taken out instead of added.
    Press(Qt::Key_Escape);
    for (int number : numbers) Click(*Graph().KeyframePixel(number), Qt::ControlModifier);
    // `numbers` must be ascending, the order in which the graph reports its selection. A failure
    // here leaves only this helper; the calling test runs on.
    ASSERT_EQ(Graph().SelectedKeyframes(), numbers);
  }
  void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(&Graph(), key, modifiers);
    Settle();
  }
  // QUndoStack counts undone steps too, so this is read before any undo.
  int Steps() { return window_->History().count(); }

  std::vector<std::uint8_t> saved_;
};

TEST_F(CurveGraphKeysTest, DeleteRemovesExactlyTheSelectedKeyframesAsOneStepOrRefusesAsTheRemoveButton) {
  struct Case {
    const char* what;
    Numbers selected;
    Numbers left;  // the keyframes of the curve afterwards, by their old numbers; empty: refused
    // The lowest number deleted, capped at the new count: {3, 6} gives 3, while {7, 8} leaves six
    // keyframes, so 7 becomes 6. The 0 of the refused cases is not compared.
    int current;   // the slider afterwards
  };
  const Case cases[] = {
      {"two apart", {3, 6}, {1, 2, 4, 5, 7, 8}, 3},
      {"the first ones and the last", {1, 2, 8}, {3, 4, 5, 6, 7}, 1},
      {"the last ones: the current is the new last", {7, 8}, {1, 2, 3, 4, 5, 6}, 6},
      {"all but two", {2, 3, 4, 5, 6, 7}, {1, 8}, 2},
      {"all but one: refused", {1, 2, 3, 4, 5, 6, 7}, {}, 0},
      {"all of them: refused", {1, 2, 3, 4, 5, 6, 7, 8}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one fixture, so messages from the previous case would otherwise be counted
    // here.
    dialogs_.messages.clear();
    Open(Sample());
    const MadDocument before = doc_;
    Select(c.selected);
    Press(Qt::Key_Delete);
    if (c.left.empty()) {
      ASSERT_EQ(dialogs_.messages.size(), 1U);
      EXPECT_EQ(dialogs_.messages[0].text.toStdString(), kRefusal) << "the Remove button's message";
      EXPECT_EQ(test::SavedBytes(doc_), saved_) << "nothing removed";
      EXPECT_FALSE(window_->History().canUndo());
      EXPECT_FALSE(window_->HasUnsavedChanges());
      // A refusal leaves no step, so the checks of a removal and its undo do not apply.
      continue;
    }
    EXPECT_TRUE(dialogs_.messages.empty());
    // The document as if made with only the keyframes left.
    MadDocument expected = before;
    MadCurve& curve = expected.Curves(1);
    // From the last to the first, since a removal renumbers the keyframes after it: with 3 and 6
    // to go, removing 3 first would make the old 6 number 5.
    for (int number = curve.Keyframes.Size(); number >= 1; --number) {
      if (std::find(c.left.begin(), c.left.end(), number) == c.left.end()) curve.Keyframes.Remove(number);
    }
    // The count is a field beside the list and is saved with it, so it has to follow by hand.
    curve.KeyframeCount = curve.Keyframes.Size();
    EXPECT_EQ(doc_.Curves(1).KeyframeCount, static_cast<int32_t>(c.left.size()));
    EXPECT_EQ(doc_.Curves(1).Keyframes.Size(), static_cast<int32_t>(c.left.size()));
    EXPECT_EQ(doc_.CurveCount, before.CurveCount);
    EXPECT_EQ(doc_.JointMapCount, before.JointMapCount);
    EXPECT_EQ(doc_.IndexCount, before.IndexCount);
    // The expected document keeps the tangents of the remaining keyframes, so this also fails if
    // the deletion recomputes those of the neighbours.
    EXPECT_EQ(test::SavedBytes(doc_), test::SavedBytes(expected)) << "exactly those removed";
    EXPECT_TRUE(Graph().SelectedKeyframes().empty());
    EXPECT_EQ(Slider()->value(), c.current);
    EXPECT_EQ(Slider()->maximum(), static_cast<int>(c.left.size()));
    EXPECT_EQ(Tab().txtCURV_Data[0]->text().toStdString(), GeneralNumberText(doc_.Curves(1).Keyframes(c.current).Time));
    ASSERT_EQ(Steps(), 1) << "one step";
    EXPECT_EQ(window_->History().undoText().toStdString(), "Remove Keyframes");
    window_->History().undo();
    Settle();
    EXPECT_EQ(test::SavedBytes(doc_), saved_) << "one Undo brings them all back";
    EXPECT_FALSE(window_->HasUnsavedChanges());
  }
}

TEST_F(CurveGraphKeysTest, ArrowKeysMoveTheSelectedKeyframesByAFrameOrAPixelAsOneStepEach) {
  struct Case {
    const char* what;
    int curve;  // in the list
    int framesPerSecond;
    Numbers selected;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    double frames;  // the time moved, in frames of 1/framesPerSecond (1/30 without a rate)
    double pixels;  // the value moved, in pixels up
  };
  const Case cases[] = {
      {"Right", 0, 24, {3, 6}, Qt::Key_Right, {}, 1, 0},
      {"Left", 0, 25, {1, 2, 8}, Qt::Key_Left, {}, -1, 0},
      {"Left without a rate: 1/30", 0, 0, {4}, Qt::Key_Left, {}, -1, 0},
      {"Right with a negative rate: 1/30", 0, -5, {4, 5}, Qt::Key_Right, {}, 1, 0},
      {"Up", 0, 24, {2, 3, 7}, Qt::Key_Up, {}, 0, 1},
      {"Down", 0, 24, {5}, Qt::Key_Down, {}, 0, -1},
      {"Shift+Up", 0, 24, {1, 8}, Qt::Key_Up, Qt::ShiftModifier, 0, 10},
      {"Shift+Down", 0, 24, {4, 5, 6}, Qt::Key_Down, Qt::ShiftModifier, 0, -10},
      {"Up on a rotation curve: a pixel of degrees", 1, 24, {2, 3}, Qt::Key_Up, {}, 0, 1},
      {"Shift+Down on a rotation curve", 1, 24, {1}, Qt::Key_Down, Qt::ShiftModifier, 0, -10},
      {"Right on a rotation curve", 1, 24, {2}, Qt::Key_Right, {}, 1, 0},
      {"a close pair moves together", 2, 24, {2, 3}, Qt::Key_Right, {}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(Sample(c.framesPerSecond), c.curve);
    Select(c.selected);
    const MadDocument before = doc_;
    // Refers to the copy, so it still holds the old numbers after the key press changes doc_.
    const MadCurve& old = before.Curves(c.curve + 1);
    std::vector<QPointF> pixels;
    // Taken before the press, as the value checks measure the move in pixels from here.
    for (int number = 1; number <= old.KeyframeCount; ++number) pixels.push_back(*Graph().KeyframePixel(number));
    Press(c.key, c.modifiers);
    const MadCurve& now = doc_.Curves(c.curve + 1);
    // A rate of 25 gives 0.04 s; 0 and -5 both give 1/30 s.
    const double frame = 1.0 / (c.framesPerSecond > 0 ? c.framesPerSecond : 30);
    // Built from the positions found after the press, so the byte comparison tests the tangents
    // and the unselected keyframes. Whether the positions themselves are right is settled by the
    // checks inside the loop.
    MadDocument expected = before;
    for (int number = 1; number <= old.KeyframeCount; ++number) {
      SCOPED_TRACE(number);
      const MadKeyframe& was = old.Keyframes(number);
      const MadKeyframe& is = now.Keyframes(number);
      bool selected = false;
      for (int s : c.selected) selected = selected || s == number;
      if (!selected || c.frames == 0) {
        EXPECT_TRUE(SameBits(is.Time, was.Time)) << "the time stays";
      } else {
        EXPECT_DOUBLE_EQ(is.Time, was.Time + c.frames * frame);
      }
      if (!selected || c.pixels == 0) {
        EXPECT_TRUE(SameBits(is.Value, was.Value)) << "the value stays";
      } else {
        // Drawn that many pixels higher, at the view as it was.
        const QPointF at = *Graph().KeyframePixel(number);
        // Widget y grows downwards, so a move up by 10 pixels lowers y by 10. Comparing pixels
        // instead of values lets the same check serve a rotation curve, stored in radians but
        // moved by pixels of degrees.
        EXPECT_NEAR(at.y(), pixels[static_cast<std::size_t>(number - 1)].y() - c.pixels, 1e-6);
        EXPECT_NEAR(at.x(), pixels[static_cast<std::size_t>(number - 1)].x(), 1e-9);
      }
      // The tangents as a drag of each of them to where it is now leaves them.
      if (selected) MoveKeyframe(expected, c.curve + 1, number, is.Time, is.Value);
    }
    EXPECT_EQ(test::SavedBytes(doc_), test::SavedBytes(expected)) << "nothing else changed";
    EXPECT_EQ(Graph().SelectedKeyframes(), c.selected) << "the selection stays";
    ASSERT_EQ(Steps(), 1) << "one step";
    EXPECT_EQ(window_->History().undoText().toStdString(), "Move Keyframes");
    // A second press is a step of its own.
    Press(c.key, c.modifiers);
    // Equal moves in a row must not be merged into one step.
    EXPECT_EQ(Steps(), 2);
    window_->History().undo();
    Settle();
    window_->History().undo();
    Settle();
    EXPECT_EQ(test::SavedBytes(doc_), saved_) << "an Undo per press brings the curve back";
    EXPECT_FALSE(window_->HasUnsavedChanges());
  }
}

// The move is all or nothing: one blocked keyframe holds back the whole selection, and no step is
// recorded.
TEST_F(CurveGraphKeysTest, AnArrowThatWouldCarryAKeyframeOntoOrPastAnUnselectedNeighbourMovesNothing) {
  struct Case {
    const char* what;
    int framesPerSecond;
    Numbers selected;
    Qt::Key key;
  };
  // At 24 per second 1.0 would land at about 1.0417, past 1.02, and 1.02 at about 0.9783, before
  // 1.0. With {1, 2} the first keyframe has room but must stay as well. At 1 per second 0.0 would
  // land exactly on 1.0, so an equal time is refused too.
  const Case cases[] = {
      {"the first of the close pair to the right", 24, {2}, Qt::Key_Right},
      {"the second of the close pair to the left", 24, {3}, Qt::Key_Left},
      {"one of the pair with the first keyframe, to the right", 24, {1, 2}, Qt::Key_Right},
      {"a frame of exactly the distance: onto the neighbour", 1, {1}, Qt::Key_Right},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(Sample(c.framesPerSecond), 2);
    Select(c.selected);
    Press(c.key);
    EXPECT_EQ(test::SavedBytes(doc_), saved_) << "nothing moved";
    EXPECT_FALSE(window_->History().canUndo());
    EXPECT_FALSE(window_->HasUnsavedChanges());
    // A refused move keeps the selection, so another key can be tried on the same keyframes.
    EXPECT_EQ(Graph().SelectedKeyframes(), c.selected);
  }
}

}  // namespace
}  // namespace orbel::ui
