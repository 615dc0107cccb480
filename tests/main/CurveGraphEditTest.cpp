// Shaping a curve in the graph of the Animation Curves tab with the mouse, as
// a user does: dragging keyframes (Shift, Ctrl, the neighbours, Escape) and
// tangent handles (Alt), Frame All over the segments' overshoot, the related
// curves with their legend, the marker strip, the keyframe label and the
// slider's ticks. Each step checks the document, the boxes and what the graph
// painted.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "AngleConversion.h"
#include "FloatNarrowing.h"
#include "NumberText.h"
#include "SampleDocuments.h"
#include "ScriptedDialogs.h"
#include "Tangents.h"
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
using test::SampleDocuments;

// The editor converts with the single-precision pi.
constexpr double kDegreesPerRadian = 180.0 / static_cast<double>(3.14159265358979323846f);

bool SameKeyframes(const MadCurve& curve, const std::vector<MadKeyframe>& keys) {
  return static_cast<std::size_t>(curve.Keyframes.Size()) == keys.size() &&
         (keys.empty() || std::memcmp(curve.Keyframes.Data(), keys.data(), keys.size() * sizeof(MadKeyframe)) == 0);
}

class CurveGraphEditTest : public test::WindowOnTab {
 public:
  void Open(MadDocument doc, QSize size = QSize(900, 760)) {
    OpenOnTab(std::move(doc), 2, size);
    // Drags land where the pointer is, not on the frames (Ctrl snaps).
    Session().snapToFrames = false;
    Settle();
  }

  CurvesTab& Tab() { return *window_->curvesTab; }
  CurveGraph& Graph() { return *Tab().picCURVGraph; }
  QLineEdit* Time() { return Tab().txtCURV_Data[0]; }
  QLineEdit* Value() { return Tab().txtCURV_Data[1]; }
  QLineEdit* Tangent(int i) { return Tab().txtCURV_Tangents[static_cast<std::size_t>(i)]; }
  QSlider* Slider() { return Tab().sldCURVKeyframes; }

  static void Settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
  void Pick(int index) {
    test::PickEntry(Tab().cboCURVName, index);
    Settle();
  }
  void SlideTo(int value) {
    test::SlideTo(Slider(), value);
    Settle();
  }
  // Mouse events on the graph as the window system delivers them, with the
  // keys held at that moment.
  void Mouse(QEvent::Type type, QPointF at, Qt::MouseButtons held, Qt::KeyboardModifiers modifiers = {}) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, Graph().mapToGlobal(at), button, held, modifiers);
    QApplication::sendEvent(&Graph(), &event);
    Settle();
  }
  void Press(QPointF at, Qt::KeyboardModifiers modifiers = {}) {
    Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, modifiers);
  }
  void Move(QPointF at, Qt::KeyboardModifiers modifiers = {}) {
    Mouse(QEvent::MouseMove, at, Qt::LeftButton, modifiers);
  }
  void Release(QPointF at, Qt::KeyboardModifiers modifiers = {}) {
    Mouse(QEvent::MouseButtonRelease, at, Qt::NoButton, modifiers);
  }
  void Click(QPointF at) {
    Press(at);
    Release(at);
  }
  void Escape() {
    QTest::keyClick(&Graph(), Qt::Key_Escape);
    Settle();
  }
  QImage Shot() { return Graph().grab().toImage(); }
  // Lets every paint that is due happen, however the platform spaces them.
  static void WaitForPaints() {
    QTest::qWait(30);
    Settle();
  }

  const MadCurve& Curve() { return doc_.Curves(Tab().cboCURVName->currentIndex() + 1); }
  const MadKeyframe& KeyAt(int number) { return Curve().Keyframes(number); }
  bool Rotation() { return window_->cboCURVName->Text().find("Rotate") != std::string::npos; }

  // The boxes show keyframe `number` of the document, and the graph painted
  // it as the highlighted keyframe.
  void ExpectShown(int number, const char* step) {
    SCOPED_TRACE(step);
    const MadKeyframe& key = KeyAt(number);
    EXPECT_EQ(Slider()->value(), number);
    EXPECT_EQ(Time()->text().toStdString(), GeneralNumberText(key.Time));
    EXPECT_EQ(Value()->text().toStdString(), ThreeDecimalText(Rotation() ? DegreesOf(key.Value) : key.Value));
    EXPECT_EQ(Tangent(0)->text().toStdString(), GeneralNumberText(key.InTangentX));
    EXPECT_EQ(Tangent(1)->text().toStdString(), GeneralNumberText(key.InTangentY));
    EXPECT_EQ(Tangent(2)->text().toStdString(), GeneralNumberText(key.OutTangentX));
    EXPECT_EQ(Tangent(3)->text().toStdString(), GeneralNumberText(key.OutTangentY));
    const CurveGraph::Picture& picture = Graph().LastPicture();
    ASSERT_EQ(picture.current, number);
    ASSERT_TRUE(picture.currentPoint);
    EXPECT_EQ(picture.currentPoint->time, key.Time);
    EXPECT_NEAR(picture.currentPoint->value, key.Value * (Rotation() ? kDegreesPerRadian : 1.0), 1e-9);
  }
};

