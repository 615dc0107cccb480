// Selecting keyframes in the graph of the Animation Curves tab with the mouse
// and keys, as a user does: a click, Shift and Ctrl clicks, a selection box
// (also after a zoom and a pan), A, Escape, the pans that select nothing,
// another curve, F and Home, the focus and how the selection is drawn. None
// of it may change the document: every test ends with the saved bytes as they
// were and no step to undo.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QUndoStack>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "CurveGraphWindow.h"
#include "NumberText.h"
#include "SampleDocuments.h"
#include "SavedBytes.h"
#include "UserActions.h"
#include "WindowTesting.h"
#include "curves/CurveGraph.h"
#include "curves/CurvesTab.h"
#include "frmMain.h"

namespace orbel::ui {
namespace {

using test::AddCurve;
using test::CountColour;
using test::Key;
using Numbers = std::vector<int>;

// Eight keyframes half a second apart, high and low by turns, with flat
// tangents: their handles lie level with them.
MadDocument Zigzag() {
  MadDocument doc;
  AddCurve(doc, "Leg_TranslateY",
           {Key(0.0, 1.0), Key(0.5, -1.1), Key(1.0, 1.2), Key(1.5, -1.3), Key(2.0, 1.4), Key(2.5, -1.5), Key(3.0, 1.6),
            Key(3.5, -1.7)});
  AddCurve(doc, "Other", {Key(0, 0), Key(1, 1), Key(2, 0)});
  return doc;
}

class CurveGraphSelectionTest : public test::CurveGraphWindow {
 public:
  void Open(MadDocument doc) {
    OpenOnTab(std::move(doc), 2, QSize(900, 760));
    Settle();
    Pick(0);
    test::SlideTo(Slider(), 1);
    Settle();
    saved_ = test::SavedBytes(doc_);
  }
  // Selecting, looking around and framing left the document as it was.
  void ExpectDocumentUntouched() {
    EXPECT_EQ(test::SavedBytes(doc_), saved_) << "the saved bytes";
    EXPECT_FALSE(window_->History().canUndo()) << "no step to undo";
    EXPECT_FALSE(window_->HasUnsavedChanges());
  }

