/*
 * Runs the madtool commands check, lint and dump on several files in one call, mixing sound,
 * sloppy and unreadable ones. The tests save the documents of Clean() and Sloppy(), pass the paths
 * to Tool and compare status and output. The commands share their rules: a failing file does not
 * stop those after it, output keeps the order of the arguments, and the exit status is the worst
 * of the single results. With several files the output also names the file it speaks of.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "SampleDocuments.h"
#include "ToolTesting.h"

namespace orbel {
namespace {

using test::SampleDocuments;
using test::Tool;
using test::ToolRun;
using MadManyFilesTest = test::ToolTest;

// Clean, and with two findings (a wrong total and a curve of one key).
MadDocument Clean() {
  MadDocument doc;
  SampleDocuments::AddCurve(doc, "Hip_RotateX", 2);
  SampleDocuments::AddJointMap(doc, SampleDocuments::AddMarker(doc, "Walk", 0.0f, 1.0f), "Hip", {0});
  return doc;
}
MadDocument Sloppy() {
  MadDocument doc = Clean();
  SampleDocuments::AddCurve(doc, "Hip_RotateY", 1);
  // The one joint map holds 1 channel index, so 3 is wrong. No link names the curve added above,
  // and lint is not expected to report that.
  doc.IndexCount = 3;
  return doc;
}

TEST_F(MadManyFilesTest, CheckGoesOnAfterAFailureAndExitsWithTheWorst) {
  const std::string clean = Save("clean.MAD", Clean());
  const std::string sloppy = Save("sloppy.MAD", Sloppy());
  const std::string refused = PutRefusedFile("refused.MAD");

  ToolRun r = Tool({"check", clean, refused, sloppy});
  EXPECT_EQ(r.status, 1);
  // The counts come from the lists, not the stored totals: sloppy shows 1 channel index although
  // its INFO says 3.
  EXPECT_EQ(r.out, clean + ": sound MAD file: 1 markers, 1 joint maps, 1 channel indices, 1 curves, 2 keyframes\n" +
                       sloppy +
                       ": sound MAD file: 1 markers, 1 joint maps, 1 channel indices, 2 curves, 3 keyframes\n");
  EXPECT_NE(r.err.find(refused), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("madtool: " + sloppy + ": warning: INFO counts 3 channel indices, the joint maps hold 1\n"),
            std::string::npos)
      << r.err;
  // To check a wrong total is a warning, so the status stays 0; lint gives 1 for the same file.
  EXPECT_EQ(Tool({"check", clean, sloppy}).status, 0);
}

TEST_F(MadManyFilesTest, LintNamesTheFileOfEachFindingAndExitsWithTheWorst) {
  const std::string clean = Save("clean.MAD", Clean());
  const std::string sloppy = Save("sloppy.MAD", Sloppy());
  const std::string refused = PutRefusedFile("refused.MAD");
  const std::string findings =
      "$.indexCount: count-mismatch: is 3, but the joint maps hold 1 channel index\n"
      "$.curves[1].keyframes: few-keyframes: curve \"Hip_RotateY\" has 1 keyframe; a curve needs at least 2\n";

  // One file: as before, without a name.
  EXPECT_EQ(Tool({"lint", sloppy}).out, findings);

  ToolRun two = Tool({"lint", sloppy, clean, sloppy});
  EXPECT_EQ(two.status, 1);
  std::istringstream lines(findings);
  std::string expected;
  for (int copy = 0; copy < 2; ++copy) {
    for (std::string line; std::getline(lines, line);) expected += sloppy + ": " + line + "\n";
    // Reading to the end left the stream in a failed state; without clear, seekg would fail and
    // the second copy would be missing.
    lines.clear();
    lines.seekg(0);
  }
  EXPECT_EQ(two.out, expected);

  // sloppy alone would give 1 and comes after the refused file, which gives 2: the higher status
  // wins, not the last.
  ToolRun worst = Tool({"lint", "--ignore", "few-keyframes", clean, refused, sloppy});
  EXPECT_EQ(worst.status, 2) << "a file that cannot be read is worse than a finding";
  EXPECT_EQ(worst.out, sloppy + ": $.indexCount: count-mismatch: is 3, but the joint maps hold 1 channel index\n");
  EXPECT_NE(worst.err.find(refused), std::string::npos) << worst.err;

  ToolRun json = Tool({"lint", "--json", clean, sloppy});
  EXPECT_EQ(json.status, 1);
  const nlohmann::json array = nlohmann::json::parse(json.out);
  ASSERT_EQ(array.size(), 2u);
  EXPECT_EQ(array[0],
            nlohmann::json::parse(R"({"file": )" + nlohmann::json(sloppy).dump() + R"(, "path": "$.indexCount",
      "category": "count-mismatch", "message": "is 3, but the joint maps hold 1 channel index"})"));
  EXPECT_EQ(array[1]["file"], sloppy);
  // Files without findings share one empty array instead of giving one each.
  EXPECT_EQ(Tool({"lint", "--json", clean, clean}).out, "[]\n");
}

TEST_F(MadManyFilesTest, DumpWritesOneObjectPerFileNamingIt) {
  const std::string clean = Save("clean.MAD", Clean());
  const std::string sloppy = Save("sloppy.MAD", Sloppy());
  const std::string missing = PathOf("missing.MAD");

  ToolRun r = Tool({"dump", clean, missing, sloppy});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;
  const std::string cleanDump = Tool({"dump", clean}).out;
  const std::string sloppyDump = Tool({"dump", sloppy}).out;
  // Takes off the line break that ends a dump, as the document sits inside an object here. The
  // text must not be empty.
  const auto strip = [](std::string text) {
    text.pop_back();
    return text;
  };
  // The paths as JSON strings (Windows paths have backslashes to escape).
  const auto quoted = [](const std::string& path) { return nlohmann::json(path).dump(); };
  EXPECT_EQ(r.out, "{\"file\":" + quoted(clean) + ",\"document\":" + strip(cleanDump) +
                       "}\n{\"file\":" + quoted(sloppy) + ",\"document\":" + strip(sloppyDump) + "}\n");

  // Indented: the documents one level down, the objects one after another.
  ToolRun indented = Tool({"dump", "--indent", "2", clean, sloppy});
  ASSERT_EQ(indented.status, 0) << indented.err;
  const std::string cleanIndented = Tool({"dump", "--indent=2", clean}).out;
  std::string nested;
  // Adds two blanks after each line break. Strings stay as they are, since JSON writes a line
  // break inside them as an escape.
  for (char c : strip(cleanIndented)) nested += c == '\n' ? std::string("\n  ") : std::string(1, c);
  // A closing brace at the start of a line ends an outer object, as inner ones are indented; the 3
  // takes in the brace and both line breaks.
  const std::size_t split = indented.out.find("\n}\n") + 3;
  EXPECT_EQ(indented.out.substr(0, split),
            "{\n  \"file\": " + quoted(clean) + ",\n  \"document\": " + nested + "\n}\n");
  const nlohmann::json values[] = {nlohmann::json::parse(indented.out.substr(0, split)),
                                   nlohmann::json::parse(indented.out.substr(split))};
  EXPECT_EQ(values[0]["document"], nlohmann::json::parse(cleanDump));
  EXPECT_EQ(values[1]["document"], nlohmann::json::parse(sloppyDump));
  EXPECT_EQ(values[1]["file"], sloppy);
}

}  // namespace
}  // namespace orbel
