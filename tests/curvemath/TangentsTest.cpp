#include "Tangents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "LocaleParam.h"
#include "MadCurve.h"
#include "NumberText.h"

namespace {

using orbel::MadCurve;
using orbel::MadKeyframe;
using orbel::RecomputeTangents;
using orbel::SlopeTangent;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Tangents that no computation gives, to see which keyframes were written.
constexpr float kUntouched = 9.0f;

// The float cosine and sine of some slope angles.
constexpr float kDiagonal = 0x1.6a09e6p-1f;     // 45 degrees: 0.7071068
constexpr float kSlope5X = 0x1.91a556p-3f;      // slope 5: 0.1961161
constexpr float kSlope5Y = 0x1.f60eacp-1f;      //          0.9805807
constexpr float kVerticalX = -0x1.777a5cp-25f;  // cos 1.5707963705062866: -4.371139E-08

struct Point {
  double time;
  double value;
};

struct Tangent {
  float x;
  float y;
};

MadCurve MakeCurve(const std::vector<Point>& points) {
  MadCurve curve;
  curve.Name = "Arm_TranslateY";
  for (const Point& p : points) {
    curve.Keyframes.Append(MadKeyframe{p.time, p.value, kUntouched, kUntouched, kUntouched, kUntouched});
  }
  curve.KeyframeCount = curve.Keyframes.Size();
  return curve;
}

void ExpectTangent(const MadKeyframe& key, Tangent expected, const std::string& what) {
  EXPECT_EQ(key.InTangentX, expected.x) << what;
  EXPECT_EQ(key.InTangentY, expected.y) << what;
  EXPECT_EQ(key.OutTangentX, expected.x) << what << " (out)";
  EXPECT_EQ(key.OutTangentY, expected.y) << what << " (out)";
}

struct TangentCase {
  std::string name;
  std::vector<Point> points;
  std::vector<Tangent> expected;  // one per keyframe
};

class RecomputeTangentsTest : public orbel_test::LocaleTest {
 protected:
  static void ExpectTangents(const std::vector<TangentCase>& cases) {
    for (const TangentCase& c : cases) {
      MadCurve curve = MakeCurve(c.points);
      RecomputeTangents(curve);
      ASSERT_EQ(curve.Keyframes.Size(), static_cast<int32_t>(c.expected.size())) << c.name;
      for (int32_t i = 1; i <= curve.Keyframes.Size(); ++i) {
        ExpectTangent(curve.Keyframes(i), c.expected[static_cast<std::size_t>(i - 1)],
                      c.name + ", keyframe " + std::to_string(i));
      }
    }
  }
};
ORBEL_IN_BOTH_LOCALES(curvemath, RecomputeTangentsTest);

TEST_P(RecomputeTangentsTest, FollowsTheSlopeToTheNextKeyframe) {
  ExpectTangents({
      {"rising diagonal", {{0, 0}, {1, 1}}, {{kDiagonal, kDiagonal}, {kDiagonal, kDiagonal}}},
      {"flat then slope 5", {{0, 0}, {1, 0}, {2, 5}}, {{1, 0}, {kSlope5X, kSlope5Y}, {kSlope5X, kSlope5Y}}},
      {"falling", {{0, 2}, {2, 0}}, {{kDiagonal, -kDiagonal}, {kDiagonal, -kDiagonal}}},
      {"successor earlier in time", {{1, 0}, {0, 1}}, {{kDiagonal, -kDiagonal}, {kDiagonal, -kDiagonal}}},
      // List order, not time order: keyframe 2 looks at keyframe 3, which
      // lies earlier, and the last one looks back at keyframe 2.
      {"unsorted", {{0, 0}, {2, 2}, {1, 7}}, {{kDiagonal, kDiagonal}, {kSlope5X, -kSlope5Y}, {kSlope5X, -kSlope5Y}}},
  });
}

TEST_P(RecomputeTangentsTest, EqualTimesGiveTheQuarterTurnWhateverTheValues) {
  ExpectTangents({
      {"rising", {{1, 0}, {1, 5}}, {{kVerticalX, 1}, {kVerticalX, 1}}},
      {"falling", {{1, 5}, {1, 0}}, {{kVerticalX, 1}, {kVerticalX, 1}}},
      {"same point", {{3, 3}, {3, 3}}, {{kVerticalX, 1}, {kVerticalX, 1}}},
      {"in the middle", {{0, 0}, {1, 1}, {1, -4}, {2, -4}}, {{kDiagonal, kDiagonal}, {kVerticalX, 1}, {1, 0}, {1, 0}}},
  });
}

TEST_P(RecomputeTangentsTest, TangentsShowAsTheirSevenDigitTexts) {
  MadCurve curve = MakeCurve({{0, 0}, {1, 1}, {2, 6}, {2, 0}});
  RecomputeTangents(curve);
  EXPECT_EQ(orbel::GeneralNumberText(curve.Keyframes(1).InTangentX), "0.7071068");
  EXPECT_EQ(orbel::GeneralNumberText(curve.Keyframes(2).InTangentX), "0.1961161");
  EXPECT_EQ(orbel::GeneralNumberText(curve.Keyframes(2).OutTangentY), "0.9805807");
  EXPECT_EQ(orbel::GeneralNumberText(curve.Keyframes(3).InTangentX), "-4.371139E-08");
  EXPECT_EQ(orbel::GeneralNumberText(curve.Keyframes(4).OutTangentY), "1");
}

TEST_P(RecomputeTangentsTest, OverwritesEveryKeyframeNotOnlyTheEditedOne) {
  MadCurve curve = MakeCurve({{0, 0}, {1, 0}, {2, 0}});
  curve.Keyframes(1).InTangentX = 0.25f;
  curve.Keyframes(3).OutTangentY = -0.5f;
  RecomputeTangents(curve);
  for (int32_t i = 1; i <= 3; ++i) ExpectTangent(curve.Keyframes(i), {1, 0}, "keyframe " + std::to_string(i));
  // Times and values stay as they were.
  EXPECT_EQ(curve.Keyframes(2).Time, 1.0);
  EXPECT_EQ(curve.Keyframes(3).Value, 0.0);
}

TEST_P(RecomputeTangentsTest, AnEmptyCurveIsLeftAlone) {
  MadCurve curve = MakeCurve({});
  const MadCurve before = curve;
  RecomputeTangents(curve);
  EXPECT_EQ(curve, before);
}

TEST_P(RecomputeTangentsTest, ASingleKeyframeBecomesFlat) { ExpectTangents({{"single keyframe", {{4, 2}}, {{1, 0}}}}); }

TEST_P(RecomputeTangentsTest, UsesTheCountButNeverMoreKeyframesThanTheListHolds) {
  MadCurve fewerCounted = MakeCurve({{0, 0}, {1, 1}, {2, 6}});
  fewerCounted.KeyframeCount = 2;
  RecomputeTangents(fewerCounted);
  ExpectTangent(fewerCounted.Keyframes(1), {kDiagonal, kDiagonal}, "counted keyframe 1");
  ExpectTangent(fewerCounted.Keyframes(2), {kDiagonal, kDiagonal}, "counted keyframe 2 looks back");
  ExpectTangent(fewerCounted.Keyframes(3), {kUntouched, kUntouched}, "keyframe beyond the count");

  MadCurve moreCounted = MakeCurve({{0, 0}, {1, 1}});
  moreCounted.KeyframeCount = 5;
  RecomputeTangents(moreCounted);
  ExpectTangent(moreCounted.Keyframes(2), {kDiagonal, kDiagonal}, "last keyframe of the list");

  MadCurve negativeCount = MakeCurve({{0, 0}, {1, 1}});
  negativeCount.KeyframeCount = -3;
  RecomputeTangents(negativeCount);
  ExpectTangent(negativeCount.Keyframes(1), {kUntouched, kUntouched}, "negative count");
}

TEST_P(RecomputeTangentsTest, KeyframesNextToNonFiniteValuesKeepTheirTangents) {
  const Tangent untouched{kUntouched, kUntouched};
  ExpectTangents({
      {"infinite value",
       {{0, 0}, {1, kInf}, {2, 2}, {3, 3}},
       {untouched, untouched, {kDiagonal, kDiagonal}, {kDiagonal, kDiagonal}}},
      {"NaN time at the end", {{0, 0}, {1, 1}, {kNaN, 2}}, {{kDiagonal, kDiagonal}, untouched, untouched}},
      {"negative infinite time", {{-kInf, 0}, {1, 1}}, {untouched, untouched}},
      {"single NaN keyframe", {{kNaN, 0}}, {{1, 0}}},
  });
}

TEST_P(RecomputeTangentsTest, DifferencesBeyondTheDoubleRangeKeepTheirSlope) {
  const double big = 1e308;
  const double tiny = std::numeric_limits<double>::denorm_min();
  ExpectTangents({
      {"both differences overflow", {{-big, -big}, {big, big}}, {{kDiagonal, kDiagonal}, {kDiagonal, kDiagonal}}},
      {"time difference overflows",
       {{-big, 0}, {big, big}},
       {{0x1.c9f25cp-1f, 0x1.c9f25cp-2f}, {0x1.c9f25cp-1f, 0x1.c9f25cp-2f}}},
  });

  // Steeper than any double: vertical, with the sign of the slope.
  const struct {
    std::vector<Point> points;
    float y;
  } steep[] = {
      {{{0, -big}, {1, big}}, 1.0f},    {{{0, big}, {1, -big}}, -1.0f},     {{{0, 0}, {tiny, 1}}, 1.0f},
      {{{0, -big}, {tiny, big}}, 1.0f}, {{{0, -big}, {-tiny, big}}, -1.0f},
  };
  for (const auto& s : steep) {
    MadCurve curve = MakeCurve(s.points);
    RecomputeTangents(curve);
    for (const MadKeyframe& key : curve.Keyframes) {
      EXPECT_EQ(key.InTangentY, s.y) << "from value " << s.points[0].value;
      EXPECT_TRUE(std::fabs(key.InTangentX) < 1e-7f) << "from value " << s.points[0].value;
      EXPECT_EQ(key.OutTangentX, key.InTangentX);
      EXPECT_EQ(key.OutTangentY, key.InTangentY);
    }
  }
}

// The tangent of a slope as the library's functions give it, rounded to floats.
struct Bits {
  std::uint32_t x;
  std::uint32_t y;
  bool operator==(const Bits&) const = default;
};

Bits LibraryTangent(double slope) {
  const double angle = std::atan(slope);
  return {std::bit_cast<std::uint32_t>(static_cast<float>(std::cos(angle))),
          std::bit_cast<std::uint32_t>(static_cast<float>(std::sin(angle)))};
}

// Slopes whose cosine or sine lies within a few double ulps of the middle
// between two floats, where rounding decides: for each float f in a spread of
// magnitudes, the slopes whose cosine, or sine, is the midpoint after f.
std::vector<double> NearMidpointSlopes(std::mt19937_64& random, int count) {
  std::vector<double> slopes;
  std::uniform_real_distribution<float> unit(1e-30f, 1.0f);
  std::uniform_int_distribution<int> ulps(-6, 6);
  std::uniform_int_distribution<int> exponent(-120, 0);
  for (int i = 0; i < count; ++i) {
    const float f = std::ldexp(unit(random), i % 2 == 0 ? 0 : exponent(random));
    const double middle = (static_cast<double>(f) + static_cast<double>(std::nextafter(f, 2.0f))) / 2.0;
    if (!(middle < 1.0)) continue;
    // cos(atan q) = middle, and sin(atan q) = middle.
    const double fromCos = std::sqrt(1.0 / (middle * middle) - 1.0);
    const double fromSin = middle / std::sqrt(1.0 - middle * middle);
    for (double q : {fromCos, fromSin}) {
      const int steps = ulps(random);
      for (int s = 0; s < std::abs(steps); ++s) q = std::nextafter(q, steps > 0 ? 1e300 : 0.0);
      slopes.push_back(random() % 2 == 0 ? q : -q);
    }
  }
  return slopes;
}

TEST(SlopeTangentTest, MatchesTheLibraryBitForBitOverMillionsOfSlopes) {
  std::mt19937_64 random(20261222);
  struct Family {
    std::string name;
    std::vector<double> slopes;
  };
  std::vector<Family> families;
  constexpr int kEach = 1500000;
  const auto fill = [&](const std::string& name, auto&& next) {
    Family family{name, {}};
    family.slopes.reserve(kEach);
    for (int i = 0; i < kEach; ++i) family.slopes.push_back(next());
    families.push_back(std::move(family));
  };
  std::uniform_real_distribution<double> small(-4.0, 4.0);
  std::uniform_real_distribution<double> wide(-1000.0, 1000.0);
  std::uniform_real_distribution<double> exponents(-1080.0, 1030.0);
  std::uniform_int_distribution<int> frames(-300, 300);
  fill("uniform in [-4, 4]", [&] { return small(random); });
  fill("uniform in [-1000, 1000]", [&] { return wide(random); });
  fill("every magnitude, tiny and subnormal to huge",
       [&] { return std::copysign(std::exp2(exponents(random)), small(random)); });
  fill("random bit patterns, NaN and infinities among them",
       [&] { return std::bit_cast<double>(static_cast<std::uint64_t>(random())); });
  // As animation data gives them: value steps of a few digits over 1/30 s.
  fill("keyframes at 30 frames per second", [&] { return (frames(random) / 1000.0) / (1.0 / 30.0); });
  families.push_back({"near the middle between two floats", NearMidpointSlopes(random, kEach / 2)});
  Family edges{"edges",
               {0.0, -0.0, 1.0, -1.0, 0x1p20, -0x1p20, 0x1p-1000, -0x1p-1000, std::numeric_limits<double>::denorm_min(),
                -std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min(),
                std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(), kInf, -kInf, kNaN, -kNaN}};
  for (double edge : {0x1p20, 0x1p-1000, 1.0, 0x1p-27, 0x1p27}) {
    double below = edge, above = edge;
    for (int i = 0; i < 4; ++i) {
      below = std::nextafter(below, 0.0);
      above = std::nextafter(above, kInf);
      for (double q : {below, above, -below, -above}) edges.slopes.push_back(q);
    }
  }
  families.push_back(edges);

  for (const Family& family : families) {
    std::size_t fast = 0;
    std::size_t mismatches = 0;
    for (double slope : family.slopes) {
      const Bits expected = LibraryTangent(slope);
      float x = 0.0f;
      float y = 0.0f;
      SlopeTangent(slope, x, y);
      const Bits got{std::bit_cast<std::uint32_t>(x), std::bit_cast<std::uint32_t>(y)};
      if (orbel::FastSlopeTangent(slope, x, y)) {
        ++fast;
        const Bits quick{std::bit_cast<std::uint32_t>(x), std::bit_cast<std::uint32_t>(y)};
        if (quick != expected && ++mismatches <= 5) ADD_FAILURE() << family.name << ": fast path, slope " << slope;
      }
      if (got != expected && ++mismatches <= 5) ADD_FAILURE() << family.name << ": slope " << slope;
    }
    EXPECT_EQ(mismatches, 0u) << family.name;
    // The fast path is what makes the routine quick: it must take nearly all
    // ordinary slopes, and it declines near the middle between two floats.
    const double share = static_cast<double>(fast) / static_cast<double>(family.slopes.size());
    if (family.name.rfind("uniform", 0) == 0 || family.name.rfind("keyframes", 0) == 0) {
      EXPECT_GT(share, 0.999) << family.name;
    }
    if (family.name.rfind("near", 0) == 0) {
      EXPECT_LT(share, 0.5) << family.name;
    }
  }
}

// What the proof of FastSlopeTangent assumes of the C library, which is not
// the margin the code checks: atan, cos and sin each within 1 ulp. From that
// the proof bounds cos(atan q) and sin(atan q) by 2^-52 (1.5708 |q| + 4.6),
// relative; taken around the true cosine and sine, as here, the bound is wider
// than the error of any such library (2^-52 (1.5708 |q| + 2.6) for the
// cosine, 2^-51 for the sine).
double AssumedLibraryError(double slope) { return 0x1p-52 * (1.5708 * std::abs(slope) + 4.6); }

// How far the long double cosine and sine below are from the true ones at
// most, relative: a few long double ulps (2^-63 each), with room.
constexpr long double kExactTangentError = 0x1p-58L;

struct ExactTangent {
  long double x;
  long double y;
};

// cos(atan q) and sin(atan q) in long double: where its mantissa is wider
// than a double's, far nearer the truth than the library's doubles.
ExactTangent ExactTangentOf(double slope) {
  const long double q = slope;
  const long double x = 1.0L / std::sqrt(1.0L + q * q);
  return {x, q * x};
}

// Whether `f` is what every value within `error` (relative) of `exact`
// narrows to, so whatever a library of that accuracy returns. Rounding is
// monotonic, so the two ends decide; each is rounded from long double straight
// to float, so that no rounding to double of the test's own moves an end
// across the middle between two floats.
bool EveryNearbyValueNarrowsTo(long double exact, long double error, float f) {
  const long double spread = std::fabs(exact) * error;
  return std::bit_cast<std::uint32_t>(static_cast<float>(exact)) == std::bit_cast<std::uint32_t>(f) &&
         static_cast<float>(exact - spread) == f && static_cast<float>(exact + spread) == f;
}

// A slope whose cosine (or sine) lies near the middle between two floats, and
// how far, relative, in units of AssumedLibraryError.
struct PlacedSlope {
  double slope;
  long double distance;
};

// Slopes whose cosine or sine lies a chosen multiple of the assumed library
// error from the middle between two floats, on either side of it: half of
// them 0.3 to 1.3 times it, half 1.3 to 20 times. Below 1, a library of the
// assumed accuracy may round either way, and the fast path must decline;
// above, it may take them. Slopes from 2^-40 to 2^20, of either sign.
std::vector<PlacedSlope> PlacedNearMidpointSlopes(std::mt19937_64& random, int count) {
  std::vector<PlacedSlope> slopes;
  std::uniform_real_distribution<double> exponent(-40.0, 20.0);
  std::uniform_real_distribution<double> nearFraction(0.3, 1.3);
  std::uniform_real_distribution<double> farFraction(1.3, 20.0);
  for (int i = 0; i < count; ++i) {
    const bool sine = i % 2 == 1;
    const double near = std::exp2(exponent(random));
    const ExactTangent around = ExactTangentOf(near);
    const float f = static_cast<float>(sine ? around.y : around.x);
    const float neighbour = std::nextafter(f, random() % 2 == 0 ? 0.0f : 2.0f);
    const long double middle = (static_cast<long double>(f) + static_cast<long double>(neighbour)) / 2.0L;
    const double side = random() % 2 == 0 ? 1.0 : -1.0;
    const double fraction = i % 4 < 2 ? nearFraction(random) : farFraction(random);
    const long double target = middle * (1.0L + side * fraction * AssumedLibraryError(near));
    if (!(target > 0.0L && target < 1.0L)) continue;
    const long double q =
        sine ? target / std::sqrt(1.0L - target * target) : std::sqrt(1.0L / (target * target) - 1.0L);
    const double slope = static_cast<double>(q);
    if (!(slope > 0.0)) continue;
    // The slope is q rounded to a double: measure where its value really lies.
    const ExactTangent exact = ExactTangentOf(slope);
    const long double distance = std::fabs((sine ? exact.y : exact.x) - middle) / (middle * AssumedLibraryError(slope));
    slopes.push_back({random() % 2 == 0 ? slope : -slope, distance});
  }
  return slopes;
}

TEST(SlopeTangentTest, FastPathAgreesWithEveryLibraryOfTheAssumedAccuracy) {
  if (std::numeric_limits<long double>::digits <= std::numeric_limits<double>::digits) {
    GTEST_SKIP() << "long double is no wider than double here: no exact tangent to compare with";
  }
  std::mt19937_64 random(20261223);
  const std::vector<PlacedSlope> placed = PlacedNearMidpointSlopes(random, 400000);
  // The placed slopes must reach both sides of the assumed error, or the
  // family would show nothing.
  const auto within = [&](long double from, long double to) {
    return std::count_if(placed.begin(), placed.end(),
                         [&](const PlacedSlope& p) { return p.distance > from && p.distance < to; });
  };
  EXPECT_GT(within(0.8L, 1.0L), 10000) << "slopes just inside the assumed error";
  EXPECT_GT(within(1.0L, 1.2L), 10000) << "slopes just outside it";

  struct Family {
    std::string name;
    std::vector<double> slopes;
    bool someTaken;  // whether the fast path, as it is, takes some of them
  };
  std::vector<Family> families;
  // Within a few ulps of the middle: the fast path takes none of them, but
  // with too small a margin it would.
  families.push_back({"near the middle between two floats", NearMidpointSlopes(random, 400000), false});
  Family placedFamily{"placed at a chosen distance from the middle between two floats", {}, true};
  for (const PlacedSlope& p : placed) placedFamily.slopes.push_back(p.slope);
  families.push_back(std::move(placedFamily));
  std::uniform_real_distribution<double> small(-4.0, 4.0);
  std::uniform_real_distribution<double> exponents(-1010.0, 21.0);
  Family ordinary{"uniform in [-4, 4] and every magnitude up to 2^21", {}, true};
  for (int i = 0; i < 200000; ++i) {
    ordinary.slopes.push_back(small(random));
    ordinary.slopes.push_back(std::copysign(std::exp2(exponents(random)), small(random)));
  }
  families.push_back(std::move(ordinary));

  for (const Family& family : families) {
    std::size_t taken = 0;
    std::size_t unsafe = 0;
    for (double slope : family.slopes) {
      float x = 0.0f;
      float y = 0.0f;
      if (!orbel::FastSlopeTangent(slope, x, y)) continue;
      ++taken;
      const ExactTangent exact = ExactTangentOf(slope);
      const long double error = AssumedLibraryError(slope) + kExactTangentError;
      if (EveryNearbyValueNarrowsTo(exact.x, error, x) && EveryNearbyValueNarrowsTo(exact.y, error, y)) continue;
      if (++unsafe <= 5) {
        ADD_FAILURE() << family.name << ": the fast path takes slope " << std::hexfloat << slope << ", giving (" << x
                      << ", " << y << "), where a library within the assumed error may round the true (" << exact.x
                      << ", " << exact.y << ") otherwise";
      }
    }
    EXPECT_EQ(unsafe, 0u) << family.name << ", of " << taken << " slopes the fast path takes";
    if (family.someTaken) {
      EXPECT_GT(taken, 0u) << family.name;
    }
  }
}

// The routine as it was written first: an arc tangent, a cosine and a sine per keyframe.
void PlainRecomputeTangents(MadCurve& curve) {
  const int32_t n = std::min(curve.KeyframeCount, curve.Keyframes.Size());
  if (n <= 0) return;
  const auto set = [](MadKeyframe& key, double angle) {
    key.InTangentX = key.OutTangentX = static_cast<float>(std::cos(angle));
    key.InTangentY = key.OutTangentY = static_cast<float>(std::sin(angle));
  };
  if (n == 1) {
    set(curve.Keyframes(1), 0.0);
    return;
  }
  for (int32_t i = 1; i <= n; ++i) {
    const MadKeyframe& from = i < n ? curve.Keyframes(i) : curve.Keyframes(i - 1);
    const MadKeyframe& to = i < n ? curve.Keyframes(i + 1) : curve.Keyframes(i);
    if (!std::isfinite(from.Time) || !std::isfinite(from.Value) || !std::isfinite(to.Time) ||
        !std::isfinite(to.Value)) {
      continue;
    }
    double dv = to.Value - from.Value;
    double dt = to.Time - from.Time;
    if (dt == 0.0) {
      set(curve.Keyframes(i), 1.5707963705062866);
      continue;
    }
    if (!std::isfinite(dv) || !std::isfinite(dt)) {
      const double sign = dt < 0.0 ? -1.0 : 1.0;
      dv = to.Value * 0.5 - from.Value * 0.5;
      dt = to.Time * 0.5 - from.Time * 0.5;
      if (dt == 0.0) {
        set(curve.Keyframes(i), std::copysign(std::atan(kInf), dv * sign));
        continue;
      }
    }
    set(curve.Keyframes(i), std::atan(dv / dt));
  }
}

TEST(SlopeTangentTest, RecomputedCurvesMatchThePlainFormulaBitForBit) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> step(0.0, 0.1);
  std::uniform_real_distribution<double> value(-50.0, 50.0);
  const double specials[] = {kInf, -kInf, kNaN, 1e308, -1e308, 0.0, std::numeric_limits<double>::denorm_min()};
  for (int c = 0; c < 40; ++c) {
    MadCurve curve = MakeCurve({});
    double time = 0.0;
    for (int k = 0; k < 5000; ++k) {
      // Mostly ordinary keyframes; now and then equal times, repeated values,
      // earlier times and values no arithmetic handles well.
      const unsigned kind = static_cast<unsigned>(random() % 64);
      double t = time += (kind == 1 ? 0.0 : step(random));
      double v = value(random);
      if (kind == 2) v = curve.Keyframes.Size() > 0 ? curve.Keyframes(curve.Keyframes.Size()).Value : v;
      if (kind == 3) t -= 1.0;
      if (kind == 4) v = specials[random() % std::size(specials)];
      if (kind == 5) t = specials[random() % std::size(specials)];
      curve.Keyframes.Append(MadKeyframe{t, v, kUntouched, kUntouched, kUntouched, kUntouched});
    }
    curve.KeyframeCount = curve.Keyframes.Size();
    MadCurve expected = curve;
    PlainRecomputeTangents(expected);
    RecomputeTangents(curve);
    for (int32_t i = 1; i <= curve.Keyframes.Size(); ++i) {
      ASSERT_EQ(std::memcmp(&curve.Keyframes(i), &expected.Keyframes(i), sizeof(MadKeyframe)), 0)
          << "curve " << c << ", keyframe " << i;
    }
  }
}

}  // namespace
