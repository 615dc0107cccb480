// Names on the command line that match nothing in the file: refused as wrong
// usage, with the close names of the file, before anything is written.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "NameCheck.h"
#include "SampleDocuments.h"
#include "ToolTesting.h"

namespace orbel {
namespace {

using test::SampleDocuments;
using test::Tool;
using test::ToolRun;
using MadNameCheckTest = test::ToolTest;

TEST(NameCheckTest, CloseMatchesPreferTheLetterCaseThenFewEdits) {
  struct Case {
    std::string name;
    std::vector<std::string_view> candidates;
    std::vector<std::string_view> matches;
  };
  const Case cases[] = {
      // RotateX and RotateZ are one edit away as well; the letter case wins.
      {"rotatey", {"RotateX", "RotateY", "RotateZ"}, {"RotateY"}},
      {"hip", {"Knee", "HIP", "Hip", "hIp", "hiP"}, {"HIP", "Hip", "hIp"}},
      // Nearest first: a swap of neighbours is one edit, X for Y and the swap two.
      {"Hip_TransalteY", {"Hip_TranslateX", "Hip_TranslateY", "Knee_RotateX"}, {"Hip_TranslateY", "Hip_TranslateX"}},
      {"Hip_RotatX", {"Hip_RotateX", "Hip_RotateY"}, {"Hip_RotateX", "Hip_RotateY"}},
      {"xHip_RotateX", {"Hip_RotateX"}, {"Hip_RotateX"}},
      {"Kne", {"Knee", "Kn", "Leg"}, {"Knee", "Kn"}},
      {"Arm", {"Arm0", "Arm1", "Arm2", "Arm3"}, {"Arm0", "Arm1", "Arm2"}},
      // Too far for their length: two bytes take no edit, six one, seven two.
      {"Lg", {"Leg", "L"}, {}},
      {"Hip_Rot", {"Hip_RotateX", "Hip"}, {}},
      {"Wobble", {"RotateX", "TranslateX"}, {}},
      // Only ASCII letters have a case: 0xC9 is not the capital of 0xE9 here.
      {"\xe9t\xe9", {"\xc9T\xc9"}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tool::CloseMatches(c.name, c.candidates), c.matches) << c.name;
  }
}

// Two arms, a hip and a marker with their joint maps.
MadDocument Body() {
  MadDocument doc;
  doc.FramesPerSecond = 30;
  SampleDocuments::AddCurve(doc, "L_Arm_RotateX", 3);
  SampleDocuments::AddCurve(doc, "R_Arm_RotateX", 3);
  SampleDocuments::AddCurve(doc, "Hip_RotateY", 3);
  SampleDocuments::AddCurve(doc, "Hip_TranslateX", 3);
  MadMarker& walk = SampleDocuments::AddMarker(doc, "Walk", 0.0f, 1.0f);
  SampleDocuments::AddJointMap(doc, walk, "L_Arm", {0});
  SampleDocuments::AddJointMap(doc, walk, "R_Arm", {1});
  SampleDocuments::AddJointMap(doc, walk, "Hip", {2, 3});
  return doc;
}

TEST_F(MadNameCheckTest, ANameThatMatchesNothingIsRefusedBeforeAnythingIsWritten) {
  const std::string in = Save("body.MAD", Body());
  const std::string before = Contents(in);
  const std::string out = PathOf("out.MAD");
  const std::string map = Put("joints.txt", "L_Arm Left_Arm\nhip Pelvis\n\nR_Arm Right_Arm\nTail Nothing\n");
  const std::string at = "madtool: " + in + ": ";
  std::vector<std::string> manyCurves = {"simplify", in, out, "--tolerance", "1"};
  for (int i = 0; i < 12; ++i) manyCurves.insert(manyCurves.end(), {"--curve", "Tail" + test::Text(i)});
  std::string manyRefused;
  for (int i = 0; i < 10; ++i) manyRefused += at + "--curve: no curve is named 'Tail" + test::Text(i) + "'\n";
  manyRefused += at + "and 2 more names that match nothing\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"mirror", in, out, "--swap", "L,R", "--negate", "rotatey"},
       at + "--negate: no curve name ends in the channel 'rotatey'; did you mean 'RotateY'?\n"},
      // Every name that matches nothing, in the order given; those that
      // match (RotateX) are no help, nothing is done.
      {{"mirror", in, out, "--negate", "RotateX,Wobble", "--swap", "l,r", "--negate=translatex"},
       at + "--swap: no curve name has the part 'l'; did you mean 'L'?\n" + at +
           "--swap: no curve name has the part 'r'; did you mean 'R'?\n" + at +
           "--negate: no curve name ends in the channel 'Wobble'\n" + at +
           "--negate: no curve name ends in the channel 'translatex'; did you mean 'TranslateX'?\n"},
      // The MAD file would go to standard output: nothing of it gets there.
      {{"mirror", in, "-", "--swap", "L,R", "--negate", "RotateZ"},
       at + "--negate: no curve name ends in the channel 'RotateZ'; did you mean 'RotateX' or 'RotateY'?\n"},
      // Back into FILE, to OUT, or only listed.
      {{"rename", "--exact", in, "l_arm", "Left_Arm"},
       at + "OLD: no name is 'l_arm' or starts with 'l_arm_'; did you mean 'L_Arm'?\n"},
      {{"rename", "--exact", in, "Arm", "Limb", "-o", out}, at + "OLD: no name is 'Arm' or starts with 'Arm_'\n"},
      {{"rename", "--exact", "--dry-run", in, "Hip_Rotate", "Pelvis"},
       at + "OLD: no name is 'Hip_Rotate' or starts with 'Hip_Rotate_'; did you mean 'Hip_RotateY'?\n"},
      {{"rename", "--map", map, in, "-o", out},
       at + map + ":2: no name is 'hip' or starts with 'hip_'; did you mean 'Hip'?\n" + at + map +
           ":5: no name is 'Tail' or starts with 'Tail_'\n"},
      {{"eval", in, "hip_rotatey", "0.5"}, at + "no curve is named 'hip_rotatey'; did you mean 'Hip_RotateY'?\n"},
      {{"eval", in, "#4", "0.5"},
       at + "no curve is named '#4', and the file has no curve at position 4 (its 4 curves are #0 to #3)\n"},
      {{"eval", in, "Hip_*", "0.5"}, at + "no curve is named 'Hip_*' (names are taken as they are, not as patterns)\n"},
      {{"simplify", in, out, "--tolerance", "1", "--curve", "Hip_RotateY", "--curve", "Hip_TranslatX", "--curve",
        "#-1"},
       at + "--curve: no curve is named 'Hip_TranslatX'; did you mean 'Hip_TranslateX'?\n" + at +
           "--curve: no curve is named '#-1', and the file has no curve at position -1 (its 4 curves are #0 to "
           "#3)\n"},
      {manyCurves, manyRefused},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& arg : c.args) line += " " + arg;
    SCOPED_TRACE(line);
    const ToolRun r = Tool(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(Contents(in), before);
  }
}

TEST_F(MadNameCheckTest, AFileWithoutCurvesHasNoPositionsToOffer) {
  MadDocument doc;
  SampleDocuments::AddMarker(doc, "Walk", 0.0f, 1.0f);
  const std::string in = Save("empty.MAD", doc);
  const std::string at = "madtool: " + in + ": ";
  EXPECT_EQ(Tool({"eval", in, "#0", "0"}).err, at + "no curve is named '#0', and the file has no curves\n");
  SampleDocuments::AddCurve(doc, "Hip", 2);
  Save("empty.MAD", doc);
  EXPECT_EQ(Tool({"eval", in, "#1", "0"}).err,
            at + "no curve is named '#1', and the file has no curve at position 1 (its one curve is #0)\n");
  // A marker name is a name rename --exact matches.
  const ToolRun marker = Tool({"rename", "--exact", "--dry-run", in, "Walk", "Run"});
  EXPECT_EQ(marker.status, 0) << marker.err;
  EXPECT_EQ(marker.out, "$.markers[0].name: \"Walk\" -> \"Run\"\n1 name would change; " + in + " left as it was\n");
}

}  // namespace
}  // namespace orbel
