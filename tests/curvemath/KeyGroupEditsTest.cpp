// Moving and scaling a group of keyframes together: the order they keep with
// their neighbours, and the curve scaled with them.

#include "KeyGroupEdits.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "HermiteCurve.h"

namespace {

using orbel::MadKeyframe;

MadKeyframe Key(double time, double value, float x = 0.6f, float y = 0.8f) {
  return MadKeyframe{time, value, x, y, x, y};
}

bool SameBits(const MadKeyframe& a, const MadKeyframe& b) {
  return std::bit_cast<std::array<std::uint64_t, 4>>(a) == std::bit_cast<std::array<std::uint64_t, 4>>(b);
}

TEST(KeyGroupEdits, AMoveStopsJustBeforeAKeyframeReachesAnUnselectedNeighbour) {
  // 0 1 2 3 4 5 at times 0, 1, 2, 3, 3, 7; the last pair shares a time.
  const std::vector<MadKeyframe> keys = {Key(0, 0), Key(1, 0), Key(2, 0), Key(3, 0), Key(3, 0), Key(7, 0)};
  const int n = static_cast<int>(keys.size());
  struct Case {
    std::vector<int> selected;
    double offset;
    double lowest, highest;  // the limited offset lies within, and short of the neighbour
  };
  const Case cases[] = {
      {{1, 2}, 0.5, 0.5, 0.5},          // room enough
      {{1, 2}, 5.0, 0.999999, 1.0},     // stops before keyframe 3 at time 3
      {{1, 2}, -5.0, -1.0, -0.999999},  // and before keyframe 0 at time 0
      {{0}, -100.0, -100.0, -100.0},    // the first has no neighbour before it
      {{5}, 100.0, 100.0, 100.0},       // nor the last after it
      {{4}, -0.5, -1e-15, 0.0},         // sharing a time with its neighbour: no move back
      {{4}, 2.0, 2.0, 2.0},             // but forward
      {{1, 2}, 0.9, 0.9, 0.9},
      {{1, 3}, 0.9, 0.0, 1e-15},            // two runs: keyframe 3 shares its time with 4
      {{1, 3}, -1.5, -1.0, -0.999999},      // held by the nearer neighbour
      {{0, 1, 2, 3, 4, 5}, 1e9, 1e9, 1e9},  // all of them: nothing holds
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.selected.size() << " selected from " << c.selected[0] << " by " << c.offset);
    const double limited = orbel::LimitTimeOffset(keys.data(), n, c.selected, c.offset);
    EXPECT_GE(limited, c.lowest);
    EXPECT_LE(limited, c.highest);
    EXPECT_TRUE(orbel::OffsetKeepsOrder(keys.data(), n, c.selected, limited));
    if (limited != c.offset) {
      EXPECT_FALSE(orbel::OffsetKeepsOrder(keys.data(), n, c.selected, c.offset));
    }
  }
  EXPECT_EQ(orbel::LimitTimeOffset(keys.data(), n, {1}, std::numeric_limits<double>::quiet_NaN()), 0.0);
}

TEST(KeyGroupEdits, AScaleOfTimesKeepsTheOrderAndNeverFlips) {
  const std::vector<MadKeyframe> keys = {Key(0, 0), Key(1, 0), Key(2, 0), Key(3, 0), Key(4, 0)};
  const std::vector<int> middle = {1, 2, 3};
  // About keyframe 1's time: keyframe 3 may reach no further than keyframe 4 at time 4.
  const double grown = orbel::LimitTimeScale(keys.data(), 5, middle, 1.0, 3.0);
  EXPECT_GT(grown, 1.49999);
  EXPECT_LT(orbel::ScaledTime(3.0, 1.0, grown), 4.0);
  // Shrinking is always room enough, down to a factor above 0.
  EXPECT_EQ(orbel::LimitTimeScale(keys.data(), 5, middle, 1.0, 0.25), 0.25);
  const double flipped = orbel::LimitTimeScale(keys.data(), 5, middle, 2.0, -1.0);
  EXPECT_GT(flipped, 0.0);
  EXPECT_LT(flipped, 1e-6);
  EXPECT_FALSE(orbel::ScaleKeepsOrder(keys.data(), 5, middle, 2.0, 0.0));
  EXPECT_TRUE(orbel::ScaleKeepsOrder(keys.data(), 5, middle, 2.0, 1.0));
}

