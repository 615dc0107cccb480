/*
 * Runs madtool's commands in-process and checks the exit status and the text left on its two
 * output streams. Input comes either from a document that Save passes through the library's own
 * writer or from raw bytes that Put stores unchanged, so that a test can lay out chunks by hand.
 * Results are judged by substrings, by parsing the dumped JSON, by rereading a saved file or by
 * comparing bytes. The fixture empties a folder before each test and removes it afterwards, so no
 * test can rely on a file from another.
 */
#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "MadFileBuilder.h"
#include "MadReader.h"
#include "MadTool.h"
#include "MadWriter.h"
#include "OrbelVersion.h"
#include "SampleDocuments.h"
#include "ToolTesting.h"

namespace orbel {
namespace {

using test::MadFileBuilder;
using test::MadRecordBytes;
using test::SampleDocuments;
using test::Tool;
using test::ToolRun;
using MadToolTest = test::ToolTest;

TEST_F(MadToolTest, DumpPrintsEveryFieldAsJson) {
  MadDocument doc = SampleDocuments::Walk();
  // The document's lists count from 1 and the JSON arrays from 0: Markers(2) here is
  // json["markers"][1] below, and Curves(1).Keyframes(2) is json["curves"][0]["keyframes"][1].
  // JSON has no number for an infinity or NaN, so these three fields are expected back as strings.
  doc.Markers(2).LoopEndTime = std::numeric_limits<float>::infinity();
  doc.Curves(1).Keyframes(2).Value = -std::numeric_limits<double>::infinity();
  doc.Curves(1).Keyframes(2).Time = std::numeric_limits<double>::quiet_NaN();
  const std::string path = Save("walk.MAD", doc);

  ToolRun r = Tool({"dump", path});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // back() on an empty string is undefined, so the test must stop here if nothing was printed.
  ASSERT_FALSE(r.out.empty());
  EXPECT_EQ(r.out.back(), '\n');

  // The ordered type keeps keys as they stand in the text; plain nlohmann::json sorts them, and
  // the comparison of key order below would then say nothing about the dump.
  const nlohmann::ordered_json json = nlohmann::ordered_json::parse(r.out);
  std::vector<std::string> keys;
  for (const auto& item : json.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "version", "framesPerSecond", "markerCount", "curveCount",
                                            "jointMapCount", "indexCount", "markers", "curves"}));
  EXPECT_EQ(json["name"], "walk cycle \u00e9t\u00e9") << "bytes are decoded as Latin-1";
  EXPECT_EQ(json["version"], 261);
  EXPECT_EQ(json["framesPerSecond"], 30);
  EXPECT_EQ(json["markerCount"], 2);
  EXPECT_EQ(json["curveCount"], 3);
  EXPECT_EQ(json["jointMapCount"], 3);
  // The five indices are spread over the first marker's three joint maps as 2 + 0 + 3.
  EXPECT_EQ(json["indexCount"], 5);

  const auto& walk = json["markers"][0];
  EXPECT_EQ(walk["name"], "Walk");
  EXPECT_EQ(walk["endTime"], 1.25);
  EXPECT_EQ(walk["jointMaps"].size(), 3u);
  EXPECT_EQ(walk["jointMaps"][2]["name"], "Root");
  // Repeated indices and their order must survive: the list is neither sorted nor made unique.
  EXPECT_EQ(walk["jointMaps"][2]["channelIndices"], nlohmann::ordered_json::parse("[1,1,0]"));
  EXPECT_EQ(walk["jointMaps"][1]["channelIndices"], nlohmann::ordered_json::array());
  EXPECT_EQ(json["markers"][1]["loopEndTime"], "Infinity");

  const auto& rotate = json["curves"][0];
  EXPECT_EQ(rotate["name"], "Arm_RotateX");
  EXPECT_EQ(rotate["preInfinity"], 1);
  EXPECT_EQ(rotate["postInfinity"], -3);
  EXPECT_EQ(rotate["keyframes"].size(), 5u);
  EXPECT_EQ(rotate["keyframes"][1]["time"], "NaN");
  EXPECT_EQ(rotate["keyframes"][1]["value"], "-Infinity");
  EXPECT_EQ(json["curves"][1]["keyframes"], nlohmann::ordered_json::array());
  EXPECT_EQ(json["curves"][2]["name"], "Leg_TranslateY \u00ff");

