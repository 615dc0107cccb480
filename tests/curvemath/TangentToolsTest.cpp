// The graph's tangent tools and the keyframe inserted on a curve.

#include "TangentTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <limits>
#include <vector>

#include "HermiteCurve.h"
#include "MadDocument.h"
#include "MadReader.h"
#include "RotationCurves.h"
#include "Tangents.h"

namespace {

using orbel::KeyframeOnCurve;
using orbel::MadKeyframe;
using orbel::TangentTool;
using orbel::WithTangentTool;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The default tangents are unit vectors with different slopes, 4/3 in and -3/4 out, so a side that
// was kept, overwritten or copied from the other can be told apart.
MadKeyframe Key(double time, double value, float inX = 0.6f, float inY = 0.8f, float outX = 0.8f, float outY = -0.6f) {
  return MadKeyframe{time, value, inX, inY, outX, outY};
}

// The tangent RecomputeTangents gives the line from a to b.
std::pair<float, float> Line(const MadKeyframe& a, const MadKeyframe& b) {
  // For pairs that have a line: the expectation reports a pair without one but does not stop the
  // test, and the zeros are then returned.
  float x = 0.0f;
  float y = 0.0f;
  EXPECT_TRUE(orbel::LineTangent(a, b, x, y));
  return {x, y};
}

std::pair<float, float> In(const MadKeyframe& key) { return {key.InTangentX, key.InTangentY}; }
std::pair<float, float> Out(const MadKeyframe& key) { return {key.OutTangentX, key.OutTangentY}; }

TEST(TangentTools, EachToolSetsTheTangentsFromTheNeighboursAndKeepsTimeAndValue) {
  const std::vector<MadKeyframe> keys = {Key(0, 0), Key(1, 2), Key(3, 1), Key(4, 5)};
  const std::pair<float, float> flat{1.0f, 0.0f};
  struct Case {
    TangentTool tool;
    int index;
    std::pair<float, float> in;
    std::pair<float, float> out;
  };
  // Indices count from 0 here. For key 1, Linear gives slope 2 in, from (0, 0) to (1, 2), and -1/2
  // out, to (3, 1). Smooth skips the key itself and uses (0, 0) to (3, 1), slope 1/3, on both
  // sides.
  const Case cases[] = {
      {TangentTool::Flat, 1, flat, flat},
      {TangentTool::Linear, 1, Line(keys[0], keys[1]), Line(keys[1], keys[2])},
      // The ends: the side without a neighbour takes the other side's line.
      {TangentTool::Linear, 0, Line(keys[0], keys[1]), Line(keys[0], keys[1])},
      {TangentTool::Linear, 3, Line(keys[2], keys[3]), Line(keys[2], keys[3])},
      {TangentTool::Smooth, 1, Line(keys[0], keys[2]), Line(keys[0], keys[2])},
      {TangentTool::Smooth, 2, Line(keys[1], keys[3]), Line(keys[1], keys[3])},
      {TangentTool::Smooth, 0, Line(keys[0], keys[1]), Line(keys[0], keys[1])},
      {TangentTool::Smooth, 3, Line(keys[2], keys[3]), Line(keys[2], keys[3])},
      // Align: the out-tangent takes the in-tangent's direction, as a unit vector.
      {TangentTool::Align, 2, {0.6f, 0.8f}, {0.6f, 0.8f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "tool " << static_cast<int>(c.tool) << " key " << c.index);
    const MadKeyframe key = WithTangentTool(keys.data(), static_cast<int>(keys.size()), c.index, c.tool);
    // Compared as bits, so even a change from 0.0 to -0.0 would fail.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(key.Time), std::bit_cast<std::uint64_t>(keys[c.index].Time));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(key.Value), std::bit_cast<std::uint64_t>(keys[c.index].Value));
    EXPECT_EQ(In(key), c.in);
    EXPECT_EQ(Out(key), c.out);
  }
}

TEST(TangentTools, AlignMakesAUnitVectorAndKeepsWhatHasNoDirection) {
  // In-tangents of length 5, 0 and 2: the first shrinks to (0.6, 0.8), the second cannot be
  // normalised, and the third stays vertical, pointing down.
  const std::vector<MadKeyframe> keys = {Key(0, 0, 3.0f, 4.0f), Key(1, 1, 0.0f, 0.0f), Key(2, 0, 0.0f, -2.0f)};
  EXPECT_EQ(Out(WithTangentTool(keys.data(), 3, 0, TangentTool::Align)), std::make_pair(0.6f, 0.8f));
  EXPECT_EQ(Out(WithTangentTool(keys.data(), 3, 1, TangentTool::Align)), Out(keys[1]));  // no direction
  EXPECT_EQ(Out(WithTangentTool(keys.data(), 3, 2, TangentTool::Align)), std::make_pair(0.0f, -1.0f));
}

TEST(TangentTools, ASideWhoseLineIsNotFiniteKeepsItsTangent) {
  const std::vector<MadKeyframe> keys = {Key(0, kNaN), Key(1, 2), Key(2, 3)};
  // Linear treats each side by itself: the NaN value spoils the line from key 0, while the line to
  // key 2, slope 1, still replaces the out-tangent.
  const MadKeyframe linear = WithTangentTool(keys.data(), 3, 1, TangentTool::Linear);
  EXPECT_EQ(In(linear), In(keys[1]));
  EXPECT_EQ(Out(linear), Line(keys[1], keys[2]));
  // Smooth at key 1 draws its line from key 0 to key 2, so the NaN reaches it although key 1
  // itself is finite.
  EXPECT_EQ(In(WithTangentTool(keys.data(), 3, 1, TangentTool::Smooth)), In(keys[1]));
  // A lone keyframe is flat whatever the tool but Align.
  EXPECT_EQ(Out(WithTangentTool(keys.data(), 1, 0, TangentTool::Smooth)), std::make_pair(1.0f, 0.0f));
}

TEST(KeyframeOnCurve, TheNewKeyHasTheCurvesValueAndSlope) {
  // The first segment leaves with slope 4/3 and arrives with -3/4, so its slope varies and a
  // straight line between the keys would not pass.
  const std::vector<MadKeyframe> keys = {Key(0, 0, 1, 0, 0.6f, 0.8f), Key(2, 1, 0.8f, -0.6f, 1, 0), Key(3, 4)};
  for (const double time : {0.5, 1.0, 1.999, 2.25}) {
    SCOPED_TRACE(time);
    const std::optional<MadKeyframe> key = KeyframeOnCurve(keys.data(), 3, time);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->Time, time);
    EXPECT_EQ(key->Value, orbel::CurveValueAt(keys.data(), 3, time, false));
    const double slope = orbel::CurveSlopeAt(keys.data(), 3, time, false, false);
    // The tangent is stored in floats, so the slope is compared with a tolerance, which grows with
    // the slope once it is steeper than 1.
    EXPECT_NEAR(key->OutTangentY / key->OutTangentX, slope, 1e-6 * std::max(1.0, std::abs(slope)));
    // Equal tangents on both sides, so the curve gets no corner at the new key.
    EXPECT_EQ(In(*key), Out(*key));
    EXPECT_NEAR(std::hypot(key->OutTangentX, key->OutTangentY), 1.0, 1e-7);
  }
  // Outside the keyframes the curve is flat at its end values.
  EXPECT_EQ(KeyframeOnCurve(keys.data(), 3, 5.0)->Value, 4.0);
  EXPECT_EQ(Out(*KeyframeOnCurve(keys.data(), 3, -1.0)), std::make_pair(1.0f, 0.0f));
  // No keyframe where one is, nor at no time, nor on a curve that goes back.
  EXPECT_FALSE(KeyframeOnCurve(keys.data(), 3, 2.0).has_value());
  EXPECT_FALSE(KeyframeOnCurve(keys.data(), 3, kNaN).has_value());
  EXPECT_FALSE(KeyframeOnCurve(keys.data(), 0, 1.0).has_value());
  // Time 0.5 lies in the first segment, which runs forward. The later step back from 2 to 1 is
  // enough to refuse the whole curve.
  const std::vector<MadKeyframe> back = {Key(0, 0), Key(2, 1), Key(1, 4)};
  EXPECT_FALSE(KeyframeOnCurve(back.data(), 3, 0.5).has_value());
}

// The example's curves with a keyframe inserted in turn at several places of
// every segment: the curve elsewhere moves only by the rounding of the new
// tangent to floats.
TEST(KeyframeOnCurve, InsertingKeepsTheShapeOfTheExampleCurves) {
  orbel::MadDocument doc;
  // Three steps up from this source file lead to the directory holding examples, so the test reads
  // the file from the source tree, whatever the working directory.
  doc.FileName =
      (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "examples" / "walk.MAD").string();
  ASSERT_TRUE(orbel::ReadMadFile(doc));
  // Without a curve the loops would not run, and the largest change would stay 0 and pass.
  ASSERT_GT(doc.Curves.Size(), 0);
  double worst = 0.0;  // relative to the curve's range of plotted values
  for (const orbel::MadCurve& curve : doc.Curves) {
    const bool rotation = orbel::IsRotationCurveName(curve.Name);
    const std::vector<MadKeyframe> keys(curve.Keyframes.begin(), curve.Keyframes.end());
    const int n = static_cast<int>(keys.size());
    ASSERT_GE(n, 2);
    double low = keys[0].Value;
    double high = keys[0].Value;
    for (const MadKeyframe& key : keys) {
      low = std::min(low, key.Value);
      high = std::max(high, key.Value);
    }
    // The spread is converted like the values compared below, so that the quotient has no unit.
    // The lower limit keeps a constant curve from dividing by zero.
    const double range = std::max(orbel::PlottedValue(high - low, rotation), 1e-12);
    for (int segment = 0; segment + 1 < n; ++segment) {
      // Fractions strictly between 0 and 1 keep the new time off both keys, where no keyframe
      // would be given.
      for (const double fraction : {0.1, 0.37, 0.5, 0.81}) {
        const double time = keys[segment].Time + fraction * (keys[segment + 1].Time - keys[segment].Time);
        const std::optional<MadKeyframe> added = KeyframeOnCurve(keys.data(), n, time);
        ASSERT_TRUE(added.has_value());
        std::vector<MadKeyframe> after = keys;
        // Placed right after the segment's first key, which keeps the list in time order: for
        // segment 0 the new key gets index 1.
        after.insert(after.begin() + segment + 1, *added);
        // Samples 401 times from the first key to the last, not just in the split segment, so a
        // change anywhere along the curve counts. Each insertion starts again from the original
        // keys, so the errors do not add up.
        for (int s = 0; s <= 400; ++s) {
          const double t = keys.front().Time + (keys.back().Time - keys.front().Time) * s / 400.0;
          const double was = orbel::CurveValueAt(keys.data(), n, t, rotation);
          const double is = orbel::CurveValueAt(after.data(), n + 1, t, rotation);
          worst = std::max(worst, std::abs(is - was) / range);
        }
      }
    }
  }
  std::cout << "largest change of the example curves by an inserted keyframe: " << worst << " of the value range\n";
  // One limit for all curves, segments and places: a millionth of the curve's own range.
  EXPECT_LT(worst, 1e-6);
}

}  // namespace
