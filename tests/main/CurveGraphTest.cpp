// The graph of the current curve on the Animation Curves tab, driven through
// the real window as a user would: where keyframes land on screen and back,
// the drawn Hermite segments, clicks, zoom, the repaints after every kind of
// edit, and the pixels of the rendered tab.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "AngleConversion.h"
#include "NumberText.h"
#include "SampleDocuments.h"
#include "ScriptedDialogs.h"
#include "UserActions.h"
#include "WindowTesting.h"
#include "curves/CurveGraph.h"
#include "curves/CurvesTab.h"
#include "frmMain.h"

namespace orbel::ui {
namespace {

namespace fs = std::filesystem;
using test::AddCurve;
using test::CountColour;
using test::Key;
using test::SampleDocuments;

// Rotation curves store radians but are plotted in degrees, so expected values are multiplied by
// this: 7 stored becomes about 401.07 plotted.
constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Climbs three levels from this source file, past tests/main and tests, to reach the folder that
// holds examples. This relies on the path compiled into __FILE__ still resolving when the test
// runs.
fs::path ExampleFile() {
  return fs::path(__FILE__).parent_path().parent_path().parent_path() / "examples" / "walk.MAD";
}

// The segment from a to b as the graph is to draw it, worked out here on its
// own: value(s) is the cubic Hermite curve with the end slopes y / x of the
// out-tangent of a and the in-tangent of b, time(s) runs linearly.
CurvePoint HermitePoint(const MadKeyframe& a, const MadKeyframe& b, double s, double scale) {
  // Both tangent x values must be non-zero, or the slopes become infinite or NaN; callers pass
  // only segments with finite slopes. dt may be negative when the list goes back in time, and the
  // formula still holds.
  const double dt = b.Time - a.Time;
  const double m0 = scale * a.OutTangentY / a.OutTangentX;
  const double m1 = scale * b.InTangentY / b.InTangentX;
  const double h00 = 2 * s * s * s - 3 * s * s + 1;
  const double h10 = s * s * s - 2 * s * s + s;
  const double h01 = -2 * s * s * s + 3 * s * s;
  const double h11 = s * s * s - s * s;
  // The slopes are per unit of time while the basis functions expect them per unit of s, hence the
  // factor dt. From (0, 0) to (1, 1) with slopes 0.75 and -0.75, s = 0.5 gives 0.09375 + 0.5 +
  // 0.09375 = 0.6875 at time 0.5.
  return {a.Time + s * dt, h00 * scale * a.Value + h10 * dt * m0 + h01 * scale * b.Value + h11 * dt * m1};
}

double Distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

// Projects p onto the line through a and b and clamps the foot to the segment, so a point beyond
// an end is measured to that end. A segment of zero length takes t = 0, which avoids 0 / 0 and
// gives the distance to a.
double DistanceToSegment(QPointF p, QPointF a, QPointF b) {
  const QPointF ab = b - a;
  const double length2 = QPointF::dotProduct(ab, ab);
  const double t = length2 == 0.0 ? 0.0 : std::clamp(QPointF::dotProduct(p - a, ab) / length2, 0.0, 1.0);
  return Distance(p, a + t * ab);
}

// How far `p` is from the polylines the graph drew last.
double DistanceToDrawnCurve(const CurveGraph::Picture& picture, QPointF p) {
  // Starts at infinity, so an empty picture fails every "less than" check instead of passing it.
  double best = kInf;
  for (std::size_t r = 0; r < picture.runStarts.size(); ++r) {
    const std::size_t begin = static_cast<std::size_t>(picture.runStarts[r]);
    // A run ends where the next one starts, and the last run ends with the point list. With
    // runStarts {0, 5} and 8 points the runs are [0, 5) and [5, 8), so the gap between points 4
    // and 5 is not counted as drawn.
    const std::size_t end =
        r + 1 < picture.runStarts.size() ? static_cast<std::size_t>(picture.runStarts[r + 1]) : picture.points.size();
    for (std::size_t i = begin; i + 1 < end; ++i) {
      best = std::min(best, DistanceToSegment(p, picture.points[i], picture.points[i + 1]));
    }
    // A run of a single point has no segment for the loop above, so its point is measured
    // directly.
    if (end - begin == 1) best = std::min(best, Distance(p, picture.points[begin]));
  }
  return best;
}

// True when a pixel within `radius` of `at` has nearly `colour`.
bool ColourNear(const QImage& image, QPointF at, QRgb colour, int radius, int tolerance = 40) {
  // Pixel (x, y) covers the area from x to x + 1, so floor finds the pixel that contains the
  // position, also for negative coordinates. The search area is a square of 2 * radius + 1 pixels
  // a side; radius 0 tests just one pixel.
  const int cx = static_cast<int>(std::floor(at.x()));
  const int cy = static_cast<int>(std::floor(at.y()));
  for (int y = cy - radius; y <= cy + radius; ++y) {
    for (int x = cx - radius; x <= cx + radius; ++x) {
      // The square may reach over the edge of the image; pixels outside are skipped, so a position
      // wholly outside yields false.
      if (!image.valid(x, y)) continue;
      const QRgb p = image.pixel(x, y);
      if (std::abs(qRed(p) - qRed(colour)) <= tolerance && std::abs(qGreen(p) - qGreen(colour)) <= tolerance &&
          std::abs(qBlue(p) - qBlue(colour)) <= tolerance) {
        return true;
      }
    }
  }
  return false;
}

// Fixture that opens the window on the curves tab and drives it through its widgets. Actions end
// in Settle(), so a test can read Graph().LastPicture() right after one and find the repaint done.
// Checks compare that picture with doc_, the document behind the window.
class CurveGraphTest : public test::WindowOnTab {
 public:
  // The document is moved into the window, so tests look up its curves through doc_ afterwards.
  // The index 2 selects the Animation Curves tab.
  void Open(MadDocument doc, QSize size = QSize(900, 700)) {
    OpenOnTab(std::move(doc), 2, size);
    Settle();
  }

