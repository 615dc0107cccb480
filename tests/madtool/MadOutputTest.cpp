// What madtool writes to standard output: a failed write fails the command,
// OUT - puts the MAD file there, and no OUT may replace the file a command
// reads its JSON or its map from.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "SampleDocuments.h"
#include "ToolTesting.h"

namespace orbel::test {
namespace {

// A left and a right leg for mirror, a hip that rename and merge reach.
MadDocument Walk() {
  MadDocument doc;
  doc.FramesPerSecond = 30;
  SampleDocuments::AddCurve(doc, "L_Leg_RotateX", 2);
  SampleDocuments::AddCurve(doc, "R_Leg_RotateX", 3);
  SampleDocuments::AddCurve(doc, "Hip_TranslateY", 2);
  MadMarker& walk = SampleDocuments::AddMarker(doc, "Walk", 0.0f, 1.0f);
  SampleDocuments::AddJointMap(doc, walk, "Hip", {2, 0});
  return doc;
}

MadDocument Spine() {
  MadDocument doc;
  doc.FramesPerSecond = 30;
  SampleDocuments::AddCurve(doc, "Spine_RotateX", 1);  // one keyframe: a finding of lint
  MadMarker& idle = SampleDocuments::AddMarker(doc, "Idle", 0.0f, 2.0f);
  SampleDocuments::AddJointMap(doc, idle, "Spine", {0});
  return doc;
}

class MadOutputTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    walk_ = Save("walk.MAD", Walk());
    spine_ = Save("spine.MAD", Spine());
    json_ = Put("walk.json", Tool({"dump", walk_}).out);
    names_ = Put("names.json", Tool({"dump", "--by-name", walk_}).out);
    map_ = Put("map.txt", "Hip Pelvis\n");
  }

  std::string walk_, spine_, json_, names_, map_;
};

std::size_t Occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST_F(MadOutputTest, AFailedWriteToStandardOutputFailsEveryCommand) {
  const std::string out = PathOf("out.MAD");
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {{"--help"}, 1},
      {{"--version"}, 1},
      {{"dump", walk_}, 1},
      {{"dump", "--indent", "2", walk_, spine_}, 1},
      {{"check", walk_}, 1},
      {{"check", walk_, spine_}, 1},
      {{"diff", walk_, spine_}, 2},
      {{"diff", "--json", walk_, walk_}, 2},  // the same: [] still has to get out
      {{"lint", spine_}, 2},
      {{"lint", "--json", walk_}, 2},
      {{"lint", walk_, spine_}, 2},
      {{"rename", walk_, "Hip", "Pelvis", "-o", out}, 1},
      {{"rename", "--dry-run", walk_, "Hip", "Pelvis"}, 1},
      {{"rename", "--map", map_, "--dry-run", walk_}, 1},
      {{"rename", walk_, "NoSuchName", "Other"}, 1},
      {{"merge", walk_, spine_, out}, 1},
      {{"mirror", walk_, out, "--swap", "L,R"}, 1},
      {{"relink", walk_, out, "--map", "0=1"}, 1},
      {{"relink", walk_, out, "--by-name", names_}, 1},
      // The MAD file itself on standard output.
      {{"build", json_, "-"}, 1},
      {{"resave", walk_, "-"}, 1},
      {{"rename", walk_, "Hip", "Pelvis", "-o", "-"}, 1},
      {{"merge", walk_, spine_, "-"}, 1},
      {{"mirror", walk_, "-", "--swap", "L,R"}, 1},
      {{"relink", walk_, "-", "--map", "0=1"}, 1},
      {{"retime", walk_, "-", "--scale", "2"}, 1},
      {{"simplify", walk_, "-", "--tolerance", "0.01"}, 1},
  };
  for (const Case& c : cases) {
    std::string call;
    for (const std::string& arg : c.args) call += arg + " ";
    SCOPED_TRACE(call);
    const ToolRun r = ToolWithFailingOutput(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(Occurrences(r.err, "madtool: could not write to standard output\n"), 1u) << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists("-")) << "OUT - is no file";
}

