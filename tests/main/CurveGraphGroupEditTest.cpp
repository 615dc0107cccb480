// Editing many keyframes at once in the graph of the Animation Curves tab, as
// a user does with the mouse and keys: a drag of the selection, a scale by an
// edge of its box, the tangent tools, inserting a keyframe on the curve, the
// context menu, the readout and the highlight under the pointer. Each edit is
// one step of the history, changes only the fields it moves, and is checked
// bit for bit against the curve maths it promises.

#include <gtest/gtest.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>
#include <QUndoStack>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "AngleConversion.h"
#include "CurveGraphWindow.h"
#include "KeyGroupEdits.h"
#include "NumberText.h"
#include "SavedBytes.h"
#include "SessionSettings.h"
#include "TangentTools.h"

namespace orbel::ui {
namespace {

using test::AddCurve;
using test::Key;
using test::SameBits;
using Numbers = std::vector<int>;

// Eight keyframes half a second apart, high and low by turns, at values that
// are no short binary fractions, with tangents of their own.
MadDocument Zigzag(int rate = 30) {
  MadDocument doc;
  doc.FramesPerSecond = rate;
  AddCurve(doc, "Leg_TranslateY",
           {Key(0.0, 1.0, 0.6f, 0.8f, 0.6f, 0.8f), Key(0.5, -1.1, 0.8f, -0.6f, 0.8f, -0.6f),
            Key(1.0, 1.2, 1.0f, 0.0f, 1.0f, 0.0f), Key(1.5, -1.3, 0.28f, 0.96f, 0.96f, -0.28f),
            Key(2.0, 1.4, 1.0f, 0.0f, 0.6f, -0.8f), Key(2.5, -1.5, 0.8f, 0.6f, 0.8f, 0.6f),
            Key(3.0, 0.1, 1.0f, 0.0f, 1.0f, 0.0f), Key(3.5, -1.0 / 3.0, 1.0f, 0.0f, 1.0f, 0.0f)});
  AddCurve(doc, "Other", {Key(0, 0), Key(1, 1), Key(2, 0)});
  return doc;
}

QString Fixed(double value, int decimals) { return QString::fromStdString(ShortFixedText(value, decimals)); }

std::uint64_t Bits(double value) { return std::bit_cast<std::uint64_t>(value); }

class CurveGraphGroupEditTest : public test::CurveGraphWindow {
 public:
  void Open(MadDocument doc) {
    OpenOnTab(std::move(doc), 2, QSize(900, 760));
    // Drags land where the pointer is, not on the frames (Ctrl snaps).
    Session().snapToFrames = false;
    Settle();
    Pick(0);
    test::SlideTo(Slider(), 1);
    Settle();
    before_ = Keys();
    saved_ = test::SavedBytes(doc_);
  }
  // The press, two moves and the release of a drag, or the press and the
  // moves only (`release` false).
  void DragBy(QPointF from, QPointF by, Qt::KeyboardModifiers modifiers = {}, bool release = true) {
    Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, modifiers);
    Mouse(QEvent::MouseMove, from + by / 2.0, Qt::LeftButton, modifiers);
    Mouse(QEvent::MouseMove, from + by, Qt::LeftButton, modifiers);
    if (release) Mouse(QEvent::MouseButtonRelease, from + by, Qt::LeftButton, modifiers);
  }
  // Undo takes the one step back to the document as it was opened.
  void ExpectOneStepBack(const QString& text) {
    QUndoStack& history = window_->History();
    ASSERT_EQ(history.count(), 1);
    EXPECT_EQ(history.undoText(), text);
    history.undo();
    Settle();
    EXPECT_EQ(test::SavedBytes(doc_), saved_);
  }
  double PixelsPerTime() { return Graph().ToPixel({1.0, 0.0}).x() - Graph().ToPixel({0.0, 0.0}).x(); }
  double PixelsPerValue() { return Graph().ToPixel({0.0, 0.0}).y() - Graph().ToPixel({0.0, 1.0}).y(); }