  CurvesTab& Tab() { return *window_->curvesTab; }
  CurveGraph& Graph() { return *Tab().picCURVGraph; }
  QComboBox* List() { return Tab().cboCURVName; }
  QSlider* Slider() { return Tab().sldCURVKeyframes; }
  QLineEdit* Time() { return Tab().txtCURV_Data[0]; }
  QLineEdit* Value() { return Tab().txtCURV_Data[1]; }
  QLineEdit* Tangent(int i) { return Tab().txtCURV_Tangents[static_cast<std::size_t>(i)]; }

  // Lets Qt deliver what is pending, the graph's repaint among it.
  static void Settle() {
    // Handling one event can post others, such as a repaint asked for by a slot, so a single round
    // might stop short of the final paint.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
  // The index counts list entries from 0, while doc_.Curves counts from 1: Pick(0) shows
  // doc_.Curves(1).
  void Pick(int index) {
    test::PickEntry(List(), index);
    Settle();
  }
  void SlideTo(int value) {
    test::SlideTo(Slider(), value);
    Settle();
  }
  static void Type(QLineEdit* box, const QString& text) {
    test::TypeInto(box, text);
    Settle();
  }
  static void Press(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
    Settle();
  }
  // toPoint() rounds to whole pixels, so the click can land up to half a pixel from `at` on each
  // axis. Tests that aim close to a limit have to leave room for that.
  void Click(QPointF at) {
    QTest::mouseClick(&Graph(), Qt::LeftButton, {}, at.toPoint());
    Settle();
  }
  void Wheel(QPointF at, int delta, Qt::KeyboardModifiers modifiers = {}) {
    // The delta goes in as an angle delta, where one notch of a common wheel is 120, so 240 means
    // two notches. The pixel delta stays null.
    QWheelEvent wheel(at, Graph().mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&Graph(), &wheel);
    Settle();
  }

  // Decides from the name shown in the list and is case-sensitive. The mapping test includes the
  // name spine_ROTATE_z, which this would not match, and therefore carries its own scale in each
  // case.
  bool Rotation() const { return window_->cboCURVName->Text().find("Rotate") != std::string::npos; }
  double Scale() const { return Rotation() ? kDegreesPerRadian : 1.0; }

  // The last paint showed the document as it is now: the selected curve,
  // the slider's keyframe with its time, value and tangent handles, and a
  // curve through that keyframe.
  void ExpectShowsDocument(const char* step) {
    // Call it only after the window has settled, since it reads the last paint. A failed ASSERT
    // leaves just this function, not the test that called it; the trace names the step in the
    // output.
    SCOPED_TRACE(step);
    const CurveGraph::Picture& picture = Graph().LastPicture();
    const int selected = List()->currentIndex();
    if (selected < 0) {
      EXPECT_EQ(picture.note, "No curve selected");
      EXPECT_TRUE(picture.points.empty());
      return;
    }
    // The list index is 0-based and the document is 1-based, hence + 1. The slider value below is
    // already a 1-based keyframe number and is used as it is.
    const MadCurve& curve = doc_.Curves(selected + 1);
    EXPECT_TRUE(picture.title.startsWith(List()->currentText()));
    ASSERT_EQ(picture.keyframes, curve.KeyframeCount);
    ASSERT_EQ(picture.current, Slider()->value());
    const MadKeyframe& key = curve.Keyframes(Slider()->value());
    // These values are optional and are dereferenced below, so this must stop the function when
    // one is absent.
    ASSERT_TRUE(picture.currentPoint && picture.currentPixel && picture.outHandleEnd && picture.inHandleEnd);
    EXPECT_DOUBLE_EQ(picture.currentPoint->time, key.Time);
    EXPECT_NEAR(picture.currentPoint->value, key.Value * Scale(), 1e-4);
    const QPointF at = Graph().ToPixel({key.Time, key.Value * Scale()});
    EXPECT_LT(Distance(*picture.currentPixel, at), 0.01);
    EXPECT_LT(DistanceToDrawnCurve(picture, at), 0.01) << "the curve passes through the keyframe";

    // Each handle points along its tangent as it looks on screen.
    const QPointF perTime = Graph().ToPixel({key.Time + 1, key.Value * Scale()}) - at;
    const QPointF perValue = Graph().ToPixel({key.Time, key.Value * Scale() + 1}) - at;
    // Returns a unit vector for the slope y / x that heads towards later times; x must not be
    // zero. Scale() comes first so that the product and the division are done in double.
    const auto expected = [&](float x, float y) {
      const QPointF d = perTime + perValue * (Scale() * y / x);
      return d / std::hypot(d.x(), d.y());
    };
    // Dividing by the handle length yields a unit vector only if the handle has that length, so
    // the comparison covers length and direction together. The in-handle points back in time, so
    // its difference is taken the other way round to match the same expected direction.
    const QPointF out = (*picture.outHandleEnd - at) / CurveGraph::kHandleLength;
    const QPointF in = (at - *picture.inHandleEnd) / CurveGraph::kHandleLength;
    EXPECT_LT(Distance(out, expected(key.OutTangentX, key.OutTangentY)), 0.01);
    EXPECT_LT(Distance(in, expected(key.InTangentX, key.InTangentY)), 0.01);
  }
};

TEST_F(CurveGraphTest, KeyframesMapToPixelsAndBackWithRotationCurvesInUnreducedDegrees) {
  struct Case {
    const char* name;
    double scale;  // plotted per stored unit
  };
  // The third name spells the word in capitals, so recognising a rotation curve must not depend on
  // case.
  for (const Case& c : {Case{"Leg_TranslateY", 1.0}, Case{"Arm_RotateX", kDegreesPerRadian},
                        Case{"spine_ROTATE_z", kDegreesPerRadian}}) {
    SCOPED_TRACE(c.name);
    MadDocument doc;
    AddCurve(doc, c.name, {Key(0.0, -1.0), Key(0.5, 7.0), Key(1.25, 0.25), Key(2.0, 6.5)});
    Open(std::move(doc));
    Pick(0);
    const MadCurve& curve = doc_.Curves(1);
    const QRectF plot = Graph().PlotRect();
    // Screen y grows downwards, so the highest keyframe has the smallest y: top collects the
    // minimum and bottom the maximum.
    double left = kInf, right = -kInf, top = kInf, bottom = -kInf;
    for (int k = 1; k <= 4; ++k) {
      const MadKeyframe& key = curve.Keyframes(k);
      const std::optional<QPointF> pixel = Graph().KeyframePixel(k);
      ASSERT_TRUE(pixel);
      EXPECT_LT(Distance(*pixel, Graph().ToPixel({key.Time, key.Value * c.scale})), 0.01) << k;
      const CurvePoint back = Graph().FromPixel(*pixel);
      EXPECT_NEAR(back.time, key.Time, 1e-9);
      // The tolerance grows with the plotted unit: 1e-6 for plain values, about 5.7e-5 degrees for
      // rotations.
      EXPECT_NEAR(back.value, key.Value * c.scale, 1e-6 * c.scale);
      EXPECT_TRUE(plot.contains(*pixel)) << "framed: every keyframe is inside the plot";
      left = std::min(left, pixel->x());
      right = std::max(right, pixel->x());
      top = std::min(top, pixel->y());
      bottom = std::max(bottom, pixel->y());
    }
    // Later is to the right, larger is higher.
    EXPECT_LT(Graph().KeyframePixel(1)->x(), Graph().KeyframePixel(2)->x());
    EXPECT_LT(Graph().KeyframePixel(2)->y(), Graph().KeyframePixel(4)->y());
    EXPECT_GT(right - left, 0.8 * plot.width()) << "framing all leaves little room unused";
    EXPECT_GT(bottom - top, 0.8 * plot.height());

    const CurveRange range = Graph().VisibleRange();
    EXPECT_LT(range.timeMin, 0.0);
    EXPECT_GT(range.timeMax, 2.0);
    EXPECT_LT(range.valueMin, -1.0 * c.scale);
    EXPECT_GT(range.valueMax, 7.0 * c.scale) << "7 radians are 401 degrees, not 41";
    EXPECT_TRUE(Graph().IsFramed());
  }
}

TEST_F(CurveGraphTest, FramingAllFitsAnyWindowSizeAndGivesFlatCurvesARange) {
  struct Case {
    QSize window;
    std::vector<MadKeyframe> keys;
  };
  // The flat case has no extent in value and the fourth none in time; a range taken straight from
  // those extremes would have zero width and the mapping would divide by it. The last case has a
  // time span of 1 at a million and values about 1e-6 apart.
  const Case cases[] = {
      {{720, 520}, {Key(0, 1), Key(1, 3), Key(2, 2)}},       {{1600, 1100}, {Key(-5, 100), Key(5, -100)}},
      {{500, 420}, {Key(0, 2.5), Key(1, 2.5), Key(3, 2.5)}},  // flat
      {{900, 700}, {Key(4, 0), Key(4, 1), Key(4, -1)}},       // one time
      {{900, 700}, {Key(1e6, 1e-6), Key(1e6 + 1, 2e-6)}},     // far from zero, tiny values
  };
  for (const Case& c : cases) {
    MadDocument doc;
    MadCurve& curve = SampleDocuments::AddCurve(doc, "Curve", 0);
    for (const MadKeyframe& key : c.keys) curve.Keyframes.Append(key);
    // The count is stored beside the array, and Append on the array alone does not set it here, so
    // each hand-filled curve needs this line before it is opened.
    curve.KeyframeCount = curve.Keyframes.Size();
    Open(std::move(doc), c.window);
    Pick(0);
    SCOPED_TRACE(c.window.width());
    const QRectF plot = Graph().PlotRect();
    // Lower bounds for the plot's share of the widget, so that the space around it cannot crowd
    // out the curve even in the smallest window.
    EXPECT_GT(plot.width(), 0.75 * Graph().width());
    EXPECT_GT(plot.height(), 0.5 * Graph().height());
    EXPECT_LE(plot.right(), Graph().width());
    EXPECT_LE(plot.bottom(), Graph().height());
    const CurveRange range = Graph().VisibleRange();
    EXPECT_LT(range.timeMin, range.timeMax);
    EXPECT_LT(range.valueMin, range.valueMax);
    for (int k = 1; k <= static_cast<int>(c.keys.size()); ++k) {
      const std::optional<QPointF> pixel = Graph().KeyframePixel(k);
      ASSERT_TRUE(pixel);
      // The plot is shrunk by 2 pixels on each side, so a keyframe right on the border fails.
      EXPECT_TRUE(plot.adjusted(2, 2, -2, -2).contains(*pixel)) << k;
    }
  }
}

TEST_F(CurveGraphTest, TheCurveFollowsTheHermiteSegmentsInListOrder) {
  const float c = 0.8f, s = 0.6f;  // a tangent of slope 0.75
  struct Case {
    const char* name;
    double scale;
    std::vector<MadKeyframe> keys;
  };
  const Case cases[] = {
      {"Leg_TranslateY", 1.0, {Key(0, 0, 1, 0, c, s), Key(1, 1, c, -s, 1, 2), Key(2, 0.5, 1, 0, 1, 0)}},
      {"Hip_RotateX", kDegreesPerRadian, {Key(0, 0, 1, 0, c, s), Key(1, 0.3, c, -s, c, -s), Key(2, 0.1, c, s, 1, 0)}},
      // Times that go back: the segments join the keyframes as the list holds them.
      {"Back", 1.0, {Key(0, 0), Key(2, 3, c, s, c, s), Key(1, -2, c, -s, 1, 0), Key(3, 1)}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    MadDocument doc;
    MadCurve& curve = SampleDocuments::AddCurve(doc, t.name, 0);
    for (const MadKeyframe& key : t.keys) curve.Keyframes.Append(key);
    curve.KeyframeCount = curve.Keyframes.Size();
    Open(std::move(doc));
    Pick(0);
    const CurveGraph::Picture& picture = Graph().LastPicture();
    ASSERT_FALSE(picture.points.empty());
    // 41 samples per segment, both ends included. The last sample of a segment and the first of
    // the next are the same keyframe, so the joined samples form one unbroken polyline in list
    // order.
    std::vector<QPointF> truth;
    for (std::size_t i = 0; i + 1 < t.keys.size(); ++i) {
      for (int j = 0; j <= 40; ++j)
        truth.push_back(Graph().ToPixel(HermitePoint(t.keys[i], t.keys[i + 1], j / 40.0, t.scale)));
    }
    // The comparison runs both ways because one way is not enough: measuring expected points
    // against the drawing finds parts that are absent, and measuring drawn points against the
    // expected curve finds lines that should not be there.
    double worst = 0.0;
    for (QPointF p : truth) worst = std::max(worst, DistanceToDrawnCurve(picture, p));
    EXPECT_LT(worst, 1.0) << "every point of the segments is drawn";
    worst = 0.0;
    for (QPointF p : picture.points) {
      double nearest = kInf;
      for (std::size_t i = 0; i + 1 < truth.size(); ++i)
        nearest = std::min(nearest, DistanceToSegment(p, truth[i], truth[i + 1]));
      worst = std::max(worst, nearest);
    }
    EXPECT_LT(worst, 1.0) << "and nothing else";
  }
}

TEST_F(CurveGraphTest, VerticalTangentsAndNonFiniteNumbersNeverBreakTheDrawing) {
  // Keyframe 2 has an in-tangent x just below zero, which makes y / x about minus 23 million, and
  // an infinite out-tangent. Keyframes 3 and 5 have no place on the plot, which leaves keyframe 4
  // between them with no drawable neighbour. Keyframe 6 has a finite position but a NaN in its
  // in-tangent.
  MadDocument doc;
  AddCurve(doc, "Odd",
           {Key(0, 0, 1, 0, 0, 1),  // vertical out-tangent
            Key(1, 1, -4.371139e-08f, 1, 1, std::numeric_limits<float>::infinity()), Key(2, kNaN), Key(3, 0),
            Key(kInf, 1), Key(4, 2, std::numeric_limits<float>::quiet_NaN(), 1, 1, 0), Key(5, 1)});
  Open(std::move(doc));
  Pick(0);
  // Makes the keyframe with the infinite out-tangent current, because handles are recorded for the
  // current keyframe and are checked at the end.
  SlideTo(2);
  const CurveGraph::Picture& picture = Graph().LastPicture();
  ASSERT_GE(picture.points.size(), 4u);
  for (QPointF p : picture.points) ASSERT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()));
  EXPECT_FALSE(Graph().KeyframePixel(3)) << "a NaN value has no place";
  EXPECT_FALSE(Graph().KeyframePixel(5)) << "nor an infinite time";
  EXPECT_TRUE(Graph().KeyframePixel(6));
  // At least two runs must remain: one through keyframes 1 and 2, another through 6 and 7.
  EXPECT_GE(picture.runStarts.size(), 2u) << "the curve breaks around them";
  const CurveRange range = Graph().VisibleRange();
  // The last finite time is 5, so 10 leaves ample room for a margin.
  EXPECT_LT(range.timeMax, 10.0) << "framing ignores the infinite time";
  EXPECT_TRUE(std::isfinite(range.valueMin) && std::isfinite(range.valueMax));

