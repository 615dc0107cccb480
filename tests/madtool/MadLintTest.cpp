/*
 * Runs the madtool lint command on documents built in memory and saved to disk, and compares exit
 * status, standard output and error output with the expected text. Tests start from Clean(), which
 * has no findings, or ThreeFindings(), change something, and hand the path that Save returns to
 * Tool. Status 0 means no finding is left, 1 a finding, 2 wrong usage or an unreadable file. The
 * code counts list entries from 1, as in Markers(1), while reported paths count from 0, as in
 * $.markers[0]. Further tests cover ignored categories, JSON output, files without a document and
 * the help text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "MadFileBuilder.h"
#include "MadLint.h"
#include "SampleDocuments.h"
#include "ToolTesting.h"

namespace orbel {
namespace {

using test::MadFileBuilder;
using test::SampleDocuments;
using test::Tool;
using test::ToolRun;
using MadLintTest = test::ToolTest;

// Nothing to find: rising times, unit tangents, links that name curves or -1,
// a loop inside its marker.
MadDocument Clean() {
  MadDocument doc;
  doc.DocumentName = "clean";
  MadCurve& rotate = SampleDocuments::AddCurve(doc, "Hip_RotateX", 3);
  // The tangent (0.6, 0.8) has length 1, since 0.36 + 0.64 = 1, though neither part is 1: lint has
  // to measure the length.
  rotate.Keyframes(2).InTangentX = 0.6f;
  rotate.Keyframes(2).InTangentY = 0.8f;
  // 0.9995 goes unreported here, while the tangent case below expects 0.998 to be reported, so the
  // limit lies between the two.
  rotate.Keyframes(3).OutTangentX = 0.9995f;  // within the tolerance
  SampleDocuments::AddCurve(doc, "Hip_TranslateY", 2);
  MadMarker& walk = SampleDocuments::AddMarker(doc, "Walk", 0.0f, 1.0f);
  walk.LoopStartTime = 0.25f;
  walk.LoopEndTime = 0.75f;
  // 0 and 1 name the two curves and -1 names none. The cases below rely on these positions:
  // ChannelIndices(2) is the 1 and ChannelIndices(3) the -1.
  SampleDocuments::AddJointMap(doc, walk, "Hip", {0, 1, -1});
  return doc;
}

// One change to a fresh Clean() and the complete standard output lint must give for it. Empty
// lines also stand for exit status 0, any text for 1, so a case needs no status of its own.
struct LintCase {
  const char* what;
  // std::function also holds the lambda below that captures by reference, which a plain function
  // pointer could not.
  std::function<void(MadDocument&)> change;
  std::string lines;
};

// The whole output is compared, so a case also fails when its change sets off a finding of a
// second category. The two changes that remove list entries therefore adjust the stored count as
// well.
TEST_F(MadLintTest, ReportsEachKindOfSlipWithItsPathCategoryAndWhy) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const LintCase cases[] = {
      {"a clean document", [](MadDocument&) {}, ""},
      {"an index past the last curve", [](MadDocument& d) { d.Markers(1).JointMaps(1).ChannelIndices(2) = 2; },
       "$.markers[0].jointMaps[0].channelIndices[1]: broken-link: marker \"Walk\", joint map \"Hip\", channel "
       "number 2: index 2 names no curve (curves are 0 to 1, -1 for none)\n"},
      {"an index below -1", [](MadDocument& d) { d.Markers(1).JointMaps(1).ChannelIndices(3) = -2; },
       "$.markers[0].jointMaps[0].channelIndices[2]: broken-link: marker \"Walk\", joint map \"Hip\", channel "
       "number 3: index -2 names no curve (curves are 0 to 1, -1 for none)\n"},
      {"links into a document without curves",
       [](MadDocument& d) {
         d.Curves.Clear();
         // Keeps the stored count level with the emptied list, so that just the link findings
         // remain. Indices 0 and 1 get a line each; -1 stays silent even here.
         d.CurveCount = 0;
       },
       "$.markers[0].jointMaps[0].channelIndices[0]: broken-link: marker \"Walk\", joint map \"Hip\", channel "
       "number 1: index 0 names no curve (the document has no curves)\n"
       "$.markers[0].jointMaps[0].channelIndices[1]: broken-link: marker \"Walk\", joint map \"Hip\", channel "
       "number 2: index 1 names no curve (the document has no curves)\n"},
      {"stored totals other than the lists'",
       [](MadDocument& d) {
         d.JointMapCount = 0;
         // Clean() holds 1 joint map and 3 channel indices, so one total is too low and the other
         // too high. The paths name the stored totals, not the lists.
         d.IndexCount = 9;
       },
       "$.jointMapCount: count-mismatch: is 0, but the markers hold 1 joint map\n"
       "$.indexCount: count-mismatch: is 9, but the joint maps hold 3 channel indices\n"},
      {"times that fall back and that stand still",
       [](MadDocument& d) {
         d.Curves(1).Keyframes(2).Time = 1.0;
         // Times must rise strictly: 0.5 after 1 falls back, and 0 after 0 on the next line stands
         // still. Both are reported at the later keyframe.
         d.Curves(1).Keyframes(3).Time = 0.5;
         d.Curves(2).Keyframes(2).Time = 0.0;
       },
       "$.curves[0].keyframes[2].time: time-order: curve \"Hip_RotateX\", keyframe 3: time 0.5 s is not after 1 s, "
       "the time of the keyframe before\n"
       "$.curves[1].keyframes[1].time: time-order: curve \"Hip_TranslateY\", keyframe 2: time 0 s is not after 0 s, "
       "the time of the keyframe before\n"},
      {"a curve of one keyframe",
       [](MadDocument& d) {
         // Leaves one keyframe, the largest number that is still too few, as the same curve passes
         // with two in Clean().
         d.Curves(2).Keyframes.Remove(2);
         d.Curves(2).KeyframeCount = 1;
       },
       "$.curves[1].keyframes: few-keyframes: curve \"Hip_TranslateY\" has 1 keyframe; a curve needs at least 2\n"},
      {"NaN and infinite numbers, also a marker's",
       [&](MadDocument& d) {
         // Minus infinity is not after endTime 1 and leaves the loop inside the marker, so a
         // non-finite finding is expected but no marker-range one.
         d.Markers(1).StartTime = -kInf;
         d.Curves(1).Keyframes(2).Value = std::numeric_limits<double>::quiet_NaN();
         d.Curves(1).Keyframes(3).Time = std::numeric_limits<double>::infinity();  // still after the one before
         // An infinite part is reported as non-finite alone; no tangent-length line is expected
         // for the same tangent.
         d.Curves(2).Keyframes(1).InTangentY = kInf;
       },
       "$.markers[0].startTime: non-finite: marker \"Walk\": startTime is \"-Infinity\"\n"
       "$.curves[0].keyframes[1].value: non-finite: curve \"Hip_RotateX\", keyframe 2: value is \"NaN\"\n"
       "$.curves[0].keyframes[2].time: non-finite: curve \"Hip_RotateX\", keyframe 3: time is \"Infinity\"\n"
       "$.curves[1].keyframes[0].inTangentY: non-finite: curve \"Hip_TranslateY\", keyframe 1: inTangentY is "
       "\"Infinity\"\n"},
      {"tangents that are no unit vectors",
       [](MadDocument& d) {
         // The pair is measured, but the path names its X part: (0.5, 0) is reported at
         // outTangentX.
         d.Curves(2).Keyframes(1).OutTangentX = 0.5f;
         // Y is set to 0 below so that the length is X alone, 0.998, which is 0.002 short of 1 and
         // past the tolerance.
         d.Curves(2).Keyframes(2).InTangentX = 0.998f;
         d.Curves(2).Keyframes(2).InTangentY = 0.0f;
       },
       "$.curves[1].keyframes[0].outTangentX: tangent-length: curve \"Hip_TranslateY\", keyframe 1: the "
       "out-tangent (0.5, 0) has length 0.5, not 1\n"
       "$.curves[1].keyframes[1].inTangentX: tangent-length: curve \"Hip_TranslateY\", keyframe 2: the "
       "in-tangent (0.998, 0) has length 0.998, not 1\n"},
      {"a marker that ends before it starts", [](MadDocument& d) { d.Markers(1).StartTime = 2.0f; },
       "$.markers[0]: marker-range: marker \"Walk\": startTime 2 s is after endTime 1 s\n"},
      {"a loop past the marker's end", [](MadDocument& d) { d.Markers(1).LoopEndTime = 1.5f; },
       "$.markers[0]: marker-range: marker \"Walk\": the loop from 0.25 s to 1.5 s lies outside the marker "
       "from 0 s to 1 s\n"},
      {"a loop that ends before it starts",
       [](MadDocument& d) {
         // Both ends still lie within the marker from 0 to 1, so nothing but their order is wrong.
         d.Markers(1).LoopStartTime = 0.75f;
         d.Markers(1).LoopEndTime = 0.25f;
       },
       "$.markers[0]: marker-range: marker \"Walk\": loopStartTime 0.75 s is after loopEndTime 0.25 s\n"},
      {"two curves of one name, compared as bytes",
       [](MadDocument& d) {
         // Byte E9 is a small e with acute in Latin-1, C9 the capital. The first two curves share
         // a name, and the later one is reported, printed as UTF-8. The third differs by letter
         // case and must not count as a duplicate.
         d.Curves(1).Name = "Hip_\xE9";
         d.Curves(2).Name = "Hip_\xE9";
         SampleDocuments::AddCurve(d, "Hip_\xC9", 2);
       },
       "$.curves[1].name: duplicate-name: curve \"Hip_\u00e9\" has the name of $.curves[0] as well\n"},
      {"empty names",
       [](MadDocument& d) {
         d.DocumentName.clear();
         // The empty marker name shows twice: in the marker's own finding and as marker "" in the
         // text about its joint map.
         d.Markers(1).Name.clear();
         d.Markers(1).JointMaps(1).Name.clear();
         d.Curves(2).Name.clear();
       },
       "$.name: empty-name: the document name is empty\n"
       "$.markers[0].name: empty-name: the marker has an empty name\n"
       "$.markers[0].jointMaps[0].name: empty-name: marker \"\": a joint map has an empty name\n"
       "$.curves[1].name: empty-name: the curve has an empty name\n"},
  };
  for (const LintCase& c : cases) {
    // Built anew for each case, so that no change carries over into the next.
    MadDocument doc = Clean();
    c.change(doc);
    ToolRun r = Tool({"lint", Save("doc.MAD", doc)});
    EXPECT_EQ(r.status, c.lines.empty() ? 0 : 1) << c.what;
    EXPECT_EQ(r.out, c.lines) << c.what;
    // Findings belong on standard output; even the document with wrong totals must not make lint
    // write a warning here.
    EXPECT_EQ(r.err, "") << c.what;
  }
}

// Each comparison of the marker-range rule on its own: the marker's start
// after its end, the loop's start after its end, either end of the loop
// before the marker's start or after its end; loops that touch the marker's
// ends and markers of no length are sound. One finding per marker, the first
// of these that applies.
TEST_F(MadLintTest, MarkerRangeComparesEachEndOfTheMarkerAndOfTheLoop) {
  // The four times replace those of the marker in Clean(); finding decides the expected exit
  // status too.
  struct Case {
    const char* what;
    float start, end, loopStart, loopEnd;
    std::string finding;  // after "marker \"Walk\": "; empty for none
  };
  // The float next above 1, about 1.0000001, and below it the one next to 0 on the negative side,
  // about -1e-45. They show that the ends are compared exactly, without a tolerance.
  const float justAfterOne = std::nextafter(1.0f, 2.0f);
  const float justBeforeZero = std::nextafter(0.0f, -1.0f);
  // Cases that break several comparisons pin down their order. Marker 1 to 0 with loop 3 to 2
  // gives the startTime finding; marker 0 to 1 with loop 1.5 to -0.5 gives the loopStartTime
  // finding, not the one about lying outside.
  const Case cases[] = {
      {"a loop inside the marker", 0.0f, 1.0f, 0.25f, 0.75f, ""},
      {"the loop the whole marker", 0.0f, 1.0f, 0.0f, 1.0f, ""},
      {"a loop of no length at the marker's start", 0.0f, 1.0f, 0.0f, 0.0f, ""},
      {"a loop of no length at the marker's end", 0.0f, 1.0f, 1.0f, 1.0f, ""},
      {"a marker and a loop of no length", 0.5f, 0.5f, 0.5f, 0.5f, ""},
      {"before time 0", -2.0f, -1.0f, -1.5f, -1.25f, ""},
      {"the loop starting before the marker", 0.0f, 1.0f, -0.5f, 0.5f,
       "the loop from -0.5 s to 0.5 s lies outside the marker from 0 s to 1 s"},
      {"the loop starting a step before the marker", 0.0f, 1.0f, justBeforeZero, 0.5f,
       "the loop from -1e-45 s to 0.5 s lies outside the marker from 0 s to 1 s"},
      {"the loop ending after the marker", 0.0f, 1.0f, 0.5f, 1.5f,
       "the loop from 0.5 s to 1.5 s lies outside the marker from 0 s to 1 s"},
      {"the loop ending a step after the marker", 0.0f, 1.0f, 0.5f, justAfterOne,
       "the loop from 0.5 s to 1.0000001 s lies outside the marker from 0 s to 1 s"},
      {"the loop around the marker", 0.0f, 1.0f, -0.5f, 1.5f,
       "the loop from -0.5 s to 1.5 s lies outside the marker from 0 s to 1 s"},
      {"the loop wholly before the marker", 0.0f, 1.0f, -2.0f, -1.0f,
       "the loop from -2 s to -1 s lies outside the marker from 0 s to 1 s"},
      {"the loop wholly after the marker", 0.0f, 1.0f, 2.0f, 3.0f,
       "the loop from 2 s to 3 s lies outside the marker from 0 s to 1 s"},
      {"the loop ending before it starts", 0.0f, 1.0f, 0.75f, 0.25f,
       "loopStartTime 0.75 s is after loopEndTime 0.25 s"},
      {"the loop ending a step before it starts", 0.0f, 1.0f, 0.5f, std::nextafter(0.5f, 0.0f),
       "loopStartTime 0.5 s is after loopEndTime 0.49999997 s"},
      {"the marker ending before it starts", 1.0f, 0.0f, 0.25f, 0.75f, "startTime 1 s is after endTime 0 s"},
      {"the marker ending a step before it starts", 1.0f, std::nextafter(1.0f, 0.0f), 0.5f, 0.5f,
       "startTime 1 s is after endTime 0.99999994 s"},
      {"the marker and the loop reversed and apart", 1.0f, 0.0f, 3.0f, 2.0f, "startTime 1 s is after endTime 0 s"},
      {"the loop reversed and outside", 0.0f, 1.0f, 1.5f, -0.5f, "loopStartTime 1.5 s is after loopEndTime -0.5 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MadDocument doc = Clean();
    MadMarker& walk = doc.Markers(1);
    walk.StartTime = c.start;
    walk.EndTime = c.end;
    walk.LoopStartTime = c.loopStart;
    walk.LoopEndTime = c.loopEnd;
    ToolRun r = Tool({"lint", Save("doc.MAD", doc)});
    EXPECT_EQ(r.status, c.finding.empty() ? 0 : 1);
    // The path stops at the marker rather than at a field, since the finding concerns several of
    // its times together.
    EXPECT_EQ(r.out, c.finding.empty() ? "" : "$.markers[0]: marker-range: marker \"Walk\": " + c.finding + "\n");
    EXPECT_EQ(r.err, "");
  }
}

// The sample Walk holds three findings of three categories.
MadDocument ThreeFindings() {
  MadDocument doc = SampleDocuments::Walk();
  // The sample brings two findings itself, from the marker Idle and the curve Empty. Its joint
  // maps hold 5 channel indices, so a total of 9 adds the third.
  doc.IndexCount = 9;
  return doc;
}

TEST_F(MadLintTest, IgnoreLeavesCategoriesOut) {
  const std::string path = Save("walk.MAD", ThreeFindings());
  ToolRun all = Tool({"lint", path});
  EXPECT_EQ(all.status, 1);
  // Findings come in the order totals, markers, curves.
  EXPECT_EQ(all.out,
            "$.indexCount: count-mismatch: is 9, but the joint maps hold 5 channel indices\n"
            "$.markers[1]: marker-range: marker \"Idle\": startTime 2.5 s is after endTime 0.001 s\n"
            "$.curves[1].keyframes: few-keyframes: curve \"Empty\" has no keyframes; a curve needs at least 2\n");

  // The category may be the next argument or follow an equals sign, options may stand before or
  // after the file, and repeated ones add up.
  ToolRun two = Tool({"lint", "--ignore", "marker-range", path, "--ignore=count-mismatch"});
  EXPECT_EQ(two.status, 1);
  EXPECT_EQ(two.out,
            "$.curves[1].keyframes: few-keyframes: curve \"Empty\" has no keyframes; a curve needs at least 2\n");

  // empty-name has no finding here, yet naming it is accepted. The status depends on what is left
  // after ignoring, so it is 0.
  ToolRun none = Tool({"lint", "--ignore", "marker-range", "--ignore", "count-mismatch", "--ignore", "few-keyframes",
                       "--ignore", "empty-name", path});
  EXPECT_EQ(none.status, 0) << "only ignored findings";
  EXPECT_EQ(none.out, "");
}

TEST_F(MadLintTest, JsonListsTheFindingsAsAnArray) {
  const std::string path = Save("walk.MAD", ThreeFindings());
  ToolRun r = Tool({"lint", "--json", "--ignore=count-mismatch", path});
  EXPECT_EQ(r.status, 1);
  const nlohmann::json findings = nlohmann::json::parse(r.out);
  // A wrong size ends the test here, because the lines below index the array and reading a const
  // array past its end is undefined.
  ASSERT_EQ(findings.size(), 2u) << r.out;
  // Compares the whole object, so an additional member would fail: for a single file lint does not
  // add the file's name.
  EXPECT_EQ(findings[0], nlohmann::json::parse(R"({"path": "$.markers[1]", "category": "marker-range",
      "message": "marker \"Idle\": startTime 2.5 s is after endTime 0.001 s"})"));
  EXPECT_EQ(findings[1]["path"], "$.curves[1].keyframes");
  EXPECT_EQ(findings[1]["category"], "few-keyframes");

  // Names above 127 are Latin-1 in the message as in dump, the message valid UTF-8 JSON.
  MadDocument odd = SampleDocuments::Walk();
  // Curve 2 takes the name of curve 3, so the later one is the duplicate and its message points
  // back to $.curves[1]. The last byte of the name, FF, has to come out as U+00FF.
  odd.Curves(2).Name = odd.Curves(3).Name;
  // parse throws on text that is not valid UTF-8, so a raw byte FF in the output would fail the
  // test here.
  const nlohmann::json duplicate = nlohmann::json::parse(
      Tool({"lint", "--json", "--ignore=marker-range", "--ignore=few-keyframes", Save("odd.MAD", odd)}).out);
  ASSERT_EQ(duplicate.size(), 1u);
  EXPECT_EQ(duplicate[0]["message"], "curve \"Leg_TranslateY \u00ff\" has the name of $.curves[1] as well");

  ToolRun clean = Tool({"lint", "--json", Save("clean.MAD", Clean())});
  EXPECT_EQ(clean.status, 0);
  // No findings still make a JSON document, an empty array, where the plain output would be empty.
  EXPECT_EQ(clean.out, "[]\n");
}

TEST_F(MadLintTest, WrongUsageAndUnreadableFilesExitWithTwo) {
  const std::string good = Save("good.MAD", Clean());
  const std::string broken = PutRefusedFile("broken.MAD");
  struct Case {
    std::vector<std::string> args;
    std::string inErr;
  };
  // --ignore as the last argument has no value to take, while --ignore= has one, the empty
  // category; the two give different messages.
  const Case cases[] = {
      {{"lint"}, "lint takes FILE"},
      {{"lint", "--ignore", "typo", good},
       "unknown lint category 'typo'; the categories are broken-link, count-mismatch, time-order, few-keyframes, "
       "non-finite, tangent-length, marker-range, duplicate-name, empty-name"},
      {{"lint", good, "--ignore"}, "--ignore takes a category"},
      {{"lint", "--ignore=", good}, "unknown lint category ''"},
      {{"lint", "-x", good}, "lint does not know the option '-x'"},
      {{"lint", PathOf("missing.MAD")}, "Cannot open \"" + PathOf("missing.MAD") + "\""},
      {{"lint", broken}, "CURV chunk at byte 48"},
  };
  for (const Case& c : cases) {
    ToolRun r = Tool(c.args);
    EXPECT_EQ(r.status, 2) << c.inErr;
    // A run that ends with status 2 must leave standard output empty, so that nothing there can be
    // taken for a finding.
    EXPECT_EQ(r.out, "") << c.inErr;
    EXPECT_NE(r.err.find(c.inErr), std::string::npos) << r.err;
  }
  // The same file passes when the arguments are right, so it did not cause the failures above.
  EXPECT_EQ(Tool({"lint", good}).status, 0);
}

// A file of zeros, the usual remains of a crash, reads as unknown chunks and
// nothing else: the empty document. lint and check tell it from a file that
// holds any chunk of a document, even one whose values are all the defaults.
TEST_F(MadLintTest, AFileWithNoChunkOfADocumentIsNoContentAndNoSoundFile) {
  // Turns the text of a saved file into bytes, so that it goes through Put like the built ones.
  const auto Bytes = [](const std::string& text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::string chunks;  // for no content: how many unknown chunks it holds; else empty
  };
  // 65536 zero bytes make 8192 chunks of 8 bytes each. What decides is whether a chunk of a
  // document is present, not what it holds: a lone empty STRI is enough.
  const Case cases[] = {
      {"a file of zeros", std::vector<std::uint8_t>(64 * 1024, 0), "8192 unknown chunks"},
      {"one unknown chunk", MadFileBuilder().Header().Chunk("JUNK", MadFileBuilder::Bytes(3, 7)).Build(),
       "1 unknown chunk"},
      {"unknown chunks without the FORM header",
       MadFileBuilder().Chunk("JUNK", MadFileBuilder::Bytes(2, 0)).Chunk("ABCD", MadFileBuilder::Bytes(0)).Build(),
       "2 unknown chunks"},
      {"the new document the editor saves", Bytes(Contents(Save("new.MAD", MadDocument{}))), ""},
      {"a VERS of the default version among unknown chunks",
       MadFileBuilder().Chunk("JUNK", MadFileBuilder::Bytes(2, 0)).Vers(kDefaultVersion).Build(), ""},
      {"only the default NAME", MadFileBuilder().Name(kDefaultDocumentName).Build(), ""},
      {"only an INFO of zero counts", MadFileBuilder().Header().Info(kDefaultFramesPerSecond, 0, 0, 0, 0).Build(), ""},
      {"only an empty STRI", MadFileBuilder().Header().Stri("").Build(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Put("file.MAD", c.bytes);
    const bool noContent = !c.chunks.empty();
    // check and lint share this wording; check puts the program name and the path before it, lint
    // the root path $ and the category.
    const std::string finding = "the file holds no MAD document: no chunk of one, only " + c.chunks;

    const ToolRun check = Tool({"check", path});
    EXPECT_EQ(check.status, noContent ? 1 : 0) << check.err;
    if (noContent) {
      EXPECT_EQ(check.out, "");
      EXPECT_NE(check.err.find("madtool: " + path + ": " + finding + "\n"), std::string::npos) << check.err;
    } else {
      EXPECT_NE(check.out.find(": sound MAD file: 0 markers"), std::string::npos) << check.out;
    }

    const ToolRun lint = Tool({"lint", path});
    EXPECT_EQ(lint.status, noContent ? 1 : 0) << lint.err;
    EXPECT_EQ(lint.out, noContent ? "$: no-content: " + finding + "\n" : "");
    // A sound file gave no finding, so there is nothing to ignore or to list as JSON.
    if (!noContent) continue;
    const ToolRun ignored = Tool({"lint", "--ignore", "no-content", path});
    EXPECT_EQ(ignored.status, 0);
    EXPECT_EQ(ignored.out, "");
    const nlohmann::json json = nlohmann::json::parse(Tool({"lint", "--json", path}).out);
    // finding goes into the JSON text unescaped, which works because it holds no quotes or
    // backslashes.
    EXPECT_EQ(json,
              nlohmann::json::parse(R"([{"path": "$", "category": "no-content", "message": ")" + finding + R"("}])"));
  }
}

// The help names the new commands and every category lint knows.
TEST(MadLintHelpTest, HelpListsTheCommandsAndEveryCategory) {
  std::string help = Tool({"--help"}).out;
  for (char& c : help) {
    if (c == '\n') c = ' ';
  }
  std::string flat;  // runs of blanks as one, so that wrapped lists read on
  for (char c : help) {
    // Drops a blank that follows a blank: a comma, a line break and four spaces shrink to a comma
    // and one space, as in the list built below.
    if (c != ' ' || flat.empty() || flat.back() != ' ') flat += c;
  }
  for (const char* usage :
       {"diff [--json] A B", "lint [--json] [--ignore CATEGORY]... FILE", "rename FILE OLD NEW [-o OUT]"})
    EXPECT_NE(flat.find(usage), std::string::npos) << usage;
  std::string categories = "categories:";
  // Built from the table of category names, so a category added there must also appear in the
  // help, in the same order.
  for (std::string_view name : kLintCategoryNames) {
    categories += categories.back() == ':' ? " " : ", ";
    categories += name;
  }
  EXPECT_NE(flat.find(categories), std::string::npos) << categories << "\n" << flat;
}

}  // namespace
}  // namespace orbel