  // Shortest texts: a float field shows the float's digits, not its double widening.
  EXPECT_NE(r.out.find("\"endTime\":0.001"), std::string::npos) << "Idle's end time is 1e-3f";
  // The raw text is searched because parsing would hide the spelling. Widened to double, this
  // float would print as -4.371138828673793e-08.
  EXPECT_NE(r.out.find("\"inTangentY\":-4.371139e-08"), std::string::npos);
  // Comparing numbers could not show this, since -0.0 == 0.0. The comma in the pattern ends the
  // match right after the value, so -0.01 would not pass.
  EXPECT_NE(r.out.find("\"value\":-0.0,"), std::string::npos) << "-0.0 keeps its sign";
  // This is 1/24, which needs 17 significant digits to read back as the same double.
  EXPECT_NE(r.out.find("\"time\":0.041666666666666664"), std::string::npos) << "doubles keep all their digits";
}

TEST_F(MadToolTest, DumpEscapesControlBytesInNames) {
  MadDocument doc;
  // The length must be given: without it the string would end at the NUL, after six of its eight
  // bytes.
  doc.DocumentName = std::string("a\"b\\c\n\0\x1f", 8);
  ToolRun r = Tool({"dump", Save("odd.MAD", doc)});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("{\"name\":\"a\\\"b\\\\c\\n\\u0000\\u001f\",", 0), 0u) << r.out;
  EXPECT_EQ(nlohmann::json::parse(r.out)["name"], std::string("a\"b\\c\n\0\x1f", 8));
}

TEST_F(MadToolTest, ResaveWritesTheEditorsLayoutAndReportsUnknownChunks) {
  MadFileBuilder foreign;
  // Both curves use the one name in the string table, and an unknown chunk of odd length stands
  // before the curves, so the reader has to skip exactly that chunk to find them.
  foreign.Header()
      .Info(24, 0, 2, 0, 0)
      .Stri(std::string("Arm\0", 4))
      .Chunk("JUNK", MadFileBuilder::Bytes(3, 9))
      .Name("x")
      .Chunk("CURV", MadRecordBytes::Join({MadRecordBytes::Curve(0, 2), MadRecordBytes::Curve(0, 0)}));
  const std::string in = Put("foreign.MAD", foreign.Build());
  const std::string out = PathOf("out.MAD");

  ToolRun r = Tool({"resave", in, out});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Unknown chunk: JUNK\nSkipping 3 bytes..."), std::string::npos) << r.err;

  MadDocument reread;
  reread.FileName = out;
  ASSERT_TRUE(ReadMadFile(reread));
  // The writer gives each curve its own entry, so the shared four bytes become eight.
  EXPECT_EQ(reread.StringTable, std::string("Arm\0Arm\0", 8));
  EXPECT_EQ(reread.Curves(1).KeyframeCount, 2);
  // Resaving what it wrote changes nothing.
  const std::string again = PathOf("again.MAD");
  ASSERT_EQ(Tool({"resave", out, again}).status, 0);
  EXPECT_EQ(Contents(again), Contents(out));
}

TEST_F(MadToolTest, CheckTellsSoundFilesFromBrokenOnes) {
  MadDocument doc = SampleDocuments::Walk();
  doc.IndexCount = 9;  // a stored total that disagrees with the lists
  ToolRun sound = Tool({"check", Save("walk.MAD", doc)});
  // A wrong total in INFO is only a warning: the status stays 0, and the summary on standard
  // output counts what the lists really hold.
  EXPECT_EQ(sound.status, 0) << sound.err;
  EXPECT_NE(sound.out.find("sound MAD file: 2 markers, 3 joint maps, 5 channel indices, 3 curves, 7 keyframes"),
            std::string::npos)
      << sound.out;
  EXPECT_NE(sound.err.find("warning: INFO counts 9 channel indices, the joint maps hold 5"), std::string::npos)
      << sound.err;

  const std::string broken = PutRefusedFile("broken.MAD");
  ToolRun refused = Tool({"check", broken});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("broken.MAD"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("CURV chunk at byte 48"), std::string::npos) << refused.err;
}

