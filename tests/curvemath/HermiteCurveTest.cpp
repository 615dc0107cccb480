// A curve evaluated between its keyframes: the Hermite segments in list
// order, the ends held, rotation curves in unreduced degrees, and the slopes
// on either side of a keyframe.

#include "HermiteCurve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include "MadKeyframe.h"
#include "RotationCurves.h"

namespace {

using orbel::CurveSlopeAt;
using orbel::CurveValueAt;
using orbel::HermiteSegment;
using orbel::MadKeyframe;
using orbel::SegmentStartAt;
using orbel::TimesNeverGoBack;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A keyframe whose tangents have the slopes `in` and `out`, as unit vectors.
MadKeyframe Key(double time, double value, double in = 0.0, double out = 0.0) {
  const double inLength = std::hypot(1.0, in);
  const double outLength = std::hypot(1.0, out);
  return MadKeyframe{time,
                     value,
                     static_cast<float>(1.0 / inLength),
                     static_cast<float>(in / inLength),
                     static_cast<float>(1.0 / outLength),
                     static_cast<float>(out / outLength)};
}

double SlopeOf(float x, float y) { return static_cast<double>(y) / static_cast<double>(x); }

// The cubic from a to b worked out on its own: the polynomial with the
// values and slopes of the two keyframes at their times.
double Cubic(const MadKeyframe& a, const MadKeyframe& b, double time) {
  const double h = b.Time - a.Time;
  const double m0 = SlopeOf(a.OutTangentX, a.OutTangentY);
  const double m1 = SlopeOf(b.InTangentX, b.InTangentY);
  const double d = (b.Value - a.Value) / h;
  const double c2 = (3.0 * d - 2.0 * m0 - m1) / h;
  const double c3 = (m0 + m1 - 2.0 * d) / (h * h);
  const double u = time - a.Time;
  return a.Value + u * (m0 + u * (c2 + u * c3));
}

TEST(HermiteCurveTest, ValuesFollowTheSegmentsBetweenNeighbouringKeyframes) {
  const std::vector<MadKeyframe> keys = {Key(0.0, 1.0, 0.0, 2.0), Key(0.5, 3.0, -1.0, 4.0), Key(2.0, -1.0, 0.5, 0.5),
                                         Key(2.25, 0.0, 3.0, 0.0)};
  const int n = static_cast<int>(keys.size());
  for (const MadKeyframe& key : keys) EXPECT_EQ(CurveValueAt(keys.data(), n, key.Time, false), key.Value);
  for (int i = 0; i + 1 < n; ++i) {
    const MadKeyframe& a = keys[static_cast<std::size_t>(i)];
    const MadKeyframe& b = keys[static_cast<std::size_t>(i) + 1];
    for (double s : {0.1, 0.25, 0.5, 0.9, 0.999}) {
      const double time = a.Time + s * (b.Time - a.Time);
      EXPECT_NEAR(CurveValueAt(keys.data(), n, time, false), Cubic(a, b, time), 1e-12) << time;
      // The slope is the cubic's derivative, the same from either side.
      const double step = 1e-6;
      const double numeric = (Cubic(a, b, time + step) - Cubic(a, b, time - step)) / (2.0 * step);
      EXPECT_NEAR(CurveSlopeAt(keys.data(), n, time, false, true), numeric, 1e-6) << time;
      EXPECT_NEAR(CurveSlopeAt(keys.data(), n, time, false, false), numeric, 1e-6) << time;
    }
  }
  // Outside the keyframes the end values hold, and the curve is flat there.
  EXPECT_EQ(CurveValueAt(keys.data(), n, -5.0, false), 1.0);
  EXPECT_EQ(CurveValueAt(keys.data(), n, 1e300, false), 0.0);
  EXPECT_EQ(CurveSlopeAt(keys.data(), n, -5.0, false, false), 0.0);
  EXPECT_EQ(CurveSlopeAt(keys.data(), n, 3.0, false, true), 0.0);
  // At a keyframe the slopes are its in- and out-tangent, also at the ends.
  EXPECT_NEAR(CurveSlopeAt(keys.data(), n, 0.5, false, true), -1.0, 1e-6);
  EXPECT_NEAR(CurveSlopeAt(keys.data(), n, 0.5, false, false), 4.0, 1e-6);
  EXPECT_NEAR(CurveSlopeAt(keys.data(), n, 0.0, false, false), 2.0, 1e-6);
  EXPECT_NEAR(CurveSlopeAt(keys.data(), n, 2.25, false, true), 3.0, 1e-6);
}

TEST(HermiteCurveTest, RotationCurvesGiveTheUnreducedDegreesTheGraphPlots) {
  const std::vector<MadKeyframe> keys = {Key(0.0, -1.0, 0.0, 1.0), Key(1.0, 7.0, 2.0, 0.0)};
  const double perRadian = 180.0 / static_cast<double>(std::numbers::pi_v<float>);
  for (double time : {-1.0, 0.0, 0.3, 0.7, 1.0, 2.0}) {
    const double stored = CurveValueAt(keys.data(), 2, time, false);
    EXPECT_NEAR(CurveValueAt(keys.data(), 2, time, true), stored * perRadian, 1e-12 * perRadian * 8) << time;
  }
  EXPECT_EQ(CurveValueAt(keys.data(), 2, 0.0, true), -1.0 / static_cast<double>(std::numbers::pi_v<float>) * 180.0)
      << "not reduced into 0..360";
  EXPECT_NEAR(CurveSlopeAt(keys.data(), 2, 1.0, true, true), 2.0 * perRadian, 1e-5);
  EXPECT_TRUE(orbel::IsRotationCurveName("L_Arm1_RotateX"));
  EXPECT_TRUE(orbel::IsRotationCurveName("spine_ROTATE"));
  EXPECT_FALSE(orbel::IsRotationCurveName("L_Arm1_TranslateX"));
}

TEST(HermiteCurveTest, SharedTimesJumpAndTheLastKeyframeOfATimeHoldsFromIt) {
  // A step: 0 until time 1, 5 from time 1 on.
  const std::vector<MadKeyframe> keys = {Key(0.0, 0.0), Key(1.0, 0.0, 0.0, 7.0), Key(1.0, 5.0, -3.0, 0.0),
                                         Key(2.0, 5.0)};
  EXPECT_EQ(CurveValueAt(keys.data(), 4, 0.999, false), 0.0);
  EXPECT_EQ(CurveValueAt(keys.data(), 4, 1.0, false), 5.0);
  EXPECT_EQ(SegmentStartAt(keys.data(), 4, 1.0), 2);
  EXPECT_EQ(SegmentStartAt(keys.data(), 4, -1.0), -1);
  // Left of the time the first keyframe's in-tangent, right of it the last one's out-tangent.
  EXPECT_NEAR(CurveSlopeAt(keys.data(), 4, 1.0, false, true), 0.0, 1e-7);
  EXPECT_NEAR(CurveSlopeAt(keys.data(), 4, 1.0, false, false), 0.0, 1e-7);
  EXPECT_NEAR(CurveSlopeAt(keys.data(), 2, 1.0, false, false), 7.0, 1e-5) << "the first two keyframes alone";
  // A single keyframe is a constant; none gives NaN.
  EXPECT_EQ(CurveValueAt(keys.data() + 2, 1, -3.0, false), 5.0);
  EXPECT_EQ(CurveValueAt(keys.data() + 2, 1, 3.0, false), 5.0);
  EXPECT_TRUE(std::isnan(CurveValueAt(keys.data(), 0, 0.0, false)));
}

TEST(HermiteCurveTest, VerticalAndBrokenTangentsAreDrawnAsTheGraphHoldsThem) {
  // A vertical out-tangent is the steepest slope drawn; a NaN tangent is flat.
  const MadKeyframe vertical{0.0, 0.0, 1.0f, 0.0f, 0.0f, 1.0f};
  const MadKeyframe broken{1.0, 0.0, kNaN, 1.0f, 1.0f, 0.0f};
  const MadKeyframe keys[] = {vertical, broken};
  const MadKeyframe reference[] = {MadKeyframe{0.0, 0.0, 1.0f, 0.0f, 1.0f, 1e6f}, Key(1.0, 0.0)};
  for (double time : {0.1, 0.5, 0.8}) {
    EXPECT_NEAR(CurveValueAt(keys, 2, time, false), CurveValueAt(reference, 2, time, false), 1e-6) << time;
    EXPECT_TRUE(std::isfinite(CurveValueAt(keys, 2, time, false)));
  }
  EXPECT_EQ(CurveSlopeAt(keys, 2, 0.0, false, false), orbel::kSteepestSlope);
  EXPECT_EQ(CurveSlopeAt(keys, 2, 1.0, false, true), 0.0);
}

TEST(HermiteCurveTest, EveryKeyframeGivesItsOwnValueAtItsOwnTimeOnHostileSpans) {
  constexpr float kInfF = std::numeric_limits<float>::infinity();
  constexpr float kNaNF = std::numeric_limits<float>::quiet_NaN();
  const auto key = [](double time, double value, float x, float y) { return MadKeyframe{time, value, x, y, x, y}; };
  struct Case {
    const char* what;
    std::vector<MadKeyframe> keys;
  };
  const Case cases[] = {
      {"a vertical tangent over a span of 1e308", {key(0.0, 0.0, 0.0f, 1.0f), key(1e308, 1.0, 0.0f, 1.0f)}},
      {"the steepest slope over 1e303", {key(0.0, 5.0, 1.0f, 1e6f), key(1e303, -5.0, 1.0f, -1e6f)}},
      {"a span that overflows", {key(-1e308, 1.0, 0.0f, -1.0f), key(1e308, 2.0, 0.0f, 1.0f)}},
      {"a denormal span", {key(0.0, 1.0, 0.0f, 1.0f), key(5e-324, 2.0, 0.0f, -1.0f), key(1e-323, 3.0, 1.0f, 0.0f)}},
      {"a tiny step far out", {key(1e15, 1.0, 0.0f, 1.0f), key(1e15 + 0.125, 2.0, 0.0f, 1.0f)}},
      {"infinite tangents", {key(0.0, 1.0, 1.0f, kInfF), key(1.0, 2.0, 1.0f, -kInfF), key(2.0, 3.0, kInfF, kInfF)}},
      {"NaN and negative-zero tangents", {key(0.0, 1.0, kNaNF, 1.0f), key(1.0, 2.0, -0.0f, -1.0f)}},
      {"infinite and huge values",
       {key(0.0, 0.0, 1.0f, 0.0f), key(1.0, kInf, 1.0f, 0.0f), key(2.0, -1e308, 0.0f, 1.0f),
        key(3.0, 1e308, 0.0f, 1.0f), key(4.0, 1.0, 1.0f, 0.0f)}},
      {"a NaN value", {key(0.0, 1.0, 1.0f, 0.0f), key(1.0, kNaN, 1.0f, 0.0f), key(2.0, 2.0, 1.0f, 0.0f)}},
      {"negative zeros", {key(-0.0, -0.0, 1.0f, 1.0f), key(1.0, -0.0, 0.0f, 1.0f), key(2.0, 1.0, 1.0f, 1.0f)}},
      {"equal times",
       {key(0.0, 1.0, 0.0f, 1.0f), key(0.0, 2.0, 0.0f, 1.0f), key(0.0, 3.0, 0.0f, -1.0f), key(1e308, 4.0, 0.0f, 1.0f),
        key(1e308, 5.0, 0.0f, 1.0f)}},
  };
  const auto same = [](double got, double expected) {
    return std::isnan(expected) ? std::isnan(got)
                                : std::bit_cast<std::uint64_t>(got) == std::bit_cast<std::uint64_t>(expected);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int n = static_cast<int>(c.keys.size());
    for (int i = 0; i < n; ++i) {
      const MadKeyframe& k = c.keys[static_cast<std::size_t>(i)];
      // The last keyframe of a time holds from it on.
      if (i + 1 < n && c.keys[static_cast<std::size_t>(i) + 1].Time == k.Time) continue;
      for (bool rotation : {false, true}) {
        const double got = CurveValueAt(c.keys.data(), n, k.Time, rotation);
        const double expected = orbel::PlottedValue(k.Value, rotation);
        EXPECT_TRUE(same(got, expected)) << "keyframe " << i + 1 << (rotation ? " in degrees" : "") << ": " << got
                                         << " instead of " << expected;
      }
    }
  }
}

// How far a segment reaches beyond the range of its two ends, sampled at
// 10,001 evenly spaced parameters from 0 to 1.
double SampledReach(const HermiteSegment& segment) {
  const double lo = std::min(segment.y0, segment.y1);
  const double hi = std::max(segment.y0, segment.y1);
  double reach = 0.0;
  for (int i = 0; i <= 10000; ++i) {
    const double y = segment.At(i / 10000.0);
    reach = std::max({reach, y - hi, lo - y});
  }
  return reach;
}

// Fritsch and Carlson: a segment whose tangent terms both go along the rise
// and lie within the circle of three times the rise never turns. On the
// circle's axes the bound is tight: a hair further, and the segment runs
// past its end before it comes back.
TEST(HermiteCurveTest, MonotonicHoldsUpToTheCircleOfThreeTimesTheRiseAndNoFurtherOnItsAxes) {
  struct Case {
    const char* what;
    HermiteSegment segment;
    bool monotonic;
  };
  const Case cases[] = {
      {"on the circle, all in the first tangent", {0.0, 1.0, 3.0, 0.0}, true},
      {"on the circle, all in the second tangent", {0.0, 1.0, 0.0, 3.0}, true},
      {"on the circle, falling", {1.0, 0.0, -3.0, 0.0}, true},
      {"on the circle, both tangents (9^2 + 12^2 = 9 * 5^2)", {0.0, 5.0, 9.0, 12.0}, true},
      {"on the circle, a large rise", {-1e6, 1e6, 6e6, 0.0}, true},
      {"inside the circle", {0.0, 1.0, 2.9, 0.7}, true},
      {"eased", {0.0, 1.0, 0.0, 0.0}, true},
      {"flat", {2.0, 2.0, 0.0, 0.0}, true},
      {"just outside, the first tangent", {0.0, 1.0, 3.05, 0.0}, false},
      {"just outside, the second tangent", {0.0, 1.0, 0.0, 3.05}, false},
      {"just outside, falling", {1.0, 0.0, -3.05, 0.0}, false},
      {"just outside, a large rise", {-1e6, 1e6, 6.1e6, 0.0}, false},
      {"outside, the first tangent", {0.0, 1.0, 3.5, 0.0}, false},
      {"outside, four times the rise", {0.0, 1.0, 4.0, 0.0}, false},
      {"outside, the second tangent falling", {1.0, 0.0, 0.0, -4.0}, false},
      {"the first tangent against the rise", {0.0, 1.0, -0.01, 0.0}, false},
      {"the second tangent against the rise", {0.0, 1.0, 1.0, -0.01}, false},
      {"no rise, a tangent", {0.0, 0.0, 0.01, 0.0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.segment.Monotonic(), c.monotonic);
    // Up to the rounding of the evaluation, a few units in the last place.
    const double rounding = 1e-15 * std::max(std::abs(c.segment.y0), std::abs(c.segment.y1));
    const double reach = SampledReach(c.segment);
    if (c.monotonic) {
      EXPECT_LE(reach, rounding) << "a monotonic segment stays between its ends";
    } else {
      EXPECT_GT(reach, 1e3 * rounding) << "the sampling shows the segment beyond its ends";
    }
  }

  // Whatever the tangent terms, a segment called monotonic stays between its
  // ends: a grid of them around the circle, rising and falling.
  for (int i = -4; i <= 20; ++i) {
    for (int j = -4; j <= 20; ++j) {
      for (double rise : {1.0, -1.0}) {
        const HermiteSegment segment{0.0, rise, 0.25 * i * rise, 0.25 * j * rise};
        if (!segment.Monotonic()) continue;
        EXPECT_LE(SampledReach(segment), 1e-15) << segment.t0 << " " << segment.t1 << " " << rise;
      }
    }
  }
}

// The bulge bounds how far a segment reaches beyond its ends: 4/27 of each
// tangent term at most, which a single tangent term over no rise reaches.
TEST(HermiteCurveTest, BulgeBoundsTheReachBeyondTheEndsUpToTheWorstCase) {
  const HermiteSegment segments[] = {
      {0.0, 0.0, 1.0, 0.0},   {0.0, 0.0, 0.0, -1.0}, {0.0, 0.0, 1.0, -1.0},   {0.0, 0.0, 1.0, 1.0},
      {0.0, 1.0, 3.05, 0.0},  {0.0, 1.0, 4.0, 4.0},  {0.0, 1.0, 10.0, -10.0}, {2.0, -1.0, 4.0, -9.0},
      {5.0, 5.0, -1.0, -1.0}, {0.0, 0.0, 1e6, 0.0},  {0.0, 1.0, -0.5, 0.0},   {0.0, 0.0, 0.0, 0.0},
  };
  for (const HermiteSegment& segment : segments) {
    SCOPED_TRACE(testing::Message() << segment.y0 << " " << segment.y1 << " " << segment.t0 << " " << segment.t1);
    const double rounding = 1e-15 * std::max({std::abs(segment.y0), std::abs(segment.y1), 1.0});
    EXPECT_LE(SampledReach(segment), segment.Bulge() + rounding);
  }
  // The worst case: the bound is hardly above it.
  const HermiteSegment worst{0.0, 0.0, 1.0, 0.0};
  EXPECT_NEAR(SampledReach(worst), 4.0 / 27.0, 1e-8);
  EXPECT_LT(worst.Bulge(), 1.02 * 4.0 / 27.0);
}

TEST(HermiteCurveTest, TimesNeverGoBackAllowsEqualTimesOnly) {
  struct Case {
    std::vector<double> times;
    bool ordered;
  };
  const Case cases[] = {
      {{}, true},           {{3.0}, true},         {{0.0, 1.0, 1.0, 2.0}, true}, {{0.0, 2.0, 1.0}, false},
      {{0.0, kNaN}, false}, {{-kInf, 0.0}, false},
  };
  for (const Case& c : cases) {
    std::vector<MadKeyframe> keys;
    for (double t : c.times) keys.push_back(Key(t, 0.0));
    EXPECT_EQ(TimesNeverGoBack(keys.data(), static_cast<int>(keys.size())), c.ordered) << c.times.size();
  }
}

}  // namespace
