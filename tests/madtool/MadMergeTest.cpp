/*
 * Runs the merge command on pairs of small documents and compares the file it writes, byte for
 * byte, with a document put together by hand. Two builders supply the inputs A and B, and the
 * tests alter copies of them so that curve names, marker names, times or joint maps collide. Where
 * the tool must refuse, the exit status and the message are compared instead. Channel indices
 * count from 0, but Curves(n), Markers(n), JointMaps(n) and ChannelIndices(n) count from 1, so
 * channel index 0 means Curves(1).
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "MadReader.h"
#include "MadWriter.h"
#include "SampleDocuments.h"
#include "ToolTesting.h"

namespace orbel {
namespace {

using test::SampleDocuments;
using test::Tool;
using test::ToolRun;
using MadMergeTest = test::ToolTest;

// The upper body: two curves, Idle with the spine's joint map.
MadDocument Upper() {
  MadDocument doc;
  // Legs() uses another name and does not set Version, so a byte comparison shows whose header the
  // merged file received.
  doc.DocumentName = "upper";
  doc.Version = 261;
  doc.FramesPerSecond = 30;
  SampleDocuments::AddCurve(doc, "Spine_RotateX", 2);
  SampleDocuments::AddCurve(doc, "Spine_RotateY", 3);
  MadMarker& idle = SampleDocuments::AddMarker(doc, "Idle", 0.0f, 1.0f);
  SampleDocuments::AddJointMap(doc, idle, "Spine", {0, 1, -1});
  return doc;
}

// The legs: three curves, a Walk whose indices point at them in another order.
MadDocument Legs() {
  MadDocument doc;
  doc.DocumentName = "legs";
  doc.FramesPerSecond = 30;
  SampleDocuments::AddCurve(doc, "L_Leg_RotateX", 2);
  SampleDocuments::AddCurve(doc, "R_Leg_RotateX", 4);
  SampleDocuments::AddCurve(doc, "Hip_TranslateY", 2).PostInfinity = 3;
  MadMarker& walk = SampleDocuments::AddMarker(doc, "Walk", 1.0f, 2.0f);
  SampleDocuments::AddJointMap(doc, walk, "L_Leg", {0, -1});
  // The indices run backwards so that a merge which rebuilt the list from curve positions, instead
  // of renumbering each entry, would give a different file.
  SampleDocuments::AddJointMap(doc, walk, "Legs", {2, 1, 0});
  return doc;
}

// Makes a joint map that belongs to no document, for assigning over an existing one where
// AddJointMap would add another. IndexCount has to be set by hand to the length of the list, since
// the expected file is compared byte for byte.
MadJointMap JointMap(std::string name, std::initializer_list<std::int32_t> indices) {
  MadJointMap jointMap;
  jointMap.Name = std::move(name);
  for (std::int32_t i : indices) jointMap.ChannelIndices.Append(i);
  jointMap.IndexCount = static_cast<std::int32_t>(indices.size());
  return jointMap;
}

TEST_F(MadMergeTest, AppendsBsCurvesAndMarkersWithTheirIndicesRenumbered) {
  MadDocument upper = Upper();
  upper.IndexCount = 7;  // a stored total that was wrong already
  const std::string a = Save("upper.MAD", upper);
  const std::string b = Save("legs.MAD", Legs());

  // By hand: B's curve i lands at 2 + i, -1 stays, A's header stays.
  MadDocument expected = Upper();
  // With two curves in A, the offset is 2: {0, -1} becomes {2, -1} and {2, 1, 0} becomes {4, 3,
  // 2}.
  SampleDocuments::AddCurve(expected, "L_Leg_RotateX", 2);
  SampleDocuments::AddCurve(expected, "R_Leg_RotateX", 4);
  SampleDocuments::AddCurve(expected, "Hip_TranslateY", 2).PostInfinity = 3;
  MadMarker& walk = SampleDocuments::AddMarker(expected, "Walk", 1.0f, 2.0f);
  SampleDocuments::AddJointMap(expected, walk, "L_Leg", {2, -1});
  SampleDocuments::AddJointMap(expected, walk, "Legs", {4, 3, 2});
  const std::string wanted = Save("expected.MAD", expected);

  const std::string out = PathOf("body.MAD");
  ToolRun r = Tool({"merge", a, b, out});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, out + ": 5 curves (2 of A, 3 of B), 2 markers (1 of A, 1 of B)\n");
  EXPECT_EQ(Contents(out), Contents(wanted));

  // The totals can be added up from the two builders: 3 + 2 + 3 = 8 channel indices and 2 + 3 + 2
  // + 4 + 2 = 13 keyframes. The 7 stored in A must not show up here.
  ToolRun check = Tool({"check", out});
  EXPECT_EQ(check.out, out + ": sound MAD file: 2 markers, 3 joint maps, 8 channel indices, 5 curves, 13 keyframes\n");
  EXPECT_EQ(check.err, "") << "the totals are those of the lists";
  EXPECT_EQ(Tool({"lint", out}).out, "");
}

TEST_F(MadMergeTest, CurvesOfTheSameNameNeedAPreferenceAndTheirIndicesFollowTheKeptCurve) {
  MadDocument upper = Upper();
  SampleDocuments::AddCurve(upper, "Hip_TranslateY", 5);  // A's position 2, as B's position 2
  // Gives A a joint map that uses the shared curve, so an index on A's side is covered as well.
  SampleDocuments::AddJointMap(upper, upper.Markers(1), "Hip", {2});
  const std::string a = Save("upper.MAD", upper);
  MadDocument legs = Legs();
  legs.Curves(1).Name = "Spine_RotateY";  // B's 0 is A's 1
  const std::string b = Save("legs.MAD", legs);
  const std::string out = PathOf("body.MAD");

  // This run has to come before the two with --prefer, because they create the output file whose
  // absence is checked here.
  ToolRun refused = Tool({"merge", a, b, out});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err,
            "madtool: merge: A and B both have the 2 curves \"Spine_RotateY\", \"Hip_TranslateY\"\n"
            "madtool: merge: give --prefer a or --prefer b to keep one of each\n");
  EXPECT_FALSE(std::filesystem::exists(out));

  // B's indices 0 and 2 point at A's curves 1 and 2; R_Leg_RotateX alone is
  // appended, at 3. With a the curves are A's, with b B's, in A's places.
  const auto expected = [&](const MadDocument& from, std::int32_t bSpine, std::int32_t bHip) {
    // bSpine and bHip are positions in the document the curves are kept from, counted from 1: 2
    // and 3 in A, 1 and 3 in B. B's {2, 1, 0} becomes {2, 3, 1}: 2 is the shared hip at A's 2, 1
    // is the appended curve at 3, and 0 is the shared spine at A's 1.
    MadDocument doc = upper;
    doc.Curves(2) = from.Curves(bSpine);
    doc.Curves(3) = from.Curves(bHip);
    SampleDocuments::AddCurve(doc, "R_Leg_RotateX", 4);
    MadMarker& walk = SampleDocuments::AddMarker(doc, "Walk", 1.0f, 2.0f);
    SampleDocuments::AddJointMap(doc, walk, "L_Leg", {1, -1});
    SampleDocuments::AddJointMap(doc, walk, "Legs", {2, 3, 1});
    return doc;
  };
  ToolRun preferA = Tool({"merge", "--prefer", "a", a, b, out});
  ASSERT_EQ(preferA.status, 0) << preferA.err;
  EXPECT_EQ(preferA.out,
            out + ": 4 curves (3 of A, 1 of B; 2 names in both, kept from A), 2 markers (1 of A, 1 of B)\n");
  EXPECT_EQ(Contents(out), Contents(Save("expected-a.MAD", expected(upper, 2, 3))));

  // The option is given after the paths and with an equals sign this time, and the output of the
  // run before is replaced.
  ToolRun preferB = Tool({"merge", a, b, out, "--prefer=b"});
  ASSERT_EQ(preferB.status, 0) << preferB.err;
  EXPECT_EQ(Contents(out), Contents(Save("expected-b.MAD", expected(legs, 1, 3))));
  EXPECT_EQ(test::ReadMadAt(out).Curves(2).Keyframes.Size(), 2) << "B's Spine_RotateY has 2 keys, A's 3";
}

TEST_F(MadMergeTest, MarkersOfTheSameNameAreJoinedIntoOne) {
  MadDocument upper = Upper();
  MadDocument legs = Legs();
  // The four times are set to those of A's Idle, so that the name is the one thing the two markers
  // have in common by clash and nothing needs a preference.
  legs.Markers(1).Name = "Idle";
  legs.Markers(1).StartTime = 0.0f;
  legs.Markers(1).EndTime = 1.0f;
  legs.Markers(1).LoopStartTime = 0.0f;
  legs.Markers(1).LoopEndTime = 1.0f;
  const std::string a = Save("upper.MAD", upper);
  const std::string b = Save("legs.MAD", legs);
  const std::string out = PathOf("body.MAD");

  // The same times: B's joint maps follow A's in the one marker.
  MadDocument joined = Upper();
  // Whole curves are copied here, without AddCurve, so CurveCount is set by hand to 2 + 3 = 5.
  for (const MadCurve& curve : legs.Curves) joined.Curves.Append(curve);
  joined.CurveCount = 5;
  SampleDocuments::AddJointMap(joined, joined.Markers(1), "L_Leg", {2, -1});
  SampleDocuments::AddJointMap(joined, joined.Markers(1), "Legs", {4, 3, 2});
  ToolRun r = Tool({"merge", a, b, out});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, out + ": 5 curves (2 of A, 3 of B), 1 marker (1 of A, 0 of B; 1 joined)\n");
  EXPECT_EQ(Contents(out), Contents(Save("joined.MAD", joined)));

  // Other times and a joint map of the same name: both refused, then kept from B.
  legs.Markers(1).EndTime = 1.5f;
  // B's second joint map, {2, 1, 0}, now clashes with A's Spine while L_Leg still does not. Both
  // conflicts are expected from a single run.
  legs.Markers(1).JointMaps(2).Name = "Spine";
  const std::string b2 = Save("legs2.MAD", legs);
  ToolRun refused = Tool({"merge", a, b2, out});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "madtool: merge: the marker \"Idle\" runs from 0 to 1, loop 0 to 1 in A, from 0 to 1.5, loop 0 to 1 in B\n"
            "madtool: merge: the marker \"Idle\" has a joint map \"Spine\" in A and in B\n"
            "madtool: merge: give --prefer a or --prefer b to keep one of each\n");

  MadDocument keptB = Upper();
  for (const MadCurve& curve : legs.Curves) keptB.Curves.Append(curve);
  keptB.CurveCount = 5;
  keptB.Markers(1).EndTime = 1.5f;
  // B's Spine takes the place of A's, and L_Leg follows it although it comes first in B. The old
  // and the new map both hold three indices, so replacing one by the other leaves the document's
  // total of indices right.
  keptB.Markers(1).JointMaps(1) = JointMap("Spine", {4, 3, 2});
  SampleDocuments::AddJointMap(keptB, keptB.Markers(1), "L_Leg", {2, -1});
  ToolRun preferB = Tool({"merge", "--prefer", "b", a, b2, out});
  ASSERT_EQ(preferB.status, 0) << preferB.err;
  EXPECT_EQ(Contents(out), Contents(Save("kept-b.MAD", keptB)));
  EXPECT_EQ(Tool({"lint", out}).out, "") << "no count-mismatch";
}

TEST_F(MadMergeTest, RefusesWhatWouldChangeMeaningAndWrongUsage) {
  const std::string a = Save("upper.MAD", Upper());
  MadDocument legs = Legs();
  const std::string b = Save("legs.MAD", legs);
  legs.FramesPerSecond = 24;
  const std::string b24 = Save("legs24.MAD", legs);
  // Back to A's frame rate, so that the next file is refused for its indices and not for its
  // speed.
  legs.FramesPerSecond = 30;
  // B has three curves, so 3 is the first index past the end; the map becomes {2, 3, 0}. Below, -2
  // replaces a -1, which merge accepts as an entry without a curve. The messages are expected in
  // file order, not in the order of these two lines.
  legs.Markers(1).JointMaps(2).ChannelIndices(2) = 3;  // past B's last curve
  legs.Markers(1).JointMaps(1).ChannelIndices(2) = -2;
  const std::string broken = Save("broken.MAD", legs);
  MadDocument twice = Upper();
  // With two curves of this name in A and one in B, even --prefer a does not say which of A's two
  // is meant.
  SampleDocuments::AddCurve(twice, "Hip_TranslateY", 2);
  SampleDocuments::AddCurve(twice, "Hip_TranslateY", 2);
  const std::string ambiguous = Save("twice.MAD", twice);
  const std::string out = PathOf("out.MAD");
  // Status 1 stands for input files that cannot be merged or opened, 2 for a wrong command line.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{"merge", a, b24, out}, 1, "madtool: merge: " + a + " runs at 30 frames per second, " + b24 + " at 24; retime"},
      {{"merge", a, broken, out},
       1,
       "madtool: " + broken + ": $.markers[0].jointMaps[0].channelIndices[1]: index -2 names no curve of this file\n" +
           "madtool: " + broken +
           ": $.markers[0].jointMaps[1].channelIndices[1]: index 3 names no curve of this file\n" +
           "madtool: merge: repair the channel indices above first"},
      {{"merge", "--prefer", "a", ambiguous, b, out},
       1,
       "madtool: merge: 2 curves of A and 1 of B are named \"Hip_TranslateY\"; which to keep is not clear"},
      {{"merge", a, b}, 2, "madtool: merge takes A, B and OUT"},
      {{"merge", a, b, out, "--prefer", "c"}, 2, "madtool: --prefer takes a or b, not 'c'"},
      {{"merge", a, b, out, "--prefer"}, 2, "madtool: --prefer takes a or b\n"},
      {{"merge", a, b, out, "--force"}, 2, "madtool: merge does not know the option '--force'"},
      {{"merge", a, PathOf("missing.MAD"), out}, 1, "Cannot open \"" + PathOf("missing.MAD") + "\""},
  };
  for (const Case& c : cases) {
    ToolRun r = Tool(c.args);
    EXPECT_EQ(r.status, c.status) << c.err;
    EXPECT_EQ(r.out, "") << c.err;
    // A case may give just a part of the message, so this searches for the text instead of
    // comparing the whole.
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  // One check after the loop is enough, since every case that names an output uses this path and
  // none may create it.
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace orbel
