// madtool dump --by-name and build of that form: channel indices as curve
// names, counts left out and computed.

#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "MadJson.h"
#include "MadReader.h"
#include "SampleDocuments.h"
#include "ToolTesting.h"

namespace orbel {
namespace {

using test::SampleDocuments;
using test::Tool;
using test::ToolRun;
using MadByNameTest = test::ToolTest;
using Json = nlohmann::json;

// Curves A, B, the two of Twin, C; one marker whose joint maps point at
// every kind of target: a curve with a name of its own, -1, a name two
// curves share, positions no curve has.
MadDocument Linked() {
  MadDocument doc;
  doc.DocumentName = "linked";
  // Channel indices count from 0, so A is 0, B is 1, the two Twins are 2 and 3, and C is 4.
  for (const char* name : {"A", "B", "Twin", "Twin", "C"}) SampleDocuments::AddCurve(doc, name, 1);
  MadMarker& walk = SampleDocuments::AddMarker(doc, "Walk", 0.0f, 1.0f);
  SampleDocuments::AddJointMap(doc, walk, "Hip", {0, 4, 1});
  // With five curves, 5 is one past the last and -7 lies before the first. The document holds 3 +
  // 5 = 8 indices in 2 joint maps.
  SampleDocuments::AddJointMap(doc, walk, "Odd", {-1, 2, 3, 5, -7});
  SampleDocuments::AddMarker(doc, "Idle", 1.0f, 2.0f);
  return doc;
}

// The curve name each channel index of the document points at, "-" for an
// index that points at none.
std::vector<std::string> Targets(const MadDocument& doc) {
  std::vector<std::string> names;
  for (const MadMarker& marker : doc.Markers) {
    for (const MadJointMap& jointMap : marker.JointMaps) {
      // Indices count from 0 but Curves(n) from 1, so index 4 reads Curves(5). Comparing names
      // instead of numbers lets a test see that the links survived a reordering.
      for (std::int32_t index : jointMap.ChannelIndices)
        names.push_back(index >= 0 && index < doc.Curves.Size() ? doc.Curves(index + 1).Name : "-");
    }
  }
  return names;
}

TEST_F(MadByNameTest, DumpWritesNamesWhereTheyAreUnambiguousAndNumbersElsewhere) {
  const std::string file = Save("linked.MAD", Linked());
  ToolRun r = Tool({"dump", "--by-name", file});
  ASSERT_EQ(r.status, 0) << r.err;
  const Json dumped = Json::parse(r.out);
  const Json& jointMaps = dumped["markers"][0]["jointMaps"];
  EXPECT_EQ(jointMaps[0]["channelIndices"], Json::parse(R"(["A","C","B"])"));
  // -1 becomes null, while 2 and 3 stay numbers because the name Twin would not say which curve is
  // meant. 5 and -7 have no curve to take a name from.
  EXPECT_EQ(jointMaps[1]["channelIndices"], Json::parse(R"([null,2,3,5,-7])")) << "Twin is two curves' name";
  for (const char* count : {"markerCount", "curveCount", "jointMapCount", "indexCount"})
    EXPECT_FALSE(dumped.contains(count)) << count << " agrees with the lists and is left out";

  // Totals that disagree with the lists are kept.
  MadDocument stale = Linked();
  // The lists hold 2 joint maps and 8 indices, so both totals are wrong on purpose, while
  // curveCount still agrees and is left out.
  stale.JointMapCount = 9;
  stale.IndexCount = -1;
  const Json kept = Json::parse(Tool({"dump", "--by-name", Save("stale.MAD", stale)}).out);
  EXPECT_EQ(kept["jointMapCount"], 9);
  EXPECT_EQ(kept["indexCount"], -1);
  EXPECT_FALSE(kept.contains("curveCount"));

  // Both forms build the same bytes, and --by-name goes with --indent.
  for (const std::string& source : {file, PathOf("stale.MAD")}) {
    for (std::vector<std::string> args : {std::vector<std::string>{"dump", "--by-name", source},
                                          std::vector<std::string>{"dump", source, "--indent", "2", "--by-name"}}) {
      const std::string json = Put("dump.json", Tool(args).out);
      const std::string rebuilt = PathOf("rebuilt.MAD");
      // The build must also accept the wrong totals of stale.MAD and write them back, or the bytes
      // would differ from the source.
      ToolRun built = Tool({"build", json, rebuilt});
      ASSERT_EQ(built.status, 0) << built.err;
      EXPECT_EQ(Contents(rebuilt), Contents(source));
    }
  }
  // The -1 of a plain dump stays a number there.
  EXPECT_NE(Tool({"dump", file}).out.find("[-1,2,3,5,-7]"), std::string::npos);
}

TEST_F(MadByNameTest, AScriptRemovesAndReordersCurvesWithoutTouchingAnIndex) {
  MadDocument doc;
  for (const char* name : {"Unused", "Hip_RotateX", "Hip_RotateY", "Knee_RotateX", "Spare"})
    SampleDocuments::AddCurve(doc, name, 2);
  MadMarker& walk = SampleDocuments::AddMarker(doc, "Walk", 0.0f, 1.0f);
  SampleDocuments::AddJointMap(doc, walk, "Hip", {1, 2});
  SampleDocuments::AddJointMap(doc, walk, "Knee", {3, -1, 4});
  const std::string original = Save("walk.MAD", doc);
  // Taken before the edit: Hip_RotateX, Hip_RotateY, Knee_RotateX, "-" for the -1, and Spare.
  const std::vector<std::string> before = Targets(test::ReadMadAt(original));

  Json json = Json::parse(Tool({"dump", "--by-name", original}).out);
  Json& curves = json["curves"];
  // Taking out the first curve and reversing the rest changes the position of nearly every curve,
  // so indices kept as numbers would point at the wrong ones.
  curves.erase(curves.begin());                                   // remove Unused
  std::reverse(curves.begin(), curves.end());                     // Spare, Knee_RotateX, Hip_RotateY, Hip_RotateX
  json["markers"][0]["jointMaps"][1]["channelIndices"].erase(2);  // Knee no longer points at Spare
  const std::string out = PathOf("edited.MAD");
  ToolRun r = Tool({"build", Put("edited.json", json.dump()), out});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "") << "the counts left out are computed, so no warning";