TEST_F(CurveGraphEditTest, DraggingAKeyframeStoresItsTimeAndValueAtEveryMoveAndRecomputesTheTangentsOnIt) {
  for (const char* name : {"Leg_TranslateY", "Arm_RotateX"}) {
    SCOPED_TRACE(name);
    MadDocument doc;
    AddCurve(doc, name, {Key(0, 0.1), Key(1, 0.5), Key(2, 0.2), Key(3, 0.4)});
    Open(std::move(doc));
    Pick(0);
    SlideTo(1);
    const MadCurve before = Curve();
    const QPointF start = *Graph().KeyframePixel(2);
    Press(start + QPointF(2, 1));  // near the point, not on it: the keyframe keeps its place under the pointer
    EXPECT_EQ(Slider()->value(), 2) << "pressing picks the keyframe";
    const CurvePoint origin = Graph().FromPixel(start);
    for (QPointF step : {QPointF(6, -4), QPointF(15, -20), QPointF(25, -45)}) {
      Move(start + QPointF(2, 1) + step);
      // What the move points at, read through the view it began in.
      const CurvePoint target = Graph().FromPixel(start + step);
      const double plotted = target.value;
      const double stored = Rotation() ? RadiansOf(plotted) : plotted;
      EXPECT_NEAR(KeyAt(2).Time, target.time, 1e-9);
      EXPECT_NEAR(KeyAt(2).Value, stored, 1e-9) << "degrees drawn, radians stored";
      // As after a typed value: the tangents of keyframes 1 and 2, which
      // depend on keyframe 2, anew; those of 3 and 4 as they were.
      MadCurve expected = before;
      expected.Keyframes(2).Time = KeyAt(2).Time;
      expected.Keyframes(2).Value = KeyAt(2).Value;
      RecomputeTangentAt(expected, 1);
      RecomputeTangentAt(expected, 2);
      EXPECT_TRUE(SameKeyframes(Curve(),
                                std::vector<MadKeyframe>(expected.Keyframes.begin(), expected.Keyframes.end())))
          << "the tangents that depend on the keyframe recomputed as after a typed value";
      ExpectShown(2, "during the drag");
      EXPECT_LT(std::abs(Graph().LastPicture().currentPixel->y() - (start + step).y()), 0.01)
          << "painted where dragged";
    }
    EXPECT_GT(KeyAt(2).Time, origin.time);
    EXPECT_FALSE(Graph().IsFramed()) << "the view stays while the curve changes under the pointer";
    Release(start + QPointF(27, -44));
    const MadKeyframe after = KeyAt(2);
    Move(start + QPointF(80, 30));
    EXPECT_EQ(KeyAt(2).Time, after.Time) << "released: moving the mouse changes nothing";
    EXPECT_EQ(KeyAt(2).Value, after.Value);
    // Typing reads the same keyframe the drag wrote.
    test::TypeInto(Value(), "12.5");
    Settle();
    EXPECT_NEAR(KeyAt(2).Value, Rotation() ? RadiansOf(12.5) : 12.5, 1e-12);
  }
}

// A rotation keyframe below 0 degrees dragged along the time with Shift keeps
// its value as stored: it is not read back from the plot and wrapped into one
// turn, which would make the curve jump by 360 degrees.
TEST_F(CurveGraphEditTest, AShiftDragAlongTheTimeKeepsARotationValueAsStored) {
  MadDocument doc;
  const double minus14 = -14.0 / kDegreesPerRadian;
  AddCurve(doc, "Hip_RotateX", {Key(0, 0), Key(1, minus14), Key(2, 0.5), Key(3, 0)});
  Open(std::move(doc));
  Pick(0);
  SlideTo(2);
  const QPointF start = *Graph().KeyframePixel(2);
  Press(start);
  Move(start + QPointF(9, 0), Qt::ShiftModifier);
  Move(start + QPointF(30, -25), Qt::ShiftModifier);
  Release(start + QPointF(30, -25), Qt::ShiftModifier);
  EXPECT_NE(KeyAt(2).Time, 1.0);
  EXPECT_EQ(KeyAt(2).Value, minus14);
}

