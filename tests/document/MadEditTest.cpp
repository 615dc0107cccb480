#include "MadEdit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "SampleDocuments.h"

namespace orbel {
namespace {

using test::SampleDocuments;
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// Every stored count equals its list, and the INFO totals equal their sums.
void ExpectInStep(const MadDocument& doc) {
  EXPECT_EQ(doc.MarkerCount, doc.Markers.Size());
  EXPECT_EQ(doc.CurveCount, doc.Curves.Size());
  int64_t jointMaps = 0;
  int64_t indices = 0;
  for (const MadMarker& marker : doc.Markers) {
    EXPECT_EQ(marker.JointCount, marker.JointMaps.Size()) << marker.Name;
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
  const MadCurve& curve = doc.Curves(2);
  EXPECT_EQ(curve.Name, "New_Animation_Curve_2");
  ASSERT_EQ(curve.KeyframeCount, 2);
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
  MadMarker& marker = doc.Markers(1);
  EXPECT_EQ(marker.Name, "New_Marker_1");
  EXPECT_EQ(marker.StartTime, 0.0f);
  EXPECT_EQ(marker.EndTime, 1.0f);
  EXPECT_EQ(marker.LoopStartTime, 0.0f);
  EXPECT_EQ(marker.LoopEndTime, 1.0f);
  ASSERT_TRUE(AppendJointMap(doc, 1));
  ASSERT_TRUE(AppendJointMap(doc, 1));
  EXPECT_EQ(marker.JointMaps(2).Name, "New_Joint_2");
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

  RemoveChannelIndex(doc, 1, 3, 2);
  EXPECT_EQ(std::vector<int32_t>(doc.Markers(1).JointMaps(3).ChannelIndices.begin(),
                                 doc.Markers(1).JointMaps(3).ChannelIndices.end()),
            (std::vector<int32_t>{1, 0}));
  ExpectInStep(doc);

  RemoveJointMap(doc, 1, 1);
  EXPECT_EQ(doc.Markers(1).JointMaps(1).Name, "Leg");
  EXPECT_EQ(doc.JointMapCount, 2);
  EXPECT_EQ(doc.IndexCount, 2);
  ExpectInStep(doc);

  RemoveMarker(doc, 1);
  EXPECT_EQ(doc.Markers(1).Name, "Idle");
  EXPECT_EQ(doc.JointMapCount, 0);
  EXPECT_EQ(doc.IndexCount, 0);
  ExpectInStep(doc);
  RemoveMarker(doc, 1);
  EXPECT_TRUE(doc.Markers.Empty());
  EXPECT_EQ(doc.Markers(0), MadMarker{}) << "an emptied list is the blank placeholder";

  RemoveCurve(doc, 2);
  EXPECT_EQ(doc.Curves(2).Name, "Leg_TranslateY \xFF");
  ExpectInStep(doc);

  MadCurve& curve = doc.Curves(1);  // five keyframes at times k / 24
  ASSERT_TRUE(RemoveKeyframe(doc, 1, 2));
  EXPECT_EQ(curve.KeyframeCount, 4);
  EXPECT_EQ(curve.Keyframes(2).Time, 2 / 24.0);
  ASSERT_TRUE(RemoveKeyframe(doc, 1, 1));
  ASSERT_TRUE(RemoveKeyframe(doc, 1, 3));
  const MadCurve before = curve;
  const MadStatus refused = RemoveKeyframe(doc, 1, 1);
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.message, "Already at <3 keyframes! Can't delete any more keyframes!");
  EXPECT_EQ(curve, before);
  ExpectInStep(doc);
}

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

  const MadCurveRemoval removal = RemoveCurve(doc, 2);

  ASSERT_EQ(doc.CurveCount, 3);
  EXPECT_EQ(doc.Curves(2).Name, "C");
  // Index 3 named D, now at position 3: index 2. Index 1 named B: no curve.
  EXPECT_EQ(Indices(doc.Markers(1).JointMaps(1)), (std::vector<int32_t>{-1, 2}));
  // -1, below it and past the old list (4 of four curves, 7) named no curve and stay.
  EXPECT_EQ(Indices(doc.Markers(1).JointMaps(2)), (std::vector<int32_t>{0, 1, -1, -1, 4, 7, -5}));
  EXPECT_EQ(Indices(doc.Markers(2).JointMaps(1)), (std::vector<int32_t>{-1, -1}));
  EXPECT_EQ(removal.unlinkedIndices, 4);
  EXPECT_EQ(removal.unlinkedJointMaps, 3);
  ExpectInStep(doc);

  // The last curve: nothing after it to follow; what named it names nothing.
  const MadCurveRemoval last = RemoveCurve(doc, 3);
  EXPECT_EQ(Indices(doc.Markers(1).JointMaps(1)), (std::vector<int32_t>{-1, -1}));
  EXPECT_EQ(last.unlinkedIndices, 1);
  EXPECT_EQ(last.unlinkedJointMaps, 1);
  EXPECT_EQ(Indices(doc.Markers(1).JointMaps(2)), (std::vector<int32_t>{0, 1, -1, -1, 4, 7, -5}));
}

TEST(MadEditTest, PositionsTheListDoesNotHoldChangeNothing) {
  const MadDocument walk = SampleDocuments::Walk();
  MadDocument doc = walk;
  for (int32_t position : {0, -1, 4, kMax}) {
    RemoveCurve(doc, position);
    RemoveMarker(doc, position);
    RemoveJointMap(doc, 1, position);
    RemoveChannelIndex(doc, 1, 1, position);
  }
  for (int32_t position : {0, -1, 6, kMax}) EXPECT_TRUE(RemoveKeyframe(doc, 1, position));
  EXPECT_EQ(doc.Curves, walk.Curves);
  EXPECT_EQ(doc.Markers, walk.Markers);
  EXPECT_EQ(doc.IndexCount, walk.IndexCount);
  EXPECT_EQ(doc.JointMapCount, walk.JointMapCount);
}

TEST(MadEditTest, AppendsAtTheLargestCountAreRefusedAndChangeNothing) {
  struct Case {
    const char* what;
    void (*fill)(MadDocument&);
    MadStatus (*append)(MadDocument&);
    const char* message;
  };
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

TEST(MadEditTest, TotalsOfALoadedFileThatDoNotAddUpStopAtTheLowestValue) {
  MadDocument doc = SampleDocuments::Walk();
  doc.JointMapCount = kMin + 1;
  doc.IndexCount = kMin;
  RemoveMarker(doc, 1);
  EXPECT_EQ(doc.JointMapCount, kMin);
  EXPECT_EQ(doc.IndexCount, kMin);
  EXPECT_EQ(doc.MarkerCount, 1);
}

}  // namespace
}  // namespace orbel
