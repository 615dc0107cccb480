// The geometry of the curve graph without a widget: plotted values and
// slopes, the Hermite segments, framing a whole curve, the mapping onto the
// plot area, the decimated polyline and the spacing of the keyframe marks.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "CurveFraming.h"
#include "CurveNames.h"
#include "CurvePolyline.h"
#include "HermiteCurve.h"
#include "PlotMapping.h"

namespace orbel::ui {
namespace {

// Worked out here and not taken from the plotting code, so that a wrong factor there shows up.
constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The default tangents are (1, 0), a slope of zero, so a key given only a time and a value is flat
// on both sides.
MadKeyframe Key(double time, double value, float inX = 1.0f, float inY = 0.0f, float outX = 1.0f, float outY = 0.0f) {
  return MadKeyframe{time, value, inX, inY, outX, outY};
}

// The segment from a to b worked out here on its own: the cubic Hermite
// curve with the end slopes y / x of a's out-tangent and b's in-tangent.
double HermiteValue(const MadKeyframe& a, const MadKeyframe& b, double s, double scale = 1.0) {
  // The slopes are in value per time while s runs from 0 to 1, so they are multiplied by the
  // length of the segment. That length may be negative when the times go back.
  const double dt = b.Time - a.Time;
  // A plain division: keys with a tangent X of zero must not be passed here, and the tests with
  // vertical tangents use other means.
  const double m0 = scale * a.OutTangentY / a.OutTangentX;
  const double m1 = scale * b.InTangentY / b.InTangentX;
  // At s = 0 only the weight of a.Value is 1 and the others are 0; at s = 1 the same holds for
  // b.Value, so the curve meets both keys.
  return (2 * s * s * s - 3 * s * s + 1) * scale * a.Value + (s * s * s - 2 * s * s + s) * dt * m0 +
         (-2 * s * s * s + 3 * s * s) * scale * b.Value + (s * s * s - s * s) * dt * m1;
}

TEST(CurveGeometryTest, RotationCurvesArePlottedInUnreducedDegrees) {
  EXPECT_NEAR(PlottedValue(7.0, true), 401.0704, 1e-3);
  EXPECT_NEAR(PlottedValue(-1.0, true), -57.2958, 1e-3) << "no wrap to 302.7";
  EXPECT_EQ(PlottedValue(-1.0, false), -1.0);
  // StoredValue has to undo PlottedValue, or a value dragged or typed in degrees would drift from
  // the radians stored.
  for (double v : {-3.5, 0.0, 1.25, 720.0}) EXPECT_NEAR(StoredValue(PlottedValue(v, true), true), v, 1e-12);
  struct Case {
    const char* name;
    bool rotation;
  };
  // The word rotate counts anywhere in the name and in either case, but it must be unbroken:
  // Rota_te is no rotation.
  for (const Case& c : {Case{"Arm_RotateX", true}, Case{"spine_ROTATE_z", true}, Case{"rotate", true},
                        Case{"Leg_TranslateY", false}, Case{"Rota_te", false}, Case{"", false}}) {
    EXPECT_EQ(IsRotationCurveName(c.name), c.rotation) << c.name;
  }
}

TEST(CurveGeometryTest, SlopesComeFromTheTangentsAndVerticalOrBrokenOnesStayFinite) {
  struct Case {
    float x, y;
    bool rotation;
    double low, high;  // the slope lies in low..high
  };
  // The slope drawn for a vertical tangent is left open; it only has to be finite and at least
  // this steep.
  const double steep = 1e5;
  // The slope is y / x, so (0.6, 0.8) gives 4/3, and a rotation curve multiplies that by 57.3. An
  // X of -4.371139e-08 counts as zero: the plain quotient would be about -2.3e7 and send the curve
  // the wrong way, whereas the row wants a steep slope with the sign of Y. A NaN or infinite X and
  // the zero vector give a flat slope.
  const Case cases[] = {
      {1.0f, 0.0f, false, 0.0, 0.0},
      {0.6f, 0.8f, false, 4.0 / 3 - 1e-6, 4.0 / 3 + 1e-6},
      {0.6f, 0.8f, true, 4.0 / 3 * kDegreesPerRadian - 1e-4, 4.0 / 3 * kDegreesPerRadian + 1e-4},
      {-1.0f, 0.5f, false, -0.5, -0.5},
      {0.0f, 1.0f, false, steep, 1e300},
      {-4.371139e-08f, 1.0f, false, steep, 1e300},  // the quarter turn of the single-precision pi
      {0.0f, -1.0f, true, -1e300, -steep},
      {0.0f, 0.0f, false, 0.0, 0.0},
      {std::numeric_limits<float>::quiet_NaN(), 1.0f, false, 0.0, 0.0},
      {1.0f, std::numeric_limits<float>::infinity(), false, steep, 1e300},
      {std::numeric_limits<float>::infinity(), 1.0f, false, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    const double slope = PlottedSlope(c.x, c.y, c.rotation);
    EXPECT_TRUE(std::isfinite(slope)) << c.x << " " << c.y;
    EXPECT_GE(slope, c.low) << c.x << " " << c.y;
    EXPECT_LE(slope, c.high) << c.x << " " << c.y;
  }
}

TEST(CurveGeometryTest, CurvesThatDifferOnlyInTheirAxisLetterAreSiblings) {
  struct Case {
    const char* a;
    const char* b;
    bool siblings;
  };
  // Two names are siblings if they match, ignoring case, up to the last letter, and those last
  // letters are two different ones of X, Y and Z. The pair X and Y fails because no name is left
  // in front of the letter.
  const Case cases[] = {
      {"Hip_RotateX", "Hip_RotateY", true},        {"Hip_RotateX", "Hip_RotateZ", true},
      {"hip_rotatez", "hip_rotatex", true},        {"Hip_RotateX", "Hip_RotateX", false},
      {"Hip_RotateX", "Hip_Rotatex", false},  // the same axis
      {"Hip_RotateX", "Arm_RotateY", false},       {"Hip_RotateX", "Hip_RotateW", false},
      {"Hip_RotateX", "Hip_RotateXY", false},      {"X", "Y", false},
      {"Hip_TranslateA", "Hip_TranslateB", false},
  };
  for (const Case& c : cases) {
    // Asked in both orders, since the relation must not depend on which curve comes first.
    EXPECT_EQ(AreAxisSiblings(c.a, c.b), c.siblings) << c.a << " " << c.b;
    EXPECT_EQ(AreAxisSiblings(c.b, c.a), c.siblings) << c.b << " " << c.a;
  }
  // The axis letter is the last character of the name; a name that ends in anything but an axis
  // gives 0.
  EXPECT_EQ(AxisLetter("Knee_ScaleZ"), 'Z');
  EXPECT_EQ(AxisLetter("Knee"), 0);
}

TEST(CurveGeometryTest, TurningPointsAreWhereTheSegmentStopsRisingOrFalling) {
  // The fields are the two end values and the two end slopes, the slopes already multiplied by the
  // segment's length. For the first row the curve is 6s^3 - 9s^2 + 3s, whose slope is zero at s =
  // 0.211 and s = 0.789, hence two turns.
  const HermiteSegment segments[] = {
      {0.0, 0.0, 3.0, 3.0},                          // up, then down, then up: two turns
      {0.0, 1.0, 0.0, 0.0},                          // eased, monotonic
      {0.0, 1.0, 1.0, 1.0},                          // a straight line
      {2.0, -1.0, 4.0, -9.0},                        // overshoots at both ends
      {5.0, 5.0, -1.0, -1.0}, {0.0, 0.0, 0.0, 0.0},  // flat
  };
  for (const HermiteSegment& segment : segments) {
    SCOPED_TRACE(testing::Message() << segment.y0 << " " << segment.y1 << " " << segment.t0 << " " << segment.t1);
    EXPECT_DOUBLE_EQ(segment.At(0.0), segment.y0);
    EXPECT_DOUBLE_EQ(segment.At(1.0), segment.y1);
    std::array<double, 2> turns{};
    const int count = segment.TurningPoints(turns);
    // The sampled curve changes direction exactly near the turns found.
    std::vector<double> changes;
    double previous = segment.At(0.001) - segment.At(0.0);
    for (int i = 2; i <= 1000; ++i) {
      const double step = segment.At(i / 1000.0) - segment.At((i - 1) / 1000.0);
      if (step * previous < 0.0) changes.push_back((i - 1) / 1000.0);
      // Steps of exactly zero are passed over, so a turn whose top falls between two equal samples
      // is still seen as a change of sign. Flat segments never set a direction and so give no
      // turns.
      if (step != 0.0) previous = step;
    }
    ASSERT_EQ(static_cast<std::size_t>(count), changes.size());
    for (int k = 0; k < count; ++k)
      EXPECT_NEAR(turns[static_cast<std::size_t>(k)], changes[static_cast<std::size_t>(k)], 2e-3);
    // Checked one way only: a segment reported as monotonic must have no turns, but one without
    // turns need not be reported as monotonic.
    if (segment.Monotonic()) {
      EXPECT_EQ(count, 0);
    }
    double reach = 0.0;
    for (int i = 0; i <= 100; ++i) {
      const double v = segment.At(i / 100.0);
      // How far the curve goes above the higher end or below the lower one. It starts at zero, so
      // a curve that stays between its ends has a reach of zero.
      reach = std::max({reach, v - std::max(segment.y0, segment.y1), std::min(segment.y0, segment.y1) - v});
    }
    EXPECT_LE(reach, segment.Bulge() + 1e-12) << "the bulge bounds the overshoot";
  }
}

TEST(CurveGeometryTest, FramingAllTakesTheOvershootOfEverySegment) {
  // A cosine and sine pair, so the tangents built from them have length one, as a direction would.
  const float c = 0.6f, s = 0.8f;  // slope 4/3
  struct Case {
    const char* what;
    bool rotation;
    std::vector<MadKeyframe> keys;
  };
  const Case cases[] = {
      {"overshoot above and below", false, {Key(0, 0, 1, 0, 1, 3), Key(1, 0.1, 1, 3, 1, 0), Key(2, 0.05)}},
      {"rotation in degrees", true, {Key(0, 0.1, 1, 0, c, s), Key(0.5, 0.2, c, -s, c, -s), Key(3, 0.15, c, s, 1, 0)}},
      {"monotonic", false, {Key(0, 0), Key(1, 1), Key(2, 3)}},
      {"times going back", false, {Key(0, 0, 1, 0, c, s), Key(2, 1, c, -s, c, -s), Key(1, -1, c, s, c, s)}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    const double scale = t.rotation ? kDegreesPerRadian : 1.0;
    // These limits come from sampling every segment 2001 times, with no use of turning points, so
    // they check the framing by another route.
    double lo = kInf, hi = -kInf, first = kInf, last = -kInf;
    for (std::size_t i = 0; i + 1 < t.keys.size(); ++i) {
      for (int j = 0; j <= 2000; ++j) {
        const double v = HermiteValue(t.keys[i], t.keys[i + 1], j / 2000.0, scale);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
    }
    for (const MadKeyframe& key : t.keys) {
      // Takes the least and greatest time of all keys, because in the case with times going back
      // the last key is not the latest one.
      first = std::min(first, key.Time);
      last = std::max(last, key.Time);
    }
    const CurveRange range = FramedRange(t.keys.data(), static_cast<int>(t.keys.size()), t.rotation);
    // The padding at each end is a share of the unpadded extent, not of the padded one.
    const double pad = (hi - lo) * kFramePadding;
    // The value limits get a wider tolerance than the times below because the samples may miss the
    // very top of a turn by a little.
    EXPECT_NEAR(range.valueMin, lo - pad, 1e-6 * (hi - lo)) << "the lowest point of the drawn curve, padded";
    EXPECT_NEAR(range.valueMax, hi + pad, 1e-6 * (hi - lo));
    EXPECT_NEAR(range.timeMin, first - (last - first) * kFramePadding, 1e-12);
    EXPECT_NEAR(range.timeMax, last + (last - first) * kFramePadding, 1e-12);
  }

  // A vertical tangent overshoots only as far as the steepest slope drawn:
  // such a segment is framed by its ends.
  const std::vector<MadKeyframe> vertical = {Key(0, 0, 1, 0, 0, 1), Key(1, 1, 1, 0, 1, 0)};
  const CurveRange steep = FramedRange(vertical.data(), 2, false);
  // The ends are 0 and 1, so the extent is 1 and the padding is added to it as it stands.
  EXPECT_NEAR(steep.valueMax, 1 + kFramePadding, 1e-12);
  EXPECT_NEAR(steep.valueMin, -kFramePadding, 1e-12);

  // Non-finite keyframes are left out, and so are the segments they end.
  const std::vector<MadKeyframe> odd = {Key(0, 0), Key(1, kNaN, 1, 0, 1, 5), Key(kInf, 3), Key(2, 1)};
  const CurveRange range = FramedRange(odd.data(), 4, false);
  // Only the keys at times 0 and 2 remain, with the values 0 and 1. The limits leave room for the
  // padding but would be passed if the key at infinity, the value 3 or the steep tangent of the
  // NaN key were counted.
  EXPECT_LT(range.timeMax, 3.0);
  EXPECT_LT(range.valueMax, 2.0);
  // A single time or a flat curve gets a span of its own; nothing finite gives the default.
  const std::vector<MadKeyframe> flat = {Key(4, 2.5), Key(4, 2.5)};
  // Both keys share one time and one value, so both extents are zero; without a span of their own
  // the mapping would divide by zero.
  const CurveRange one = FramedRange(flat.data(), 2, false);
  EXPECT_LT(one.timeMin, 4.0);
  EXPECT_GT(one.timeMax, 4.0);
  EXPECT_LT(one.valueMin, 2.5);
  EXPECT_GT(one.valueMax, 2.5);
  const std::vector<MadKeyframe> none = {Key(kNaN, 0), Key(0, kInf)};
  EXPECT_EQ(FramedRange(none.data(), 2, false), CurveRange{});
  // A null pointer is accepted as long as the count is zero.
  EXPECT_EQ(FramedRange(nullptr, 0, false), CurveRange{});
}

// A segment a hair past the monotonic bound (a tangent term of more than
// three times the rise, the other flat) runs past its end and comes back.
// The framed range, less its padding, still holds every point of it.
TEST(CurveGeometryTest, FramingHoldsTheOvershootOfSegmentsJustPastTheMonotonicBound) {
  // A keyframe at `time` with the value and the in- and out-slopes given.
  const auto sloped = [](double time, double value, double in, double out) {
    // Dividing by the length turns a slope into a unit tangent whose Y over X is that slope again:
    // 3.05 gives about (0.312, 0.950).
    const double inLength = std::hypot(1.0, in);
    const double outLength = std::hypot(1.0, out);
    return Key(time, value, static_cast<float>(1.0 / inLength), static_cast<float>(in / inLength),
               static_cast<float>(1.0 / outLength), static_cast<float>(out / outLength));
  };
  struct Case {
    const char* what;
    bool rotation;
    std::vector<MadKeyframe> keys;
  };
  // The bound concerns the slope times the segment's length against the rise. Over a span of 2 a
  // slope of 1.6 counts as 3.2; in the case of three segments 6.4 over half a unit is 3.2 again;
  // for the rotation curve 1.65 against a rise of 0.5 is 3.3.
  const Case cases[] = {
      {"leaving at 3.05 times the rise", false, {sloped(0, 0, 0, 3.05), sloped(1, 1, 0, 0)}},
      {"arriving at 3.05 times the rise", false, {sloped(0, 0, 0, 0), sloped(1, 1, 3.05, 0)}},
      {"leaving at 3.5 times a fall", false, {sloped(0, 1, 0, -3.5), sloped(1, 0, 0, 0)}},
      {"leaving at 4 times the rise", false, {sloped(0, 0, 0, 4), sloped(1, 1, 0, 0)}},
      {"over a span of 2", false, {sloped(0, 0, 0, 1.6), sloped(2, 1, 0, 0)}},
      {"the middle one of three segments",
       false,
       {sloped(0, 0.5, 0, 0), sloped(1, 0, 0, 6.4), sloped(1.5, 1, 0, 0), sloped(3, 0.2, 0, 0)}},
      {"a rotation curve in degrees", true, {sloped(0, 0, 0, 1.65), sloped(1, 0.5, 0, 0)}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    // The curve as the graph and madtool evaluate it, 10,000 times a segment.
    const int n = static_cast<int>(t.keys.size());
    double lo = kInf, hi = -kInf;
    for (int i = 0; i + 1 < n; ++i) {
      const double from = t.keys[static_cast<std::size_t>(i)].Time;
      const double span = t.keys[static_cast<std::size_t>(i) + 1].Time - from;
      for (int j = 0; j <= 10000; ++j) {
        const double v = CurveValueAt(t.keys.data(), n, from + span * (j / 10000.0), t.rotation);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
    }
    const CurveRange range = FramedRange(t.keys.data(), n, t.rotation);
    // The padded range has to hold the curve in any case; the checks after it are stricter and
    // take the padding off first.
    EXPECT_LE(range.valueMin, lo);
    EXPECT_GE(range.valueMax, hi);
    // The padding is a share of the framed extent at each end.
    const double mid = range.valueMin * 0.5 + range.valueMax * 0.5;
    // The framed range is the extent times 1 + 2 * kFramePadding, so dividing by that gives back
    // half the unpadded extent. This matters because the overshoot is tiny: leaving at 3.05 times
    // the rise passes the end by only about 0.000017 of it, which the padding alone would hide.
    const double half = (range.valueMax * 0.5 - range.valueMin * 0.5) / (1.0 + 2.0 * kFramePadding);
    const double rounding = 1e-12 * half;
    EXPECT_LE(mid - half, lo + rounding) << "the lowest point framed, before the padding";
    EXPECT_GE(mid + half, hi - rounding) << "the highest point framed, before the padding";
  }
}

TEST(CurveGeometryTest, TheMappingGoesToPixelsAndBackAndZoomsAboutItsAnchor) {
  const PlotRect plot{50, 30, 800, 400};
  struct Case {
    CurveRange range;
    CurvePoint point;
  };
  // The ranges go from tiny to huge, and one lies far from zero, where the span is small against
  // the times. In the first row the point (0.5, 3) lands at x = 50 + 800 / 4 = 250 and y = 30 +
  // 400 / 2 = 230.
  const Case cases[] = {
      {{0, 2, -1, 7}, {0.5, 3}},
      {{-1e6, 1e6, -1e-6, 1e-6}, {3e5, 2e-7}},
      {{1e6, 1e6 + 1, 1e-6, 2e-6}, {1e6 + 0.25, 1.5e-6}},
      {{-1e300, 1e300, -1e300, 1e300}, {5e299, -5e299}},  // no span overflows
  };
  for (const Case& c : cases) {
    const PlotMapping mapping(plot, c.range);
    // The earliest time and the highest value map to the top left corner, as pixel rows count
    // downwards while values grow upwards.
    const PlotPoint corner = mapping.Map(c.range.timeMin, c.range.valueMax);
    EXPECT_NEAR(corner.x, plot.left, 1e-6);
    EXPECT_NEAR(corner.y, plot.top, 1e-6);
    const PlotPoint far = mapping.Map(c.range.timeMax, c.range.valueMin);
    EXPECT_NEAR(far.x, plot.Right(), 1e-6);
    EXPECT_NEAR(far.y, plot.Bottom(), 1e-6);
    const CurvePoint back = mapping.Unmap(mapping.Map(c.point.time, c.point.value));
    // These are half spans, each end halved before subtracting; the full span used below is twice
    // that.
    const double spanT = c.range.timeMax * 0.5 - c.range.timeMin * 0.5;
    const double spanV = c.range.valueMax * 0.5 - c.range.valueMin * 0.5;
    EXPECT_NEAR(back.time, c.point.time, spanT * 1e-9);
    EXPECT_NEAR(back.value, c.point.value, spanV * 1e-9);
    EXPECT_NEAR(mapping.PixelsPerTime(), plot.width / (2 * spanT), 1e-9 * plot.width / (2 * spanT));

    const CurvePoint anchor{c.point.time, c.point.value};
    const PlotPoint before = mapping.Map(anchor.time, anchor.value);
    // The factors scale the distance from the anchor to each end. Times 0..2 zoomed by 0.5 about
    // 0.5 become 0.25..1.25, and the anchor is still a quarter of the way across, so it keeps its
    // pixel.
    const CurveRange zoomed = ZoomedAbout(c.range, anchor, 0.5, 0.25);
    const PlotPoint after = PlotMapping(plot, zoomed).Map(anchor.time, anchor.value);
    EXPECT_NEAR(after.x, before.x, 1e-6);
    EXPECT_NEAR(after.y, before.y, 1e-6);
    EXPECT_NEAR(zoomed.timeMax * 0.5 - zoomed.timeMin * 0.5, spanT * 0.5, spanT * 1e-9);
  }
  // Broken ranges are mended: ordered, finite, never empty.
  const CurveRange swapped = Normalised({3, 1, kNaN, 1});
  EXPECT_EQ(swapped.timeMin, 1);
  EXPECT_EQ(swapped.timeMax, 3);
  // With one of the two value bounds NaN, the pair comes out as -1..1.
  EXPECT_EQ(swapped.valueMin, -1);
  EXPECT_EQ(swapped.valueMax, 1);
  const CurveRange point = Normalised({2, 2, 0, 0});
  EXPECT_LT(point.timeMin, point.timeMax);
  EXPECT_LT(point.valueMin, point.valueMax);
  // The shifts are in curve units, not pixels, and keep both spans: times move by 2 and values by
  // -3.
  const CurveRange moved = Shifted({0, 1, 0, 1}, 2, -3);
  EXPECT_EQ(moved, (CurveRange{2, 3, -3, -2}));
}

TEST(CurveGeometryTest, EveryDrawnPointIsTheCurvesValueAsMadtoolEvaluatesIt) {
  // A rotation curve, plotted in degrees, with turning segments, a vertical
  // tangent and a jump; every point drawn lies on CurveValueAt.
  const std::vector<MadKeyframe> keys = {Key(0, 0.5, 1, 0, 0.6f, 0.8f), Key(0.7, -0.3, 0.8f, -0.6f, 0, 1),
                                         Key(1.5, 1.2, 0.2f, 0.5f, 1, 0), Key(1.5, 0.1), Key(3, 0.4, 0.6f, -0.8f)};
  const int n = static_cast<int>(keys.size());
  const PlotMapping mapping({40, 20, 800, 400}, {-0.2, 3.2, -300, 300});
  CurvePolyline polyline;
  // No segment extremes are passed, so the line is built directly from the keyframes.
  BuildCurvePolyline(keys.data(), n, true, mapping, 1.0, polyline);
  int checked = 0;
  for (PlotPoint p : polyline.points) {
    const double time = mapping.Unmap(p).time;
    // Two keys share the time 1.5, so the curve has two values there, and the points on the line
    // joining them match neither.
    if (time >= 1.5 - 1e-9 && time <= 1.5 + 1e-9) continue;  // the jump's vertical line
    // The plot area covers y from 20 to 420. Points further than about 10000 pixels outside it may
    // have been moved to a limit and so need not lie on the curve.
    if (p.y <= 20 - 1e4 || p.y >= 420 + 1e4) continue;       // held near the plot area
    EXPECT_NEAR(mapping.MapValue(CurveValueAt(keys.data(), n, time, true)), p.y, 1e-6) << time;
    ++checked;
  }
  // Makes sure that the two exceptions above did not skip nearly all the points and leave the test
  // empty.
  EXPECT_GT(checked, 100);
}

TEST(CurveGeometryTest, ThePolylineFollowsTheSegmentsAndBreaksAtBrokenKeyframes) {
  const PlotRect plot{40, 20, 600, 300};
  const float c = 0.8f, s = 0.6f;
  const std::vector<MadKeyframe> keys = {
      Key(0, 0, 1, 0, c, s), Key(1, 1, c, -s, 1, 2), Key(2, 0.5), Key(3, kNaN), Key(4, 1), Key(5, 0.25)};
  const CurveRange range{-0.5, 5.5, -0.5, 1.5};
  const PlotMapping mapping(plot, range);
  CurvePolyline polyline;
  BuildCurvePolyline(keys.data(), static_cast<int>(keys.size()), false, mapping, 1.0, polyline);
  // The key at index 3 has no finite value, so the segments on both sides of it are dropped. What
  // remains is one run through keys 0 to 2 and another through keys 4 and 5.
  ASSERT_EQ(polyline.runStarts.size(), 2u) << "broken around the NaN value";
  // The indices of the first keys of the segments still drawn.
  for (std::size_t i : {0u, 1u, 4u}) {
    // Every drawn segment passes through its ends and follows the Hermite curve.
    for (int j = 0; j <= 20; ++j) {
      const double t = keys[i].Time + j / 20.0 * (keys[i + 1].Time - keys[i].Time);
      const PlotPoint p = mapping.Map(t, HermiteValue(keys[i], keys[i + 1], j / 20.0));
      EXPECT_LT(polyline.DistanceTo(p), 0.5) << i << " " << j;
    }
  }
  for (PlotPoint p : polyline.points) {
    const CurvePoint at = mapping.Unmap(p);
    ASSERT_FALSE(at.time > 2.0 + 1e-9 && at.time < 4.0 - 1e-9) << "nothing is drawn next to the NaN keyframe";
    // Picks the segment by time. Times between 2 and 4 were ruled out by the check above, so
    // anything past 3 belongs to the last segment.
    const std::size_t i = at.time > 3.0 ? 4 : at.time > 1.0 ? 1 : 0;
    // The difference in time serves as s directly because each of these segments lasts exactly one
    // unit.
    const double value = HermiteValue(keys[i], keys[i + 1], at.time - keys[i].Time);
    EXPECT_LT(std::abs(mapping.MapValue(value) - p.y), 0.05);
  }
  EXPECT_GT(polyline.Length(), plot.width * 0.5);

  // Zoomed onto the last segment, the others are not built.
  BuildCurvePolyline(keys.data(), static_cast<int>(keys.size()), false, PlotMapping(plot, {4.2, 4.8, 0, 2}), 1.0,
                     polyline);
  // The visible times 4.2..4.8 lie inside the last segment, so one run remains although its ends
  // are outside the plot. Its points may lie beyond the area, but only within the 10000 pixels
  // checked next.
  ASSERT_EQ(polyline.runStarts.size(), 1u);
  for (PlotPoint p : polyline.points) EXPECT_TRUE(plot.Grown(10000).Contains(p));
}

TEST(CurveGeometryTest, ADenseCurveKeepsAFewPointsPerColumnAndItsTurns) {
  // 20000 keyframes over 500 pixels: each segment is narrower than a pixel,
  // and its tangents make it turn beyond its ends.
  std::vector<MadKeyframe> keys;
  // A small generator of its own, whose unsigned arithmetic wraps round by rule, so every run and
  // platform gets the same keyframes.
  unsigned state = 7;
  for (int k = 0; k < 20000; ++k) {
    state = state * 1103515245u + 12345u;
    // Gives slopes from -3 to about 3.66. The in- and out-slopes of a key are opposite, so the
    // curve has a kink at most keys.
    const float slope = static_cast<float>((state >> 8) % 2000) / 300.0f - 3.0f;
    keys.push_back(Key(k / 40.0, std::sin(k / 900.0), 1, slope, 1, -slope));
  }
  const PlotRect plot{0, 0, 500, 300};
  const PlotMapping mapping(plot, FramedRange(keys.data(), 20000, false));
  SegmentExtremes extremes;
  extremes.Build(keys.data(), 20000, false);
  // The fast path needs usable extremes; without this check the two runs that pass them might
  // prove nothing.
  ASSERT_TRUE(extremes.Usable());
  // Segment by segment, and column by column from the extremes of the segments in it.
  for (const auto& [scale, fast] :
       {std::pair{1.0, false}, std::pair{2.0, false}, std::pair{1.0, true}, std::pair{2.0, true}}) {
    SCOPED_TRACE(testing::Message() << scale << (fast ? " with the extremes" : ""));
    CurvePolyline polyline;
    BuildCurvePolyline(keys.data(), 20000, false, mapping, scale, polyline, fast ? &extremes : nullptr);
    // The number of points depends on the device columns and not on the keyframes: at most 2008 at
    // scale 1 and 4008 at scale 2, for 20000 keys.
    EXPECT_LE(polyline.points.size(), static_cast<std::size_t>(4 * (plot.width * scale + 2)));
    // Points must run from left to right; the binary search below relies on it as well.
    EXPECT_TRUE(std::is_sorted(polyline.points.begin(), polyline.points.end(),
                               [](PlotPoint a, PlotPoint b) { return a.x < b.x; }));
    double worst = 0.0;
    for (std::size_t k = 0; k + 1 < keys.size(); k += 7) {
      for (double s : {0.0, 0.3, 0.7}) {
        const PlotPoint p = mapping.Map(keys[k].Time + s / 40.0, HermiteValue(keys[k], keys[k + 1], s));
        const auto from = std::lower_bound(polyline.points.begin(), polyline.points.end(), p.x - 2.0,
                                           [](PlotPoint q, double x) { return q.x < x; });
        double nearest = kInf;
        // Starts one point earlier, so that a piece of the line that begins left of the search
        // window but reaches into it is not missed.
        for (auto i = from == polyline.points.begin() ? from : from - 1;
             i + 1 < polyline.points.end() && i->x <= p.x + 2.0; ++i) {
          // The vertical span of a segment of the polyline that covers p's column.
          if (p.x < std::min(i->x, (i + 1)->x) - 1.0 / scale || p.x > std::max(i->x, (i + 1)->x) + 1.0 / scale)
            continue;
          const double low = std::min(i->y, (i + 1)->y), high = std::max(i->y, (i + 1)->y);
          // The distance is zero when the point lies within the vertical reach of the drawn piece.
          // A column that stands for many keys is a vertical stroke, so only its reach can be
          // compared.
          nearest = std::min(nearest, p.y < low ? low - p.y : p.y > high ? p.y - high : 0.0);
        }
        worst = std::max(worst, nearest);
      }
    }
    EXPECT_LE(worst, 1.0) << "every point of the curve is within a pixel of a drawn column";
    // And every drawn point lies on the curve.
    for (PlotPoint p : polyline.points) {
      const double t = mapping.UnmapTime(p.x);
      // The keys are 1/40 apart, so time times 40 is the position in segments. It is held between
      // the first and the last segment because a point on the edge may round to just outside.
      const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(std::max(t * 40.0, 0.0)), keys.size() - 2);
      const double s = std::clamp(t * 40.0 - static_cast<double>(k), 0.0, 1.0);
      // The test above shows that the line misses nothing; this one shows that it invents nothing,
      // as a made-up corner between two extremes would lie off the curve.
      ASSERT_LT(std::abs(mapping.MapValue(HermiteValue(keys[k], keys[k + 1], s)) - p.y), 0.05) << p.x;
    }
  }
}

TEST(CurveGeometryTest, SegmentExtremesAreTheHighestAndLowestPointsOfAnyRunOfSegments) {
  const float c = 0.6f, s = 0.8f;
  const std::vector<MadKeyframe> keys = {
      Key(0, 0, 1, 0, c, s), Key(1, 0.2, c, -s, c, -s), Key(2, -0.3, 1, 0, 1, 3), Key(2.5, 0.1, 1, 3, 1, 0),
      Key(4, 0.5),           Key(5, 0.4, 1, 0, c, -s)};
  SegmentExtremes extremes;
  extremes.Build(keys.data(), static_cast<int>(keys.size()), true);
  ASSERT_TRUE(extremes.Usable());
  // Tries every run of the five segments. Over(first, last) covers the segments from key `first`
  // to key `last`, so `last` is the key that ends the run, not one more segment.
  for (int first = 0; first < 5; ++first) {
    for (int last = first + 1; last <= 5; ++last) {
      double low = kInf, high = -kInf;
      for (int k = first; k < last; ++k) {
        for (int j = 0; j <= 4000; ++j) {
          const double v = HermiteValue(keys[static_cast<std::size_t>(k)], keys[static_cast<std::size_t>(k) + 1],
                                        j / 4000.0, kDegreesPerRadian);
          low = std::min(low, v);
          high = std::max(high, v);
        }
      }
      const SegmentExtremes::Extreme e = extremes.Over(first, last);
      EXPECT_NEAR(e.lowValue, low, 1e-5) << first << ".." << last;
      EXPECT_NEAR(e.highValue, high, 1e-5) << first << ".." << last;
      // The times of the extremes must lie inside the run, because the polyline is drawn from
      // them.
      EXPECT_GE(e.lowTime, keys[static_cast<std::size_t>(first)].Time);
      EXPECT_LE(e.highTime, keys[static_cast<std::size_t>(last)].Time);
    }
  }
  EXPECT_EQ(extremes.LastAtOrBefore(0, 2.2), 2);
  // Key 3, at 2.5, is already past 2.2, yet the answer is still 2: the first argument only says
  // where to start looking and may lie too far on.
  EXPECT_EQ(extremes.LastAtOrBefore(3, 2.2), 2);
  // A time after the last key gives the last key.
  EXPECT_EQ(extremes.LastAtOrBefore(0, 9.0), 5);
  // Times that go back, and keyframes that are not finite, are not taken.
  for (const std::vector<MadKeyframe>& odd :
       {std::vector<MadKeyframe>{Key(0, 0), Key(2, 1), Key(1, 0)},
        std::vector<MadKeyframe>{Key(0, 0), Key(1, kNaN), Key(2, 0)}, std::vector<MadKeyframe>{Key(0, 0), Key(kInf, 1)},
        std::vector<MadKeyframe>{Key(0, 0)}}) {
    // The object that was usable before is filled again, so a refused build must also clear the
    // earlier state.
    extremes.Build(odd.data(), static_cast<int>(odd.size()), false);
    EXPECT_FALSE(extremes.Usable());
  }
}

TEST(CurveGeometryTest, KeyframeMarksAreAtLeastTheSpacingApartAndCoverEveryKeyframe) {
  std::vector<MadKeyframe> keys;
  // The keys span 50 units on 400 pixels, which is more than twelve to a pixel column, so most of
  // them cannot have a mark of their own.
  for (int k = 0; k < 5000; ++k) keys.push_back(Key(k * 0.01, std::sin(k * 0.05) + (k % 7) * 0.01));
  keys.push_back(Key(kNaN, 0));
  keys.push_back(Key(1000, 0));  // outside the plot
  const PlotRect plot{10, 10, 400, 200};
  const PlotMapping mapping(plot, {0, 50, -1.2, 1.2});
  std::vector<PlotPoint> marks;
  std::vector<std::uint8_t> cells;
  for (int spacing : {1, 4, 9}) {
    SCOPED_TRACE(spacing);
    SpacedMarks(keys.data(), static_cast<int>(keys.size()), false, mapping, 3.0, spacing, marks, cells);
    ASSERT_FALSE(marks.empty());
    for (std::size_t a = 0; a < marks.size(); ++a) {
      ASSERT_TRUE(plot.Grown(3.0).Contains(marks[a]));
      for (std::size_t b = a + 1; b < marks.size(); ++b) {
        // Marks crowd each other only when they are too close in both directions. The spacing is a
        // square, not a circle, so one mark may stand right above another at the full distance.
        ASSERT_FALSE(std::abs(marks[a].x - marks[b].x) < spacing && std::abs(marks[a].y - marks[b].y) < spacing)
            << "marks " << a << " and " << b << " crowd each other";
      }
    }
    // Leaves out the last two keys, the NaN one and the one at time 1000, which get no mark.
    for (std::size_t k = 0; k + 2 < keys.size(); ++k) {
      const PlotPoint p = mapping.Map(keys[k].Time, keys[k].Value);
      const bool covered = std::any_of(marks.begin(), marks.end(), [&](PlotPoint m) {
        // Keyframe positions are rounded down to whole pixels before they are compared with the
        // marks.
        return std::abs(m.x - std::floor(p.x)) < spacing && std::abs(m.y - std::floor(p.y)) < spacing;
      });
      ASSERT_TRUE(covered) << "keyframe " << k << " shows through a mark near it";
    }
  }
  // One unit of time is 8 pixels and one of value about 83, so the three keys lie within 0.8
  // pixels across and 0.9 down.
  const std::vector<MadKeyframe> close = {Key(10, 0), Key(10.05, 0.005), Key(10.1, -0.005)};
  SpacedMarks(close.data(), 3, false, mapping, 3.0, 4, marks, cells);
  EXPECT_EQ(marks.size(), 1u) << "three keyframes within a pixel of each other: one mark";
}

// The trees the graph keeps for the framing and for the segment extremes,
// patched after each edit of a few keyframes, always equal the ones built
// anew: the same framed range, the same extremes of any run of segments, the
// same polyline; and keyframe marks found again from the first changed
// keyframe on are the ones found anew.
TEST(CurveGeometryTest, PatchedFramingAndExtremesEqualTheOnesBuiltAnew) {
  // The fixed seed repeats the same edits on every run, so the edit number in a failure message
  // leads back to the same state.
  std::mt19937_64 random(99);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const auto chance = [&](double p) { return unit(random) < p; };
  for (const bool rotation : {false, true}) {
    // One keyframe has no segment at all and two have a single one; the larger counts make trees
    // of several levels.
    for (const int count : {1, 2, 3, 17, 1000}) {
      std::vector<MadKeyframe> keys;
      for (int k = 0; k < count; ++k) {
        // The angle stays within a quarter turn of zero, so the tangents start with a positive X
        // and none is vertical until an edit makes it so.
        const float angle = static_cast<float>(unit(random) * 3.0 - 1.5);
        keys.push_back(Key(k * 0.1, std::sin(k * 0.05) + unit(random) * 0.2, std::cos(angle), std::sin(angle),
                           std::cos(angle), std::sin(angle)));
      }
      FramingTree framing;
      SegmentExtremes patched;
      framing.Build(keys.data(), count, rotation);
      patched.Build(keys.data(), count, rotation);
      // The mapping is fixed before the edits and not framed again, as marks kept from an earlier
      // call are only valid for the same mapping.
      const PlotMapping mapping(PlotRect{10, 10, 700, 300}, FramedRange(keys.data(), count, rotation));
      std::vector<int> broken;  // keyframes an edit broke
      int usable = 0;
      std::vector<PlotPoint> marks;
      std::vector<int> markKeys;
      std::vector<std::uint8_t> cells;
      // This first full pass, from key 0, fills `marks` and `markKeys`, which the later calls
      // carry on from. Both must therefore be left untouched between edits.
      SpacedMarks(keys.data(), count, rotation, mapping, 3.0, 4, marks, markKeys, cells, 0);
      for (int edit = 0; edit < 300; ++edit) {
        // A few keyframes in a row, now and then at either end; now and then
        // broken (not finite, or earlier than the one before), and mended later.
        const bool mend = !broken.empty() && chance(0.4);
        int first = chance(0.1) ? 0 : chance(0.1) ? count - 1 : static_cast<int>(random() % count);
        if (mend) {
          first = broken.back();
          broken.pop_back();
        }
        // Up to three keys in a row, cut off at the last one; a mending edit touches only the
        // broken key.
        const int last = mend ? first : std::min(count - 1, first + static_cast<int>(random() % 3));
        for (int k = first; k <= last; ++k) {
          MadKeyframe& key = keys[static_cast<std::size_t>(k)];
          const bool breaks = !mend && chance(0.15);
          if (breaks) broken.push_back(k);
          // About a third of the breaks make the value non-finite, half of the others send the
          // time back, and the rest make the tangent vertical.
          if (breaks && chance(0.34)) {
            key.Value = chance(0.5) ? kNaN : kInf;
          } else if (breaks && chance(0.5)) {
            // Earlier than every ordinary time, so the order breaks unless this is the first key.
            key.Time = -1.0;
          } else if (breaks) {
            key.OutTangentX = 0.0f;  // vertical
          } else {
            // Moves the key by at most 0.045 either way, less than half the distance of 0.1
            // between keys, so intact neighbours never change places.
            key.Time = k * 0.1 + (unit(random) - 0.5) * 0.09;
            key.Value = std::sin(k * 0.05) + unit(random) * (chance(0.1) ? 5.0 : 0.2);
            key.InTangentY = static_cast<float>(unit(random) - 0.5);
            // Undoes a vertical tangent left by an earlier edit, just as the lines above replace a
            // broken time or value.
            key.OutTangentX = 0.8f;
          }
        }
        // The keyframes are changed first and the trees patched afterwards, with both ends of the
        // changed run included. Each patch starts from the result of the one before, so an error
        // would add up over the 300 edits.
        framing.Update(keys.data(), count, rotation, first, last);
        patched.Update(keys.data(), count, rotation, first, last);
        SegmentExtremes built;
        built.Build(keys.data(), count, rotation);
        ASSERT_EQ(framing.Range(), FramedRange(keys.data(), count, rotation)) << "edit " << edit;
        // The marks from the first changed keyframe on, and all of them anew.
        SpacedMarks(keys.data(), count, rotation, mapping, 3.0, 4, marks, markKeys, cells, first);
        // Uses the overload without a start key, which finds every mark anew. Both calls share
        // `cells`, so a later call cannot count on what an earlier one left in it.
        std::vector<PlotPoint> allMarks;
        SpacedMarks(keys.data(), count, rotation, mapping, 3.0, 4, allMarks, cells);
        ASSERT_EQ(marks.size(), allMarks.size()) << "edit " << edit;
        // Compares the bytes, so even a difference in the last bit fails. The test for empty comes
        // first because an empty vector may have a null pointer.
        ASSERT_TRUE(marks.empty() || std::memcmp(marks.data(), allMarks.data(), marks.size() * sizeof(PlotPoint)) == 0)
            << "edit " << edit;
        ASSERT_EQ(patched.Usable(), built.Usable()) << "edit " << edit;
        // Unusable extremes have nothing to compare. It also protects the probes below: a single
        // keyframe is never usable, and with a count of 1 the remainder by count - 1 would divide
        // by zero.
        if (!built.Usable()) continue;
        ++usable;
        for (int probe = 0; probe < 20; ++probe) {
          const int a = static_cast<int>(random() % (count - 1));
          // b lies between a + 1 and the last key, so each run holds at least one segment.
          const int b = a + 1 + static_cast<int>(random() % (count - 1 - a));
          const SegmentExtremes::Extreme x = patched.Over(a, b);
          const SegmentExtremes::Extreme y = built.Over(a, b);
          ASSERT_EQ(std::memcmp(&x, &y, sizeof x), 0) << "edit " << edit << ", segments " << a << " to " << b;
          const double time = unit(random) * count * 0.1;
          ASSERT_EQ(patched.LastAtOrBefore(a, time), built.LastAtOrBefore(a, time));
        }
        CurvePolyline fromPatched;
        CurvePolyline fromBuilt;
        // The two lines differ only in the extremes passed in, so a difference between them comes
        // from the patching.
        BuildCurvePolyline(keys.data(), count, rotation, mapping, 1.0, fromPatched, &patched);
        BuildCurvePolyline(keys.data(), count, rotation, mapping, 1.0, fromBuilt, &built);
        ASSERT_EQ(fromPatched.runStarts, fromBuilt.runStarts) << "edit " << edit;
        ASSERT_EQ(fromPatched.points.size(), fromBuilt.points.size()) << "edit " << edit;
        ASSERT_TRUE(fromPatched.points.empty() || std::memcmp(fromPatched.points.data(), fromBuilt.points.data(),
                                                              fromPatched.points.size() * sizeof(PlotPoint)) == 0)
            << "edit " << edit;
      }
      if (count > 1) {
        // Of the 300 edits more than 50 must have reached the comparisons; otherwise the broken
        // keys would have kept the trees unusable and the test would pass without checking them.
        EXPECT_GT(usable, 50) << count << " keyframes: the patched trees were compared";
      }
    }
  }
}

}  // namespace
}  // namespace orbel::ui