  std::vector<MadKeyframe> before_;
  std::vector<std::uint8_t> saved_;
};

TEST_F(CurveGraphGroupEditTest, DraggingASelectedKeyframeMovesTheWholeSelectionByOneOffset) {
  Open(Zigzag());
  Select({3, 4, 5});
  const QPointF by(37.0, -23.0);
  DragBy(At(4), by);
  const std::vector<MadKeyframe> after = Keys();
  const double dt = by.x() / PixelsPerTime();
  const double dv = -by.y() / PixelsPerValue();
  // The same offset for each, the pointer's (up to the rounding of the
  // scale this test reads back from the mapping).
  const double movedBy = after[2].Time - before_[2].Time;
  const double raisedBy = after[2].Value - before_[2].Value;
  EXPECT_NEAR(movedBy, dt, 1e-9);
  EXPECT_NEAR(raisedBy, dv, 1e-9);
  for (int i = 2; i <= 4; ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_NEAR(after[i].Time - before_[i].Time, movedBy, 1e-12);
    EXPECT_NEAR(after[i].Value - before_[i].Value, raisedBy, 1e-12);
  }
  // The others keep their times and values; only the tangents that depend on
  // a moved keyframe are computed anew, as a drag of one recomputes them.
  for (int i : {0, 1, 5, 6, 7}) {
    EXPECT_EQ(Bits(after[i].Time), Bits(before_[i].Time));
    EXPECT_EQ(Bits(after[i].Value), Bits(before_[i].Value));
  }
  EXPECT_TRUE(SameBits(after[0], before_[0]));
  EXPECT_TRUE(SameBits(after[5], before_[5]));
  EXPECT_EQ(Graph().SelectedKeyframes(), (Numbers{3, 4, 5}));
  ExpectOneStepBack(QStringLiteral("Drag of Keyframes"));
}

TEST_F(CurveGraphGroupEditTest, AMoveOfNoPixelsAlongAnAxisKeepsThatFieldsBits) {
  struct Case {
    const char* what;
    QPointF by;
    Qt::KeyboardModifiers modifiers;
    bool timesKept, valuesKept;
  };
  const Case cases[] = {
      {"across only", {41.0, 0.0}, {}, false, true},
      {"up only", {0.0, -31.0}, {}, true, false},
      {"Shift holds it to the axis it started along", {45.0, 9.0}, Qt::ShiftModifier, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(Zigzag());
    Select({6, 7, 8});
    DragBy(At(7), c.by, c.modifiers);
    const std::vector<MadKeyframe> after = Keys();
    for (int i = 5; i <= 7; ++i) {
      EXPECT_EQ(Bits(after[i].Time) == Bits(before_[i].Time), c.timesKept) << i + 1;
      EXPECT_EQ(Bits(after[i].Value) == Bits(before_[i].Value), c.valuesKept) << i + 1;
    }
  }
}

TEST_F(CurveGraphGroupEditTest, TheSelectionStopsBeforeAnUnselectedNeighbourAndCtrlSnapsTheOffsetToFrames) {
  Open(Zigzag());
  Select({3, 4});
  // Far to the right: keyframe 4 would pass keyframe 5 at 2 s.
  DragBy(At(4), QPointF(300.0, 0.0));
  std::vector<MadKeyframe> after = Keys();
  EXPECT_LT(after[3].Time, 2.0);
  EXPECT_GT(after[3].Time, 2.0 - 1e-9);
  EXPECT_EQ(after[2].Time - before_[2].Time, after[3].Time - before_[3].Time);
  EXPECT_EQ(Bits(after[4].Time), Bits(2.0));
  window_->History().undo();
  Settle();

  // Ctrl: the offset is whole frames of the document's 30 per second.
  DragBy(At(3), QPointF(0.37 * PixelsPerTime(), 0.0), Qt::ControlModifier);
  after = Keys();
  EXPECT_EQ(after[2].Time, before_[2].Time + 11.0 / 30.0);
  EXPECT_EQ(after[3].Time, before_[3].Time + 11.0 / 30.0);
}

TEST_F(CurveGraphGroupEditTest, EscapeTakesTheDragOfTheSelectionBackAndAPlainClickSelectsOneOfIt) {
  Open(Zigzag());
  Select({2, 3, 4});
  DragBy(At(3), QPointF(20.0, 15.0), {}, false);
  ASSERT_FALSE(SameBits(Keys()[2], before_[2]));
  Press(Qt::Key_Escape);
  Mouse(QEvent::MouseButtonRelease, At(3), Qt::LeftButton);
  EXPECT_EQ(test::SavedBytes(doc_), saved_) << "every keyframe and tangent back to its bits";
  EXPECT_FALSE(window_->History().canUndo());
  EXPECT_EQ(Graph().SelectedKeyframes(), (Numbers{2, 3, 4})) << "Escape took the drag back, not the selection";

  // Pressed on a selected keyframe, the selection stays for a drag; a click selects it alone.
  Mouse(QEvent::MouseButtonPress, At(4), Qt::LeftButton);
  EXPECT_EQ(Graph().SelectedKeyframes(), (Numbers{2, 3, 4}));
  EXPECT_EQ(Slider()->value(), 4);
  Mouse(QEvent::MouseButtonRelease, At(4), Qt::LeftButton);
  EXPECT_EQ(Graph().SelectedKeyframes(), (Numbers{4}));
  EXPECT_EQ(test::SavedBytes(doc_), saved_);
}

TEST_F(CurveGraphGroupEditTest, AnEdgeOfTheSelectionsBoxScalesTimesOrValuesAboutTheOppositeEdgeOrTheCentre) {
  struct Case {
    const char* what;
    int edge;  // 0 left, 1 right, 2 top, 3 bottom
    double by;
    Qt::KeyboardModifiers modifiers;
    bool centre;
  };
  const Case cases[] = {
      {"the right edge, times about the left", 1, 40.0, {}, false},
      {"the left edge, times about the right", 0, 30.0, {}, false},
      {"the right edge with Alt, about the centre", 1, 25.0, Qt::AltModifier, true},
      {"the top edge, values about the bottom", 2, -30.0, {}, false},
      {"the bottom edge with Ctrl+Shift, about the centre", 3, 20.0, Qt::ControlModifier | Qt::ShiftModifier, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(Zigzag());
    Select({3, 4, 5, 6});
    const QRectF box = Graph().SelectionBox();
    ASSERT_FALSE(box.isEmpty());
    const bool times = c.edge < 2;
    const QPointF grip = c.edge == 0   ? QPointF(box.left(), box.center().y())
                         : c.edge == 1 ? QPointF(box.right(), box.center().y())
                         : c.edge == 2 ? QPointF(box.center().x(), box.top())
                                       : QPointF(box.center().x(), box.bottom());
    const double edge = times ? grip.x() : grip.y();
    const double opposite = c.edge == 0   ? box.right()
                            : c.edge == 1 ? box.left()
                            : c.edge == 2 ? box.bottom()
                                          : box.top();
    const double anchorPixel = c.centre ? (times ? box.center().x() : box.center().y()) : opposite;
    const double factor = (edge + c.by - anchorPixel) / (edge - anchorPixel);
    DragBy(grip, times ? QPointF(c.by, 0.0) : QPointF(0.0, c.by), c.modifiers);
    // The keyframes' extent: times 1 to 2.5, values -1.5 to 1.4.
    const double anchor = times ? (c.centre      ? 1.75
                                   : c.edge == 0 ? 2.5
                                                 : 1.0)
                                : (c.centre      ? (-1.5 + 1.4) / 2.0
                                   : c.edge == 2 ? -1.5
                                                 : 1.4);
    const std::vector<MadKeyframe> after = Keys();
    for (int i = 0; i < 8; ++i) {
      SCOPED_TRACE(i + 1);
      if (i < 2 || i > 5) {
        EXPECT_TRUE(SameBits(after[i], before_[i])) << "not selected";
        continue;
      }
      const MadKeyframe expected =
          times ? ScaledInTime(before_[i], anchor, factor) : ScaledInValue(before_[i], anchor, factor, false);
      EXPECT_TRUE(SameBits(after[i], expected))
          << after[i].Time << " " << after[i].Value << " vs " << expected.Time << " " << expected.Value;
    }
    ExpectOneStepBack(QStringLiteral("Scale of Keyframes"));
  }
}

TEST_F(CurveGraphGroupEditTest, TheSelectionsBoxIsDrawnWithAHandleOnEachEdge) {
  Open(Zigzag());
  Select({3, 5});
  EXPECT_TRUE(Graph().LastPicture().selectionBox.isEmpty() == false);
  const QRectF box = Graph().SelectionBox();
  const QImage shot = Shot();
  const qreal scale = shot.devicePixelRatio();
  for (const QPointF middle : {QPointF(box.left(), box.center().y()), QPointF(box.right(), box.center().y()),
                               QPointF(box.center().x(), box.top()), QPointF(box.center().x(), box.bottom())}) {
    const QRect around = QRectF((middle - QPointF(5, 5)) * scale, QSizeF(10, 10) * scale).toAlignedRect();
    EXPECT_GT(test::CountColour(shot, around, CurveGraph::kSelectedColour), 4) << middle.x() << "," << middle.y();
  }
  Click(At(4));
  EXPECT_TRUE(Graph().LastPicture().selectionBox.isEmpty()) << "one keyframe has no box";
}

TEST_F(CurveGraphGroupEditTest, TheTangentToolsSetTheSelectionsTangentsOnlyAsOneStepEach) {
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    TangentTool tool;
    const char* step;
  };
  const Case cases[] = {
      {Qt::Key_T, {}, TangentTool::Flat, "Flat Tangents"},
      {Qt::Key_L, {}, TangentTool::Linear, "Linear Tangents"},
      {Qt::Key_S, {}, TangentTool::Smooth, "Smooth Tangents"},
      {Qt::Key_A, Qt::ShiftModifier, TangentTool::Align, "Align Tangents"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    Open(Zigzag());
    Select({1, 4, 8});
    Press(c.key, c.modifiers);
    const std::vector<MadKeyframe> after = Keys();
    for (int i = 0; i < 8; ++i) {
      const bool selected = i == 0 || i == 3 || i == 7;
      const MadKeyframe expected = selected ? WithTangentTool(before_.data(), 8, i, c.tool) : before_[i];
      EXPECT_TRUE(SameBits(after[i], expected)) << i + 1;
    }
    ExpectOneStepBack(QString::fromLatin1(c.step));
  }
}

TEST_F(CurveGraphGroupEditTest, IInsertsAKeyframeOnTheCurveUnderThePointerOrInTheCurrentSegment) {
  Open(Zigzag());
  // Under the pointer: at its time, with the curve's value and slope there.
  const QPointF at((At(2).x() * 2.0 + At(3).x()) / 3.0, At(2).y());
  HoverAt(at);
  const double time = Graph().FromPixel(at).time;
  Press(Qt::Key_I);
  std::vector<MadKeyframe> after = Keys();
  ASSERT_EQ(after.size(), 9u);
  EXPECT_EQ(doc_.Curves(1).KeyframeCount, 9);
  const std::optional<MadKeyframe> expected = KeyframeOnCurve(before_.data(), 8, time);
  ASSERT_TRUE(expected.has_value());
  EXPECT_TRUE(SameBits(after[2], *expected));
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(SameBits(after[i < 2 ? i : i + 1], before_[i])) << "keyframe " << i + 1;
  EXPECT_EQ(Graph().SelectedKeyframes(), (Numbers{3}));
  EXPECT_EQ(Slider()->value(), 3);
  EXPECT_EQ(Slider()->maximum(), 9);
  ExpectOneStepBack(QStringLiteral("Insert Keyframe"));

  // With the pointer away from the plot: at the playhead, set on the time axis.
  const QRectF axis = Graph().TimeAxisRect();
  Click(QPointF(Graph().ToPixel({2.25, 0.0}).x(), axis.center().y()));
  const double playhead = window_->CurrentTime();
  EXPECT_NEAR(playhead, 2.25, 0.01);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&Graph(), &leave);
  Press(Qt::Key_I);
  after = Keys();
  ASSERT_EQ(after.size(), 9u);
  EXPECT_EQ(after[5].Time, playhead);
  EXPECT_EQ(Slider()->value(), 6);
  // On a keyframe's time, I inserts nothing and shows that keyframe.
  test::SlideTo(Slider(), 2);
  Press(Qt::Key_I);
  EXPECT_EQ(Keys().size(), 9u);
  EXPECT_EQ(Graph().SelectedKeyframes(), (Numbers{2}));
}

TEST_F(CurveGraphGroupEditTest, TheContextMenuListsEveryCommandWithItsKeyAndRunsItWhereItWasOpened) {
  Open(Zigzag());
  Select({2, 3});
  const QPointF at((At(5).x() + At(6).x()) / 2.0, At(5).y() + 30.0);
  QStringList shown;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      shown << action->text() + QStringLiteral("\t") + action->shortcut().toString();
      if (action->text() == QStringLiteral("Insert Keyframe Here")) action->trigger();
    }
    menu->close();
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, at.toPoint(), Graph().mapToGlobal(at.toPoint()));
  QApplication::sendEvent(&Graph(), &event);
  Settle();
  EXPECT_EQ(shown, (QStringList{"Insert Keyframe Here\tI", "Delete Keyframes\tDel", "Cut\tCtrl+X", "Copy\tCtrl+C",
                                "Paste Here\tCtrl+V", "Flat Tangents\tT", "Linear Tangents\tL", "Smooth Tangents\tS",
                                "Align Tangents\tShift+A", "Select All\tA", "Frame Selection\tF", "Frame All\tHome"}));
  const std::vector<MadKeyframe> after = Keys();
  ASSERT_EQ(after.size(), 9u);
  EXPECT_EQ(after[5].Time, Graph().FromPixel(at.toPoint()).time) << "at the time where the menu opened";
}