  std::vector<std::uint8_t> saved_;
};

TEST_F(CurveGraphSelectionTest, AClickSelectsOneKeyframeAndMakesItCurrentAndShiftOrCtrlClickTogglesOne) {
  Open(Zigzag());
  struct Step {
    const char* what;
    int number;  // the keyframe clicked, 0: the background between keyframes 4 and 5, below the curve
    Qt::KeyboardModifiers modifiers;
    Numbers selected;
    int current;
  };
  const Step steps[] = {
      {"a click", 3, {}, {3}, 3},
      {"Shift adds one and makes it current", 5, Qt::ShiftModifier, {3, 5}, 5},
      {"so does Ctrl", 2, Qt::ControlModifier, {2, 3, 5}, 2},
      {"Shift takes one out; the current stays", 3, Qt::ShiftModifier, {2, 5}, 2},
      {"taking out the current one moves the current to a selected one", 2, Qt::ControlModifier, {5}, 5},
      {"a click on a selected one among others selects it alone", 7, Qt::ShiftModifier, {5, 7}, 7},
      {"", 5, {}, {5}, 5},
      {"Shift on the background keeps the selection", 0, Qt::ShiftModifier, {5}, 5},
      {"a click on the background clears it; the current stays", 0, {}, {}, 5},
      {"Ctrl on a keyframe with nothing selected", 8, Qt::ControlModifier, {8}, 8},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const QPointF at =
        step.number > 0 ? At(step.number) + QPointF(2, -2) : QPointF(Between(4), Graph().PlotRect().bottom() - 10);
    Click(at, step.modifiers);
    EXPECT_EQ(Graph().SelectedKeyframes(), step.selected);
    EXPECT_EQ(Slider()->value(), step.current) << "the slider follows";
    EXPECT_EQ(Tab().txtCURV_Data[0]->text().toStdString(),
              GeneralNumberText(doc_.Curves(1).Keyframes(step.current).Time))
        << "and the boxes show the current keyframe";
    EXPECT_EQ(Graph().LastPicture().current, step.current);
  }
  ExpectDocumentUntouched();
}

TEST_F(CurveGraphSelectionTest, ABoxSelectsExactlyTheKeyframesInsideItAlsoAfterAZoomAndAPan) {
  Open(Zigzag());
  struct View {
    const char* what;
    int wheel;       // notches zoomed in around the middle of the plot
    QPointF panned;  // a middle drag by this much
  };
  for (const View& view : {View{"framed", 0, {}}, View{"zoomed in", 1, {}}, View{"zoomed and panned", 1, {-30, 10}}}) {
    SCOPED_TRACE(view.what);
    Graph().FrameAll();
    Settle();
    if (view.wheel != 0) Wheel(Graph().PlotRect().center(), 120 * view.wheel);
    if (view.panned != QPointF()) {
      const QPointF from = QPointF(Between(3), Graph().PlotRect().center().y());
      Drag(from, from + view.panned, Qt::MiddleButton);
    }
    for (int number = 3; number <= 6; ++number) ASSERT_TRUE(Graph().PlotRect().contains(At(number))) << number;
    const double zero = Graph().ToPixel({0, 0}).y();  // between the high and the low keyframes
    struct Box {
      const char* what;
      double left, right;  // across: from keyframe to keyframe
      bool high, low;      // which halves of the plot the box covers
      Qt::KeyboardModifiers modifiers;
      Numbers selected;
    };
    const Box boxes[] = {
        {"keyframes 3 to 6, the high ones", Between(2), Between(6), true, false, {}, {3, 5}},
        {"a box anew replaces the selection", Between(3), Between(5), false, true, {}, {4}},
        {"Shift adds the low ones of 5 to 6", Between(4), Between(6), false, true, Qt::ShiftModifier, {4, 6}},
        {"Ctrl adds too", Between(2), Between(3), true, true, Qt::ControlModifier, {3, 4, 6}},
        {"an empty box selects nothing", Between(3), Between(4), true, false, {}, {}},
        {"both halves", Between(2), Between(5), true, true, {}, {3, 4, 5}},
    };
    for (const Box& box : boxes) {
      SCOPED_TRACE(box.what);
      const QRectF plot = Graph().PlotRect();
      // Drawn from its bottom right corner to its top left one.
      const QPointF from(box.right, box.low ? plot.bottom() - 1 : zero - 1);
      const QPointF to(box.left, box.high ? plot.top() + 1 : zero + 1);
      Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, box.modifiers);
      Mouse(QEvent::MouseMove, (from + to) / 2.0, Qt::LeftButton, box.modifiers);
      Mouse(QEvent::MouseMove, to, Qt::LeftButton, box.modifiers);
      EXPECT_EQ(Graph().LastPicture().box, QRectF(from, to).normalized()) << "the box is drawn while it is dragged";
      Mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, box.modifiers);
      EXPECT_EQ(Graph().SelectedKeyframes(), box.selected);
      EXPECT_TRUE(Graph().LastPicture().box.isEmpty()) << "and gone after the release";
      EXPECT_EQ(Slider()->value(), 1) << "a box leaves the current keyframe";
    }
  }
  ExpectDocumentUntouched();
}

