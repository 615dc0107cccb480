#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MadFileBuilder.h"
#include "MadReader.h"
#include "MadWriter.h"
#include "SampleDocuments.h"
#include "ToolTesting.h"

namespace orbel {
namespace {

using test::MadFileBuilder;
using test::MadRecordBytes;
using test::SampleDocuments;
using test::Tool;
using test::ToolRun;
using MadRenameTest = test::ToolTest;

// Names where a rename of "arm" reaches curves, a marker and joint maps of
// two markers, and leaves one name alone.
MadDocument Arms() {
  MadDocument doc;
  SampleDocuments::AddCurve(doc, "arm", 2);
  SampleDocuments::AddCurve(doc, "arm_twist", 2);
  SampleDocuments::AddCurve(doc, "leg", 2);
  MadMarker& wave = SampleDocuments::AddMarker(doc, "arm_wave", 0.0f, 1.0f);
  SampleDocuments::AddJointMap(doc, wave, "arm", {0, 1});
  MadMarker& walk = SampleDocuments::AddMarker(doc, "walk", 0.0f, 2.0f);
  SampleDocuments::AddJointMap(doc, walk, "leg", {2});
  SampleDocuments::AddJointMap(doc, walk, "armarm", {0});
  return doc;
}

std::vector<std::string> CurveNames(const std::string& path) {
  MadDocument doc;
  doc.FileName = path;
  EXPECT_TRUE(ReadMadFile(doc));
  std::vector<std::string> names;
  for (const MadCurve& curve : doc.Curves) names.push_back(curve.Name);
  return names;
}

TEST_F(MadRenameTest, RenamesEveryNameAsTheEditorsRenameAndSavesBack) {
  const std::string path = Save("arms.MAD", Arms());
  MadDocument expected = Arms();
  RenameEverywhere(expected, "arm", "hand");
  const std::string expectedPath = Save("expected.MAD", expected);

  ToolRun r = Tool({"rename", path, "arm", "hand"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "5 names changed\n") << "two curves, a marker and two joint maps";
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Contents(path), Contents(expectedPath));
  EXPECT_EQ(CurveNames(path), (std::vector<std::string>{"hand", "hand_twist", "leg"}));

  // An empty NEW takes the text out.
  ToolRun strip = Tool({"rename", path, "hand_", ""});
  EXPECT_EQ(strip.status, 0) << strip.err;
  EXPECT_EQ(strip.out, "2 names changed\n");
  EXPECT_EQ(CurveNames(path), (std::vector<std::string>{"hand", "twist", "leg"}));
}

TEST_F(MadRenameTest, OutputGoesToOutAndTheInputStays) {
  const std::string path = Save("arms.MAD", Arms());
  const std::string before = Contents(path);
  const std::string out = PathOf("out.MAD");
  ToolRun r = Tool({"rename", "-o", out, path, "twist", "roll"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1 name changed\n");
  EXPECT_EQ(Contents(path), before);
  EXPECT_EQ(CurveNames(out), (std::vector<std::string>{"arm", "arm_roll", "leg"}));
}

TEST_F(MadRenameTest, NoMatchLeavesTheFileUntouchedButStillWritesOut) {
  // A file the editor would not write this way: a resave would drop its JUNK chunk.
  MadFileBuilder foreign;
  foreign.Header()
      .Info(24, 0, 1, 0, 0)
      .Stri(std::string("Arm\0", 4))
      .Chunk("JUNK", MadFileBuilder::Bytes(3, 9))
      .Chunk("CURV", MadRecordBytes::Curve(0, 0));
  const std::string path = Put("foreign.MAD", foreign.Build());
  const std::string before = Contents(path);

  ToolRun inPlace = Tool({"rename", path, "Leg", "Foot"});
  EXPECT_EQ(inPlace.status, 0) << inPlace.err;
  EXPECT_EQ(inPlace.out, "0 names changed; " + path + " left as it was\n");
  EXPECT_EQ(Contents(path), before);

  const std::string out = PathOf("out.MAD");
  ToolRun toOut = Tool({"rename", path, "Leg", "Foot", "-o", out});
  EXPECT_EQ(toOut.status, 0) << toOut.err;
  EXPECT_EQ(toOut.out, "0 names changed\n");
  EXPECT_EQ(CurveNames(out), (std::vector<std::string>{"Arm"}));
  EXPECT_EQ(Contents(path), before);
}

TEST_F(MadRenameTest, NamesThatLookLikeOptionsFollowTwoDashes) {
  const std::string path = Save("arms.MAD", Arms());
  ToolRun dash = Tool({"rename", path, "--", "_twist", "-L"});
  EXPECT_EQ(dash.status, 0) << dash.err;
  ToolRun help = Tool({"rename", path, "--", "leg", "--help"});
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_EQ(help.out, "2 names changed\n");
  EXPECT_EQ(CurveNames(path), (std::vector<std::string>{"arm", "arm-L", "--help"}));
}

TEST_F(MadRenameTest, RefusesWrongUsageAndReportsFileFailures) {
  const std::string path = Save("arms.MAD", Arms());
  const std::string before = Contents(path);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string inErr;
  };
  const Case cases[] = {
      {{"rename", path, "arm", std::string("ha\0nd", 5)},
       2,
       "NEW holds a 0 byte, which would end the name in the file's string table"},
      {{"rename", path, "", "hand"}, 2, "OLD is empty"},
      {{"rename", path, "arm"}, 2, "rename takes FILE, OLD and NEW"},
      {{"rename", path, "arm", "hand", "x"}, 2, "rename takes FILE, OLD and NEW"},
      {{"rename", path, "arm", "hand", "-o"}, 2, "-o takes the file to write"},
      {{"rename", path, "arm", "hand", "-o", "a", "-o", "b"}, 2, "rename takes one OUT"},
      {{"rename", path, "-L", "hand"}, 2, "rename does not know the option '-L' (put -- before"},
      {{"rename", PathOf("missing.MAD"), "arm", "hand"}, 1, "Cannot open \"" + PathOf("missing.MAD") + "\""},
      {{"rename", path, "arm", "hand", "-o", PathOf("no folder/out.MAD")}, 1, "Could not save"},
  };
  for (const Case& c : cases) {
    ToolRun r = Tool(c.args);
    EXPECT_EQ(r.status, c.status) << c.inErr;
    EXPECT_EQ(r.out, "") << c.inErr;
    EXPECT_NE(r.err.find(c.inErr), std::string::npos) << r.err;
  }
  EXPECT_EQ(Contents(path), before) << "no failed call touched the file";
}

}  // namespace
}  // namespace orbel
