// madtool on a valid file too large for the memory it may use: the usual
// message and exit status of a file it cannot read, never an abort. And lint
// of a file with a million findings in the memory that reading it takes.

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "AddressSpaceLimit.h"
#include "SampleDocuments.h"
#include "ToolTesting.h"

namespace orbel::test {
namespace {

class MadToolMemoryTest : public ToolTest {
 protected:
  void SetUp() override {
    if (!kCanLimitAddressSpace) GTEST_SKIP() << AddressSpaceLimitUnavailable();
    ToolTest::SetUp();
  }
};

#ifndef _WIN32
TEST_F(MadToolMemoryTest, EveryCommandReportsNotEnoughMemoryForALargeValidFile) {
  // One curve whose keyframes take 32 MiB; the child may grow by 16 MiB.
  MadDocument doc;
  MadCurve& curve = SampleDocuments::AddCurve(doc, "Big_RotateX", 0);
  curve.KeyframeCount = 1 << 20;
  curve.Keyframes.Resize(curve.KeyframeCount);
  const std::string large = Save("large.MAD", std::move(doc));
  const std::string small = Save("small.MAD", SampleDocuments::Walk());
  const std::string message = "madtool: Cannot open \"" + large + "\": not enough memory.\n";

  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const std::vector<Case> cases = {
      {{"check", large}, 1},
      {{"dump", large}, 1},
      {{"resave", large, PathOf("out.MAD")}, 1},
      {{"rename", large, "Big", "Small"}, 1},
      {{"diff", small, large}, 2},
      {{"lint", large}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const std::string problem = RunWithLittleMemory(std::size_t{16} << 20, [&]() -> std::string {
      const ToolRun r = Tool(c.args);
      if (r.status != c.status) return "exit status " + std::to_string(r.status) + ": " + r.err;
      if (r.err != message) return "standard error: " + r.err;
      if (!r.out.empty()) return "standard output: " + r.out;
      return "";
    });
    EXPECT_EQ(problem, "");
  }
  EXPECT_FALSE(std::filesystem::exists(PathOf("out.MAD")));
}

// A broken file too large for the memory left: diff refuses it as check
// does, which reads no more of it than it must, not for want of memory.
TEST_F(MadToolMemoryTest, DiffRefusesABrokenFileTooLargeToHoldAsCheckDoes) {
  const std::string small = Save("small.MAD", SampleDocuments::Walk());
  MadFileBuilder::Bytes bytes =
      MadFileBuilder().Header().Info(24, 0, 2000000000, 0, 0).Stri("").Chunk("CURV", MadFileBuilder::Bytes(16)).Build();
  bytes.resize(bytes.size() + (std::size_t{32} << 20), 0);
  const std::string broken = Put("broken.MAD", bytes);
  const std::string problem = RunWithLittleMemory(std::size_t{16} << 20, [&]() -> std::string {
    const ToolRun check = Tool({"check", broken});
    if (check.status != 1 || check.err.find("CURV chunk at byte 48") == std::string::npos)
      return "check: exit status " + std::to_string(check.status) + ": " + check.err;
    for (const auto& args :
         {std::vector<std::string>{"diff", small, broken}, std::vector<std::string>{"diff", broken, small}}) {
      const ToolRun diff = Tool(args);
      if (diff.status != 2 || diff.err != check.err || !diff.out.empty())
        return "diff: exit status " + std::to_string(diff.status) + ": " + diff.err;
    }
    return "";
  });
  EXPECT_EQ(problem, "");
}

// Two files of a million joint maps (12 bytes each in the file, some 80 in a
// document, with the block of their indices): diff holds the two files'
// bytes and nothing of size beside them.
TEST_F(MadToolMemoryTest, DiffHoldsTheTwoFilesAndNothingOfSizeBeside) {
  constexpr std::int32_t kJointMaps = 1000000;
  const auto file = [&](std::int32_t lastIndex) {
    MadFileBuilder::Bytes marks = MadRecordBytes::Marker(0, 0.f, 1.f, 0.f, 1.f, kJointMaps);
    marks.reserve(marks.size() + std::size_t{12} * kJointMaps);
    for (std::int32_t j = 0; j < kJointMaps; ++j) {
      MadFileBuilder::I32(marks, 0);
      MadFileBuilder::I32(marks, 1);
      MadFileBuilder::I32(marks, j + 1 < kJointMaps ? j % 7 : lastIndex);
    }
    return MadFileBuilder()
        .Header()
        .Info(24, 1, 0, kJointMaps, kJointMaps)
        .Stri(std::string("J\0", 2))
        .Chunk("MARK", marks)
        .Build();
  };
  const MadFileBuilder::Bytes bytes = file(5);
  const std::string a = Put("a.MAD", bytes);
  const std::string b = Put("b.MAD", file(6));
  // The two files, a thread's stack and 16 MiB.
  const std::size_t headroom = 2 * bytes.size() + (std::size_t{24} << 20);
  const std::string problem = RunWithLittleMemory(headroom, [&]() -> std::string {
    const ToolRun r = Tool({"diff", a, b});
    if (r.status != 1) return "exit status " + std::to_string(r.status) + ": " + r.err;
    if (r.out != "$.markers[0].jointMaps[999999].channelIndices[0]: 5 -> 6\n") return "standard output: " + r.out;
    return r.err;
  });
  EXPECT_EQ(problem, "");
}

// A curve of a million and one keyframes, all at time 0: each keyframe after
// the first is a time-order finding, and nothing else is.
constexpr std::int32_t kFlatKeyframes = 1000001;

std::string FlatFinding(std::int32_t k) {
  return "$.curves[0].keyframes[" + Text(k) + "].time: time-order: curve \"Flat\", keyframe " + Text(k + 1) +
         ": time 0 s is not after 0 s, the time of the keyframe before";
}

std::string FlatFindingJson(std::int32_t k) {
  return "  {\"path\": \"$.curves[0].keyframes[" + Text(k) +
         "].time\", \"category\": \"time-order\", \"message\": \"curve \\\"Flat\\\", keyframe " + Text(k + 1) +
         ": time 0 s is not after 0 s, the time of the keyframe before\"}" + (k + 1 < kFlatKeyframes ? "," : "");
}

TEST_F(MadToolMemoryTest, LintWritesAMillionFindingsInTheMemoryThatReadingTheFileTakes) {
  const std::string flat = PathOf("flat.MAD");
  // Made in a child of its own, so that none of the document's memory stays
  // with this process for the children below to use.
  ASSERT_EQ(RunWithLittleMemory(std::size_t{1} << 30,
                                [&]() -> std::string {
                                  MadDocument doc;
                                  MadCurve& curve = SampleDocuments::AddCurve(doc, "Flat", 0);
                                  curve.KeyframeCount = kFlatKeyframes;
                                  curve.Keyframes.Resize(kFlatKeyframes);
                                  for (MadKeyframe& key : curve.Keyframes)
                                    key = MadKeyframe{0.0, 0.0, 1.0f, 0.0f, 1.0f, 0.0f};
                                  doc.DocumentName = "Flat";
                                  doc.FileName = flat;
                                  return SaveMadFile(doc) ? "" : "cannot save " + flat;
                                }),
            "");
  // The keyframes as the reader holds them, and 16 MiB besides. Held as
  // text until the end, the findings would take some 180 MiB more.
  const std::size_t headroom = static_cast<std::size_t>(kFlatKeyframes) * sizeof(MadKeyframe) + (std::size_t{16} << 20);

  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> head;  // the first lines of the output
    std::vector<std::string> tail;  // the last lines
    std::int64_t lines;
  };
  const std::vector<Case> cases = {
      {{"check", flat},
       0,
       {flat + ": sound MAD file: 0 markers, 0 joint maps, 0 channel indices, 1 curves, 1000001 keyframes"},
       {},
       1},
      {{"lint", flat},
       1,
       {FlatFinding(1), FlatFinding(2)},
       {FlatFinding(kFlatKeyframes - 2), FlatFinding(kFlatKeyframes - 1)},
       kFlatKeyframes - 1},
      {{"lint", "--json", flat},
       1,
       {"[", FlatFindingJson(1), FlatFindingJson(2)},
       {FlatFindingJson(kFlatKeyframes - 2), FlatFindingJson(kFlatKeyframes - 1), "]"},
       kFlatKeyframes + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const std::string outPath = PathOf("out.txt");
    const std::string problem = RunWithLittleMemory(headroom, [&]() -> std::string {
      std::ofstream out(outPath, std::ios::binary);
      std::ostringstream err;
      const int status = RunMadTool(c.args, out, err);
      out.close();
      if (status != c.status) return "exit status " + Text(status) + ": " + err.str();
      if (!err.str().empty()) return "standard error: " + err.str();
      if (!out) return "cannot write " + outPath;
      return "";
    });
    EXPECT_EQ(problem, "");

    std::ifstream in(outPath, std::ios::binary);
    std::vector<std::string> head;
    std::vector<std::string> tail;
    std::int64_t lines = 0;
    for (std::string line; std::getline(in, line); ++lines) {
      if (head.size() < c.head.size()) head.push_back(line);
      if (!c.tail.empty()) {
        if (tail.size() == c.tail.size()) tail.erase(tail.begin());
        tail.push_back(line);
      }
    }
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(head, c.head);
    EXPECT_EQ(tail, c.tail);
  }
}
#endif

}  // namespace
}  // namespace orbel::test