TEST_F(CurveGraphSelectionTest, ASelectsAllAndEscapeCancelsADragOrElseClearsTheSelection) {
  Open(Zigzag());
  Press(Qt::Key_A);
  EXPECT_EQ(Graph().SelectedKeyframes(), Numbers({1, 2, 3, 4, 5, 6, 7, 8}));
  const QRectF plot = Graph().PlotRect();

  // Escape during a box: no box, the selection as before, also after the release.
  const QPointF from(Between(2), plot.top() + 1);
  Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
  Mouse(QEvent::MouseMove, QPointF(Between(4), plot.bottom() - 1), Qt::LeftButton);
  ASSERT_FALSE(Graph().LastPicture().box.isEmpty());
  Press(Qt::Key_Escape);
  EXPECT_TRUE(Graph().LastPicture().box.isEmpty());
  Mouse(QEvent::MouseMove, QPointF(Between(5), plot.bottom() - 1), Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, QPointF(Between(5), plot.bottom() - 1), Qt::LeftButton);
  EXPECT_EQ(Graph().SelectedKeyframes(), Numbers({1, 2, 3, 4, 5, 6, 7, 8})) << "the box was taken back";

  // Escape during a middle-button pan: the view as it was.
  const CurveRange before = Graph().VisibleRange();
  Mouse(QEvent::MouseButtonPress, plot.center(), Qt::MiddleButton);
  Mouse(QEvent::MouseMove, plot.center() + QPointF(50, 20), Qt::MiddleButton);
  ASSERT_FALSE(Graph().VisibleRange() == before);
  Press(Qt::Key_Escape);
  EXPECT_EQ(Graph().VisibleRange(), before);
  Mouse(QEvent::MouseButtonRelease, plot.center() + QPointF(50, 20), Qt::MiddleButton);
  EXPECT_EQ(Graph().SelectedKeyframes().size(), 8u) << "cancelling kept the selection";

  // With no drag running, Escape clears the selection; a second one changes nothing.
  Press(Qt::Key_Escape);
  EXPECT_TRUE(Graph().SelectedKeyframes().empty());
  Press(Qt::Key_Escape);
  EXPECT_TRUE(Graph().SelectedKeyframes().empty());
  ExpectDocumentUntouched();

  // Escape during the drag of a keyframe puts it back and keeps it selected.
  const MadKeyframe key = doc_.Curves(1).Keyframes(3);
  Mouse(QEvent::MouseButtonPress, At(3), Qt::LeftButton);
  Mouse(QEvent::MouseMove, At(3) + QPointF(20, -30), Qt::LeftButton);
  ASSERT_NE(doc_.Curves(1).Keyframes(3).Time, key.Time);
  Press(Qt::Key_Escape);
  EXPECT_EQ(doc_.Curves(1).Keyframes(3).Time, key.Time);
  EXPECT_EQ(doc_.Curves(1).Keyframes(3).Value, key.Value);
  EXPECT_EQ(Graph().SelectedKeyframes(), Numbers({3}));
  Mouse(QEvent::MouseButtonRelease, At(3) + QPointF(20, -30), Qt::LeftButton);
  Press(Qt::Key_Escape);
  EXPECT_TRUE(Graph().SelectedKeyframes().empty());
  ExpectDocumentUntouched();
}

TEST_F(CurveGraphSelectionTest, SpaceWithALeftDragAndAMiddleDragPanAndSelectNothing) {
  Open(Zigzag());
  Click(At(2));
  ASSERT_EQ(Graph().SelectedKeyframes(), Numbers({2}));
  struct Case {
    const char* what;
    bool space;
    Qt::MouseButton button;
    int from;  // the keyframe the drag starts on, 0: the background
  };
  for (const Case& c : {Case{"Space and a left drag on the background", true, Qt::LeftButton, 0},
                        Case{"Space and a left drag from a keyframe", true, Qt::LeftButton, 5},
                        Case{"a middle drag on the background", false, Qt::MiddleButton, 0},
                        Case{"a middle drag from a keyframe", false, Qt::MiddleButton, 6}}) {
    SCOPED_TRACE(c.what);
    Graph().FrameAll();
    Settle();
    const CurveRange before = Graph().VisibleRange();
    const QRectF plot = Graph().PlotRect();
    const QPointF from = c.from > 0 ? At(c.from) : QPointF(Between(3), plot.bottom() - 8);
    const QPointF by(-60, 30);
    if (c.space) QTest::keyPress(&Graph(), Qt::Key_Space);
    Drag(from, from + by, c.button);
    if (c.space) QTest::keyRelease(&Graph(), Qt::Key_Space);
    Settle();
    const CurveRange after = Graph().VisibleRange();
    const double perPixel = (before.timeMax - before.timeMin) / plot.width();
    EXPECT_NEAR(after.timeMin - before.timeMin, 60 * perPixel, 1e-9) << "the view follows the pointer";
    EXPECT_GT(after.valueMin, before.valueMin);
    EXPECT_EQ(Graph().SelectedKeyframes(), Numbers({2}));
    EXPECT_EQ(Slider()->value(), 2);
  }
  // Once Space is up, a left drag on the background is a box again.
  const QRectF plot = Graph().PlotRect();
  const CurveRange before = Graph().VisibleRange();
  Drag(QPointF(plot.left() + 2, plot.top() + 2), QPointF(plot.left() + 4, plot.top() + 30));
  EXPECT_EQ(Graph().VisibleRange(), before);
  EXPECT_TRUE(Graph().SelectedKeyframes().empty()) << "an empty box";
  ExpectDocumentUntouched();
}

