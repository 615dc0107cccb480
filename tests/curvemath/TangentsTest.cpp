#include "Tangents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "LocaleParam.h"
#include "MadCurve.h"
#include "NumberText.h"

namespace {

using orbel::MadCurve;
using orbel::MadKeyframe;
using orbel::RecomputeTangents;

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

}  // namespace