  // From keyframe 1 the curve leaves steeply upwards.
  const QPointF first = *Graph().KeyframePixel(1);
  // Looks for the first drawn point more than 2 pixels from keyframe 1, because the direction
  // between points that almost coincide says little. The points come in drawing order, so this one
  // lies on the first stretch of the curve; it must rise over five times as far as it moves
  // sideways.
  const auto next =
      std::find_if(picture.points.begin(), picture.points.end(), [&](QPointF p) { return Distance(p, first) > 2.0; });
  ASSERT_NE(next, picture.points.end());
  EXPECT_LT(next->y(), first.y());
  EXPECT_GT(first.y() - next->y(), 5.0 * std::abs(next->x() - first.x()));
  // The handles of the current keyframe are finite and of their length.
  ASSERT_TRUE(picture.outHandleEnd && picture.currentPixel);
  EXPECT_NEAR(Distance(*picture.outHandleEnd, *picture.currentPixel), CurveGraph::kHandleLength, 1e-6);
  EXPECT_NEAR(picture.outHandleEnd->x(), picture.currentPixel->x(), 1e-3) << "an infinite slope looks vertical";
}

TEST_F(CurveGraphTest, ClickingNearAKeyframeMovesTheSliderAndTheBoxesShowIt) {
  MadDocument doc;
  AddCurve(doc, "Arm_RotateX", {Key(0, 0.5), Key(0.25, 1.0), Key(0.5, 7.0), Key(1, -1.0)});
  Open(std::move(doc));
  Pick(0);
  SlideTo(1);
  const QPointF third = *Graph().KeyframePixel(3);
  // About 3.6 pixels off the centre: the click has to be near the keyframe, not exactly on it.
  Click(third + QPointF(3, -2));
  EXPECT_EQ(Slider()->value(), 3);
  EXPECT_EQ(Time()->text(), "0.5");
  EXPECT_EQ(Value()->text(), QString::fromStdString(ThreeDecimalText(DegreesOf(7.0))));
  EXPECT_EQ(Graph().LastPicture().current, 3) << "and the graph highlights it";
  EXPECT_LT(Distance(*Graph().LastPicture().currentPixel, third), 0.01);

  const QPointF fourth = *Graph().KeyframePixel(4);
  // The first miss lies 2 pixels beyond the pick radius; rounding the click to whole pixels shifts
  // it by at most about 0.7, so it stays outside. The second is in open space above the middle of
  // the plot.
  for (QPointF miss :
       {fourth + QPointF(CurveGraph::kPickRadius + 2, 0), Graph().PlotRect().center() + QPointF(0, -150)}) {
    Click(miss);
    EXPECT_EQ(Slider()->value(), 3) << "nothing near: nothing picked";
  }
  Click(fourth);
  EXPECT_EQ(Slider()->value(), 4);
  EXPECT_EQ(Value()->text(), QString::fromStdString(ThreeDecimalText(DegreesOf(-1.0))));
}

TEST_F(CurveGraphTest, TheGraphRedrawsAfterEveryChange) {
  MadDocument doc;
  AddCurve(doc, "Arm_RotateX",
           {Key(0, 0.1, 0.8f, 0.6f, 0.8f, 0.6f), Key(0.5, 0.9, 1, 0, 1, 0), Key(1, 0.2, 0.6f, -0.8f, 0.6f, -0.8f),
            Key(1.5, 0.4), Key(2, 0.3)});
  AddCurve(doc, "Leg_TranslateY", {Key(0, 1), Key(1, 3), Key(2, 2)});
  Open(std::move(doc));
  // The scripted answers replace the dialogs: one path for the open step and one save answer. Two
  // steps replace the document, but between them a curve is only picked, so no second save answer
  // is supplied.
  dialogs_.fileAnswers = {QString::fromStdString(ExampleFile().string())};
  dialogs_.saveAnswers = {SaveChoice::Discard};  // the edits before the file is opened

  struct Step {
    const char* what;
    std::function<void()> act;
  };
  // The order matters, as each step works on the state the one before left. The slider stays at
  // keyframe 3 for the typed edits, and the new time 1.2 still lies between its neighbours at 0.5
  // and 1.5.
  const Step steps[] = {
      {"pick a curve", [&] { Pick(0); }},
      {"move the slider", [&] { SlideTo(3); }},
      {"type a value", [&] { Type(Value(), "45"); }},
      {"type a time (the tangents are recomputed)", [&] { Type(Time(), "1.2"); }},
      {"type a tangent", [&] { Type(Tangent(3), "-0.3"); }},
      {"add a keyframe", [&] { Press(Tab().cmdCURVKEYFAdd); }},
      {"remove a keyframe", [&] { Press(Tab().cmdCURVKEYFRemove); }},
      {"pick another curve", [&] { Pick(1); }},
      {"add a curve", [&] { Press(Tab().cmdCURVAdd); }},
      {"remove it", [&] { Press(Tab().cmdCURVRemove); }},
      {"open a file from the menu",
       [&] {
         window_->mnuFileOpen->trigger();
         Settle();
       }},
      {"pick its rotation curve", [&] { Pick(0); }},
      {"start a new document with the shortcut",
       [&] {
         QTest::keyClick(window_.get(), Qt::Key_N, Qt::ControlModifier);
         Settle();
       }},
  };
  for (const Step& step : steps) {
    // A copy, not a reference: the next paint replaces the picture, and a reference would compare
    // the new one with itself.
    const CurveGraph::Picture before = Graph().LastPicture();
    step.act();
    const CurveGraph::Picture& after = Graph().LastPicture();
    // Without this a step that did nothing would pass, since the old picture would still match the
    // unchanged document.
    EXPECT_TRUE(before.title != after.title || before.note != after.note || before.keyframes != after.keyframes ||
                before.current != after.current || before.outHandleEnd != after.outHandleEnd ||
                before.currentPixel != after.currentPixel)
        << step.what << ": the step shows something new";
    ExpectShowsDocument(step.what);
  }
  EXPECT_EQ(doc_.CurveCount, 0);
  EXPECT_EQ(Graph().LastPicture().note, "No curve selected");
}

TEST_F(CurveGraphTest, NothingIsDrawnWithoutACurveOfTwoKeyframes) {
  MadDocument doc;
  // The third argument is the number of keyframes the helper creates, so the curves have 0, 1 and
  // 2.
  SampleDocuments::AddCurve(doc, "None", 0);
  SampleDocuments::AddCurve(doc, "Single", 1);
  SampleDocuments::AddCurve(doc, "Pair", 2);
  Open(std::move(doc));
  struct Case {
    int pick;  // -1: none
    const char* note;
  };
  for (const Case& c : {Case{-1, "No curve selected"}, Case{0, "This curve has fewer than two keyframes"},
                        Case{1, "This curve has fewer than two keyframes"}, Case{2, ""}}) {
    SCOPED_TRACE(c.pick);
    if (c.pick >= 0) Pick(c.pick);
    // Grabbing renders the widget, so the picture read next belongs to this very image.
    const QImage image = Graph().grab().toImage();
    const CurveGraph::Picture& picture = Graph().LastPicture();
    EXPECT_EQ(picture.note, c.note);
    const bool drawn = *c.note == '\0';
    EXPECT_EQ(picture.points.empty(), !drawn);
    // The count is 0 also for the curve with one keyframe: when a note is shown, no keyframe is
    // plotted and none has a pixel.
    EXPECT_EQ(picture.keyframes, drawn ? 2 : 0);
    EXPECT_EQ(Graph().KeyframePixel(1).has_value(), drawn);
    bool curveColour = false;
    for (int y = 0; y < image.height() && !curveColour; y += 2) {
      for (int x = 0; x < image.width() && !curveColour; ++x)
        curveColour = ColourNear(image, QPointF(x, y), CurveGraph::kCurveColour, 0, 20);
    }
    EXPECT_EQ(curveColour, drawn);
    const int slider = Slider()->value();
    // A click on the empty graph must leave the slider alone, and so must one on the pair's plot
    // centre.
    Click(Graph().PlotRect().center());
    EXPECT_EQ(Slider()->value(), slider);
  }
}

TEST_F(CurveGraphTest, TheWheelZoomsAroundThePointerAndDoubleClickOrTheButtonFramesAll) {
  MadDocument doc;
  MadCurve& curve = SampleDocuments::AddCurve(doc, "Wave", 0);
  for (int k = 0; k < 200; ++k) curve.Keyframes.Append(Key(k * 0.05, std::sin(k * 0.2)));
  curve.KeyframeCount = 200;
  SampleDocuments::AddCurve(doc, "Other", 3);
  Open(std::move(doc));
  Pick(0);
  const CurveRange framed = Graph().VisibleRange();
  const QRectF plot = Graph().PlotRect();
  // Chosen away from the centre on both axes, so zooming about the centre of the plot instead of
  // the pointer would fail the anchor check.
  const QPointF at = plot.center() + QPointF(plot.width() / 5, -plot.height() / 7);

  // The plain wheel zooms the time, Ctrl+wheel the value; Shift+wheel scrolls (below).
  struct Case {
    Qt::KeyboardModifiers modifiers;
    bool time, value;  // which spans shrink
  };
  for (const Case& c : {Case{{}, true, false}, Case{Qt::ControlModifier, false, true}}) {
    SCOPED_TRACE(c.modifiers.toInt());
    Graph().FrameAll();
    // The plotted point under the pointer, taken after framing and before the wheel turns; it has
    // to map back to the same pixel afterwards.
    const CurvePoint anchor = Graph().FromPixel(at);
    Wheel(at, 240, c.modifiers);
    EXPECT_FALSE(Graph().IsFramed());
    const CurveRange zoomed = Graph().VisibleRange();
    const double timeRatio = (zoomed.timeMax - zoomed.timeMin) / (framed.timeMax - framed.timeMin);
    const double valueRatio = (zoomed.valueMax - zoomed.valueMin) / (framed.valueMax - framed.valueMin);
    // Two notches shrink the span to the square root of one half, about 0.707. One notch is thus a
    // factor of about 0.841, and four notches halve the span.
    EXPECT_NEAR(timeRatio, c.time ? std::pow(0.5, 0.5) : 1.0, 1e-6);
    EXPECT_NEAR(valueRatio, c.value ? std::pow(0.5, 0.5) : 1.0, 1e-6);
    EXPECT_LT(Distance(Graph().ToPixel(anchor), at), 0.5) << "the point under the pointer stays";
    Wheel(at, -240, c.modifiers);
    const CurveRange back = Graph().VisibleRange();
    EXPECT_NEAR(back.timeMax - back.timeMin, framed.timeMax - framed.timeMin, 1e-9) << "and the wheel zooms out again";
  }
  // Shift+wheel: a notch away from the user shows a tenth of the view earlier, the zoom kept.
  Graph().FrameAll();
  Wheel(at, 120, Qt::ShiftModifier);
  const CurveRange scrolled = Graph().VisibleRange();
  const double span = framed.timeMax - framed.timeMin;
  EXPECT_NEAR(scrolled.timeMin, framed.timeMin - span / 10.0, 1e-9);
  EXPECT_NEAR(scrolled.timeMax - scrolled.timeMin, span, 1e-9);
  EXPECT_NEAR(scrolled.valueMin, framed.valueMin, 1e-9);

  // Zoomed in, only the visible segments are drawn.
  Wheel(at, 120 * 16);
  // Sixteen notches are four halvings, so the view now covers a sixteenth of the former time span.
  const CurveGraph::Picture& zoomed = Graph().LastPicture();
  // The width of one segment on screen, as keyframes are 0.05 apart. A segment that crosses the
  // plot's edge may be drawn from its keyframe outside, so points may lie up to one segment beyond
  // each side.
  const double segment = Graph().ToPixel({0.05, 0}).x() - Graph().ToPixel({0, 0}).x();
  ASSERT_FALSE(zoomed.points.empty());
  for (QPointF p : zoomed.points) {
    EXPECT_GE(p.x(), plot.left() - segment - 1);
    EXPECT_LE(p.x(), plot.right() + segment + 1);
  }
  // An edit keeps the zoom; double-click shows everything again.
  SlideTo(2);
  EXPECT_FALSE(Graph().IsFramed());
  QTest::mouseDClick(&Graph(), Qt::LeftButton, {},
                     QPoint(static_cast<int>(plot.left()) + 3, static_cast<int>(plot.top()) + 3));
  Settle();
  EXPECT_TRUE(Graph().IsFramed());
  // The comparison is exact, so framing must work the range out from the keyframes again; undoing
  // the zoom steps would leave rounding errors.
  EXPECT_EQ(Graph().LastPicture().range, framed);

  // Dragging the background with the middle button pans; the button frames all.
  const CurveRange before = Graph().VisibleRange();
  // The drag goes 60 pixels left and 30 down. The curve follows the pointer, so the view moves to
  // times 60 pixels' worth later and to higher values.
  const QPoint from = plot.center().toPoint() + QPoint(0, 120);
  QTest::mousePress(&Graph(), Qt::MiddleButton, {}, from);
  QTest::mouseMove(&Graph(), from + QPoint(-60, 30));
  QTest::mouseRelease(&Graph(), Qt::MiddleButton, {}, from + QPoint(-60, 30));
  Settle();
  const CurveRange panned = Graph().VisibleRange();
  const double perPixel = (before.timeMax - before.timeMin) / plot.width();
  EXPECT_NEAR(panned.timeMin - before.timeMin, 60 * perPixel, 1e-9);
  EXPECT_GT(panned.valueMin, before.valueMin);
  Press(Graph().findChild<QToolButton*>("cmdCURVGraphFrame"));
  EXPECT_TRUE(Graph().IsFramed());

  // Another curve is shown whole.
  Wheel(at, 480);
  // The wheel turn just before leaves the first curve zoomed, so the framed state found below can
  // only come from picking the other curve.
  Pick(1);
  EXPECT_TRUE(Graph().IsFramed());
}

TEST_F(CurveGraphTest, ALargeCurveIsDrawnWithAFewPointsPerPixelColumnKeepingItsExtremes) {
  MadDocument doc;
  MadCurve& curve = SampleDocuments::AddCurve(doc, "Noise", 0);
  constexpr int kCount = 32767;
  curve.Keyframes.Reserve(kCount);
  // A fixed seed and a generator written out here give the same curve on each run. The unsigned
  // arithmetic wraps around by definition.
  unsigned state = 12345;
  for (int k = 0; k < kCount; ++k) {
    state = state * 1103515245u + 12345u;
    // Steep tangents: many segments turn beyond their ends, within less than a pixel.
    const float slope = static_cast<float>((state >> 8) % 2000) / 300.0f - 3.0f;
    // A slow wave with noise below 0.05 on top. In- and out-slopes have opposite signs, so the
    // curve bends at the keyframes. The window is 1000 pixels wide, so on average more than 32
    // keyframes share a pixel column.
    curve.Keyframes.Append(Key(k / 30.0, std::sin(k / 900.0) + ((state >> 16) % 1000) / 20000.0, 1, slope, 1, -slope));
  }
  curve.KeyframeCount = kCount;
  Open(std::move(doc), QSize(1000, 700));
  Pick(0);
  const CurveGraph::Picture& picture = Graph().LastPicture();
  const QRectF plot = Graph().PlotRect();
  // Four points per pixel column with two columns to spare: a plot 900 pixels wide may use fewer
  // than 3608 points for 32767 keyframes.
  EXPECT_LT(picture.points.size(), static_cast<std::size_t>(4 * (plot.width() + 2)));

  // The graph's mapping, taken once: asking the graph for 32767 points would frame the curve each time.
  const CurveRange range = Graph().VisibleRange();
  const auto map = [&](CurvePoint p) {
    return QPointF(plot.left() + (p.time - range.timeMin) / (range.timeMax - range.timeMin) * plot.width(),
                   plot.bottom() - (p.value - range.valueMin) / (range.valueMax - range.valueMin) * plot.height());
  };
  // Checks this copy of the mapping against the graph's own at the first, a middle and the last
  // keyframe, since everything below relies on it.
  for (int k : {1, kCount / 3, kCount}) {
    EXPECT_LT(Distance(map({curve.Keyframes(k).Time, curve.Keyframes(k).Value}), *Graph().KeyframePixel(k)), 1e-6);
  }

  // Every drawn point lies on the curve: on the segment that spans its time.
  std::vector<double> keyX;
  for (const MadKeyframe& key : curve.Keyframes) keyX.push_back(map({key.Time, key.Value}).x());
  for (QPointF p : picture.points) {
    const auto after = std::upper_bound(keyX.begin(), keyX.end(), p.x());
    // upper_bound finds the first keyframe right of the point, and the one before it starts the
    // segment. For a point on the last keyframe it returns the end, 32767, which is clamped to
    // 32766, so i = 32765 selects the last segment. i is 0-based, hence + 1 and + 2 below.
    const std::size_t i = std::clamp<std::size_t>(static_cast<std::size_t>(after - keyX.begin()), 1, kCount - 1) - 1;
    const MadKeyframe& a = curve.Keyframes(static_cast<int>(i) + 1);
    const MadKeyframe& b = curve.Keyframes(static_cast<int>(i) + 2);
    // Time is linear in s, so s follows directly from the x position; the clamp absorbs rounding
    // at the segment's ends.
    const double s = std::clamp((p.x() - keyX[i]) / (keyX[i + 1] - keyX[i]), 0.0, 1.0);
    ASSERT_LT(std::abs(map(HermitePoint(a, b, s, 1.0)).y() - p.y()), 0.05) << p.x();
  }
  // And no point of the curve is more than a pixel column away from what is
  // drawn: the turning points of segments narrower than a pixel are kept.
  ASSERT_TRUE(std::is_sorted(picture.points.begin(), picture.points.end(),
                             [](QPointF a, QPointF b) { return a.x() < b.x(); }));
  double worst = 0.0;
  for (int k = 1; k < kCount; ++k) {
    // s = 1 is left out because it is s = 0 of the next segment.
    for (double s : {0.0, 0.25, 0.5, 0.75}) {
      const QPointF p = map(HermitePoint(curve.Keyframes(k), curve.Keyframes(k + 1), s, 1.0));
      // A binary search, which is why the points had to be in order of x. It limits each of the
      // 131064 samples to drawn segments within about 2 pixels; comparing each with the whole
      // polyline would take far too long.
      auto i = std::lower_bound(picture.points.begin(), picture.points.end(), p.x() - 2.0,
                                [](QPointF q, double x) { return q.x() < x; });
      double nearest = kInf;
      // Steps one point back so that a segment starting left of the window and reaching into it is
      // measured too.
      for (i = i == picture.points.begin() ? i : i - 1; i + 1 < picture.points.end() && i->x() <= p.x() + 2.0; ++i) {
        nearest = std::min(nearest, DistanceToSegment(p, *i, *(i + 1)));
      }
      worst = std::max(worst, nearest);
    }
  }
  EXPECT_LE(worst, 1.0);
  EXPECT_GT(picture.markers, 100);
  EXPECT_LT(picture.markers, kCount / 4) << "keyframe points are not painted over each other";
}

// The tab on the example file, rendered offscreen: the curve's colour runs
// along the segments, nowhere above them, and the current keyframe is
// highlighted. With ORBEL_SCREENSHOT_DIR set the picture is saved there.
TEST_F(CurveGraphTest, TheTabShowsTheExampleCurveAndItsCurrentKeyframe) {
  Open(MadDocument{}, QSize(900, 720));
  window_->OpenFile(QString::fromStdString(ExampleFile().string()));
  ASSERT_EQ(doc_.CurveCount, 3);
  Pick(0);
  SlideTo(3);
  // The expected points below are computed with the degree factor, which is right only for a
  // rotation curve.
  ASSERT_TRUE(Rotation());
  const QImage shot = window_->grab().toImage();
  // The image shows the whole window while the graph reports positions in its own coordinates, so
  // each lookup adds this offset. The sums serve directly as image pixels, which holds at a device
  // pixel ratio of 1.
  const QPointF offset = Graph().mapTo(window_.get(), QPointF(0, 0));
  const MadCurve& curve = doc_.Curves(1);

  double highest = kInf;  // the smallest y the curve reaches
  for (int k = 1; k < curve.KeyframeCount; ++k) {
    // Samples inside the segment, clear of its ends, where keyframe points are painted over the
    // curve.
    for (double s : {0.2, 0.5, 0.8}) {
      const QPointF p = Graph().ToPixel(HermitePoint(curve.Keyframes(k), curve.Keyframes(k + 1), s, kDegreesPerRadian));
      highest = std::min(highest, p.y());
      EXPECT_TRUE(ColourNear(shot, p + offset, CurveGraph::kCurveColour, 1)) << k << " " << s;
    }
  }
  for (int k = 1; k <= curve.KeyframeCount; ++k) {
    // Keyframe 3 is the current one and must have the exact highlight colour at its centre; for
    // the others the keyframe colour may be one pixel away.
    const QPointF p = *Graph().KeyframePixel(k) + offset;
    // A keyframe between frames is hollow: its colour is around its centre.
    EXPECT_TRUE(ColourNear(shot, p, k == 3 ? CurveGraph::kHighlightColour : CurveGraph::kKeyframeColour, k == 3 ? 0 : 1,
                           0))
        << k;
  }
  const QPointF current = *Graph().LastPicture().currentPixel + offset;
  // Probes to the right of the keyframe at 60 percent of the handle's length. The wide radius of
  // 16 allows for the handle's slope, so this shows that a handle is there, not its exact
  // direction.
  EXPECT_TRUE(ColourNear(shot, current + QPointF(CurveGraph::kHandleLength * 0.6, 0), CurveGraph::kHighlightColour, 16))
      << "the out-tangent handle";
  const QRectF plot = Graph().PlotRect().translated(offset);
  int above = 0;
  // Stops 8 pixels above the highest sample, which leaves room for the width of the line and for a
  // peak between the samples. The inset of 2 keeps the plot's border out of the count.
  for (int y = static_cast<int>(plot.top()) + 2; y < static_cast<int>(highest + offset.y()) - 8; ++y) {
    for (int x = static_cast<int>(plot.left()) + 2; x < static_cast<int>(plot.right()) - 2; ++x) {
      above += ColourNear(shot, QPointF(x, y), CurveGraph::kCurveColour, 0, 20) ? 1 : 0;
    }
  }
  EXPECT_EQ(above, 0) << "no curve colour above the curve";

  if (const QByteArray folder = qgetenv("ORBEL_SCREENSHOT_DIR"); !folder.isEmpty()) {
    // The folder has to exist already, as saving an image does not create it.
    const fs::path path = fs::path(folder.toStdString()) / "curves-tab.png";
    EXPECT_TRUE(shot.save(QString::fromStdString(path.string()))) << path;
  }
}

TEST_F(CurveGraphTest, OnAHighDensityScreenTheGraphKeepsItsLogicalLayout) {
  MadDocument doc;
  AddCurve(doc, "Leg_TranslateY", {Key(0, 0), Key(1, 2), Key(2, 1), Key(3, 3)});
  Open(std::move(doc));
  Pick(0);
  SlideTo(2);
  for (double ratio : {1.0, 2.0, 1.5}) {
    SCOPED_TRACE(ratio);
    // The image has ratio times as many pixels in each direction, and the device pixel ratio set
    // next makes the painter work in logical units, so the graph fills it completely.
    QImage image(Graph().size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    Graph().render(&image);
    ASSERT_EQ(Graph().LastPicture().current, 2);
    const QPointF current = *Graph().LastPicture().currentPixel;
    // The recorded position is logical, so it is multiplied by the ratio to find the pixel: (100,
    // 40) is looked up at (150, 60) for a ratio of 1.5. The colour must match exactly there.
    EXPECT_TRUE(ColourNear(image, current * ratio, CurveGraph::kHighlightColour, 0, 0));
    for (double s : {0.3, 0.7}) {
      // The segment from keyframe 3 to 4 does not touch the highlighted keyframe 2, so the
      // highlight does not cover the curve's colour.
      const QPointF p = Graph().ToPixel(HermitePoint(doc_.Curves(1).Keyframes(3), doc_.Curves(1).Keyframes(4), s, 1.0));
      EXPECT_TRUE(ColourNear(image, p * ratio, CurveGraph::kCurveColour, 1)) << s;
    }
  }
}

}  // namespace
}  // namespace orbel::ui