  const MadDocument built = test::ReadMadAt(out);
  EXPECT_EQ(built.CurveCount, 4);
  EXPECT_EQ(built.JointMapCount, 2);
  // The original had 5 indices and one was erased, so 4 must have been counted from the edited
  // lists.
  EXPECT_EQ(built.IndexCount, 4);
  EXPECT_EQ(built.Markers(1).JointMaps(2).IndexCount, 2);
  // In the new order Knee_RotateX is 1, Hip_RotateY 2 and Hip_RotateX 3, so Hip's indices turn
  // from 1, 2 into 3, 2 and Knee's 3 into 1. The null comes back as -1.
  EXPECT_EQ(built.Markers(1).JointMaps(1).ChannelIndices(1), 3);
  EXPECT_EQ(built.Markers(1).JointMaps(1).ChannelIndices(2), 2);
  EXPECT_EQ(built.Markers(1).JointMaps(2).ChannelIndices(1), 1);
  EXPECT_EQ(built.Markers(1).JointMaps(2).ChannelIndices(2), -1);
  std::vector<std::string> expected = before;
  expected.pop_back();  // the index that pointed at Spare
  EXPECT_EQ(Targets(built), expected);
}

TEST_F(MadByNameTest, CountsLeftOutAreComputedAndGivenOnesAreStillChecked) {
  const std::string plain = Tool({"dump", Save("linked.MAD", Linked())}).out;
  Json json = Json::parse(plain);
  // Only the four totals at the top level are removed; the channel indices of this plain dump are
  // still numbers, so a build without the totals does not depend on the by-name form.
  for (const char* count : {"markerCount", "curveCount", "jointMapCount", "indexCount"}) json.erase(count);
  const std::string out = PathOf("out.MAD");
  ASSERT_EQ(Tool({"build", Put("no-counts.json", json.dump()), out}).status, 0);
  EXPECT_EQ(Contents(out), Contents(PathOf("linked.MAD")));

  // Leaving a count out is allowed, but a given one has to fit: 4 against the five curves stops
  // the build with status 1.
  json["curveCount"] = 4;
  ToolRun r = Tool({"build", Put("wrong.json", json.dump()), out});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("$.curveCount: 4 does not match the 5 elements of $.curves"), std::string::npos) << r.err;
}

TEST_F(MadByNameTest, NamesThatDoNotSayWhichCurveAreRefusedWithTheirPath) {
  struct Case {
    Json indices;
    std::string message;
  };
  // Each case replaces the indices of the second joint map, hence jointMaps[1] in the paths, which
  // count from 0. In the first case "A" is found, so the error must name element 1 and not element
  // 0. The lone "a" shows that upper and lower case are told apart.
  const Case cases[] = {
      {Json::parse(R"(["A","Nobody"])"), R"($.markers[0].jointMaps[1].channelIndices[1]: no curve is named "Nobody")"},
      {Json::parse(R"(["Twin"])"),
       R"($.markers[0].jointMaps[1].channelIndices[0]: "Twin" names more than one curve: $.curves[2], $.curves[3])"},
      {Json::parse(R"(["a"])"), R"($.markers[0].jointMaps[1].channelIndices[0]: no curve is named "a")"},
      {Json::parse(R"(["\u20ac"])"),
       "$.markers[0].jointMaps[1].channelIndices[0]: the character U+20AC is outside Latin-1 (U+0000 to U+00FF)"},
      {Json::parse(R"([true])"),
       "$.markers[0].jointMaps[1].channelIndices[0]: expected an integer, a curve's name or null, found true"},
  };
  Json json = Json::parse(Tool({"dump", "--by-name", Save("linked.MAD", Linked())}).out);
  // The output file exists beforehand, so the loop can check that a refused build leaves its
  // content alone.
  const std::string out = Put("out.MAD", std::string("the file that was there"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    json["markers"][0]["jointMaps"][1]["channelIndices"] = c.indices;
    const std::string in = Put("in.json", json.dump());
    ToolRun r = Tool({"build", in, out});
    EXPECT_EQ(r.status, 1);
    // The whole error output is compared, so one extra warning or a second message would fail the
    // test.
    EXPECT_EQ(r.err, "madtool: " + in + ": " + c.message + "\n");
    EXPECT_EQ(Contents(out), "the file that was there");
  }

  // A refused document leaves the one in memory as it was.
  MadDocument doc = Linked();
  // This copy is what the document is compared with after ReadDocumentJson has failed; a reader
  // that filled in the document while still parsing would leave differences in the markers, curves
  // or index total.
  const MadDocument before = doc;
  json["markers"][0]["jointMaps"][1]["channelIndices"] = Json::parse(R"(["Nobody"])");
  EXPECT_FALSE(ReadDocumentJson(json.dump(), doc));
  EXPECT_TRUE(doc.Markers == before.Markers && doc.Curves == before.Curves && doc.IndexCount == before.IndexCount);
}

}  // namespace
}  // namespace orbel
