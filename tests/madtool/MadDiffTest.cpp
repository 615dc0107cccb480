/*
 * Checks the diff command and the library functions under it, against expected text and against
 * each other. A table of changes to one sample document drives the main test: the original and the
 * changed copy are compared as text, as JSON and in memory, and the results must agree, with dump
 * supplying the values. For broken files check supplies the expected words. The exit status is 0
 * for equal files, 1 for different ones and 2 for wrong usage or unreadable files. Document lists
 * are addressed from 1, while the paths in the output count from 0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "MadDiff.h"
#include "MadFileBuilder.h"
#include "SampleDocuments.h"
#include "ToolTesting.h"

namespace orbel {
namespace {

using test::MadFileBuilder;
using test::SampleDocuments;
using test::Tool;
using test::ToolRun;
using MadDiffTest = test::ToolTest;

// `$.curves[3].keyframes[12].value` as the JSON pointer `/curves/3/keyframes/12/value`.
nlohmann::json::json_pointer PointerOf(const std::string& path) {
  // The loop starts at 1 to leave out the $. No escaping is needed, as the field names in these
  // paths hold neither a slash nor a tilde, the two characters a JSON pointer escapes.
  std::string pointer;
  for (std::size_t i = 1; i < path.size(); ++i) {
    const char c = path[i];
    if (c == '.' || c == '[') {
      pointer += '/';
    } else if (c != ']') {
      pointer += c;
    }
  }
  return nlohmann::json::json_pointer(pointer);
}

// The exact bits matter for the NaNs below: quiet_NaN gives no choice of sign and payload, while
// bit_cast keeps the pattern it is given.
float FloatWithBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }
double DoubleWithBits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

// One row of the main test: change turns a fresh sample document into the B side. The JSON check
// takes its expected paths and entries from lines as well.
struct DiffCase {
  const char* what;
  std::function<void(MadDocument&)> change;
  std::string lines;  // the whole text output
};

// A joint map of the marker at `position` (from 1), with the totals of INFO kept in step.
MadJointMap& InsertJointMap(MadDocument& doc, std::int32_t marker, std::int32_t position, std::string name,
                            std::initializer_list<std::int32_t> indices) {
  MadMarker& m = doc.Markers(marker);
  MadJointMap jointMap;
  jointMap.Name = std::move(name);
  for (std::int32_t i : indices) jointMap.ChannelIndices.Append(i);
  // The count is set from the list before it is added to the total below. For Knee with the
  // indices 4 and 5, the joint maps go from 3 to 4 and the indices from 5 to 7.
  jointMap.IndexCount = jointMap.ChannelIndices.Size();
  ++m.JointCount;
  ++doc.JointMapCount;
  doc.IndexCount += jointMap.IndexCount;
  return m.JointMaps.Insert(position, std::move(jointMap));
}

// The text diff gives a keyframe of SampleDocuments::Key.
std::string KeyText(const char* time, const char* value) {
  return std::string("{\"time\": ") + time + ", \"value\": " + value +
         ", \"inTangentX\": 1, \"inTangentY\": 0, \"outTangentX\": 1, \"outTangentY\": 0}";
}

// The sample Walk against a changed copy: every line as a user sees it.
TEST_F(MadDiffTest, PrintsOneLinePerDifferenceWithTheValuesAsDumpWritesThem) {
  // Within a case the header numbers and totals come first, then the lists. A list whose length
  // changes gets a line with both lengths before the lines of its entries, and an entry on one
  // side alone is printed whole behind - or +.
  const DiffCase cases[] = {
      {"a double of a keyframe; -0 is not 0", [](MadDocument& d) { d.Curves(1).Keyframes(3).Value = 0.0; },
       "$.curves[0].keyframes[2].value: -0.0 -> 0\n"},
      {"a float keeps its own shortest digits", [](MadDocument& d) { d.Markers(1).EndTime = 0.1f; },
       "$.markers[0].endTime: 1.25 -> 0.1\n"},
      {"header numbers",
       [](MadDocument& d) {
         d.Version = 262;
         d.FramesPerSecond = 24;
       },
       "$.version: 261 -> 262\n$.framesPerSecond: 30 -> 24\n"},
      {"names as Latin-1, compared as bytes; a renamed entry is a changed name",
       [](MadDocument& d) { d.Curves(3).Name = "Leg_TranslateY \xFE"; },
       "$.curves[2].name: \"Leg_TranslateY \u00ff\" -> \"Leg_TranslateY \u00fe\"\n"},
      {"a channel index", [](MadDocument& d) { d.Markers(1).JointMaps(3).ChannelIndices(2) = 7; },
       "$.markers[0].jointMaps[2].channelIndices[1]: 1 -> 7\n"},
      {"infinities are the strings of dump",
       [](MadDocument& d) { d.Curves(3).Keyframes(2).OutTangentY = -std::numeric_limits<float>::infinity(); },
       "$.curves[2].keyframes[1].outTangentY: 0 -> \"-Infinity\"\n"},
      {"a NaN is the string of dump",
       [](MadDocument& d) { d.Curves(1).Keyframes(1).InTangentX = FloatWithBits(0x7FC00001u); },
       "$.curves[0].keyframes[0].inTangentX: 1 -> \"NaN\"\n"},
      {"a joint map inserted in the middle is one added entry",
       [](MadDocument& d) {
         // The new map goes to position 2, which is jointMaps[1] in the path. Leg and Root move by
         // one place and give no lines, as nothing in them changed.
         InsertJointMap(d, 1, 2, "Knee", {4, 5});
       },
       "$.jointMapCount: 3 -> 4\n$.indexCount: 5 -> 7\n$.markers[0].jointMaps: 3 -> 4 entries\n"
       "+ $.markers[0].jointMaps[1]: {\"name\": \"Knee\", \"channelIndices\": [4, 5]}\n"},
      {"a joint map removed before a changed one, which shows at its path in each file",
       [](MadDocument& d) {
         // The change comes before the removal because it addresses Root as map 3; afterwards Root
         // is map 2. Removing Arm takes away its two indices, 0 and 2, so the totals are set to 2
         // maps and 5 - 2 = 3 indices.
         d.Markers(1).JointMaps(3).ChannelIndices(1) = 7;
         d.Markers(1).JointMaps.Remove(1);
         d.Markers(1).JointCount = 2;
         d.JointMapCount = 2;
         d.IndexCount = 3;
       },
       "$.jointMapCount: 3 -> 2\n$.indexCount: 5 -> 3\n$.markers[0].jointMaps: 3 -> 2 entries\n"
       "- $.markers[0].jointMaps[0]: {\"name\": \"Arm\", \"channelIndices\": [0, 2]}\n"
       "$.markers[0].jointMaps[2].channelIndices[0]: 1 -> 7 (in B at $.markers[0].jointMaps[1].channelIndices[0])\n"},
      {"a curve added in front: the others are matched by name",
       [](MadDocument& d) {
         // AddCurve puts the new curve at the end, so it is copied, removed there and inserted at
         // the front. The former third curve is then number 4, and its change shows at curves[2]
         // in A and curves[3] in B.
         MadCurve hip = SampleDocuments::AddCurve(d, "Hip_TranslateX", 1);
         d.Curves.Remove(d.Curves.Size());
         d.Curves.Insert(1, std::move(hip));
         d.Curves(4).PostInfinity = 5;
       },
       "$.curveCount: 3 -> 4\n$.curves: 3 -> 4 entries\n"
       "+ $.curves[0]: {\"name\": \"Hip_TranslateX\", \"keyframes\": [" +
           KeyText("0", "-1") +
           "], \"preInfinity\": 0, \"postInfinity\": 0}\n"
           "$.curves[2].postInfinity: 0 -> 5 (in B at $.curves[3].postInfinity)\n"},
      {"a longer curve list: the added curve at its place, in full",
       [](MadDocument& d) {
         SampleDocuments::AddCurve(d, "Extra", 2);
         d.Curves(1).PostInfinity = 4;
       },
       "$.curveCount: 3 -> 4\n$.curves: 3 -> 4 entries\n$.curves[0].postInfinity: -3 -> 4\n"
       "+ $.curves[3]: {\"name\": \"Extra\", \"keyframes\": [" +
           KeyText("0", "-1") + ", " + KeyText("0.041666666666666664", "-0.5") +
           "], \"preInfinity\": 0, \"postInfinity\": 0}\n"},
      {"two curves that swap places: one of them moved, never both",
       [](MadDocument& d) {
         // The empty curve goes from place 2 to place 3, and the count stays 3, so no length line
         // is expected. The curve it passes is matched and prints nothing.
         MadCurve empty = d.Curves(2);
         d.Curves.Remove(2);
         d.Curves.Append(std::move(empty));
       },
       "- $.curves[1]: {\"name\": \"Empty\", \"keyframes\": [], \"preInfinity\": 0, \"postInfinity\": 0}\n"
       "+ $.curves[2]: {\"name\": \"Empty\", \"keyframes\": [], \"preInfinity\": 0, \"postInfinity\": 0}\n"},
      {"a keyframe inserted in the middle of its curve",
       [](MadDocument& d) {
         // Position 3 is index 2 in the path. KeyframeCount is raised by hand to agree with the
         // list, and the output shows the change once, as the length of the list.
         d.Curves(1).Keyframes.Insert(3, SampleDocuments::Key(0.0625, 0.25));
         d.Curves(1).KeyframeCount = 6;
       },
       "$.curves[0].keyframes: 5 -> 6 entries\n+ $.curves[0].keyframes[2]: " + KeyText("0.0625", "0.25") + "\n"},
      {"a shorter keyframe list and a change before its end",
       [](MadDocument& d) {
         d.Curves(1).Keyframes.Remove(5);
         d.Curves(1).KeyframeCount = 4;
         d.Curves(1).Keyframes(1).Time = 0.5;
       },
       "$.curves[0].keyframes: 5 -> 4 entries\n$.curves[0].keyframes[0].time: 0 -> 0.5\n"
       "- $.curves[0].keyframes[4]: " +
           KeyText("0.16666666666666666", "1") + "\n"},
      {"an emptied joint-map list",
       [](MadDocument& d) {
         // The marker's own JointCount is lowered, but the totals in the header keep their 3 and
         // 5, so no lines for them are expected.
         d.Markers(1).JointMaps.Clear();
         d.Markers(1).JointCount = 0;
       },
       "$.markers[0].jointMaps: 3 -> 0 entries\n"
       "- $.markers[0].jointMaps[0]: {\"name\": \"Arm\", \"channelIndices\": [0, 2]}\n"
       "- $.markers[0].jointMaps[1]: {\"name\": \"Leg\", \"channelIndices\": []}\n"
       "- $.markers[0].jointMaps[2]: {\"name\": \"Root\", \"channelIndices\": [1, 1, 0]}\n"},
      {"a marker added, with its joint maps",
       [](MadDocument& d) {
         // The new map brings one index, so the index total goes from 5 to 6. The loop times, not
         // given here, are expected to equal the start and end, 1 and 2.
         MadMarker& run = SampleDocuments::AddMarker(d, "Run", 1.0f, 2.0f);
         SampleDocuments::AddJointMap(d, run, "Arm", {0});
       },
       "$.markerCount: 2 -> 3\n$.jointMapCount: 3 -> 4\n$.indexCount: 5 -> 6\n$.markers: 2 -> 3 entries\n"
       "+ $.markers[2]: {\"name\": \"Run\", \"startTime\": 1, \"endTime\": 2, \"loopStartTime\": 1, \"loopEndTime\": "
       "2, "
       "\"jointMaps\": [{\"name\": \"Arm\", \"channelIndices\": [0]}]}\n"},
  };
  for (const DiffCase& c : cases) {
    MadDocument changed = SampleDocuments::Walk();
    c.change(changed);
    const std::string a = Save("a.MAD", SampleDocuments::Walk());
    const std::string b = Save("b.MAD", changed);
    ToolRun r = Tool({"diff", a, b});
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, c.lines) << c.what;
    EXPECT_EQ(r.err, "") << c.what;

    // --json: the same differences, each value the value dump prints at that
    // path in each file, an added or removed entry the entry dump prints.
    // (The text of the values is that of the lines above: a parser reads -0
    // as 0.)
    ToolRun json = Tool({"diff", "--json", a, b});
    EXPECT_EQ(json.status, 1) << c.what;
    // The dumps are the reference for the JSON values, so diff is held to the spelling that dump
    // uses for numbers, NaN and infinities.
    const nlohmann::json dumpA = nlohmann::json::parse(Tool({"dump", a}).out);
    const nlohmann::json dumpB = nlohmann::json::parse(Tool({"dump", b}).out);
    const nlohmann::json differences = nlohmann::json::parse(json.out);
    ASSERT_TRUE(differences.is_array()) << c.what;
    std::string lines;
    for (const nlohmann::json& d : differences) {
      const std::string path = d.at("path");
      // pathB is present when the entry lies elsewhere in B; without it the one path holds for
      // both files.
      const std::string pathB = d.value("pathB", path);
      const std::string kind = d.at("kind");
      if (kind == "added") {
        EXPECT_FALSE(d.contains("a")) << c.what;
        EXPECT_EQ(d.at("b"), dumpB.at(PointerOf(path))) << c.what << ": " << path;
        lines += "+ " + path + ": " + d.at("b").dump() + '\n';
        continue;
      }
      if (kind == "removed") {
        EXPECT_FALSE(d.contains("b")) << c.what;
        EXPECT_EQ(d.at("a"), dumpA.at(PointerOf(path))) << c.what << ": " << path;
        lines += "- " + path + ": " + d.at("a").dump() + '\n';
        continue;
      }
      if (kind == "length") {
        EXPECT_EQ(d.at("a"), dumpA.at(PointerOf(path)).size()) << c.what;
        EXPECT_EQ(d.at("b"), dumpB.at(PointerOf(pathB)).size()) << c.what;
      } else {
        EXPECT_EQ(kind, "value") << c.what;
        EXPECT_EQ(d.at("a"), dumpA.at(PointerOf(path))) << c.what << ": " << path;
        EXPECT_EQ(d.at("b"), dumpB.at(PointerOf(pathB))) << c.what << ": " << pathB;
      }
      lines += path + '\n';
    }
    // The text lines without their values, which JSON spells its own way.
    std::string expected;
    // Steps to the start of the next line. The expected text must end with a new line: then the
    // last step lands on size() and the loop ends. Without one, find would give npos, and npos + 1
    // is 0, which would start the loop again.
    for (std::size_t at = 0; at < c.lines.size(); at = c.lines.find('\n', at) + 1) {
      const std::string line = c.lines.substr(at, c.lines.find('\n', at) - at);
      if (line[0] == '+' || line[0] == '-') {
        const std::size_t colon = line.find(": ");
        // The entry is parsed and dumped again so that its spacing and key order match the lines
        // built from the JSON: {"name": "Run"} becomes {"name":"Run"}.
        expected += line.substr(0, colon + 2) + nlohmann::json::parse(line.substr(colon + 2)).dump() + '\n';
      } else {
        expected += line.substr(0, line.find(": ")) + '\n';
      }
    }
    EXPECT_EQ(lines, expected) << c.what << "\n" << json.out;

    // The documents in memory give the same differences as their files.
    std::vector<MadDifference> inMemory;
    DiffDocuments(test::ReadMadAt(a), test::ReadMadAt(b), [&](const MadDifference& d) { inMemory.push_back(d); });
    ASSERT_EQ(inMemory.size(), differences.size()) << c.what;
    for (std::size_t i = 0; i < inMemory.size(); ++i) {
      EXPECT_EQ(inMemory[i].path, differences[i].at("path")) << c.what;
      // In memory an unneeded pathB is an empty string, where the JSON leaves the key out.
      EXPECT_EQ(inMemory[i].pathB, differences[i].value("pathB", "")) << c.what;
    }
  }
}

TEST_F(MadDiffTest, NansAreEqualExactlyWhenTheirBitsAre) {
  MadDocument a = SampleDocuments::Walk();
  a.Curves(1).Keyframes(2).Time = DoubleWithBits(0x7FF8000000000001ull);
  a.Markers(2).LoopStartTime = FloatWithBits(0xFFC00000u);
  // The copy carries the NaN bits along. A comparison with == would call the two documents
  // different, although no bit differs.
  MadDocument b = a;
  const std::string pathA = Save("a.MAD", a);
  ToolRun same = Tool({"diff", pathA, Save("b.MAD", b)});
  EXPECT_EQ(same.status, 0) << same.out;
  EXPECT_EQ(same.out, "");

  // Here the payloads differ, 1 against 2 in the lowest bits; on the next line the sign bit alone
  // differs, 0xffc00000 against 0x7fc00000.
  b.Curves(1).Keyframes(2).Time = DoubleWithBits(0x7FF8000000000002ull);
  b.Markers(2).LoopStartTime = FloatWithBits(0x7FC00000u);
  const std::string pathB = Save("b.MAD", b);
  ToolRun other = Tool({"diff", pathA, pathB});
  EXPECT_EQ(other.status, 1);
  // Both values print as NaN, so the note with the bits is what tells them apart, with 8 hex
  // digits for the float and 16 for the double.
  EXPECT_EQ(other.out,
            "$.markers[1].loopStartTime: \"NaN\" -> \"NaN\" (NaN bits 0xffc00000 -> 0x7fc00000)\n"
            "$.curves[0].keyframes[1].time: \"NaN\" -> \"NaN\" (NaN bits 0x7ff8000000000001 -> 0x7ff8000000000002)\n");
  const nlohmann::json json = nlohmann::json::parse(Tool({"diff", "--json", pathA, pathB}).out);
  ASSERT_EQ(json.size(), 2u);
  EXPECT_EQ(json[0]["note"], "NaN bits 0xffc00000 -> 0x7fc00000");
  EXPECT_EQ(json[1]["a"], "NaN");
}

TEST_F(MadDiffTest, TheSameDocumentGivesNothingAndStatusZero) {
  const std::string a = Save("a.MAD", SampleDocuments::Walk());
  // Other bytes, the same document: an unknown chunk is skipped by the reader.
  MadFileBuilder foreign;
  // The header says 24 frames per second and no entries, which must match a default MadDocument
  // for the comparison with c.MAD below to come out empty.
  foreign.Header().Info(24, 0, 0, 0, 0).Stri("").Chunk("JUNK", MadFileBuilder::Bytes(5, 1));
  const std::string b = Put("b.MAD", foreign.Build());
  const std::string c = Save("c.MAD", MadDocument{});

  ToolRun same = Tool({"diff", a, a});
  EXPECT_EQ(same.status, 0);
  EXPECT_EQ(same.out, "");
  ToolRun json = Tool({"diff", a, "--json", a});
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.out, "[]\n");
  ToolRun skipped = Tool({"diff", b, c});
  EXPECT_EQ(skipped.status, 0) << skipped.out;
  EXPECT_EQ(skipped.out, "");
  EXPECT_NE(skipped.err.find("Unknown chunk: JUNK"), std::string::npos) << skipped.err;
}

TEST_F(MadDiffTest, WrongUsageAndUnreadableFilesExitWithTwo) {
  const std::string good = Save("good.MAD", MadDocument{});
  const std::string broken = PutRefusedFile("broken.MAD");
  struct Case {
    std::vector<std::string> args;
    std::string inErr;
  };
  // Status 2 keeps these cases apart from 1, which means that the files differ. The broken file
  // stands as A, the absent one and the folder as B.
  const Case cases[] = {
      {{"diff", good}, "diff takes two files, A and B"},
      {{"diff", good, good, good}, "diff takes two files, A and B"},
      {{"diff", "--jsn", good, good}, "diff does not know the option '--jsn'"},
      {{"diff", good, PathOf("missing.MAD")}, "Cannot open \"" + PathOf("missing.MAD") + "\""},
      {{"diff", broken, good}, "CURV chunk at byte 48"},
      {{"diff", good, dir_.string()}, "folder"},
  };
  for (const Case& c : cases) {
    ToolRun r = Tool(c.args);
    EXPECT_EQ(r.status, 2) << c.args.back();
    EXPECT_EQ(r.out, "") << c.args.back();
    EXPECT_NE(r.err.find(c.inErr), std::string::npos) << c.args.back() << ": " << r.err;
  }
}

// A file whose parts lie where a reader of its own could go wrong: an
// unknown chunk, the markers' names in one string table and the curves' in
// a second, names shared between records, and a NaN.
MadFileBuilder::Bytes Varied() {
  using test::MadRecordBytes;
  MadFileBuilder file;
  // The length is given because the text holds zero bytes, and a plain literal would end at the
  // first. Walk starts at offset 0, Arm at 5 and Leg at 9, 13 bytes in all with their zeros.
  file.Header().Name("walk").Vers(261).Info(30, 2, 2, 3, 4).Stri(std::string("Walk\0Arm\0Leg\0", 13));
  file.Chunk("JUNK", MadFileBuilder::Bytes(3, 7));
  // Offset 5 is used three times: Arm names a joint map in each marker and also the second marker
  // itself.
  file.Chunk("MARK", MadRecordBytes::Join({MadRecordBytes::Marker(0, 0.f, 1.f, 0.f, 1.f, 2),
                                           MadRecordBytes::JointMap(5, {0, 1}), MadRecordBytes::JointMap(9, {1}),
                                           MadRecordBytes::Marker(5, 1.f, 2.f, 1.5f, 2.f, 1),
                                           MadRecordBytes::JointMap(5, {})}));
  // The curves' offsets count in this table: 0 is Arm_RotateX and 12 is Leg_TranslateY, since the
  // first name takes 11 characters and a zero byte. A reader that kept to the first table would
  // find Walk at 0.
  file.Stri(std::string("Arm_RotateX\0Leg_TranslateY\0", 27));
  MadFileBuilder::Bytes curves =
      MadRecordBytes::Join({MadRecordBytes::Curve(0, 3, 1, 2), MadRecordBytes::Curve(12, 2)});
  // The value of the first curve's second keyframe: behind the name offset,
  // the count, a keyframe and a time.
  MadFileBuilder::Bytes nan;
  MadFileBuilder::F64(nan, std::numeric_limits<double>::quiet_NaN());
  // The sum is 48 bytes. A keyframe takes 32: time and value as doubles of 8 bytes each, then four
  // tangent floats of 4 bytes.
  std::copy(nan.begin(), nan.end(), curves.begin() + 4 + 4 + 32 + 8);
  return file.Chunk("CURV", curves).Build();
}

// Every cut and changed byte of a file: where check refuses it, diff
// refuses it with the same words, as A or as B, and prints nothing.
TEST_F(MadDiffTest, RefusesEveryBrokenFileWithTheWordsOfCheck) {
  const MadFileBuilder::Bytes whole = Varied();
  const std::string good = Save("good.MAD", SampleDocuments::Walk());
  std::vector<MadFileBuilder::Bytes> variants;
  for (std::size_t length = 0; length < whole.size(); ++length)
    variants.emplace_back(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
  for (std::size_t at = 0; at < whole.size(); ++at) {
    variants.push_back(whole);
    // Flipping all eight bits makes sure that the byte differs from the original, whatever its
    // value.
    variants.back()[at] ^= 0xFF;
  }
  int refused = 0;
  for (std::size_t v = 0; v < variants.size(); ++v) {
    const std::string broken = Put("variant.MAD", variants[v]);
    const ToolRun check = Tool({"check", broken});
    // A file of unknown chunks only is the empty document to the reader, and
    // to diff; only check says it holds none.
    if (check.status == 0 || check.err.find("the file holds no MAD document") != std::string::npos) continue;
    ++refused;
    // check uses 1 for a file it refuses, where diff uses 2, because 1 from diff means a
    // difference.
    ASSERT_EQ(check.status, 1) << "variant " << v << ": " << check.err;
    for (const auto& args :
         {std::vector<std::string>{"diff", good, broken}, std::vector<std::string>{"diff", broken, good}}) {
      const ToolRun diff = Tool(args);
      EXPECT_EQ(diff.status, 2) << "variant " << v;
      EXPECT_EQ(diff.out, "") << "variant " << v;
      EXPECT_EQ(diff.err, check.err) << "variant " << v;
    }
  }
  EXPECT_GT(refused, static_cast<int>(whole.size()));  // the cuts, nearly all, and many changed bytes
}

TEST_F(MadDiffTest, AfterTwoDashesANameWithADashIsAFile) {
  Save("-a.MAD", MadDocument{});
  const std::filesystem::path before = std::filesystem::current_path();
  // The names must reach the command bare, with the dash first, so the test works from inside the
  // folder. The working directory belongs to the whole process and is put back before the checks.
  std::filesystem::current_path(dir_);
  ToolRun option = Tool({"diff", "-a.MAD", "-a.MAD"});
  ToolRun file = Tool({"diff", "--json", "--", "-a.MAD", "-a.MAD"});
  std::filesystem::current_path(before);
  EXPECT_EQ(option.status, 2);
  EXPECT_NE(option.err.find("diff does not know the option '-a.MAD'"), std::string::npos) << option.err;
  EXPECT_EQ(file.status, 0) << file.err;
  EXPECT_EQ(file.out, "[]\n");
}

// The library function on documents that differ in one keyframe among many:
// the one difference, found past the long equal runs.
TEST(MadDiffDocumentsTest, FindsTheOneKeyframeThatDiffersInALongCurve) {
  MadDocument a;
  // The three curves share one name, so the name alone cannot tell which of them differs.
  for (int c = 0; c < 3; ++c) SampleDocuments::AddCurve(a, "Curve", 5000);
  MadDocument b = a;
  b.Curves(3).Keyframes(4321).OutTangentX = 0.5f;
  std::vector<MadDifference> found;
  EXPECT_EQ(DiffDocuments(a, b, [&](const MadDifference& d) { found.push_back(d); }), 1u);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].path, "$.curves[2].keyframes[4320].outTangentX");
  EXPECT_EQ(found[0].a, "1");
  EXPECT_EQ(found[0].b, "0.5");
  EXPECT_EQ(found[0].kind, MadDifferenceKind::kValue);
  EXPECT_EQ(DiffDocuments(a, a, [](const MadDifference&) { ADD_FAILURE(); }), 0u);
}

// Names are matched in a list whose entries between its equal ends number
// at most kMostEntriesMatchedByName on each side; beyond that, by position.
// B holds one entry more than A.
TEST(MadDiffDocumentsTest, MatchesByNameUpToTheMostEntriesAndByPositionBeyond) {
  // B has one entry more. With a limit of n, the first round compares n - 1 entries with n, still
  // matched by name, and the second n with n + 1, where B is beyond the limit.
  for (const std::int32_t entries : {kMostEntriesMatchedByName - 1, kMostEntriesMatchedByName}) {
    MadDocument a;
    MadMarker& marker = SampleDocuments::AddMarker(a, "Long", 0.0f, 1.0f);
    marker.JointMaps.Reserve(static_cast<std::size_t>(entries));
    for (std::int32_t j = 0; j < entries; ++j) SampleDocuments::AddJointMap(a, marker, "J" + std::to_string(j), {0});
    MadDocument b = a;
    // A joint map in front and a change at the end: no equal entry at
    // either end, so that all of each list lies between them.
    InsertJointMap(b, 1, 1, "New", {});
    b.Markers(1).JointMaps(entries + 1).ChannelIndices(1) = 1;
    std::map<MadDifferenceKind, std::size_t> kinds;
    std::vector<MadDifference> kept;
    DiffDocuments(a, b, [&](const MadDifference& d) {
      // The increment stands first in the condition, so it runs for each difference and the counts
      // are complete. The list itself keeps at most two of a kind and no changed values, which are
      // many when matching is by position.
      if (++kinds[d.kind] <= 2 && d.kind != MadDifferenceKind::kValue) kept.push_back(d);
    });
    if (entries < kMostEntriesMatchedByName) {
      EXPECT_EQ(kinds[MadDifferenceKind::kAdded], 1u);
      EXPECT_EQ(kinds[MadDifferenceKind::kValue], 2u);  // the joint-map total and the index
      ASSERT_EQ(kept.size(), 2u);
      EXPECT_EQ(kept[1].path, "$.markers[0].jointMaps[0]");
      EXPECT_EQ(kept[1].b, "{\"name\": \"New\", \"channelIndices\": []}");
    } else {
      // By position: every name one off, and the last entry added.
      EXPECT_EQ(kinds[MadDifferenceKind::kAdded], 1u);
      // J0 meets New, J1 meets J0 and so on, which gives one changed name per entry; the joint-map
      // total adds one more, so the count exceeds entries.
      EXPECT_GT(kinds[MadDifferenceKind::kValue], static_cast<std::size_t>(entries));
    }
  }
}

// Files read in place give exactly the differences of their documents: the
// varied file against each copy of it with one byte changed that the reader
// still takes, both ways round.
TEST(MadDiffDocumentsTest, FilesReadInPlaceGiveTheDifferencesOfTheirDocuments) {
  const MadFileBuilder::Bytes whole = Varied();
  MadDocument original;
  ASSERT_TRUE(ReadMadBytes(original, whole));
  MadHeldFile held;
  ASSERT_TRUE(HoldMadBytes(whole, held));
  // Turns a comparison into one text: the returned count, then a line per difference with its
  // fields. Comparing two such texts therefore also compares the order of the reports.
  const auto listed = [](const auto& diff) {
    std::string text;
    const std::size_t count = diff([&](const MadDifference& d) {
      text += std::to_string(static_cast<int>(d.kind)) + " " + d.path + " " + d.pathB + ": " + d.a + " -> " + d.b +
              " " + d.note + "\n";
    });
    return std::to_string(count) + "\n" + text;
  };
  int compared = 0;
  for (std::size_t at = 0; at < whole.size(); ++at) {
    // The two masks flip the lowest and the highest bit of a byte, which gives two changed copies
    // per position.
    for (const int flip : {0x01, 0x80}) {
      MadFileBuilder::Bytes bytes = whole;
      bytes[at] = static_cast<std::uint8_t>(bytes[at] ^ flip);
      MadDocument changed;
      // Bytes that ReadMadBytes refuses are left out; those it accepts must be accepted by
      // HoldMadBytes too.
      if (!ReadMadBytes(changed, bytes)) continue;
      MadHeldFile other;
      ASSERT_TRUE(HoldMadBytes(bytes, other));
      ++compared;
      EXPECT_EQ(listed([&](const MadDifferenceSink& sink) { return DiffHeldFiles(held, other, sink); }),
                listed([&](const MadDifferenceSink& sink) { return DiffDocuments(original, changed, sink); }))
          << "byte " << at;
      EXPECT_EQ(listed([&](const MadDifferenceSink& sink) { return DiffHeldFiles(other, held, sink); }),
                listed([&](const MadDifferenceSink& sink) { return DiffDocuments(changed, original, sink); }))
          << "byte " << at;
    }
  }
  // With two copies per byte, this asks that more than half of them were accepted, so the test
  // cannot pass with little or nothing compared.
  EXPECT_GT(compared, static_cast<int>(whole.size()));
}

}  // namespace
}  // namespace orbel