TEST_F(CurveGraphSelectionTest, TheSelectionBelongsToTheCurveShownAndToItsKeyframes) {
  Open(Zigzag());
  Press(Qt::Key_A);
  ASSERT_EQ(Graph().SelectedKeyframes().size(), 8u);
  Pick(1);
  EXPECT_TRUE(Graph().SelectedKeyframes().empty()) << "another curve";
  EXPECT_EQ(Graph().LastPicture().selectedDrawn, 0);
  Press(Qt::Key_A);
  EXPECT_EQ(Graph().SelectedKeyframes(), Numbers({1, 2, 3}));
  Pick(0);
  EXPECT_TRUE(Graph().SelectedKeyframes().empty()) << "and back: nothing selected";
  ExpectDocumentUntouched();

  // A keyframe added or removed: the numbers would name other keyframes.
  for (QPushButton* button : {Tab().cmdCURVKEYFAdd, Tab().cmdCURVKEYFRemove}) {
    SCOPED_TRACE(button->objectName().toStdString());
    Click(At(3));
    Click(At(4), Qt::ShiftModifier);
    ASSERT_EQ(Graph().SelectedKeyframes(), Numbers({3, 4}));
    QTest::mouseClick(button, Qt::LeftButton);
    Settle();
    EXPECT_TRUE(Graph().SelectedKeyframes().empty());
  }
  // An edit that keeps the count keeps the selection.
  Click(At(3));
  test::TypeInto(Tab().txtCURV_Data[1], QStringLiteral("0.25"));
  Settle();
  EXPECT_EQ(Graph().SelectedKeyframes(), Numbers({3}));
}

TEST_F(CurveGraphSelectionTest, FFramesTheSelectionAndHomeOrDoubleClickFramesAll) {
  Open(Zigzag());
  const CurveRange all = Graph().VisibleRange();
  ASSERT_TRUE(Graph().IsFramed());
  // Nothing selected: F frames all.
  Wheel(At(4), 240);
  Press(Qt::Key_F);
  EXPECT_TRUE(Graph().IsFramed());
  EXPECT_EQ(Graph().VisibleRange(), all);

  struct Case {
    Numbers selected;
    double timeLo, timeHi, valueLo, valueHi;  // of the selected keyframes
  };
  for (const Case& c :
       {Case{{3, 4, 5}, 1.0, 2.0, -1.3, 1.4}, Case{{2, 7}, 0.5, 3.0, -1.1, 1.6}, Case{{5, 6}, 2.0, 2.5, -1.5, 1.4}}) {
    SCOPED_TRACE(testing::PrintToString(c.selected));
    Click(At(c.selected.front()));
    for (std::size_t i = 1; i < c.selected.size(); ++i) Click(At(c.selected[i]), Qt::ShiftModifier);
    ASSERT_EQ(Graph().SelectedKeyframes(), c.selected);
    Press(Qt::Key_F);
    EXPECT_FALSE(Graph().IsFramed());
    // The selected keyframes and 8 % of their span at each side, as Frame All pads the curve.
    const CurveRange range = Graph().VisibleRange();
    const double timePad = 0.08 * (c.timeHi - c.timeLo);
    const double valuePad = 0.08 * (c.valueHi - c.valueLo);
    EXPECT_NEAR(range.timeMin, c.timeLo - timePad, 1e-9);
    EXPECT_NEAR(range.timeMax, c.timeHi + timePad, 1e-9);
    EXPECT_NEAR(range.valueMin, c.valueLo - valuePad, 1e-9);
    EXPECT_NEAR(range.valueMax, c.valueHi + valuePad, 1e-9);
    for (int number = 1; number <= 8; ++number) {
      const bool selected = std::find(c.selected.begin(), c.selected.end(), number) != c.selected.end();
      const MadKeyframe& key = doc_.Curves(1).Keyframes(number);
      const bool inView = key.Time >= range.timeMin && key.Time <= range.timeMax && key.Value >= range.valueMin &&
                          key.Value <= range.valueMax;
      if (selected) {
        EXPECT_TRUE(inView) << number;
      }
    }
    Press(Qt::Key_Home);
    EXPECT_TRUE(Graph().IsFramed());
    EXPECT_EQ(Graph().VisibleRange(), all);
  }
  Press(Qt::Key_F);
  QTest::mouseDClick(&Graph(), Qt::LeftButton, {}, Graph().PlotRect().topLeft().toPoint() + QPoint(3, 3));
  Settle();
  EXPECT_TRUE(Graph().IsFramed()) << "a double-click frames all as before";
  ExpectDocumentUntouched();
}