TEST_F(MadOutputTest, OutDashWritesTheMadFileToStandardOutputAndTheReportToStandardError) {
  const std::string expected = PathOf("expected.MAD");
  const std::vector<std::vector<std::string>> commands = {
      {"build", json_, "-"},
      {"resave", walk_, "-"},
      {"rename", walk_, "Hip", "Pelvis", "-o", "-"},
      {"rename", "--map", map_, walk_, "--output", "-"},
      {"merge", walk_, spine_, "-"},
      {"mirror", walk_, "-", "--swap", "L,R", "--negate", "RotateX"},
      {"relink", walk_, "-", "--map", "0=1", "--map", "1=0"},
      {"retime", walk_, "-", "--fps", "60", "--keep-duration", "--resample"},
      {"simplify", "--verbose", walk_, "-", "--tolerance", "0.01"},
  };
  for (const std::vector<std::string>& dashed : commands) {
    SCOPED_TRACE(dashed[0] + " " + dashed[1]);
    std::vector<std::string> toFile = dashed;
    for (std::string& arg : toFile) {
      if (arg == "-") arg = expected;
    }
    const ToolRun file = Tool(toFile);
    ASSERT_EQ(file.status, 0) << file.err;
    const ToolRun r = Tool(dashed);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Contents(expected)) << "the bytes the save to a file wrote";
    // The report is the same, on standard error, with OUT named as given.
    std::string report = file.out;
    if (const std::size_t at = report.find(expected); at != std::string::npos) report.replace(at, expected.size(), "-");
    EXPECT_EQ(r.err, report);
  }
  EXPECT_FALSE(std::filesystem::exists("-"));
  // The bytes are a MAD file: what was written reads back.
  const std::string back = Put("back.MAD", Tool({"rename", walk_, "Hip", "Pelvis", "-o", "-"}).out);
  EXPECT_EQ(ReadMadAt(back).Curves(3).Name, "Pelvis_TranslateY");
}

TEST_F(MadOutputTest, AnOutThatIsTheJsonOrMapFileItReadsIsRefused) {
  const std::filesystem::path folder = dir_ / "sub";
  std::filesystem::create_directory(folder);
  std::filesystem::create_hard_link(json_, PathOf("hard.json"));
#ifdef _WIN32
  // Symbolic links need a privilege there that users do not have by default;
  // hard links stand in for them.
  std::filesystem::create_hard_link(json_, PathOf("link.json"));
  std::filesystem::create_hard_link(names_, PathOf("names-link.json"));
#else
  std::filesystem::create_symlink(json_, PathOf("link.json"));
  std::filesystem::create_symlink(names_, PathOf("names-link.json"));
#endif
  const std::string roundabout = (folder / ".." / "walk.json").string();
  const std::string missing = PathOf("missing.json");
  struct Case {
    std::vector<std::string> args;
    std::string kept;  // the file that must stay as it was
  };
  const Case cases[] = {
      {{"build", json_, json_}, json_},
      {{"build", json_, roundabout}, json_},
      {{"build", json_, PathOf("link.json")}, json_},
      {{"build", json_, PathOf("hard.json")}, json_},  // another name of the same file
      {{"build", PathOf("link.json"), PathOf("hard.json")}, json_},
      {{"build", missing, (folder / ".." / "missing.json").string()}, ""},  // by the path: neither exists
      {{"relink", walk_, names_, "--by-name", names_}, names_},
      {{"relink", walk_, PathOf("names-link.json"), "--by-name", names_}, names_},
      {{"relink", "--by-name", PathOf("names-link.json"), walk_, names_}, names_},
      {{"rename", "--map", map_, walk_, "-o", map_}, map_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[2]);
    const std::string before = c.kept.empty() ? std::string() : Contents(c.kept);
    const ToolRun r = Tool(c.args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("; the MAD file would replace it"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    if (!c.kept.empty()) {
      EXPECT_EQ(Contents(c.kept), before);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(missing));
  // A copy is another file, whatever it holds.
  const std::string copy = Put("copy.json", Contents(json_));
  const ToolRun r = Tool({"build", json_, copy});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Contents(copy), Contents(walk_));
}

}  // namespace
}  // namespace orbel::test