TEST_F(MadToolTest, ExitStatusTellsUsageFromFileFailures) {
  const std::string good = Save("good.MAD", MadDocument{});
  // The dump of good.MAD serves as input for the build rows, which closes the circle from MAD to
  // JSON and back.
  const std::string json = Put("good.json", Tool({"dump", good}).out);
  const std::string out = PathOf("out.MAD");
  // Status 2 stands for a wrong call, 1 for a file that cannot be read or written. inOut and inErr
  // are substrings; an empty one is found in any text and so asks nothing of that stream.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string inOut;
    std::string inErr;
  };
  // The indent rows probe both sides of the option: 17 is just past the limit, 2x has a digit
  // followed by rubbish, and the option may stand before or after FILE. On Linux /proc/self/mem
  // opens but fails when read from its start, which reaches the read error rather than the open
  // error. The successful build into out comes last, because the comparison after the loop reads
  // its result.
  const Case cases[] = {
      {{}, 2, "", "no command given"},
      {{"frobnicate"}, 2, "", "unknown command 'frobnicate'"},
      {{"dump"}, 2, "", "dump takes FILE"},
      {{"check"}, 2, "", "check takes FILE"},
      {{"resave", good}, 2, "", "resave takes IN and OUT"},
      {{"--help"}, 0, "Usage: madtool COMMAND", ""},
      {{"check", "--help"}, 0, "Usage: madtool COMMAND", ""},
      {{"--version"}, 0, "madtool 1.0.1\n", ""},
      {{"build", json}, 2, "", "build takes JSON and OUT"},
      {{"build", json, out, out}, 2, "", "build takes JSON and OUT"},
      {{"dump", "--indent", "17", good}, 2, "", "--indent takes a number of spaces from 0 to 16, not '17'"},
      {{"dump", "--indent=-1", good}, 2, "", "from 0 to 16, not '-1'"},
      {{"dump", "--indent", "2x", good}, 2, "", "from 0 to 16, not '2x'"},
      {{"dump", "--indent=", good}, 2, "", "from 0 to 16, not ''"},
      {{"dump", good, "--indent"}, 2, "", "--indent takes a number of spaces"},
      {{"dump", "--indent", "3", good}, 0, "{\n   \"name\": \"Skyfold MAD File\",\n   \"version\"", ""},
      {{"dump", good, "--indent=0"}, 0, "{\n\"name\": ", ""},
      {{"dump", PathOf("missing.MAD")}, 1, "", "missing.MAD"},
      {{"resave", good, PathOf("no folder/out.MAD")}, 1, "", "Could not save"},
      {{"check", dir_.string()}, 1, "", "folder"},
      {{"build", PathOf("missing.json"), out}, 1, "", "Cannot open \"" + PathOf("missing.json") + "\": the file"},
      {{"build", dir_.string(), out}, 1, "", "it is a folder"},
#ifndef _WIN32
      {{"build", "/proc/self/mem", out}, 1, "", "Cannot read \"/proc/self/mem\": an input/output error occurred."},
#endif
      {{"build", json, PathOf("no folder/out.MAD")}, 1, "", "Could not save"},
      {{"build", json, out}, 0, "", ""},
  };
  for (const Case& c : cases) {
    ToolRun r = Tool(c.args);
    // The first row has no arguments, so args[0] would be out of range there.
    const std::string call = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(r.status, c.status) << call;
    EXPECT_NE(r.out.find(c.inOut), std::string::npos) << call << ": " << r.out;
    EXPECT_NE(r.err.find(c.inErr), std::string::npos) << call << ": " << r.err;
  }
  EXPECT_EQ(Contents(out), Contents(good)) << "the last build wrote the document of good.MAD";
  // Ties the version spelled out in the --version row to the constant; a new release changes both.
  EXPECT_EQ(std::string(kOrbelVersion), "1.0.1");
}

// A save in place that was killed left the old file in a backup: every
// command that reads the file, and every save onto it, says where it is.
TEST_F(MadToolTest, ABackupThatAnUnfinishedSaveLeftIsToldOnReadAndOnSave) {
#ifdef _WIN32
  GTEST_SKIP() << "saves on Windows replace the file through ReplaceFileW and leave no backup";
#endif
  const std::string walk = Save("walk.MAD", MadDocument{});
  // The backup is planted by hand under the name the tool looks for: a dot, the file's name and
  // .orbel-backup, in the same folder.
  const std::string backup = Put(".walk.MAD.orbel-backup", Contents(walk));
  // The loop takes its element type from the first list, which is why only that one spells it out.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"check", walk}, {"dump", walk}, {"lint", walk}}) {
    const ToolRun r = Tool(args);
    EXPECT_NE(r.err.find(walk +
                         ": a save of this file did not finish; the file as it was before that save is kept in \"" +
                         backup + "\""),
              std::string::npos)
        << args[0] << ": " << r.err;
  }
  // A save onto it (replacing the file) keeps the backup where it is and says so.
  const ToolRun save = Tool({"resave", walk, walk});
  EXPECT_EQ(save.status, 0) << save.err;
  EXPECT_NE(save.err.find("did not finish; the file as it was before that save is kept in \"" + backup + "\""),
            std::string::npos)
      << save.err;
  // The save succeeded, yet the older backup must outlive it.
  EXPECT_TRUE(std::filesystem::exists(backup));
}

}  // namespace
}  // namespace orbel
