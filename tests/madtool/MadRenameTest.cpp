/*
 * Runs madtool's rename command on small documents and checks its exit status, its messages and
 * the bytes it leaves on disk. Most tests save a document, run the command through Tool, and then
 * compare the file with an expected one or read back its curve names. The plain form replaces text
 * anywhere in a name, while --exact and --map work on whole joint names. Status 2 stands for wrong
 * usage and 1 for a file that cannot be read, written or accepted. Refused calls must leave the
 * input's bytes as they were.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "MadFileBuilder.h"
#include "MadReader.h"
#include "MadWriter.h"
#include "SampleDocuments.h"
#include "ToolSupport.h"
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
  // For "arm" five names match: the curves arm and arm_twist, the marker arm_wave, and the joint
  // maps arm and armarm. The last holds the text twice but counts as one changed name.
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

// Reads a saved file back and lists its curve names in file order, which also shows that the
// written file can be read.
std::vector<std::string> CurveNames(const std::string& path) {
  MadDocument doc;
  doc.FileName = path;
  // The ASSERT macros need a function that returns void, so a failed read is only recorded here
  // and the names read so far are still returned.
  EXPECT_TRUE(ReadMadFile(doc));
  std::vector<std::string> names;
  for (const MadCurve& curve : doc.Curves) names.push_back(curve.Name);
  return names;
}

TEST_F(MadRenameTest, RenamesEveryNameAsTheEditorsRenameAndSavesBack) {
  const std::string path = Save("arms.MAD", Arms());
  // The expected file comes from the same RenameEverywhere the test's name calls the editor's
  // rename, applied to a fresh copy, and is then compared byte for byte with what the command
  // saved.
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
  // Only hand_twist and hand_wave hold "hand_" with the underscore. This run works on the result
  // of the first one, so the order of the two calls matters.
  EXPECT_EQ(strip.out, "2 names changed\n");
  EXPECT_EQ(CurveNames(path), (std::vector<std::string>{"hand", "twist", "leg"}));
}

TEST_F(MadRenameTest, OutputGoesToOutAndTheInputStays) {
  const std::string path = Save("arms.MAD", Arms());
  const std::string before = Contents(path);
  const std::string out = PathOf("out.MAD");
  // Here -o stands before the other arguments, elsewhere after them; both places have to work.
  ToolRun r = Tool({"rename", "-o", out, path, "twist", "roll"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1 name changed\n");
  EXPECT_EQ(Contents(path), before);
  EXPECT_EQ(CurveNames(out), (std::vector<std::string>{"arm", "arm_roll", "leg"}));
}

TEST_F(MadRenameTest, NoMatchLeavesTheFileUntouchedButStillWritesOut) {
  // A file the editor would not write this way: a resave would drop its JUNK chunk.
  MadFileBuilder foreign;
  // The string is given its length because a plain literal would end at the 0 byte, and the table
  // entry would lose its terminator.
  foreign.Header()
      .Info(24, 0, 1, 0, 0)
      .Stri(std::string("Arm\0", 4))
      .Chunk("JUNK", MadFileBuilder::Bytes(3, 9))
      .Chunk("CURV", MadRecordBytes::Curve(0, 0));
  const std::string path = Put("foreign.MAD", foreign.Build());
  const std::string before = Contents(path);

  // The name is "Arm", so "Leg" matches nothing. Without -o the command must not save at all: the
  // message says so, and the equal bytes show that the JUNK chunk is still there.
  ToolRun inPlace = Tool({"rename", path, "Leg", "Foot"});
  EXPECT_EQ(inPlace.status, 0) << inPlace.err;
  EXPECT_EQ(inPlace.out, "0 names changed; " + path + " left as it was\n");
  EXPECT_EQ(Contents(path), before);

  const std::string out = PathOf("out.MAD");
  // With -o a file is asked for, so it is written even though no name changed.
  ToolRun toOut = Tool({"rename", path, "Leg", "Foot", "-o", out});
  EXPECT_EQ(toOut.status, 0) << toOut.err;
  EXPECT_EQ(toOut.out, "0 names changed\n");
  EXPECT_EQ(CurveNames(out), (std::vector<std::string>{"Arm"}));
  EXPECT_EQ(Contents(path), before);
}

TEST_F(MadRenameTest, NamesThatLookLikeOptionsFollowTwoDashes) {
  const std::string path = Save("arms.MAD", Arms());
  // Without the two dashes -L would be taken as an option, which
  // RefusesWrongUsageAndReportsFileFailures expects to fail. After them it is a plain name and
  // turns arm_twist into arm-L.
  ToolRun dash = Tool({"rename", path, "--", "_twist", "-L"});
  EXPECT_EQ(dash.status, 0) << dash.err;
  ToolRun help = Tool({"rename", path, "--", "leg", "--help"});
  EXPECT_EQ(help.status, 0) << help.err;
  // The curve leg and the joint map leg both become --help; the option of that name must not run.
  EXPECT_EQ(help.out, "2 names changed\n");
  EXPECT_EQ(CurveNames(path), (std::vector<std::string>{"arm", "arm-L", "--help"}));
}

TEST_F(MadRenameTest, RefusesWrongUsageAndReportsFileFailures) {
  const std::string path = Save("arms.MAD", Arms());
  const std::string before = Contents(path);
  // `inErr` only has to occur somewhere in the error text, as a usage error may print more than
  // the message itself.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string inErr;
  };
  // The name with the 0 byte is built with an explicit length of 5, or it would end after "ha" and
  // be a valid NEW.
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
    // Nothing goes to standard output on a failure, so a script that reads it gets no partial
    // result.
    EXPECT_EQ(r.out, "") << c.inErr;
    EXPECT_NE(r.err.find(c.inErr), std::string::npos) << r.err;
  }
  EXPECT_EQ(Contents(path), before) << "no failed call touched the file";
}

// Fingers where a substring rename of Finger0 would reach Finger01 too.
MadDocument Fingers() {
  // The order of the curves fixes the numbers in the expected texts and in the joint maps: L_Arm0
  // uses curve 4 and R_Arm0 curve 5. L_Arm0_Twist_RotateX begins with two possible joint names,
  // L_Arm0 and L_Arm0_Twist, which the map test relies on.
  MadDocument doc;
  SampleDocuments::AddCurve(doc, "Finger0_RotateX", 2);
  SampleDocuments::AddCurve(doc, "Finger01_RotateX", 2);
  SampleDocuments::AddCurve(doc, "Finger0", 2);
  SampleDocuments::AddCurve(doc, "MyFinger0_RotateX", 2);
  SampleDocuments::AddCurve(doc, "L_Arm0_RotateX", 2);
  SampleDocuments::AddCurve(doc, "R_Arm0_RotateX", 2);
  SampleDocuments::AddCurve(doc, "L_Arm0_Twist_RotateX", 2);
  MadMarker& grab = SampleDocuments::AddMarker(doc, "Finger0_Grab", 0.0f, 1.0f);
  SampleDocuments::AddJointMap(doc, grab, "Finger0", {0});
  SampleDocuments::AddJointMap(doc, grab, "Finger01", {1});
  SampleDocuments::AddJointMap(doc, grab, "L_Arm0", {4});
  SampleDocuments::AddJointMap(doc, grab, "R_Arm0", {5});
  return doc;
}

// Builds an expected document without the command's own matching: a name changes only if it equals
// a `from` completely. The document is taken by value, so the caller's copy stays as it is.
MadDocument Renamed(MadDocument doc, const std::vector<std::pair<std::string, std::string>>& names) {
  const auto rename = [&](std::string& name) {
    for (const auto& [from, to] : names) {
      if (name == from) {
        name = to;
        // Stops at the first hit, so that a new name is not renamed again by a later pair.
        return;
      }
    }
  };
  for (MadMarker& marker : doc.Markers) {
    rename(marker.Name);
    for (MadJointMap& jointMap : marker.JointMaps) rename(jointMap.Name);
  }
  for (MadCurve& curve : doc.Curves) rename(curve.Name);
  return doc;
}

TEST_F(MadRenameTest, ExactRenamesAJointAndItsCurvesOnly) {
  const std::string path = Save("fingers.MAD", Fingers());
  const std::string before = Contents(path);

  // The editor's rename would reach Finger01 and MyFinger0 as well.
  ToolRun substring = Tool({"rename", "--dry-run", path, "Finger0", "Thumb"});
  ASSERT_EQ(substring.status, 0) << substring.err;
  // Lines come marker first, then its joint maps, then the curves. A dry run applies the same
  // substring rule as a real one: Finger01 becomes Thumb1 and MyFinger0_RotateX becomes
  // MyThumb_RotateX.
  EXPECT_EQ(substring.out,
            "$.markers[0].name: \"Finger0_Grab\" -> \"Thumb_Grab\"\n"
            "$.markers[0].jointMaps[0].name: \"Finger0\" -> \"Thumb\"\n"
            "$.markers[0].jointMaps[1].name: \"Finger01\" -> \"Thumb1\"\n"
            "$.curves[0].name: \"Finger0_RotateX\" -> \"Thumb_RotateX\"\n"
            "$.curves[1].name: \"Finger01_RotateX\" -> \"Thumb1_RotateX\"\n"
            "$.curves[2].name: \"Finger0\" -> \"Thumb\"\n"
            "$.curves[3].name: \"MyFinger0_RotateX\" -> \"MyThumb_RotateX\"\n"
            "7 names would change; " +
                path + " left as it was\n");
  EXPECT_EQ(Contents(path), before) << "a dry run writes nothing";

  // The three pairs cover four names, since both a curve and a joint map are called Finger0. With
  // --exact a name changes if it is OLD itself or goes on with an underscore after it, so Finger01
  // fails on the 1 and MyFinger0 on its start.
  const std::string expected =
      Save("expected.MAD",
           Renamed(Fingers(),
                   {{"Finger0_RotateX", "Thumb_RotateX"}, {"Finger0", "Thumb"}, {"Finger0_Grab", "Thumb_Grab"}}));
  ToolRun r = Tool({"rename", "--exact", path, "Finger0", "Thumb"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "4 names changed\n") << "a marker, a joint map, two curves; not Finger01 nor MyFinger0";
  EXPECT_EQ(Contents(path), Contents(expected));
}

TEST_F(MadRenameTest, AMapRenamesManyJointsAtOnceAndCanSwapThem) {
  const std::string path = Save("fingers.MAD", Fingers());
  // Mixes CRLF and LF ends, tabs, runs of spaces, a blank line and comments, which all have to be
  // accepted. L_Arm0 stands before L_Arm0_Twist, so taking the first pair that fits would give
  // R_Arm0_Twist_RotateX.
  const std::string map = Put("names.txt",
                              "# left and right change places\r\n"
                              "L_Arm0   R_Arm0\r\n"
                              "\tR_Arm0\tL_Arm0\n"
                              "\n"
                              "  # the twist is a joint of its own, the longest OLD wins\n"
                              "L_Arm0_Twist Twist\n"
                              "Finger01 Index\n");
  ToolRun dry = Tool({"rename", "--map", map, "--dry-run", path});
  ASSERT_EQ(dry.status, 0) << dry.err;
  // Each name is renamed once at most. If the pairs ran one after the other, L_Arm0 would become
  // R_Arm0 and then L_Arm0 again, and the swap would be lost.
  EXPECT_EQ(dry.out,
            "$.markers[0].jointMaps[1].name: \"Finger01\" -> \"Index\"\n"
            "$.markers[0].jointMaps[2].name: \"L_Arm0\" -> \"R_Arm0\"\n"
            "$.markers[0].jointMaps[3].name: \"R_Arm0\" -> \"L_Arm0\"\n"
            "$.curves[1].name: \"Finger01_RotateX\" -> \"Index_RotateX\"\n"
            "$.curves[4].name: \"L_Arm0_RotateX\" -> \"R_Arm0_RotateX\"\n"
            "$.curves[5].name: \"R_Arm0_RotateX\" -> \"L_Arm0_RotateX\"\n"
            "$.curves[6].name: \"L_Arm0_Twist_RotateX\" -> \"Twist_RotateX\"\n"
            "7 names would change; " +
                path + " left as it was\n");

  const std::string out = PathOf("out.MAD");
  // The option is also accepted with '=' in one argument. The dry run before left the file alone,
  // so the same seven names change here.
  ToolRun r = Tool({"rename", "--map=" + map, path, "-o", out});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "7 names changed\n");
  EXPECT_EQ(CurveNames(out),
            (std::vector<std::string>{"Finger0_RotateX", "Index_RotateX", "Finger0", "MyFinger0_RotateX",
                                      "R_Arm0_RotateX", "L_Arm0_RotateX", "Twist_RotateX"}));
}

TEST_F(MadRenameTest, RefusesBadMapsAndMixedForms) {
  const std::string path = Save("fingers.MAD", Fingers());
  const std::string before = Contents(path);
  const std::string bad = Put("bad.txt", "Finger0 Thumb\nL_Arm0\nR_Arm0 a b\nFinger0 Index\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  // The first case wants all three faults of the map in one run, not just the first. Calls that
  // are wrong in form get 2 even with this bad map. An empty NEW, which the plain form takes as
  // removing the text, is refused with --exact.
  const Case cases[] = {
      {{"rename", "--map", bad, path},
       1,
       "madtool: " + bad + ":2: expected OLD NEW, found 1 word\n" + "madtool: " + bad +
           ":3: expected OLD NEW, found 3 words\n" + "madtool: " + bad + ":4: OLD \"Finger0\" is on line 1 already\n"},
      {{"rename", "--map", PathOf("missing.txt"), path}, 1, "cannot open the map file"},
      {{"rename", "--map", bad, path, "Finger0", "Thumb"}, 2, "rename --map MAP takes FILE only"},
      {{"rename", "--map", bad, "--map", bad, path}, 2, "rename takes one --map"},
      {{"rename", "--map"}, 2, "--map takes a file of OLD NEW lines"},
      {{"rename", "--exact", path, "Finger0", ""}, 2, "rename --exact: OLD and NEW name a joint"},
      {{"rename", "--dry-run", path, "Finger0", "Thumb", "-o", PathOf("out.MAD")}, 2, "leave out -o"},
  };
  for (const Case& c : cases) {
    ToolRun r = Tool(c.args);
    EXPECT_EQ(r.status, c.status) << c.err;
    EXPECT_EQ(r.out, "") << c.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  EXPECT_EQ(Contents(path), before);
}

// A map is read whole before anything is renamed; only a regular file of a
// bounded size is read, so that a device that never ends or a huge file does
// not take the memory, and nothing is renamed.
TEST_F(MadRenameTest, AMapIsReadOnlyFromARegularFileOfAtMost64MiB) {
  const std::string path = Save("fingers.MAD", Fingers());
  const std::string before = Contents(path);
  // Sparse files: a pair, then a comment line that runs to the end.
  const std::string atLimit = Put("at-limit.txt", "Finger0 Thumb\n#");
  // Growing a file fills it with 0 bytes, and as no line end follows the '#', they all belong to
  // the comment. The map therefore still holds one pair.
  std::filesystem::resize_file(atLimit, tool::kLargestRenameMap);
  const std::string overLimit = Put("over-limit.txt", "Finger0 Thumb\n#");
  // One byte more than is allowed, 67108865 against 67108864, so that the two files check both
  // sides of the limit.
  std::filesystem::resize_file(overLimit, tool::kLargestRenameMap + 1);
  std::filesystem::create_directory(PathOf("folder"));
  struct Case {
    std::string map;
    std::string err;
  };
  std::vector<Case> cases = {
#ifndef _WIN32
      {"/dev/zero", "madtool: cannot open the map file \"/dev/zero\": it is not a regular file\n"},
#endif
      {PathOf("folder"),
       "madtool: cannot open the map file \"" + PathOf("folder") + "\": it is a folder, not a file\n"},
      {overLimit, "madtool: the map file \"" + overLimit +
                      "\" is 67108865 bytes long; a map file may be at most 64 MiB (67108864 bytes)\n"},
  };
  for (const Case& c : cases) {
    const ToolRun r = Tool({"rename", "--map", c.map, path});
    EXPECT_EQ(r.status, 1) << c.map;
    // The whole error text is compared, so no second message may follow.
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Contents(path), before);
  }
  // The accepted map comes last because it changes the file that the refused ones are compared
  // against. Its one pair renames the same four names as the --exact test.
  const ToolRun r = Tool({"rename", "--map", atLimit, path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "4 names changed\n");
}

#ifndef _WIN32
TEST_F(MadRenameTest, AMapThatIsAFifoIsRefusedBeforeAnythingIsReadFromIt) {
  const std::string path = Save("fingers.MAD", Fingers());
  const std::string before = Contents(path);
  const std::string fifo = PathOf("map.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A writer keeps the FIFO open with a pair in it: a command that read the
  // pair would then wait for an end that does not come.
  const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  // The descriptor is opened for reading and writing, so the open does not wait for another end.
  // Being non-blocking, it also lets the last read return at once if the pair is gone.
  ASSERT_GE(writer, 0);
  const std::string pair = "Finger0 Thumb\n";
  ASSERT_EQ(::write(writer, pair.data(), pair.size()), static_cast<ssize_t>(pair.size()));

  // The command runs in a child process, which is ended if it waits.
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  // Empties the stdio buffers before the fork; otherwise the child would get a copy of pending
  // output and could print it a second time.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(report[0]);
    // The child has its own copy of the memory, so its result has to travel back through the pipe
    // as text: the status, a line end, then the error output.
    const ToolRun r = Tool({"rename", "--map", fifo, path});
    const std::string text = test::Text(r.status) + "\n" + r.err;
    // The child then leaves through _exit, so it runs none of the test program's exit handlers and
    // does not carry on with further tests.
    const bool written = ::write(report[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(report[1]);
  // The parent has closed its writing end by now; if it kept it, the read loop below would never
  // see the end of the pipe.
  int status = 0;
  bool ended = false;
  // Polls for at most about 20 s, with a pause of 10 ms after each look. WNOHANG makes waitpid
  // return 0 while the child still runs.
  for (int waited = 0; waited < 20000 && !ended; waited += 10) {
    ended = ::waitpid(child, &status, WNOHANG) == child;
    if (!ended) ::usleep(10000);
  }
  // A child that waits on the FIFO is killed and then waited for, so that it stays neither running
  // nor as a zombie.
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  // Reading only after the child has ended works because its text is short enough for the pipe's
  // buffer, so its write does not block.
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(got));
  ::close(report[0]);
  // Checked only after the child is gone and the pipe is drained, since a fatal failure leaves the
  // function at once.
  ASSERT_TRUE(ended) << "rename --map waited on a FIFO";
  EXPECT_EQ(text, "1\nmadtool: cannot open the map file \"" + fifo + "\": it is not a regular file\n");
  EXPECT_EQ(Contents(path), before);
  // The pair is still in the FIFO: nothing was read from it.
  char left[64];
  // All 14 bytes must still be there. Looking at the file type after reading would leave fewer.
  EXPECT_EQ(::read(writer, left, sizeof left), static_cast<ssize_t>(pair.size()));
  ::close(writer);
}
#endif

}  // namespace
}  // namespace orbel