// The curve of keyframes scaled in time about `anchor` is the original curve
// stretched: its value at anchor + (t - anchor) * f is the original's at t.
// Scaled in value, its values are the original's scaled.
TEST(KeyGroupEdits, TheScaledCurveIsTheOriginalCurveScaled) {
  const std::vector<MadKeyframe> keys = {Key(0, 0, 0.6f, 0.8f), Key(1, 2, 0.8f, -0.6f), Key(3, 1, 1.0f, 0.0f),
                                         Key(4, -2, 0.28f, 0.96f)};
  for (const bool rotation : {false, true}) {
    for (const double factor : {0.5, 1.75, 3.0}) {
      SCOPED_TRACE(testing::Message() << (rotation ? "rotation " : "") << factor);
      std::vector<MadKeyframe> inTime;
      std::vector<MadKeyframe> inValue;
      const double anchor = 1.0;
      for (const MadKeyframe& key : keys) {
        inTime.push_back(orbel::ScaledInTime(key, anchor, factor));
        inValue.push_back(orbel::ScaledInValue(key, anchor, factor, rotation));
      }
      for (double t = -0.5; t <= 4.5; t += 0.0625) {
        const double was = orbel::CurveValueAt(keys.data(), 4, t, rotation);
        const double scale = 1.0 + std::abs(was);
        EXPECT_NEAR(orbel::CurveValueAt(inTime.data(), 4, orbel::ScaledTime(t, anchor, factor), rotation), was,
                    1e-5 * scale);
        EXPECT_NEAR(orbel::CurveValueAt(inValue.data(), 4, t, rotation), anchor + (was - anchor) * factor,
                    1e-5 * scale * factor);
      }
    }
  }
  // A factor of 1 changes no bit, also of a tangent that is no unit vector.
  const MadKeyframe odd{-0.0, 0.1, 0.2f, 0.5f, -1.5f, 4.0f};
  EXPECT_TRUE(SameBits(orbel::ScaledInTime(odd, 3.0, 1.0), odd));
  EXPECT_TRUE(SameBits(orbel::ScaledInValue(odd, 3.0, 1.0, true), odd));
}

TEST(KeyGroupEdits, TangentsTurnToTheTimeScaledSlopeAsUnitVectors) {
  constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float x, y;
    double factor;
    double slope;  // after
  };
  const Case cases[] = {
      {1.0f, 0.0f, 2.0, 0.0},          // flat stays flat
      {0.6f, 0.8f, 16.0 / 9.0, 0.75},  // slope 4/3
      {0.2f, 0.5f, 0.25, 10.0},        // not unit length
      {-1.5f, 4.0f, 2.0, -4.0 / 3.0},  // pointing back: the slope counts
      {0.0f, -1.0f, 2.0, -5e5},        // vertical: the steepest slope drawn, halved
      {0.0f, 0.0f, 2.0, 0.0},          // no direction, drawn flat
      {kNaNf, 1.0f, 2.0, 0.0},         // broken, drawn flat
  };
  for (const Case& c : cases) {
    float x = c.x;
    float y = c.y;
    orbel::ScaleTangentTime(x, y, c.factor);
    SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " -> " << x << " " << y);
    EXPECT_GT(x, 0.0f);
    EXPECT_NEAR(std::hypot(x, y), 1.0, 1e-7);
    EXPECT_NEAR(static_cast<double>(y) / static_cast<double>(x), c.slope, 1e-6 * (1.0 + std::abs(c.slope)));
  }
}

}  // namespace
