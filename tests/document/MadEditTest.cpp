/*
 * Exercises the edits of curves, keyframes, markers, joint maps and channel indices, and checks
 * that stored counts, document totals and links to curves follow each change. Bulk removals and
 * insertions must give the same bytes as the matching single steps, and pastes are checked for the
 * position each time receives. Refused edits must return a failed status with an exact message and
 * leave the data they could have touched as it was. Positions count from 1, while a channel index
 * counts curves from 0.
 */
#include "MadEdit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

#include "SampleDocuments.h"
#include "SavedBytes.h"

namespace orbel {
namespace {

using test::SampleDocuments;
using test::SavedBytes;
// The largest value a stored count or total can take; appends are refused once it is reached.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// Every stored count equals its list, and the INFO totals equal their sums.
void ExpectInStep(const MadDocument& doc) {
  EXPECT_EQ(doc.MarkerCount, doc.Markers.Size());
  EXPECT_EQ(doc.CurveCount, doc.Curves.Size());
  // The sums are 64-bit so that adding up 32-bit counts does not wrap around and hide a mismatch.
  int64_t jointMaps = 0;
  int64_t indices = 0;
  for (const MadMarker& marker : doc.Markers) {
    EXPECT_EQ(marker.JointCount, marker.JointMaps.Size()) << marker.Name;
    // The stored count is added, not the list size; the check above has already reported any
    // difference between the two.
    jointMaps += marker.JointCount;
    for (const MadJointMap& jointMap : marker.JointMaps) {
      EXPECT_EQ(jointMap.IndexCount, jointMap.ChannelIndices.Size()) << jointMap.Name;
      indices += jointMap.IndexCount;
    }
  }
  for (const MadCurve& curve : doc.Curves) EXPECT_EQ(curve.KeyframeCount, curve.Keyframes.Size()) << curve.Name;
  EXPECT_EQ(doc.JointMapCount, jointMaps);
  EXPECT_EQ(doc.IndexCount, indices);
}

TEST(MadEditTest, AppendsBuildTheNewElementsAndKeepEveryCountInStep) {
  MadDocument doc;
  ASSERT_TRUE(AppendCurve(doc));
  ASSERT_TRUE(AppendCurve(doc));
  ASSERT_EQ(doc.CurveCount, 2);
  // The number in a new name is the count after the append, so the second curve ends in _2.
  const MadCurve& curve = doc.Curves(2);
  EXPECT_EQ(curve.Name, "New_Animation_Curve_2");
  ASSERT_EQ(curve.KeyframeCount, 2);
  // A new curve starts with two keyframes, which is also the fewest that RemoveKeyframe leaves
  // behind.
  EXPECT_EQ(curve.Keyframes(1).Time, 0.0);
  EXPECT_EQ(curve.Keyframes(2).Time, 1.0);
  for (const MadKeyframe& key : curve.Keyframes) {
    EXPECT_EQ(key.Value, 0.0);
    EXPECT_EQ(key.InTangentX, 1.0f);
    EXPECT_EQ(key.InTangentY, 0.0f);
    EXPECT_EQ(key.OutTangentX, 1.0f);
    EXPECT_EQ(key.OutTangentY, 0.0f);
  }

  ASSERT_TRUE(AppendKeyframe(doc, 1));
  EXPECT_EQ(doc.Curves(1).KeyframeCount, 3);
  EXPECT_EQ(doc.Curves(1).Keyframes(3).Time, 2.0) << "time is the new count less one";

  ASSERT_TRUE(AppendMarker(doc));
  // This reference is used across the next appends because they change lists inside the marker,
  // not the marker list. It is not used again after the second marker is appended.
  MadMarker& marker = doc.Markers(1);
  EXPECT_EQ(marker.Name, "New_Marker_1");
  EXPECT_EQ(marker.StartTime, 0.0f);
  EXPECT_EQ(marker.EndTime, 1.0f);
  EXPECT_EQ(marker.LoopStartTime, 0.0f);
  EXPECT_EQ(marker.LoopEndTime, 1.0f);
  ASSERT_TRUE(AppendJointMap(doc, 1));
  ASSERT_TRUE(AppendJointMap(doc, 1));
  EXPECT_EQ(marker.JointMaps(2).Name, "New_Joint_2");
  // The arguments are the marker and then the joint map. Each new channel index is 0, which names
  // the first curve.
  ASSERT_TRUE(AppendChannelIndex(doc, 1, 2));
  ASSERT_TRUE(AppendChannelIndex(doc, 1, 2));
  EXPECT_EQ(std::vector<int32_t>(marker.JointMaps(2).ChannelIndices.begin(), marker.JointMaps(2).ChannelIndices.end()),
            (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(doc.JointMapCount, 2);
  EXPECT_EQ(doc.IndexCount, 2);
  ExpectInStep(doc);

  // Joint maps are numbered per marker.
  ASSERT_TRUE(AppendMarker(doc));
  ASSERT_TRUE(AppendJointMap(doc, 2));
  EXPECT_EQ(doc.Markers(2).JointMaps(1).Name, "New_Joint_1");
  ExpectInStep(doc);
}

TEST(MadEditTest, RemovalsMoveLaterElementsDownAndLowerTheTotals) {
  MadDocument doc = SampleDocuments::Walk();  // Walk: Arm {0, 2}, Leg {}, Root {1, 1, 0}; Idle
  ExpectInStep(doc);

  // The arguments are marker, joint map and place in its index list. Root {1, 1, 0} loses its
  // second entry, and the document total falls from 5 to 4.
  RemoveChannelIndex(doc, 1, 3, 2);
  EXPECT_EQ(std::vector<int32_t>(doc.Markers(1).JointMaps(3).ChannelIndices.begin(),
                                 doc.Markers(1).JointMaps(3).ChannelIndices.end()),
            (std::vector<int32_t>{1, 0}));
  ExpectInStep(doc);

  // Arm takes its two indices with it, so the joint map total goes from 3 to 2 and the index total
  // from 4 to 2.
  RemoveJointMap(doc, 1, 1);
  EXPECT_EQ(doc.Markers(1).JointMaps(1).Name, "Leg");
  EXPECT_EQ(doc.JointMapCount, 2);
  EXPECT_EQ(doc.IndexCount, 2);
  ExpectInStep(doc);

  // The marker still owns Leg and Root with two indices between them; removing it must subtract
  // everything nested in it, not just lower the marker count.
  RemoveMarker(doc, 1);
  EXPECT_EQ(doc.Markers(1).Name, "Idle");
  EXPECT_EQ(doc.JointMapCount, 0);
  EXPECT_EQ(doc.IndexCount, 0);
  ExpectInStep(doc);
  RemoveMarker(doc, 1);
  EXPECT_TRUE(doc.Markers.Empty());
  EXPECT_EQ(doc.Markers(0), MadMarker{}) << "an emptied list is the blank placeholder";

  RemoveCurve(doc, 2);
  // The curve that was third moves to position 2, and the \xFF byte in its name comes through
  // unchanged.
  EXPECT_EQ(doc.Curves(2).Name, "Leg_TranslateY \xFF");
  ExpectInStep(doc);

  // The reference stays in use because the following calls alter this curve's keyframes, not the
  // list of curves.
  MadCurve& curve = doc.Curves(1);  // five keyframes at times k / 24
  // The second key is at 1/24, so the one at 2/24 moves down into its place.
  ASSERT_TRUE(RemoveKeyframe(doc, 1, 2));
  EXPECT_EQ(curve.KeyframeCount, 4);
  EXPECT_EQ(curve.Keyframes(2).Time, 2 / 24.0);
  // These two removals bring the count from 4 to 2, the lower limit, so the next one has to be
  // refused.
  ASSERT_TRUE(RemoveKeyframe(doc, 1, 1));
  ASSERT_TRUE(RemoveKeyframe(doc, 1, 3));
  const MadCurve before = curve;
  const MadStatus refused = RemoveKeyframe(doc, 1, 1);
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.message, "Already at <3 keyframes! Can't delete any more keyframes!");
  EXPECT_EQ(curve, before);
  ExpectInStep(doc);
}

// Copies the indices into a vector so that they can be compared with a literal list.
std::vector<int32_t> Indices(const MadJointMap& jointMap) {
  return std::vector<int32_t>(jointMap.ChannelIndices.begin(), jointMap.ChannelIndices.end());
}

TEST(MadEditTest, RemovingACurveKeepsEveryLinkOnItsCurve) {
  // Four curves; a joint map names curves 2 and 4 (indices 1 and 3), others
  // hold the removed curve twice, indices that name no curve, and the first.
  MadDocument doc;
  for (const char* name : {"A", "B", "C", "D"}) SampleDocuments::AddCurve(doc, name, 2);
  MadMarker& walk = SampleDocuments::AddMarker(doc, "Walk", 0.0f, 1.0f);
  SampleDocuments::AddJointMap(doc, walk, "Arm", {1, 3});
  SampleDocuments::AddJointMap(doc, walk, "Leg", {0, 2, 1, -1, 4, 7, -5});
  MadMarker& idle = SampleDocuments::AddMarker(doc, "Idle", 0.0f, 1.0f);
  SampleDocuments::AddJointMap(doc, idle, "Root", {1, 1});
  SampleDocuments::AddJointMap(doc, idle, "Hip", {});

  // Position 2 is index 1. Links equal to 1 become -1, links 2 and 3 drop by one, and 0, negative
  // values and values from 4 upward stay.
  const MadCurveRemoval removal = RemoveCurve(doc, 2);

  ASSERT_EQ(doc.CurveCount, 3);
  EXPECT_EQ(doc.Curves(2).Name, "C");
  // Index 3 named D, now at position 3: index 2. Index 1 named B: no curve.
  EXPECT_EQ(Indices(doc.Markers(1).JointMaps(1)), (std::vector<int32_t>{-1, 2}));
  // -1, below it and past the old list (4 of four curves, 7) named no curve and stay.
  EXPECT_EQ(Indices(doc.Markers(1).JointMaps(2)), (std::vector<int32_t>{0, 1, -1, -1, 4, 7, -5}));
  EXPECT_EQ(Indices(doc.Markers(2).JointMaps(1)), (std::vector<int32_t>{-1, -1}));
  // Arm and Leg each lose one link and Root loses two, which makes four indices. Root counts once
  // among the joint maps, and the empty Hip adds none.
  EXPECT_EQ(removal.unlinkedIndices, 4);
  EXPECT_EQ(removal.unlinkedJointMaps, 3);
  ExpectInStep(doc);

  // The last curve: nothing after it to follow; what named it names nothing.
  const MadCurveRemoval last = RemoveCurve(doc, 3);
  // The link to D was index 2, the last of three curves, so it becomes -1 beside the one already
  // there.
  EXPECT_EQ(Indices(doc.Markers(1).JointMaps(1)), (std::vector<int32_t>{-1, -1}));
  // Only links cut by this removal are counted: Arm now holds two -1 entries, but the first dates
  // from the earlier call.
  EXPECT_EQ(last.unlinkedIndices, 1);
  EXPECT_EQ(last.unlinkedJointMaps, 1);
  EXPECT_EQ(Indices(doc.Markers(1).JointMaps(2)), (std::vector<int32_t>{0, 1, -1, -1, 4, 7, -5}));
}

TEST(MadEditTest, PositionsTheListDoesNotHoldChangeNothing) {
  const MadDocument walk = SampleDocuments::Walk();
  MadDocument doc = walk;
  // In this sample, 4 is the first position past the three curves and past the three joint maps of
  // marker 1. The largest int32_t would expose a calculation such as position + 1 that overflows.
  for (int32_t position : {0, -1, 4, kMax}) {
    RemoveCurve(doc, position);
    RemoveMarker(doc, position);
    RemoveJointMap(doc, 1, position);
    RemoveChannelIndex(doc, 1, 1, position);
  }
  // The first curve has five keyframes, so 6 is just past the end. Having nothing to remove counts
  // as success, not as a refusal.
  for (int32_t position : {0, -1, 6, kMax}) EXPECT_TRUE(RemoveKeyframe(doc, 1, position));
  EXPECT_EQ(doc.Curves, walk.Curves);
  EXPECT_EQ(doc.Markers, walk.Markers);
  EXPECT_EQ(doc.IndexCount, walk.IndexCount);
  EXPECT_EQ(doc.JointMapCount, walk.JointMapCount);
}

TEST(MadEditTest, AppendsAtTheLargestCountAreRefusedAndChangeNothing) {
  // One refusal: a label for failure output, a function that sets up the full count, the append to
  // try and the message expected. The lambdas capture nothing, so they convert to plain function
  // pointers.
  struct Case {
    const char* what;
    void (*fill)(MadDocument&);
    MadStatus (*append)(MadDocument&);
    const char* message;
  };
  // Only the stored number is raised to the limit, since a list that long is impractical to build.
  // The append must therefore judge by the stored count. Limits per parent and totals of the
  // document are separate cases: a marker with three joint maps is still refused when the document
  // total is full.
  const Case cases[] = {
      {"curves", [](MadDocument& d) { d.CurveCount = kMax; }, [](MadDocument& d) { return AppendCurve(d); },
       "The curve list is full: a document holds at most 2147483647 curves."},
      {"keyframes", [](MadDocument& d) { d.Curves(1).KeyframeCount = kMax; },
       [](MadDocument& d) { return AppendKeyframe(d, 1); },
       "The keyframe list is full: a curve holds at most 2147483647 keyframes."},
      {"markers", [](MadDocument& d) { d.MarkerCount = kMax; }, [](MadDocument& d) { return AppendMarker(d); },
       "The marker list is full: a document holds at most 2147483647 markers."},
      {"joint maps", [](MadDocument& d) { d.Markers(1).JointCount = kMax; },
       [](MadDocument& d) { return AppendJointMap(d, 1); },
       "The joint list is full: a marker holds at most 2147483647 joint maps."},
      {"joint map total", [](MadDocument& d) { d.JointMapCount = kMax; },
       [](MadDocument& d) { return AppendJointMap(d, 1); },
       "The Number of Joint Maps of the document is already 2147483647, the largest it can be: no joint map can be "
       "added."},
      {"indices", [](MadDocument& d) { d.Markers(1).JointMaps(1).IndexCount = kMax; },
       [](MadDocument& d) { return AppendChannelIndex(d, 1, 1); },
       "The channel list is full: a joint map holds at most 2147483647 channel indices."},
      {"index total", [](MadDocument& d) { d.IndexCount = kMax; },
       [](MadDocument& d) { return AppendChannelIndex(d, 1, 1); },
       "The Number of Indices of the document is already 2147483647, the largest it can be: no channel index can be "
       "added."},
  };
  for (const Case& c : cases) {
    MadDocument doc = SampleDocuments::Walk();
    c.fill(doc);
    // The copy is made after the fill, so the comparisons below expect the raised count to remain.
    const MadDocument before = doc;
    const MadStatus status = c.append(doc);
    EXPECT_FALSE(status) << c.what;
    EXPECT_EQ(status.message, c.message) << c.what;
    EXPECT_EQ(doc.Curves, before.Curves) << c.what;
    EXPECT_EQ(doc.Markers, before.Markers) << c.what;
    EXPECT_EQ(doc.CurveCount, before.CurveCount) << c.what;
    EXPECT_EQ(doc.MarkerCount, before.MarkerCount) << c.what;
    EXPECT_EQ(doc.JointMapCount, before.JointMapCount) << c.what;
    EXPECT_EQ(doc.IndexCount, before.IndexCount) << c.what;
  }
}

// ---- many keyframes at once ---------------------------------------------

// The keyframes of a curve, bit for bit.
std::vector<unsigned char> KeyBytes(const MadCurve& curve) {
  // Bytes are compared because operators on floating-point values treat NaN as unequal to itself
  // and -0 as equal to 0, so they could reject an exact copy or miss a lost sign.
  std::vector<unsigned char> bytes(static_cast<std::size_t>(curve.Keyframes.Size()) * sizeof(MadKeyframe));
  // An empty vector may return a null pointer, which memcpy must not be given even for zero bytes.
  if (!bytes.empty()) std::memcpy(bytes.data(), curve.Keyframes.Data(), bytes.size());
  return bytes;
}

// A curve of `n` keyframes at times 0, 1, 2, ... whose other fields differ
// from key to key and hold bits that are easy to lose (-0, NaN).
MadDocument KeyedDocument(int32_t n) {
  MadDocument doc;
  MadCurve& curve = SampleDocuments::AddCurve(doc, "Arm_RotateX", n);
  for (int32_t k = 1; k <= n; ++k) {
    MadKeyframe& key = curve.Keyframes(k);
    key.Time = k - 1;
    // With ten keys, 3, 6 and 9 hold -0 as their value, and on the next line keys 4 and 8 get a
    // NaN tangent.
    key.Value = k % 3 == 0 ? -0.0 : k * 1.5;
    key.InTangentY = k % 4 == 0 ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(k) * 0.25f;
    key.OutTangentY = -static_cast<float>(k);
  }
  // A second curve lets the saved bytes reveal an edit that reaches beyond the first one.
  SampleDocuments::AddCurve(doc, "Other", 3);
  return doc;
}

// Builds a key that is easy to recognise: its value is its time plus 100, and the given tangent
// fills both Y fields, so a test can tell which pasted key ended up at a position.
MadKeyframe Pasted(double time, float tangent) { return MadKeyframe{time, 100 + time, 0.5f, tangent, 0.5f, tangent}; }
// Kept at namespace scope so that lambdas without captures can use it.
const MadKeyframe kPastedKey = Pasted(0.5, 1);

TEST(MadEditTest, RemovingManyKeyframesGivesTheListOfSingleRemovals) {
  const std::vector<std::vector<int32_t>> cases = {
      {1},
      {10},
      {5},
      {1, 2},
      {9, 10},
      {4, 5, 6},
      {1, 10},
      {1, 3, 5, 7, 9},
      {1, 2, 3, 4, 5, 6, 7, 8},
      {-3, 0, 4, 11, 12},  // positions the list does not hold are skipped
  };
  // The longest removal takes eight of ten keys and leaves exactly two, the fewest allowed.
  for (const std::vector<int32_t>& positions : cases) {
    const std::string what = ::testing::PrintToString(positions);
    MadDocument single = KeyedDocument(10);
    int32_t held = 0;
    // Single removals run from the back so that the remaining positions keep naming the same keys.
    // For {1, 3}, taking 1 first would move the third key to position 2.
    for (auto p = positions.rbegin(); p != positions.rend(); ++p) {
      // Positions outside the list are not counted as held. In the last case only 4 is held, so
      // nine keys remain.
      if (*p < 1 || *p > 10) continue;
      ASSERT_TRUE(RemoveKeyframe(single, 1, *p)) << what;
      ++held;
    }
    MadDocument bulk = KeyedDocument(10);
    const MadStatus status = RemoveKeyframes(bulk, 1, positions);
    ASSERT_TRUE(status) << what << ": " << status.message;
    EXPECT_EQ(bulk.Curves(1).KeyframeCount, 10 - held) << what;
    EXPECT_EQ(KeyBytes(bulk.Curves(1)), KeyBytes(single.Curves(1))) << what;
    // The saved form covers the whole document, so a difference outside the edited curve would
    // show too.
    EXPECT_EQ(SavedBytes(bulk), SavedBytes(single)) << what;
    ExpectInStep(bulk);
  }
}

TEST(MadEditTest, InsertingManyKeyframesGivesTheListOfSingleInsertions) {
  // Positions in the list after the insertion, into a list of ten.
  const std::vector<std::vector<int32_t>> cases = {
      {1}, {11}, {5}, {4, 5, 6}, {1, 12}, {1, 2, 3}, {11, 12, 13}, {2, 4, 6, 8, 10, 12, 14}, {1, 2, 3, 4, 5, 6, 7, 8},
  };
  for (const std::vector<int32_t>& positions : cases) {
    const std::string what = ::testing::PrintToString(positions);
    std::vector<std::pair<int32_t, MadKeyframe>> entries;
    // The -0 tangent would be lost unnoticed in an ordinary comparison, but it shows in the bytes.
    for (const int32_t p : positions) entries.emplace_back(p, Pasted(p * 0.5, -0.0f));
    MadDocument single = KeyedDocument(10);
    // Single insertions run from the front because the positions belong to the finished list. In
    // {1, 12}, position 12 is the end only after the first key has made the list eleven long.
    for (const auto& [position, key] : entries) single.Curves(1).Keyframes.Insert(position, key);
    // Inserting straight into the list bypasses the stored count, so it is set here to let the two
    // documents match.
    single.Curves(1).KeyframeCount = single.Curves(1).Keyframes.Size();
    MadDocument bulk = KeyedDocument(10);
    const MadStatus status = InsertKeyframes(bulk, 1, entries);
    ASSERT_TRUE(status) << what << ": " << status.message;
    EXPECT_EQ(bulk.Curves(1).KeyframeCount, 10 + static_cast<int32_t>(positions.size())) << what;
    EXPECT_EQ(KeyBytes(bulk.Curves(1)), KeyBytes(single.Curves(1))) << what;
    EXPECT_EQ(SavedBytes(bulk), SavedBytes(single)) << what;
    ExpectInStep(bulk);
  }
}

TEST(MadEditTest, RefusedBulkEditsLeaveTheDocumentAsItWas) {
  // One refused bulk edit. The edit receives a change set so that the test can also check that a
  // refusal records nothing.
  struct Case {
    const char* what;
    void (*fill)(MadDocument&);
    MadStatus (*edit)(MadDocument&, MadChangeSet*);
    const char* message;
  };
  using Entries = std::vector<std::pair<int32_t, MadKeyframe>>;
  // Leaves the document with its ten keyframes, for cases that need no special setup.
  const auto nothing = [](MadDocument&) {};
  const char* tooFew = "Already at <3 keyframes! Can't delete any more keyframes!";
  const char* full = "The keyframe list is full: a curve holds at most 2147483647 keyframes.";
  const char* badPlaces =
      "The keyframes to insert are not at rising positions within the list they make: nothing was inserted.";
  const Case cases[] = {
      {"remove all but one", nothing,
       [](MadDocument& d, MadChangeSet* c) {
         // Nine of ten removed would leave one key, below the limit of two. The request is refused
         // as a whole, not carried out as far as the limit.
         return RemoveKeyframes(d, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9}, c);
       },
       tooFew},
      {"remove all", nothing,
       [](MadDocument& d, MadChangeSet* c) {
         return RemoveKeyframes(d, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, c);
       },
       tooFew},
      {"remove one of two", [](MadDocument& d) { d.Curves(1).KeyframeCount = 2; },
       [](MadDocument& d, MadChangeSet* c) { return RemoveKeyframes(d, 1, {4}, c); }, tooFew},
      {"remove out of order", nothing,
       [](MadDocument& d, MadChangeSet* c) {
         return RemoveKeyframes(d, 1, {3, 2}, c);
       },
       "The keyframes to delete are not in the order of their positions."},
      {"remove twice", nothing,
       [](MadDocument& d, MadChangeSet* c) {
         // A repeated position is refused as well: the positions must rise strictly.
         return RemoveKeyframes(d, 1, {2, 2}, c);
       },
       "The keyframes to delete are not in the order of their positions."},
      {"insert at 0", nothing,
       [](MadDocument& d, MadChangeSet* c) {
         return InsertKeyframes(d, 1, Entries{{0, kPastedKey}}, c);
       },
       badPlaces},
      {"insert past the end", nothing,
       [](MadDocument& d, MadChangeSet* c) {
         // Ten keys and two insertions make a list of 12, so 13 lies outside it. The key for
         // position 3 would fit, but it must not go in alone.
         return InsertKeyframes(d, 1, Entries{{3, kPastedKey}, {13, kPastedKey}}, c);
       },
       badPlaces},
      {"insert out of order", nothing,
       [](MadDocument& d, MadChangeSet* c) {
         return InsertKeyframes(d, 1, Entries{{5, kPastedKey}, {4, kPastedKey}}, c);
       },
       badPlaces},
      {"insert twice at one place", nothing,
       [](MadDocument& d, MadChangeSet* c) {
         return InsertKeyframes(d, 1, Entries{{5, kPastedKey}, {5, kPastedKey}}, c);
       },
       badPlaces},
      {"insert past the largest count", [](MadDocument& d) { d.Curves(1).KeyframeCount = kMax - 1; },
       [](MadDocument& d, MadChangeSet* c) {
         // One more key would still fit below the limit; two would exceed it, so neither is
         // inserted.
         return InsertKeyframes(d, 1, Entries{{1, kPastedKey}, {2, kPastedKey}}, c);
       },
       full},
      {"paste past the largest count", [](MadDocument& d) { d.Curves(1).KeyframeCount = kMax; },
       [](MadDocument& d, MadChangeSet* c) { return PasteKeyframes(d, 1, {kPastedKey}, c).status; }, full},
      {"paste a NaN time", nothing,
       [](MadDocument& d, MadChangeSet* c) {
         // The first key is fine and the second is not, so all times must be checked before
         // anything is pasted. The message counts keys from 1.
         return PasteKeyframes(d, 1, {kPastedKey, Pasted(std::numeric_limits<double>::quiet_NaN(), 0)}, c).status;
       },
       "Pasted keyframe 2 of 2 has no finite time, so it has no place on the curve: nothing was pasted."},
      {"paste an infinite time", nothing,
       [](MadDocument& d, MadChangeSet* c) {
         // Negative infinity would sort ahead of every other time, yet it is refused because only
         // finite times are accepted.
         return PasteKeyframes(d, 1, {Pasted(-std::numeric_limits<double>::infinity(), 0), Pasted(3, 0)}, c).status;
       },
       "Pasted keyframe 1 of 2 has no finite time, so it has no place on the curve: nothing was pasted."},
  };
  for (const Case& c : cases) {
    MadDocument doc = KeyedDocument(10);
    c.fill(doc);
    const MadDocument before = doc;
    MadChangeSet changes;
    const MadStatus status = c.edit(doc, &changes);
    EXPECT_FALSE(status) << c.what;
    EXPECT_EQ(status.message, c.message) << c.what;
    // These keys include NaN tangents, so the comparison has to be made on bytes.
    EXPECT_EQ(KeyBytes(doc.Curves(1)), KeyBytes(before.Curves(1))) << c.what;
    EXPECT_EQ(doc.Curves(1).KeyframeCount, before.Curves(1).KeyframeCount) << c.what;
    EXPECT_TRUE(changes.Empty()) << c.what;
  }
}

TEST(MadEditTest, BulkEditsOfNothingChangeNothing) {
  // Two keyframes is the lower limit, so a removal that checked the count before looking at the
  // positions would wrongly refuse the empty requests below.
  const MadDocument keyed = KeyedDocument(2);
  MadDocument doc = keyed;
  MadChangeSet changes;
  EXPECT_TRUE(RemoveKeyframes(doc, 1, {}, &changes));
  EXPECT_TRUE(RemoveKeyframes(doc, 1, {0, 3}, &changes)) << "no position held: not refused at two keyframes";
  EXPECT_TRUE(InsertKeyframes(doc, 1, {}, &changes));
  const MadPasteResult none = PasteKeyframes(doc, 1, {}, &changes);
  EXPECT_TRUE(none.status);
  EXPECT_TRUE(none.positions.empty());
  // The document has two curves, so none of these positions names one. The calls still succeed and
  // do nothing.
  for (int32_t curve : {0, 3, kMax}) {
    EXPECT_TRUE(RemoveKeyframes(doc, curve, {1}, &changes));
    EXPECT_TRUE(InsertKeyframes(doc, curve, {{1, MadKeyframe{}}}, &changes));
    EXPECT_TRUE(PasteKeyframes(doc, curve, {MadKeyframe{}}, &changes).status);
  }
  EXPECT_TRUE(changes.Empty());
  EXPECT_EQ(SavedBytes(doc), SavedBytes(keyed));
}

TEST(MadEditTest, PastedKeyframesGoWhereTheirTimesBelongOrReplaceTheKeyOfTheirTime) {
  // The curve's times are 0 .. 9. The pasted ones come unsorted, one of them
  // twice (the later wins), and at a curve time (it replaces that key).
  MadDocument doc = KeyedDocument(10);
  // Copied before the paste, because the expected list is built from the original keys.
  const MadCurve original = doc.Curves(1);
  const std::vector<MadKeyframe> keys = {Pasted(9.5, 1), Pasted(4, 2),   Pasted(-1, 3),
                                         Pasted(2.5, 4), Pasted(9.5, 5), Pasted(2.25, 6)};
  const MadPasteResult result = PasteKeyframes(doc, 1, keys);
  ASSERT_TRUE(result.status) << result.status.message;

  // -1 | 0 1 2 | 2.25 2.5 | 3 | 4 (replaced) | 5 .. 9 | 9.5 (the second one)
  std::vector<MadKeyframe> expected(original.Keyframes.begin(), original.Keyframes.end());
  // The expected list is changed from the back to the front, so each offset still refers to the
  // original order: offset 4 is time 4, offset 10 is the end and offset 3 lies before time 3.
  expected[4] = keys[1];
  expected.insert(expected.begin() + 10, keys[4]);
  expected.insert(expected.begin() + 3, {keys[5], keys[3]});
  expected.insert(expected.begin(), keys[2]);
  const MadCurve& curve = doc.Curves(1);
  // Six keys are pasted, but one replaces time 4 and two share 9.5, so four are new: 10 + 4 = 14.
  ASSERT_EQ(curve.KeyframeCount, 14);
  ASSERT_EQ(curve.Keyframes.Size(), 14);
  EXPECT_EQ(std::memcmp(curve.Keyframes.Data(), expected.data(), expected.size() * sizeof(MadKeyframe)), 0);
  // The result lists places in the finished curve in rising order, not in the order of pasting:
  // -1, 2.25, 2.5, 4 and 9.5. The two keys at 9.5 share one entry.
  EXPECT_EQ(result.positions, (std::vector<int32_t>{1, 5, 6, 8, 14}));
}

TEST(MadEditTest, APasteAtATimeSeveralKeysShareReplacesTheLastAndZeroesOfBothSignsAreOneTime) {
  MadDocument doc;
  MadCurve& curve = SampleDocuments::AddCurve(doc, "C", 5);
  // Time 1 stands at positions 2, 3 and 4, so the paste at that time has to choose among three
  // keys.
  const double times[] = {0.0, 1.0, 1.0, 1.0, 2.0};
  for (int32_t k = 1; k <= 5; ++k) curve.Keyframes(k).Time = times[k - 1];
  const MadCurve original = curve;

  const MadPasteResult result = PasteKeyframes(doc, 1, {Pasted(1.0, 7), Pasted(-0.0, 8)});
  ASSERT_TRUE(result.status);
  EXPECT_EQ(curve.KeyframeCount, 5);
  // Position 1 comes first although the key for it was pasted second.
  EXPECT_EQ(result.positions, (std::vector<int32_t>{1, 4}));
  EXPECT_TRUE(std::signbit(curve.Keyframes(1).Time)) << "the pasted record replaces the key whole";
  EXPECT_EQ(curve.Keyframes(1).InTangentY, 8.0f);
  EXPECT_EQ(curve.Keyframes(4).InTangentY, 7.0f);
  // The other two keys at time 1 stay as they were; only the last of them is replaced.
  for (int32_t k : {2, 3, 5}) EXPECT_EQ(curve.Keyframes(k), original.Keyframes(k)) << k;
}

TEST(MadEditTest, OnACurveWhoseTimesGoBackAPasteStillHasOnePlace) {
  // A key goes before the first key of a later time; NaN is never later.
  struct Case {
    // The time of the single key to paste.
    double time;
    std::vector<double> after;  // the curve's times after the paste
    int32_t position;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> curveTimes = {0, 2, 1, nan, 3, -1};
  // For 2.5 the scan passes 0, 2, 1 and NaN, since none is later, and stops at 3, which gives
  // position 5. For 4 no key is later, so it goes to the end. For -1 the place would be the front,
  // but the key with that time at position 6 is replaced instead.
  const Case cases[] =
      {
          {1.5, {0, 1.5, 2, 1, nan, 3, -1}, 2}, {2.5, {0, 2, 1, nan, 2.5, 3, -1}, 5},
          {-2, {-2, 0, 2, 1, nan, 3, -1}, 1},   {4, {0, 2, 1, nan, 3, -1, 4}, 7},
          {1, {0, 2, 1, nan, 3, -1}, 3},   // replaces the key of its time, wherever it is
          {-1, {0, 2, 1, nan, 3, -1}, 6},  // also after the place it would take
      };
  for (const Case& c : cases) {
    MadDocument doc;
    MadCurve& curve = SampleDocuments::AddCurve(doc, "C", static_cast<int32_t>(curveTimes.size()));
    // Data() is indexed from 0, unlike the list's own positions.
    for (std::size_t k = 0; k < curveTimes.size(); ++k) curve.Keyframes.Data()[k].Time = curveTimes[k];
    const MadPasteResult result = PasteKeyframes(doc, 1, {Pasted(c.time, 9)});
    ASSERT_TRUE(result.status) << c.time;
    EXPECT_EQ(result.positions, (std::vector<int32_t>{c.position})) << c.time;
    std::vector<double> times;
    for (const MadKeyframe& key : curve.Keyframes) times.push_back(key.Time);
    ASSERT_EQ(times.size(), c.after.size()) << c.time;
    for (std::size_t k = 0; k < times.size(); ++k) {
      // Two NaN times count as a match here, because == is false for them.
      EXPECT_TRUE(times[k] == c.after[k] || (std::isnan(times[k]) && std::isnan(c.after[k])))
          << c.time << ": key " << k + 1 << " at " << times[k];
    }
    EXPECT_EQ(curve.Keyframes(c.position).InTangentY, 9.0f) << c.time;
    ExpectInStep(doc);
  }
}

TEST(MadEditTest, TotalsOfALoadedFileThatDoNotAddUpStopAtTheLowestValue) {
  MadDocument doc = SampleDocuments::Walk();
  // The first marker holds three joint maps, so a plain subtraction would end two below the lowest
  // int32_t and overflow. The total must stop at the lowest value.
  doc.JointMapCount = kMin + 1;
  doc.IndexCount = kMin;
  RemoveMarker(doc, 1);
  EXPECT_EQ(doc.JointMapCount, kMin);
  EXPECT_EQ(doc.IndexCount, kMin);
  // The marker is still removed and its count falls from 2 to 1. The totals are wrong on purpose,
  // so ExpectInStep is not used here.
  EXPECT_EQ(doc.MarkerCount, 1);
}

}  // namespace
}  // namespace orbel