TEST_F(CurveGraphGroupEditTest, ThePointerHighlightsWhatIsUnderItAndTheReadoutShowsTimeFrameAndValue) {
  MadDocument doc = Zigzag();
  AddCurve(doc, "Hip_RotateX", {Key(0, 0), Key(0.5, 0.5), Key(1, 0)});
  Open(std::move(doc));
  HoverAt(At(3));
  EXPECT_EQ(Graph().LastPicture().hovered, 3);
  EXPECT_FALSE(Graph().LastPicture().hoveredHandle);
  EXPECT_EQ(Graph().LastPicture().readout, QStringLiteral("Keyframe 3: 1 s · frame 30 · 1.2"));
  // The current keyframe's handle.
  HoverAt(*Graph().LastPicture().outHandleEnd);
  EXPECT_EQ(Graph().LastPicture().hovered, 1);
  EXPECT_TRUE(Graph().LastPicture().hoveredHandle);
  // The background: the pointer's own time and value.
  const QPointF empty(Between(4), At(4).y() - 20.0);
  HoverAt(empty);
  EXPECT_EQ(Graph().LastPicture().hovered, 0);
  const CurvePoint point = Graph().FromPixel(empty);
  EXPECT_EQ(Graph().LastPicture().readout,
            Fixed(point.time, 4) + " s · frame " + Fixed(point.time * 30, 2) + " · " + Fixed(point.value, 4));
  // A rotation curve reads in degrees.
  Pick(2);
  HoverAt(At(2));
  EXPECT_EQ(Graph().LastPicture().readout,
            QStringLiteral("Keyframe 2: 0.5 s · frame 15 · ") + Fixed(DegreesOf(0.5), 4) + QStringLiteral("°"));
  // While dragging: the dragged keyframe's time, frame and value.
  Pick(0);
  Mouse(QEvent::MouseButtonPress, At(2), Qt::LeftButton);
  Mouse(QEvent::MouseMove, At(2) + QPointF(0.0, -15.0), Qt::LeftButton);
  EXPECT_TRUE(Graph().LastPicture().readout.startsWith(QStringLiteral("Keyframe 2: 0.5 s · frame 15 · ")))
      << Graph().LastPicture().readout.toStdString();
  Mouse(QEvent::MouseButtonRelease, At(2), Qt::LeftButton);
  // Away from the plot: the playhead (here on keyframe 2, the one shown) and
  // the curve's value there.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&Graph(), &leave);
  Settle();
  const MadKeyframe& second = doc_.Curves(1).Keyframes(2);
  EXPECT_EQ(Graph().LastPicture().readout, QStringLiteral("Playhead: 0.5 s · frame 15 · ") + Fixed(second.Value, 4));
}

}  // namespace
}  // namespace orbel::ui