TEST_F(CurveGraphSelectionTest, AClickGivesTheGraphTheFocusShownByItsFrameAndTheSliderKeepsItsKeys) {
  Open(Zigzag());
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  const QRgb frame = Graph().palette().color(QPalette::Highlight).rgb();
  const QRect top(0, 0, Graph().width(), 1);
  Slider()->setFocus();
  Settle();
  ASSERT_FALSE(Graph().hasFocus());
  const int before = CountColour(Shot(), top, frame, 0);

  QTest::mouseClick(&Graph(), Qt::LeftButton, {}, QPointF(Between(3), Graph().PlotRect().bottom() - 5).toPoint());
  Settle();
  EXPECT_TRUE(Graph().hasFocus());
  EXPECT_EQ(CountColour(Shot(), top, frame, 0), Graph().width()) << "the frame shows the focus";
  EXPECT_LT(before, Graph().width() / 2);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_A);
  Settle();
  EXPECT_EQ(Graph().SelectedKeyframes().size(), 8u);

  // The slider takes the focus back, and its keys work as before.
  QTest::mouseClick(Slider(), Qt::LeftButton, {}, Slider()->rect().center());
  Settle();
  ASSERT_TRUE(Slider()->hasFocus());
  EXPECT_EQ(CountColour(Shot(), top, frame, 0), before) << "no frame without the focus";
  const int value = Slider()->value();
  const int expected = value < Slider()->maximum() ? value + 1 : value - 1;
  QTest::keyClick(QApplication::focusWidget(), value < Slider()->maximum() ? Qt::Key_Right : Qt::Key_Left);
  Settle();
  EXPECT_EQ(Slider()->value(), expected);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  Settle();
  EXPECT_EQ(Graph().SelectedKeyframes().size(), 8u) << "Escape on the slider is not the graph's";
}

TEST_F(CurveGraphSelectionTest, SelectedKeyframesAreDrawnInTheirOwnColourWithBothHandles) {
  Open(Zigzag());
  Click(At(3));
  test::SlideTo(Slider(), 1);  // the current keyframe elsewhere
  Settle();
  ASSERT_EQ(Graph().SelectedKeyframes(), Numbers({3}));
  const auto colourAround = [](const QImage& image, QPointF at, QRgb colour) {
    return CountColour(image, QRect(at.toPoint() - QPoint(2, 2), QSize(5, 5)), colour, 12);
  };
  const QPointF handle(CurveGraph::kHandleLength, 0);  // flat tangents: level handles
  const QRgb selected = CurveGraph::kSelectedColour;
  struct Case {
    const char* what;
    int number;
    bool drawn;
  };
  for (const Case& c : {Case{"selected", 3, true}, Case{"not selected", 5, false}, Case{"not selected", 2, false},
                        Case{"current, not selected", 1, false}}) {
    SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.number));
    const QImage shot = Shot();
    const QPointF p = At(c.number);
    EXPECT_EQ(colourAround(shot, p, selected) > 0, c.drawn) << "the keyframe";
    EXPECT_EQ(colourAround(shot, p - handle, selected) > 0, c.drawn) << "its in-handle";
    EXPECT_EQ(colourAround(shot, p + handle, selected) > 0, c.drawn) << "its out-handle";
  }
  EXPECT_GT(colourAround(Shot(), At(1), CurveGraph::kHighlightColour), 0) << "the current keyframe keeps its colour";
  EXPECT_EQ(Graph().LastPicture().selectedDrawn, 1);
  // Selected and current: the current keyframe's highlight is drawn over it.
  Click(At(3));
  EXPECT_GT(colourAround(Shot(), At(3), CurveGraph::kHighlightColour), 0);
  Press(Qt::Key_A);
  EXPECT_EQ(Graph().LastPicture().selectedDrawn, 8);
  Press(Qt::Key_Escape);
  EXPECT_EQ(colourAround(Shot(), At(5), selected), 0) << "cleared: drawn as before";
  EXPECT_EQ(Graph().LastPicture().selectedDrawn, 0);
  ExpectDocumentUntouched();
}

}  // namespace
}  // namespace orbel::ui
