/*
 * Checks that moving one keyframe by curve and keyframe number rewrites just the tangents that
 * depend on it. One test lists those dependents directly. Another compares the local update with a
 * full recomputation on random curves. The rest cover hand-set tangents, undo through a change
 * set, and positions outside the document. The documents come from OneCurve, and results are
 * compared as raw bytes, so a difference in the last bit counts.
 */
#include "KeyframeEdits.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "MadChanges.h"
#include "MadDocument.h"
#include "Tangents.h"

namespace orbel {
namespace {

// Compares bytes rather than numbers: 0.0 and -0.0 differ here, while a NaN equals an identical
// NaN. Name and KeyframeCount are left out.
bool SameBits(const MadCurve& a, const MadCurve& b) {
  if (a.Keyframes.Size() != b.Keyframes.Size()) return false;
  return std::memcmp(a.Keyframes.Data(), b.Keyframes.Data(),
                     static_cast<std::size_t>(a.Keyframes.Size()) * sizeof(MadKeyframe)) == 0;
}

MadDocument OneCurve(const std::vector<MadKeyframe>& keys) {
  MadDocument doc;
  MadCurve curve;
  curve.Name = "Hip_TranslateX";
  for (const MadKeyframe& key : keys) curve.Keyframes.Append(key);
  // Both counts are set by hand after appending, since RecomputeTangents goes by KeyframeCount and
  // would leave keyframes beyond it untouched.
  curve.KeyframeCount = curve.Keyframes.Size();
  doc.Curves.Append(std::move(curve));
  doc.CurveCount = 1;
  return doc;
}

TEST(KeyframeEditsTest, TheTangentsThatDependOnAKeyframe) {
  struct Case {
    int32_t n, k;
    std::vector<int32_t> keys;
  };
  const Case cases[] = {
      {1, 1, {1}},    {2, 1, {1, 2}},  {2, 2, {1, 2}}, {3, 1, {1}},         {3, 2, {1, 2, 3}},
      {3, 3, {2, 3}}, {10, 5, {4, 5}}, {10, 1, {1}},   {10, 9, {8, 9, 10}}, {10, 10, {9, 10}},
      {10, 0, {}},    {10, 11, {}},    {0, 1, {}},
  };
  // A tangent follows the line to the next keyframe, so keyframe k affects itself and k - 1. The
  // last one looks back instead, so k = n - 1 affects n too: 9 of 10 gives 8, 9, 10.
  for (const Case& c : cases) {
    std::array<int32_t, 3> keys{};
    const int count = TangentsDependingOn(c.n, c.k, keys);
    EXPECT_EQ(std::vector<int32_t>(keys.begin(), keys.begin() + count), c.keys)
        << c.n << " keyframes, keyframe " << c.k;
  }
}

TEST(KeyframeEditsTest, OnComputedTangentsAMoveGivesWhatTheWholeRecomputationGives) {
  // Random curves with repeated times (vertical tangents) and keys out of
  // order in time, with every tangent as the routine computes it.
  std::mt19937 random(24);
  std::uniform_int_distribution<int> count(1, 12);
  std::uniform_int_distribution<int> small(-3, 3);
  std::uniform_real_distribution<double> real(-5.0, 5.0);
  for (int trial = 0; trial < 3000; ++trial) {
    const int n = count(random);
    std::vector<MadKeyframe> keys;
    for (int i = 0; i < n; ++i) {
      // Whole times repeat often; real ones rarely do.
      const double time = trial % 2 == 0 ? small(random) : real(random);
      keys.push_back(MadKeyframe{time, real(random), 0, 0, 0, 0});
    }
    MadDocument doc = OneCurve(keys);
    // Needed before the move: MoveKeyframe leaves the other tangents as they are, so they must
    // already hold computed values to match the full recomputation.
    RecomputeTangents(doc.Curves(1));
    const int32_t k = std::uniform_int_distribution<int>(1, n)(random);
    // About a third of the moves keep the time and change the value alone.
    const double time = random() % 3 == 0 ? doc.Curves(1).Keyframes(k).Time : real(random);
    const double value = real(random);

    MadCurve whole = doc.Curves(1);
    whole.Keyframes(k).Time = time;
    whole.Keyframes(k).Value = value;
    RecomputeTangents(whole);

    MoveKeyframe(doc, 1, k, time, value);
    ASSERT_TRUE(SameBits(doc.Curves(1), whole)) << "trial " << trial << ": keyframe " << k << " of " << n;
  }
}

TEST(KeyframeEditsTest, AHandSetTangentTwoKeysAwaySurvivesAMove) {
  std::vector<MadKeyframe> keys;
  for (int i = 0; i < 6; ++i) keys.push_back(MadKeyframe{static_cast<double>(i), i * 0.5, 1, 0, 1, 0});
  MadDocument doc = OneCurve(keys);
  RecomputeTangents(doc.Curves(1));
  // Set after RecomputeTangents, which would overwrite it. Slopes of -4/3 and 24/7 cannot be
  // mistaken for the computed 1/2.
  MadKeyframe& handSet = doc.Curves(1).Keyframes(2);
  handSet.InTangentX = 0.6f;
  handSet.InTangentY = -0.8f;
  handSet.OutTangentX = 0.28f;
  handSet.OutTangentY = 0.96f;
  const MadKeyframe kept = handSet;
  const MadCurve before = doc.Curves(1);

  // Keyframe 4: its own tangents and keyframe 3's follow it, nothing else.
  MadChangeSet changes;
  MoveKeyframe(doc, 1, 4, 3.25, 7.0, &changes);
  const MadCurve& after = doc.Curves(1);
  EXPECT_EQ(std::memcmp(&after.Keyframes(2), &kept, sizeof kept), 0);
  for (int32_t k : {1, 5, 6}) EXPECT_EQ(std::memcmp(&after.Keyframes(k), &before.Keyframes(k), sizeof(MadKeyframe)), 0);
  // Keyframe 3 is at time 2, value 1, so its slope goes from 0.5 to (7 - 1) / (3.25 - 2) = 4.8.
  EXPECT_NE(after.Keyframes(3).OutTangentY, before.Keyframes(3).OutTangentY);
  EXPECT_EQ(after.Keyframes(4).Time, 3.25);
  EXPECT_EQ(after.Keyframes(4).Value, 7.0);

  // Recorded: undo gives the curve back bit for bit.
  changes.Finish();
  EXPECT_EQ(changes.Size(), 2U);
  changes.Undo(doc);
  EXPECT_TRUE(SameBits(doc.Curves(1), before));
}

TEST(KeyframeEditsTest, APositionTheCurveDoesNotHoldChangesNothing) {
  MadDocument doc = OneCurve({MadKeyframe{0, 0, 1, 0, 1, 0}, MadKeyframe{1, 1, 1, 0, 1, 0}});
  const MadDocument before = doc;
  MadChangeSet changes;
  // Numbers count from 1, so a curve of two keyframes holds just 1 and 2, and the document has no
  // curve 2.
  for (int32_t key : {0, 3, -1}) MoveKeyframe(doc, 1, key, 5, 5, &changes);
  MoveKeyframe(doc, 2, 1, 5, 5, &changes);
  EXPECT_TRUE(doc == before);
  EXPECT_TRUE(changes.Empty());
}

}  // namespace
}  // namespace orbel