TEST_F(CurveGraphEditTest, ShiftKeepsTheAxisTheDragStartedAlongAndCtrlSnapsToTheFrames) {
  MadDocument doc;
  doc.FramesPerSecond = 24;
  AddCurve(doc, "Leg_TranslateY", {Key(0, 0), Key(1, 1), Key(2, 0.5), Key(3, 1.5)});
  Open(std::move(doc));
  Pick(0);
  SlideTo(1);
  struct Case {
    const char* what;
    QPointF first;  // the move that starts the drag
    QPointF then;
    Qt::KeyboardModifiers modifiers;
    bool timeKept, valueKept, snapped;
  };
  const Case cases[] = {
      {"along the time, Shift", {8, 1}, {31, -37}, Qt::ShiftModifier, false, true, false},
      {"along the value, Shift", {1, -8}, {29, -41}, Qt::ShiftModifier, true, false, false},
      {"Ctrl", {8, 3}, {23, -13}, Qt::ControlModifier, false, false, true},
      {"Shift and Ctrl", {9, 0}, {17, 25}, Qt::ShiftModifier | Qt::ControlModifier, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MadKeyframe before = KeyAt(2);
    const QPointF start = *Graph().KeyframePixel(2);
    Press(start);
    Move(start + c.first);
    Move(start + c.then, c.modifiers);
    const MadKeyframe& key = KeyAt(2);
    if (c.timeKept) {
      EXPECT_EQ(key.Time, before.Time);
    } else {
      EXPECT_NE(key.Time, before.Time);
    }
    if (c.valueKept) {
      EXPECT_EQ(key.Value, before.Value) << "the value keeps its bits";
    } else {
      EXPECT_NE(key.Value, before.Value);
    }
    const double frames = key.Time * 24.0;
    if (c.snapped) {
      EXPECT_NEAR(frames, std::round(frames), 1e-9) << "a multiple of 1/24";
      EXPECT_NEAR(key.Time, Graph().FromPixel(start + c.then).time, 1.0 / 24.0);
    } else if (!c.timeKept) {
      EXPECT_GT(std::abs(frames - std::round(frames)), 1e-6) << "no snap without Ctrl";
    }
    ExpectShown(2, c.what);
    Release(start + c.then, c.modifiers);
  }

  // Without a frame rate Ctrl snaps nothing.
  doc_.FramesPerSecond = 0;
  const QPointF start = *Graph().KeyframePixel(2);
  Press(start);
  Move(start + QPointF(13, 2), Qt::ControlModifier);
  EXPECT_NEAR(KeyAt(2).Time, Graph().FromPixel(start + QPointF(13, 2)).time, 1e-9);
  Release(start + QPointF(13, 2));
}

// A keyframe dragged along the time only keeps its value bit for bit, also
// below 0 degrees on a rotation curve, where reading it back from the plot
// and reducing it into one turn would store 346 degrees; dragged along the
// value it is stored as the angle drawn, below 0 or past 360 degrees.
TEST_F(CurveGraphEditTest, ADragMovesWhatThePointerMovesAndNothingElse) {
  const double minus14 = -14.0 / kDegreesPerRadian;
  struct Case {
    const char* name;
    double value;
    QPointF by;
  };
  for (const Case& c : {Case{"Leg_TranslateY", 0.1234567891234, {10, 0}}, Case{"Hip_RotateX", minus14, {10, 0}},
                        Case{"Hip_RotateX", minus14, {0, 15}}, Case{"Hip_RotateX", 6.5, {0, -12}}}) {
    SCOPED_TRACE(std::string(c.name) + " by " + std::to_string(c.by.x()) + ", " + std::to_string(c.by.y()));
    MadDocument doc;
    AddCurve(doc, c.name, {Key(0, 0), Key(1, c.value), Key(2, 0.05), Key(3, 0)});
    Open(std::move(doc));
    Pick(0);
    const QPointF start = *Graph().KeyframePixel(2);
    const CurvePoint target = Graph().FromPixel(start + c.by);
    Press(start);
    Move(start + c.by * 0.5);
    Move(start + c.by);
    Release(start + c.by);
    if (c.by.y() == 0) {
      EXPECT_EQ(std::memcmp(&KeyAt(2).Value, &c.value, sizeof c.value), 0) << "the value keeps its bits";
      EXPECT_NEAR(KeyAt(2).Time, target.time, 1e-9);
    } else {
      EXPECT_EQ(KeyAt(2).Time, 1.0) << "the time keeps its bits";
      EXPECT_NEAR(KeyAt(2).Value, Rotation() ? RadiansOf(target.value) : target.value, 1e-9);
      EXPECT_EQ(KeyAt(2).Value < 0, c.value < 0) << "never reduced into one turn";
    }
    ExpectShown(2, "after the drag");
    EXPECT_LT(std::abs(Graph().LastPicture().currentPixel->y() - (start + c.by).y()), 0.01) << "drawn where dropped";
  }
}

TEST_F(CurveGraphEditTest, AKeyframeStopsJustShortOfItsNeighboursInTime) {
  struct Case {
    int number;
    double dx;
    double stop;  // the neighbour's time it stops short of
  };
  for (const Case& c : {Case{2, 500, 2.0}, Case{2, -500, 0.0}, Case{3, -600, 1.0}, Case{1, 400, 1.0}}) {
    SCOPED_TRACE(c.number);
    MadDocument doc;
    AddCurve(doc, "Leg_TranslateY", {Key(0, 0), Key(1, 1), Key(2, 0.5), Key(3, 1.5)});
    Open(std::move(doc));
    Pick(0);
    const QPointF start = *Graph().KeyframePixel(c.number);
    Press(start);
    Move(start + QPointF(c.dx / 4, 0));
    Move(start + QPointF(c.dx, -3));
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(KeyAt(c.number).Time, std::nextafter(c.stop, c.dx > 0 ? -inf : inf)) << "never on the neighbour";
    ExpectShown(c.number, "at the neighbour");
    Release(start + QPointF(c.dx, -3));
  }
  // The first keyframe has no neighbour before it.
  Graph().FrameAll();
  Settle();
  const QPointF first = *Graph().KeyframePixel(1);
  const double before = KeyAt(1).Time;
  Press(first);
  Move(first + QPointF(-30, 0));
  EXPECT_LT(KeyAt(1).Time, before);
  Release(first + QPointF(-30, 0));
}

TEST_F(CurveGraphEditTest, EscapePutsTheKeyframeAndEveryTangentBackAndEndsTheDrag) {
  MadDocument doc;
  // Tangents of a file, not the computed ones: the drag recomputes those of
  // the keyframes that depend on the dragged one.
  AddCurve(doc, "Arm_RotateX",
           {Key(0, 0.1, 1, 0, 0.8f, 0.6f), Key(1, 0.5, 0.6f, 0.8f, 0.6f, -0.8f), Key(2, 0.2, 1, 0, 1, 0),
            Key(3, 0.4, 0.8f, -0.6f, 1, 0)});
  Open(std::move(doc));
  Pick(0);
  SlideTo(1);
  const std::vector<MadKeyframe> before(Curve().Keyframes.begin(), Curve().Keyframes.end());
  const QImage untouched = Shot();
  const QPointF start = *Graph().KeyframePixel(3);
  Press(start);
  Move(start + QPointF(10, -30));
  Move(start + QPointF(20, -60));
  ASSERT_FALSE(SameKeyframes(Curve(), before));
  Escape();
  EXPECT_TRUE(SameKeyframes(Curve(), before)) << "the keyframe and every recomputed tangent as they were";
  ExpectShown(3, "after Escape");
  Move(start + QPointF(40, -80));
  EXPECT_TRUE(SameKeyframes(Curve(), before)) << "the drag has ended";
  Release(start + QPointF(40, -80));
  EXPECT_TRUE(SameKeyframes(Curve(), before));
  // The press selected the keyframe; Escape with no drag running clears that.
  EXPECT_EQ(Graph().SelectedKeyframes(), std::vector<int>{3});
  Escape();
  EXPECT_TRUE(Graph().SelectedKeyframes().empty());
  // The graph paints the curve as before (the view stayed; only the highlight moved).
  Graph().FrameAll();
  SlideTo(1);
  const QImage restored = Shot();
  const QRect plot = Graph().PlotRect().toAlignedRect();
  EXPECT_EQ(CountColour(restored, plot, CurveGraph::kCurveColour, 10),
            CountColour(untouched, plot, CurveGraph::kCurveColour, 10));
}

// A click that wanders a pixel, on a keyframe or on a handle, is no drag and
// stores nothing: a hand-set tangent that is no unit vector keeps its bits.
TEST_F(CurveGraphEditTest, AClickThatWandersAPixelStoresNothing) {
  MadDocument doc;
  AddCurve(doc, "Leg_X", {Key(0, 0.1), Key(1, 0.5, 0.3f, 0.7f, 2.5f, -1.25f), Key(2, 0.2), Key(3, 0.4)});
  Open(std::move(doc));
  Pick(0);
  SlideTo(2);
  const std::vector<MadKeyframe> before(Curve().Keyframes.begin(), Curve().Keyframes.end());
  const QPointF points[] = {*Graph().LastPicture().currentPixel, *Graph().LastPicture().outHandleEnd,
                            *Graph().LastPicture().inHandleEnd};
  for (const QPointF& at : points) {
    Press(at);
    Move(at + QPointF(1, 1));
    Release(at + QPointF(1, 1));
    EXPECT_TRUE(SameKeyframes(Curve(), before)) << "at " << at.x() << ", " << at.y();
  }
}

TEST_F(CurveGraphEditTest, DraggingAHandleStoresThatTangentAsAUnitVectorAndAltMovesBoth) {
  MadDocument doc;
  AddCurve(doc, "Hip_RotateZ",
           {Key(0, 0.1, 1, 0, 1, 0), Key(1, 0.5, 0.6f, 0.8f, 0.6f, 0.8f), Key(2, 0.2), Key(3, 0.4, 0.8f, -0.6f, 1, 0)});
  Open(std::move(doc));
  Pick(0);
  SlideTo(2);
  struct Case {
    const char* what;
    bool out;  // the handle pressed
    Qt::KeyboardModifiers modifiers;
    QPointF to;  // from the keyframe
    bool inChanges, outChanges;
  };
  const Case cases[] = {
      {"out-handle", true, {}, {30, -20}, false, true},
      {"in-handle", false, {}, {-35, -10}, true, false},
      {"out-handle with Alt", true, Qt::AltModifier, {25, 25}, true, true},
      {"in-handle with Alt", false, Qt::AltModifier, {-20, 30}, true, true},
      // Where the desktop takes Alt drags for moving windows.
      {"out-handle with Ctrl+Shift", true, Qt::ControlModifier | Qt::ShiftModifier, {30, 15}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<MadKeyframe> before(Curve().Keyframes.begin(), Curve().Keyframes.end());
    const QPointF key = *Graph().LastPicture().currentPixel;
    const QPointF handle = c.out ? *Graph().LastPicture().outHandleEnd : *Graph().LastPicture().inHandleEnd;
    Press(handle);
    Move(handle + (key + c.to - handle) * 0.5, c.modifiers);
    Move(key + c.to, c.modifiers);
    // The tangent from the keyframe towards the pointer (away from it for the
    // in-handle), in stored units: radians per time.
    const CurvePoint k = Graph().FromPixel(key);
    const CurvePoint p = Graph().FromPixel(key + c.to);
    double dx = c.out ? p.time - k.time : k.time - p.time;
    double dy = (c.out ? p.value - k.value : k.value - p.value) / kDegreesPerRadian;
    const double length = std::hypot(dx, dy);
    const float x = static_cast<float>(dx / length), y = static_cast<float>(dy / length);
    const MadKeyframe& now = KeyAt(2);
    EXPECT_NEAR(std::hypot(now.OutTangentX, now.OutTangentY), 1.0, 1e-6);
    if (c.outChanges) {
      EXPECT_NEAR(now.OutTangentX, x, 1e-6);
      EXPECT_NEAR(now.OutTangentY, y, 1e-6);
    } else {
      EXPECT_EQ(now.OutTangentX, before[1].OutTangentX);
      EXPECT_EQ(now.OutTangentY, before[1].OutTangentY);
    }
    if (c.inChanges) {
      EXPECT_NEAR(now.InTangentX, x, 1e-6);
      EXPECT_NEAR(now.InTangentY, y, 1e-6);
    } else {
      EXPECT_EQ(now.InTangentX, before[1].InTangentX);
      EXPECT_EQ(now.InTangentY, before[1].InTangentY);
    }
    EXPECT_EQ(now.Time, before[1].Time);
    EXPECT_EQ(now.Value, before[1].Value);
    for (int other : {1, 3, 4}) {
      EXPECT_EQ(std::memcmp(&KeyAt(other), &before[static_cast<std::size_t>(other) - 1], sizeof(MadKeyframe)), 0)
          << "no recomputation: keyframe " << other << " keeps its tangents";
    }
    ExpectShown(2, c.what);
    // The handle is painted where the pointer is (on the line through it).
    const QPointF end = c.out ? *Graph().LastPicture().outHandleEnd : *Graph().LastPicture().inHandleEnd;
    const QPointF along = (key + c.to - key) / std::hypot(c.to.x(), c.to.y());
    EXPECT_LT(std::hypot(end.x() - (key + along * CurveGraph::kHandleLength).x(),
                         end.y() - (key + along * CurveGraph::kHandleLength).y()),
              0.5);
    if (c.inChanges && c.outChanges) {
      const QPointF in = *Graph().LastPicture().inHandleEnd - key;
      const QPointF out = *Graph().LastPicture().outHandleEnd - key;
      EXPECT_LT(std::hypot(in.x() + out.x(), in.y() + out.y()), 0.01) << "the handles stay opposite";
    }
    // Escape during a handle drag puts the tangents back.
    if (c.modifiers == Qt::AltModifier && !c.out) {
      Move(key + c.to + QPointF(5, 5), c.modifiers);
      Escape();
      EXPECT_TRUE(SameKeyframes(Curve(), before));
    }
    Release(key + c.to, c.modifiers);
  }
}

TEST_F(CurveGraphEditTest, FrameAllShowsTheOvershootOfTheSegments) {
  MadDocument doc;
  // Steep tangents at flat keyframes: the segments reach far above and below them.
  AddCurve(doc, "Leg_TranslateY",
           {Key(0, 0, 1, 0, 0.3f, 0.95f), Key(1, 0.2, 0.3f, 0.95f, 0.3f, -0.95f), Key(2, 0.1, 0.3f, -0.95f, 1, 0)});
  Open(std::move(doc));
  Pick(0);
  const auto hermite = [&](int k, double s) {
    const MadKeyframe& a = KeyAt(k);
    const MadKeyframe& b = KeyAt(k + 1);
    const double dt = b.Time - a.Time;
    const double m0 = a.OutTangentY / a.OutTangentX, m1 = b.InTangentY / b.InTangentX;
    return CurvePoint{a.Time + s * dt, (2 * s * s * s - 3 * s * s + 1) * a.Value +
                                           (s * s * s - 2 * s * s + s) * dt * m0 +
                                           (-2 * s * s * s + 3 * s * s) * b.Value + (s * s * s - s * s) * dt * m1};
  };
  // Zoomed in, then Frame All: every point of the curve is inside the plot.
  Graph().SetVisibleRange({0.4, 0.6, 0.0, 0.1});
  Settle();
  QToolButton* frame = Graph().findChild<QToolButton*>("cmdCURVGraphFrame");
  QTest::mouseMove(frame);
  WaitForPaints();
  const int paints = Graph().LastPicture().paints;
  QTest::mousePress(frame, Qt::LeftButton);
  WaitForPaints();
  EXPECT_EQ(Graph().LastPicture().paints, paints) << "pressing repaints the button only";
  QTest::mouseRelease(frame, Qt::LeftButton);
  WaitForPaints();
  EXPECT_TRUE(Graph().IsFramed());
  EXPECT_EQ(Graph().LastPicture().paints, paints + 1) << "one click, one paint of the graph";
  const QRectF plot = Graph().PlotRect();
  double highest = 1e300, lowest = -1e300;
  for (int k = 1; k <= 2; ++k) {
    for (int j = 0; j <= 100; ++j) {
      const QPointF p = Graph().ToPixel(hermite(k, j / 100.0));
      EXPECT_TRUE(plot.contains(p)) << k << " " << j;
      highest = std::min(highest, p.y());
      lowest = std::max(lowest, p.y());
    }
  }
  EXPECT_GT(lowest - highest, 0.75 * plot.height()) << "and the curve fills most of the plot";
  // The drawn curve reaches that high in the painted picture too.
  const QImage shot = Shot();
  EXPECT_GT(CountColour(shot, QRect(0, static_cast<int>(highest) - 2, Graph().width(), 5), CurveGraph::kCurveColour),
            0);
}

TEST_F(CurveGraphEditTest, RelatedCurvesAreDrawnFaintlyWithALegendAndAClickPicksThem) {
  MadDocument doc;
  AddCurve(doc, "Hip_RotateX", {Key(0, 0.1), Key(1, 0.5), Key(2, 0.2)});
  AddCurve(doc, "Knee_RotateY", {Key(0, 0.4), Key(2, 0.4)});
  AddCurve(doc, "Hip_RotateY", {Key(0, 0.4), Key(1, 0.45), Key(2, 0.4)});
  AddCurve(doc, "Hip_RotateZ", {Key(0, 0.05), Key(1, 0.02), Key(2, 0.55)});
  AddCurve(doc, "Hip_Rotate", {Key(0, 0.3), Key(2, 0.3)});
  Open(std::move(doc));
  Pick(0);
  const CurveGraph::Picture& picture = Graph().LastPicture();
  ASSERT_EQ(picture.related.size(), 2u);
  EXPECT_EQ(picture.related[0].name, "Hip_RotateY");
  EXPECT_EQ(picture.related[0].listIndex, 2);
  EXPECT_EQ(picture.related[1].name, "Hip_RotateZ");
  EXPECT_EQ(picture.related[0].colour, CurveGraph::kAxisColours[1]);
  EXPECT_EQ(picture.related[1].colour, CurveGraph::kAxisColours[2]);

  // Each is painted in its colour, faintly, along its own curve: pixels
  // where that colour's channel stands out, above where the current curve is.
  const QImage shot = Shot();
  const auto tinted = [&](QRect area, int axis) {
    int count = 0;
    area = area.intersected(shot.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) {
        const QRgb p = shot.pixel(x, y);
        const int r = qRed(p), g = qGreen(p), b = qBlue(p);
        const bool green = g > r + 20 && g > b + 20;
        const bool violet = b > g + 20 && r > g + 5;
        count += (axis == 1 ? green : violet) ? 1 : 0;
      }
    }
    return count;
  };
  for (int index : {2, 3}) {
    // Halfway along a segment between flat tangents: the mean of its ends.
    const MadCurve& curve = doc_.Curves(index + 1);
    const int k = index == 2 ? 1 : 2;
    const QPointF p =
        Graph().ToPixel({(curve.Keyframes(k).Time + curve.Keyframes(k + 1).Time) / 2,
                         (curve.Keyframes(k).Value + curve.Keyframes(k + 1).Value) / 2 * kDegreesPerRadian});
    EXPECT_GT(tinted(QRect(p.toPoint() - QPoint(4, 12), QSize(9, 25)), index - 1), 0) << index;
    EXPECT_GT(tinted(picture.related[static_cast<std::size_t>(index - 2)].legendRect.toAlignedRect(), index - 1), 0)
        << "the legend shows its colour";
  }

  // A click on the legend entry picks the curve as the user's pick in the list would.
  Click(picture.related[1].legendRect.center());
  EXPECT_EQ(Tab().cboCURVName->currentIndex(), 3);
  EXPECT_TRUE(Graph().LastPicture().title.startsWith("Hip_RotateZ"));
  ExpectShown(Slider()->value(), "after picking from the legend");
  ASSERT_EQ(Graph().LastPicture().related.size(), 2u);
  EXPECT_EQ(Graph().LastPicture().related[0].name, "Hip_RotateX");

  // A click on a faint curve away from the current one's keyframes picks it too.
  const MadCurve& x = doc_.Curves(1);
  const QPointF onX = Graph().ToPixel({0.5, (x.Keyframes(1).Value + x.Keyframes(2).Value) / 2 * kDegreesPerRadian});
  const CurvePoint there = Graph().FromPixel(onX);
  ASSERT_GT(std::abs(there.value - 0.5 * (0.05 + 0.02) * kDegreesPerRadian), 1.0);
  Click(onX);
  EXPECT_EQ(Tab().cboCURVName->currentIndex(), 0) << "picked Hip_RotateX from its line";

  // A curve without siblings has no legend.
  Pick(1);
  EXPECT_TRUE(Graph().LastPicture().related.empty());
}

TEST_F(CurveGraphEditTest, TheMarkerStripShowsEveryMarkerWithItsLoopAndName) {
  MadDocument doc = SampleDocuments::Walk();
  doc.Markers(1).StartTime = 0.0f;
  doc.Markers(1).EndTime = 0.1f;
  doc.Markers(1).LoopStartTime = 0.02f;
  doc.Markers(1).LoopEndTime = 0.08f;
  doc.Markers(2).StartTime = 0.12f;
  doc.Markers(2).EndTime = 0.16f;
  doc.Markers(2).LoopStartTime = 0.12f;
  doc.Markers(2).LoopEndTime = 0.16f;
  Open(std::move(doc));
  Pick(0);
  const QRectF strip = Graph().MarkerStripRect();
  ASSERT_FALSE(strip.isEmpty());
  EXPECT_LT(strip.bottom(), Graph().PlotRect().top()) << "above the plot";
  const CurveGraph::Picture& picture = Graph().LastPicture();
  ASSERT_EQ(picture.markerBars.size(), 2u);
  for (int m = 0; m < 2; ++m) {
    const MadMarker& marker = doc_.Markers(m + 1);
    const CurveGraph::MarkerBar& bar = picture.markerBars[static_cast<std::size_t>(m)];
    // A pixel's gap before each bar keeps bars that touch apart.
    EXPECT_NEAR(bar.Bar().left(), Graph().ToPixel({marker.StartTime, 0}).x() + 1.0, 0.5) << m;
    EXPECT_NEAR(bar.Bar().right(), Graph().ToPixel({marker.EndTime, 0}).x(), 1.0) << m;
    EXPECT_NEAR(bar.Loop().left(), std::max(Graph().ToPixel({marker.LoopStartTime, 0}).x(), bar.Bar().left()), 0.5)
        << m;
    EXPECT_NEAR(bar.Loop().right(), Graph().ToPixel({marker.LoopEndTime, 0}).x(), 0.5) << m;
    EXPECT_TRUE(strip.contains(bar.Bar().center()));
  }
  EXPECT_EQ(picture.NameOf(picture.markerBars[0]), "Walk");
  const QString second = picture.NameOf(picture.markerBars[1]);
  EXPECT_TRUE(second.isEmpty() || second.endsWith(QChar(0x2026)) || second == "Idle")
      << "a short bar elides its name or leaves it out";

  // It follows the document: a marker's new end time shows at the next paint.
  doc_.Markers(2).EndTime = 0.15f;
  window_->RefreshViews();
  Settle();
  EXPECT_NEAR(Graph().LastPicture().markerBars[1].Bar().right(), Graph().ToPixel({0.15, 0}).x(), 1.0);
}

TEST_F(CurveGraphEditTest, TheLabelSaysWhichKeyframeIsShownAndTheSliderTicksStayReadable) {
  MadDocument doc;
  doc.FramesPerSecond = 24;
  AddCurve(doc, "Leg_TranslateY", {Key(0, 0), Key(1, 1), Key(2.0001, 0.5), Key(3, 1.5)});
  MadCurve& large = SampleDocuments::AddCurve(doc, "Large", 32767);
  (void)large;
  SampleDocuments::AddCurve(doc, "Single", 1);
  Open(std::move(doc));
  QLabel* label = Tab().lblCURVKeyframeNo;
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->objectName(), "lblCURVKeyframeNo");
  EXPECT_EQ(label->text(), "");
  Pick(0);
  SlideTo(3);
  // Its frame, or its seconds when it lies between frames.
  EXPECT_EQ(label->text(), "Keyframe 3 of 4 · 2.0001 s");
  QTest::mouseClick(Tab().cmdCURVKEYFAdd, Qt::LeftButton);
  Settle();
  EXPECT_EQ(label->text(), "Keyframe 3 of 5 · 2.0001 s");
  Click(*Graph().KeyframePixel(2));
  EXPECT_EQ(label->text(), "Keyframe 2 of 5 · frame 24") << "a click in the graph moves the slider";
  doc_.FramesPerSecond = 0;
  window_->RefreshViews();
  EXPECT_EQ(label->text(), "Keyframe 2 of 5 · 1 s") << "without a rate, seconds";
  const auto spacing = [&] {
    return static_cast<double>(Slider()->tickInterval()) * Slider()->width() /
           std::max(1, Slider()->maximum() - Slider()->minimum());
  };
  EXPECT_EQ(Slider()->tickInterval(), 1);
  Pick(1);
  EXPECT_EQ(label->text().left(9), "Keyframe ");
  EXPECT_TRUE(label->text().contains(" of 32767 · ")) << label->text().toStdString();
  EXPECT_GE(spacing(), 8.0) << "ticks at a readable spacing";
  EXPECT_LE(spacing(), 40.0);
  window_->resize(600, 760);
  Settle();
  EXPECT_GE(spacing(), 8.0) << "also after a resize";
  Pick(2);
  EXPECT_EQ(label->text(), "") << "a curve of one keyframe shows none";
}

