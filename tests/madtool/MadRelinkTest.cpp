// madtool relink: channel indices repaired after curves were removed or
// reordered.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "MadReader.h"
#include "SampleDocuments.h"
#include "ToolTesting.h"

namespace orbel {
namespace {

using test::SampleDocuments;
using test::Tool;
using test::ToolRun;
using MadRelinkTest = test::ToolTest;

// One joint map as a test wants it: its name and its channel indices, which are positions in the
// curve list counted from 0, or -1 for no curve. Values that point at no curve are allowed, as
// some tests need them.
struct JointMapLinks {
  const char* name;
  std::vector<std::int32_t> indices;
};
struct MarkerLinks {
  const char* name;
  std::vector<JointMapLinks> jointMaps;
};

// Builds a document with the named curves, in that order, and the given markers and joint maps.
// The tests build the input and the expected output with it, so two documents that differ only in
// indices differ only there in the saved bytes.
MadDocument Skeleton(const std::vector<std::string>& curves, const std::vector<MarkerLinks>& markers) {
  MadDocument doc;
  for (const std::string& curve : curves) SampleDocuments::AddCurve(doc, curve, 2);
  for (const MarkerLinks& wanted : markers) {
    MadMarker& marker = SampleDocuments::AddMarker(doc, wanted.name, 0.0f, 1.0f);
    for (const JointMapLinks& jointMap : wanted.jointMaps) {
      // The joint map starts without indices and gets them one by one from the vector below.
      MadJointMap& added = SampleDocuments::AddJointMap(doc, marker, jointMap.name, {});
      for (std::int32_t index : jointMap.indices) added.ChannelIndices.Append(index);
      // Both counts are separate fields and have to follow the appended indices: the joint map's
      // own and the document's sum. A -1 counts like any other index, so kLinks gives a sum of 2 +
      // 2 + 1 = 5.
      added.IndexCount = static_cast<std::int32_t>(jointMap.indices.size());
      doc.IndexCount += added.IndexCount;
    }
  }
  return doc;
}

// The positions matter: Root_TranslateX is 0, Hip_RotateX 1, Hip_RotateY 2, Knee_RotateX 3 and
// Spare 4.
const std::vector<std::string> kCurves = {"Root_TranslateX", "Hip_RotateX", "Hip_RotateY", "Knee_RotateX", "Spare"};
// Read against kCurves, Walk's Hip drives Hip_RotateX and Hip_RotateY, its Knee drives
// Knee_RotateX and nothing, and Idle's Hip drives Hip_RotateY.
const std::vector<MarkerLinks> kLinks = {{"Walk", {{"Hip", {1, 2}}, {"Knee", {3, -1}}}}, {"Idle", {{"Hip", {2}}}}};

// Gives each --by-name test a names file dumped from the document before its curves changed. The
// test then builds the changed document itself and relinks it against that file.
class MadRelinkByNameTest : public MadRelinkTest {
 protected:
  void SetUp() override {
    MadRelinkTest::SetUp();
    // The dump has to come from the old curve order: it ties each old index to a curve name, which
    // the numbers alone no longer tell once the curves have moved.
    ToolRun dumped = Tool({"dump", "--by-name", Save("before.MAD", Skeleton(kCurves, kLinks))});
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with an empty
    // names_.
    ASSERT_EQ(dumped.status, 0) << dumped.err;
    names_ = Put("names.json", dumped.out);
  }
  std::string names_;
};

TEST_F(MadRelinkByNameTest, IndicesFollowTheirCurvesAfterARemovalAndAReorder) {
  // Root_TranslateX removed, the rest reordered; the indices still hold the
  // old positions, as a tool that knows nothing of them leaves them.
  const std::vector<std::string> after = {"Knee_RotateX", "Spare", "Hip_RotateY", "Hip_RotateX"};
  const std::string in = Save("after.MAD", Skeleton(after, kLinks));
  const std::string out = PathOf("fixed.MAD");
  ToolRun r = Tool({"relink", in, out, "--by-name", names_});
  ASSERT_EQ(r.status, 0) << r.err;
  // Index 1 meant Hip_RotateX, now at 3, and index 3 meant Knee_RotateX, now at 0. Hip_RotateY is
  // still at 2, so its two indices get no line and are not counted, and neither is the -1.
  EXPECT_EQ(r.out,
            "$.markers[0].jointMaps[0].channelIndices[0]: 1 -> 3 \"Hip_RotateX\"\n"
            "$.markers[0].jointMaps[1].channelIndices[0]: 3 -> 0 \"Knee_RotateX\"\n"
            "2 channel indices changed, 0 not resolved\n");
  const std::string expected =
      Save("expected.MAD", Skeleton(after, {{"Walk", {{"Hip", {3, 2}}, {"Knee", {0, -1}}}}, {"Idle", {{"Hip", {2}}}}}));
  EXPECT_EQ(Contents(out), Contents(expected));
}

TEST_F(MadRelinkByNameTest, MarkersAndJointMapsAreMatchedByNameWhereTheyMoved) {
  const std::vector<std::string> after = {"Hip_RotateY", "Hip_RotateX", "Knee_RotateX"};
  // Idle now comes first, and Walk's joint maps are swapped.
  const std::string in =
      Save("after.MAD", Skeleton(after, {{"Idle", {{"Hip", {2}}}}, {"Walk", {{"Knee", {3, -1}}, {"Hip", {1, 2}}}}}));
  // Matching by position would compare the new first marker, Idle, with the old first one, Walk.
  // By name, Idle's 2 becomes 0 (Hip_RotateY), Walk's Knee 3 becomes 2, and in Walk's Hip the 1
  // stays while the 2 becomes 0.
  const std::string out = PathOf("fixed.MAD");
  ToolRun r = Tool({"relink", in, out, "--by-name", names_});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string expected =
      Save("expected.MAD", Skeleton(after, {{"Idle", {{"Hip", {0}}}}, {"Walk", {{"Knee", {2, -1}}, {"Hip", {1, 0}}}}}));
  EXPECT_EQ(Contents(out), Contents(expected));
}

TEST_F(MadRelinkByNameTest, IndicesThatCannotBeResolvedAreReportedAndLeftAsTheyWere) {
  // Knee_RotateX is gone, Hip_RotateY is there twice, and Walk's Knee has a
  // third index that the old file did not have.
  const std::vector<std::string> after = {"Hip_RotateY", "Hip_RotateX", "Hip_RotateY"};
  const std::string in =
      Save("after.MAD", Skeleton(after, {{"Walk", {{"Hip", {1, 2}}, {"Knee", {3, -1, 0}}}}, {"Idle", {{"Hip", {2}}}}}));
  const std::string out = PathOf("fixed.MAD");
  ToolRun r = Tool({"relink", in, out, "--by-name", names_});
  // One unresolved index is enough for status 1, although OUT is still written.
  EXPECT_EQ(r.status, 1);
  // Walk's first Hip index has no line: Hip_RotateX is still at 1. The indices of 2 are reported
  // even though curve 2 does bear the name Hip_RotateY, because curve 0 bears it too and the name
  // alone cannot choose.
  EXPECT_EQ(r.out,
            "$.markers[0].jointMaps[0].channelIndices[1]: 2 not resolved: \"Hip_RotateY\" names more than one curve\n"
            "$.markers[0].jointMaps[1].channelIndices[0]: 3 not resolved: no curve is named \"Knee_RotateX\"\n"
            "$.markers[0].jointMaps[1].channelIndices[2]: 0 not resolved: NAMES.json records no channel index at "
            "this position\n"
            "$.markers[1].jointMaps[0].channelIndices[0]: 2 not resolved: \"Hip_RotateY\" names more than one curve\n"
            "0 channel indices changed, 4 not resolved\n");
  EXPECT_EQ(Contents(out), Contents(in)) << "written all the same, with those indices as they were";
}

TEST_F(MadRelinkTest, MapMovesPositionsAndReportsIndicesThatPointAtNoCurve) {
  const std::string in = Save("in.MAD", Skeleton({"A", "B", "C"}, {{"Walk", {{"Hip", {0, 1, 2, 5}}}}}));
  const std::string out = PathOf("out.MAD");
  // The pairs apply to the old values all at once. Applied one after the other, 0=2 and then 2=0
  // would bring the first index back to 0. The 5 is in no pair and there are only 3 curves, so it
  // stays and is reported.
  ToolRun r = Tool({"relink", in, out, "--map", "0=2", "--map", "2=0", "--map", "1=-1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "$.markers[0].jointMaps[0].channelIndices[0]: 0 -> 2 \"C\"\n"
            "$.markers[0].jointMaps[0].channelIndices[1]: 1 -> -1 (no curve)\n"
            "$.markers[0].jointMaps[0].channelIndices[2]: 2 -> 0 \"A\"\n"
            "$.markers[0].jointMaps[0].channelIndices[3]: 5 not resolved: it points at no curve (3 curves)\n"
            "3 channel indices changed, 1 not resolved\n");
  EXPECT_EQ(Contents(out),
            Contents(Save("expected.MAD", Skeleton({"A", "B", "C"}, {{"Walk", {{"Hip", {2, -1, 0, 5}}}}}))));

  // This run reads IN again, which still holds 0, 1, 2 and 5, and replaces the earlier OUT. With
  // the 5 moved to 1, each index points at a curve, so the status is 0.
  ToolRun fine = Tool({"relink", in, out, "--map", "5=1"});
  EXPECT_EQ(fine.status, 0) << fine.out;
  EXPECT_EQ(fine.out,
            "$.markers[0].jointMaps[0].channelIndices[3]: 5 -> 1 \"B\"\n1 channel index changed, 0 not resolved\n");
}

// The bounds of a map's NEW: the last curve is a curve, one past it is none,
// and of the numbers below 0 only -1 (no curve) is a link. A NEW that points
// at no curve is applied, reported as not resolved and fails the run; IN stays
// as it was.
TEST_F(MadRelinkTest, MapOntoTheLastCurveLinksAndOntoOnePastItOrBelowMinusOneIsReported) {
  // `indices` is what the one joint map holds before the run and `saved` what OUT has to hold
  // after it. `status` is 1 just where an index ends up pointing at no curve without being -1.
  struct Case {
    const char* what;
    std::vector<std::string> curves;
    std::vector<std::int32_t> indices;
    std::string map;
    int status;
    std::string out;
    std::vector<std::int32_t> saved;
  };
  const std::string at0 = "$.markers[0].jointMaps[0].channelIndices[0]: ";
  const std::vector<std::string> abc = {"A", "B", "C"};
  // Where the new index is out of range, two lines are expected for the same place: one for the
  // change and one for the unresolved result. Such an index is counted both as changed and as not
  // resolved.
  const Case cases[] = {
      {"the last curve",
       abc,
       {0, 1},
       "0=2",
       0,
       at0 + "0 -> 2 \"C\"\n1 channel index changed, 0 not resolved\n",
       {2, 1}},
      {"one past the last curve",
       abc,
       {0, 1},
       "0=3",
       1,
       at0 + "0 -> 3 (no such curve)\n" + at0 +
           "3 not resolved: it points at no curve (3 curves)\n1 channel index changed, 1 not resolved\n",
       {3, 1}},
      {"no curve",
       abc,
       {0, 1},
       "0=-1",
       0,
       at0 + "0 -> -1 (no curve)\n1 channel index changed, 0 not resolved\n",
       {-1, 1}},
      {"below -1",
       abc,
       {0, 1},
       "0=-2",
       1,
       at0 + "0 -> -2 (no such curve)\n" + at0 +
           "-2 not resolved: it points at no curve (3 curves)\n1 channel index changed, 1 not resolved\n",
       {-2, 1}},
      {"away from one past the last curve",
       abc,
       {3, 1},
       "3=2",
       0,
       at0 + "3 -> 2 \"C\"\n1 channel index changed, 0 not resolved\n",
       {2, 1}},
      {"the only curve", {"A"}, {-1}, "-1=0", 0, at0 + "-1 -> 0 \"A\"\n1 channel index changed, 0 not resolved\n", {0}},
      {"onto a file without curves",
       {},
       {-1},
       "-1=0",
       1,
       at0 + "-1 -> 0 (no such curve)\n" + at0 +
           "0 not resolved: it points at no curve (0 curves)\n1 channel index changed, 1 not resolved\n",
       {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string in = Save("in.MAD", Skeleton(c.curves, {{"Walk", {{"Hip", c.indices}}}}));
    // Read before the run, so that a write to IN would show in the comparison below.
    const std::string before = Contents(in);
    const std::string out = PathOf("out.MAD");
    ToolRun r = Tool({"relink", in, out, "--map", c.map});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Contents(in), before) << "IN is never written";
    // Written all the same: the map applied, the reported index as the map made it.
    EXPECT_EQ(Contents(out), Contents(Save("expected.MAD", Skeleton(c.curves, {{"Walk", {{"Hip", c.saved}}}}))));
    const MadDocument saved = test::ReadMadAt(out);
    // The accessor counts from 1 and the saved index from 0, hence the + 1. The condition skips
    // -1, which has no curve to look up, and the failing cases, one of which has an empty curve
    // list where back() must not be called.
    if (c.status == 0 && c.saved[0] >= 0) {
      EXPECT_EQ(saved.Curves(c.saved[0] + 1).Name, c.curves.back()) << "linked to the last curve";
    }
  }
}

TEST_F(MadRelinkTest, WrongUsageAndUnreadableFiles) {
  const std::string in = Save("in.MAD", Skeleton({"A"}, {{"Walk", {{"Hip", {0}}}}}));
  const std::string out = PathOf("out.MAD");
  // In turn: no way to relink given, both ways at once, OUT left out, a map without '=', a map
  // that is not a number, the same OLD mapped twice, an option without its value, and an unknown
  // option.
  const std::vector<std::vector<std::string>> usage = {
      {"relink", in, out},
      {"relink", in, out, "--map", "0=1", "--by-name", "names.json"},
      {"relink", in, "--map", "0=1"},
      {"relink", in, out, "--map", "0"},
      {"relink", in, out, "--map", "a=1"},
      {"relink", in, out, "--map", "0=1", "--map", "0=2"},
      {"relink", in, out, "--by-name"},
      {"relink", in, out, "--frobnicate"},
  };
  for (const auto& args : usage) {
    SCOPED_TRACE(args.back());
    // Wrong usage gives 2 and a file that cannot be used gives 1. The names.json in the second
    // entry is never made, so a 2 there also shows that the usage is judged before the file is
    // looked for.
    EXPECT_EQ(Tool(args).status, 2);
  }
  ToolRun missing = Tool({"relink", in, out, "--by-name", PathOf("missing.json")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("missing.json"), std::string::npos) << missing.err;
  EXPECT_EQ(Tool({"relink", PutRefusedFile("refused.MAD"), out, "--map", "0=0"}).status, 1);
  // PathOf only names a file, so OUT would be listed only if a run had made it. Comparing the
  // whole folder would show a leftover temporary file too.
  EXPECT_EQ(Listing(), (std::vector<std::string>{"in.MAD", "refused.MAD"})) << "nothing written on a failure";
}

}  // namespace
}  // namespace orbel