TEST_F(CurveGraphEditTest, ASliderStepRepaintsTheHighlightWithoutDrawingTheCurveAgain) {
  MadDocument doc;
  MadCurve& curve = SampleDocuments::AddCurve(doc, "Wave", 0);
  for (int k = 0; k < 300; ++k) curve.Keyframes.Append(Key(k * 0.05, std::sin(k * 0.2)));
  curve.KeyframeCount = 300;
  RecomputeTangents(curve);
  Open(std::move(doc));
  Pick(0);
  SlideTo(10);
  const int builds = Graph().LastPicture().sceneBuilds;
  const int paints = Graph().LastPicture().paints;
  for (int step = 11; step <= 14; ++step) SlideTo(step);
  EXPECT_EQ(Graph().LastPicture().sceneBuilds, builds) << "the curve is not drawn again";
  EXPECT_EQ(Graph().LastPicture().paints, paints + 4) << "one paint a step";
  ExpectShown(14, "after the steps");
  // The painted highlight moved with the slider: the old keyframe is plain again.
  const QImage shot = Shot();
  EXPECT_GT(CountColour(shot, QRect(Graph().KeyframePixel(14)->toPoint() - QPoint(2, 2), QSize(5, 5)),
                        CurveGraph::kHighlightColour, 10),
            0);
  EXPECT_EQ(CountColour(shot, QRect(Graph().KeyframePixel(10)->toPoint() - QPoint(2, 2), QSize(5, 5)),
                        CurveGraph::kHighlightColour, 10),
            0);
  // A typed value changes the curve: it is drawn again, once.
  test::TypeInto(Value(), "2");
  Settle();
  EXPECT_GT(Graph().LastPicture().sceneBuilds, builds);
  EXPECT_EQ(Graph().LastPicture().currentPoint->value, 2.0);
  EXPECT_EQ(KeyAt(14).Value, 2.0);
}

}  // namespace
}  // namespace orbel::ui
