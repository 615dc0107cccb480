// What eval, retime and simplify share: nothing of a file reaches the
// terminal raw, conflicting and unknown options are wrong usage wherever they
// stand, a negative number is a number, and a failed write to standard output
// is reported.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "CurveJobs.h"
#include "MadTool.h"
#include "SampleDocuments.h"
#include "ToolTesting.h"

namespace orbel {
namespace {

using test::SampleDocuments;
using test::Tool;
using test::ToolRun;
using MadCurveJobsTest = test::ToolTest;

// A name that would retitle the terminal's window and clear its screen, and
// how the messages show it.
const std::string kHostile = "\x1b]0;owned\x07\x1b[2J";
// A control byte becomes a backslash, x and two upper-case hex digits: 0x1b shows as \x1B and 0x07
// as \x07. The printable text ]0;owned stays as it is.
const std::string kHostileShown = "\\x1B]0;owned\\x07\\x1B[2J";
// A name that would forge a line of its own.
const std::string kForging = "Back\nmadtool: forged\x1b[2J";
// The new line is escaped as well, as \x0A, so the words "madtool: forged" stay on the line of the
// message that quotes them.
const std::string kForgingShown = "Back\\x0Amadtool: forged\\x1B[2J";

// The first byte of `text` a terminal would take as a control: below 0x20
// other than the new line (these commands print no tabs), DEL, and the C1
// controls in their UTF-8 form; npos when there is none.
std::size_t FirstControl(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The cast matters where char is signed: a byte such as 0xC3 would otherwise be negative,
    // compare below 0x20 and be reported as a control.
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\n') || c == 0x7F) return i;
    // These controls take two bytes, 0xC2 and then 0x80 to 0x9F: 0xC2 0x9B is found, while 0xC2
    // 0xA9, a printable character, passes. The bound check keeps a 0xC2 at the end of the text
    // from being read past.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9F)
      return i;
  }
  return std::string_view::npos;
}

// A stream buffer whose writes all fail, as on a full disk or a closed pipe.
class FailingBuffer : public std::streambuf {
 protected:
  // The buffer has no put area, so a single character written to it comes here, and eof tells the
  // stream that the write failed.
  int_type overflow(int_type) override { return traits_type::eof(); }
  // Taking 0 of the characters makes a longer write fall short, which leaves the stream in a
  // failed state.
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

// madtool with a standard output whose writes fail.
ToolRun ToolWithFailingOutput(const std::vector<std::string>& args) {
  FailingBuffer buffer;
  std::ostream out(&buffer);
  std::ostringstream err;
  const int status = RunMadTool(args, out, err);
  return {status, "", err.str()};
}

// Curves and a marker with names of control bytes: two curves share the
// hostile name (one of them a single keyframe), one's times go back.
MadDocument HostileDocument() {
  MadDocument doc;
  doc.FramesPerSecond = 30;
  SampleDocuments::AddCurve(doc, kHostile, 5);
  MadCurve& back = SampleDocuments::AddCurve(doc, kForging, 3);
  // The second keyframe of a sample curve lies after time 0, so putting the third back to 0 sets
  // it before the second. This is the curve that eval refuses, retime does not resample and
  // simplify leaves as it was.
  back.Keyframes(3).Time = 0.0;
  SampleDocuments::AddCurve(doc, kHostile, 1);
  // The literal is split because a hex escape takes in the hex digits that follow it: written in
  // one piece, the c of cWalk would become part of the escape.
  SampleDocuments::AddMarker(doc,
                             "\x1b"
                             "cWalk\xc2\x9b",
                             0.0f, 1.0f);
  return doc;
}

TEST_F(MadCurveJobsTest, NamesFromAFileReachTheTerminalEscaped) {
#ifdef _WIN32
  // GTEST_SKIP returns from the test body, so on Windows nothing below it runs, though it still
  // has to compile.
  GTEST_SKIP() << "Windows file names cannot hold control characters";
#endif
  const std::string in = Save("in\x1b]0;t\x07.MAD", HostileDocument());
  const std::string inShown = "in\\x1B]0;t\\x07.MAD: ";
  const std::string out = PathOf("out\x1b[2J.MAD");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> shown;  // each somewhere in what the command printed
  };
  // Status 2 stands for a wrong command line, which includes a curve name that the file does not
  // hold; status 1 is for a problem in the data, such as an ambiguous name or times that go back.
  // #1 picks a curve by its index from 0, here the one with the forging name. The scale 1e39 takes
  // the marker's end from 1 to 1e39, above the largest float of about 3.4e38.
  const std::vector<Case> cases = {
      {{"eval", in, kHostile, "0"}, 1, {inShown + "2 curves are named '" + kHostileShown + "' (#0, #2)"}},
      {{"eval", in, "#1", "0"}, 1, {inShown + "curve '" + kForgingShown + "': the time of keyframe 3"}},
      {{"eval", in, "no" + kHostile, "0"},
       2,
       {inShown + "no curve is named 'no" + kHostileShown + "'; did you mean '" + kHostileShown + "'?"}},
      {{"eval", in, "#0", "1" + kHostile}, 2, {"TIME '1" + kHostileShown + "' is not a finite number"}},
      {{"eval", "--x" + kHostile, in, "#0", "0"}, 2, {"does not know the option '--x" + kHostileShown + "'"}},
      {{"retime", in, out, "--resample"},
       0,
       {inShown + "curve '" + kForgingShown + "' not resampled: the time of keyframe 3",
        inShown + "curve '" + kHostileShown + "' not resampled: fewer than two keyframes"}},
      {{"retime", in, out, "--scale", "1e39"},
       1,
       {inShown + "marker '\\x1BcWalk\\xC2\\x9B': a time would leave the range of its field"}},
      {{"retime", in, out, "--fps", kHostile}, 2, {"not '" + kHostileShown + "'"}},
      {{"retime", in, out, "--" + kForging}, 2, {"retime does not know the option '--" + kForgingShown + "'"}},
      {{"simplify", in, out, "--tolerance", "0.1", "--verbose"},
       0,
       {kHostileShown + ": 5 -> ", inShown + "curve '" + kForgingShown + "' left as it was"}},
      {{"simplify", in, out, "--tolerance", "1", "--curve", "x" + kHostile},
       2,
       {inShown + "--curve: no curve is named 'x" + kHostileShown + "'; did you mean '" + kHostileShown + "'?"}},
      {{"simplify", in, out, "--tolerance", kForging}, 2, {"not '" + kForgingShown + "'"}},
  };
  for (const Case& c : cases) {
    // The trace goes through TerminalName too, because a failing test prints it and the arguments
    // can hold raw control bytes.
    SCOPED_TRACE(tool::TerminalName(c.args[0] + " " + c.args[c.args.size() - 1]));
    const ToolRun r = Tool(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    for (const std::string& shown : c.shown)
      EXPECT_NE((r.out + r.err).find(shown), std::string::npos) << shown << "\n" << r.err;
    EXPECT_EQ(FirstControl(r.out), std::string_view::npos) << r.out;
    EXPECT_EQ(FirstControl(r.err), std::string_view::npos) << r.err;
  }
}

TEST(CurveJobsTest, TerminalNamesStayOnOneLine) {
  struct Case {
    std::string name;
    std::string shown;
  };
  // The tab and both bytes of a line end are escaped. Valid UTF-8, here 0xC3 0xA9, goes through
  // unchanged, while a lone 0xE9, which is no complete UTF-8 sequence, is shown as \xE9.
  const Case cases[] = {
      {"Hip_RotateX", "Hip_RotateX"},
      {"tab\tand\nline", "tab\\x09and\\x0Aline"},
      {"crlf\r\n", "crlf\\x0D\\x0A"},
      {kHostile, kHostileShown},
      {"\xc3\xa9t\xc3\xa9 \xe9", "\xc3\xa9t\xc3\xa9 \\xE9"},
  };
  for (const Case& c : cases) EXPECT_EQ(tool::TerminalName(c.name), c.shown) << c.name;
}

TEST_F(MadCurveJobsTest, ConflictingAndUnknownOptionsAreWrongUsageWhereverTheyStand) {
  MadDocument doc;
  SampleDocuments::AddCurve(doc, "Hip", 5);
  // The name -Hip looks like an option; a case below gives it as the value of --curve, where it
  // must be taken as a name.
  SampleDocuments::AddCurve(doc, "-Hip", 5);
  const std::string in = Save("walk.MAD", doc);
  const std::string out = PathOf("out.MAD");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;  // on standard error; none when empty
  };
  // A leading minus does not make an option of a number: -0.5 is accepted as a time or an offset,
  // and -1e999, too large for a double, is refused as a number and not as an option. --scale 2
  // given twice is refused although the value repeats, while the flags --degrees and
  // --keep-tangents may be repeated. A tolerance of -0 compares equal to 0 and so is within the
  // range.
  const std::vector<Case> cases = {
      {{"eval", "--bogus", in, "Hip", "0"}, 2, "eval does not know the option '--bogus'"},
      {{"eval", in, "--bogus", "Hip", "0"}, 2, "eval does not know the option '--bogus'"},
      {{"eval", in, "Hip", "0", "--bogus"}, 2, "eval does not know the option '--bogus'"},
      {{"eval", in, "Hip", "-1e999"}, 2, "eval: TIME '-1e999' is not a finite number"},
      {{"eval", in, "Hip", "-inf"}, 2, "eval: TIME '-inf' is not a finite number"},
      {{"eval", in, "Hip", "-0.5", "-1"}, 0, ""},
      {{"retime", "--bogus", in, out, "--fps", "30"}, 2, "retime does not know the option '--bogus'"},
      {{"retime", in, "--bogus", out, "--fps", "30"}, 2, "retime does not know the option '--bogus'"},
      {{"retime", in, out, "--fps", "30", "--bogus"}, 2, "retime does not know the option '--bogus'"},
      {{"retime", in, out, "--fps", "30", "--scale", "2"}, 2, "retime takes --fps or --scale, not both"},
      {{"retime", "--scale", "2", in, out, "--fps", "30"}, 2, "retime takes --fps or --scale, not both"},
      {{"retime", in, out, "--fps", "30", "--fps", "25"}, 2, "retime takes --fps once"},
      {{"retime", in, out, "--scale", "2", "--scale", "2"}, 2, "retime takes --scale once"},
      {{"retime", in, out, "--offset", "1", "--offset", "-1"}, 2, "retime takes --offset once"},
      {{"retime", in, out, "--scale", "2", "--keep-duration"}, 2, "--keep-duration goes with --fps"},
      {{"retime", in, out, "--scale", "-2"}, 2, "--scale takes a number above 0, not '-2'"},
      {{"retime", in, out, "--fps", "-24"}, 2, "--fps takes a whole number of frames per second from 1, not '-24'"},
      {{"retime", in, out, "--offset", "-0.5"}, 0, ""},
      {{"simplify", in, out, "--tolerance", "1", "--smooth-tangents", "--keep-tangents"},
       2,
       "simplify takes one of --forward-tangents, --smooth-tangents and --keep-tangents"},
      {{"simplify", "--keep-tangents", in, out, "--forward-tangents", "--tolerance", "1"},
       2,
       "simplify takes one of --forward-tangents, --smooth-tangents and --keep-tangents"},
      {{"simplify", in, out, "--tolerance", "1", "--tolerance", "2"}, 2, "simplify takes --tolerance once"},
      {{"simplify", "--bogus", in, out, "--tolerance", "1"}, 2, "simplify does not know the option '--bogus'"},
      {{"simplify", in, "--bogus", out, "--tolerance", "1"}, 2, "simplify does not know the option '--bogus'"},
      {{"simplify", in, out, "--tolerance", "1", "--bogus"}, 2, "simplify does not know the option '--bogus'"},
      {{"simplify", in, out, "--tolerance", "-1"}, 2, "--tolerance takes a finite number from 0, not '-1'"},
      {{"simplify", in, out, "--tolerance", "-0"}, 0, ""},
      {{"simplify", in, out, "--curve", "-Hip", "--tolerance", "1"}, 0, ""},
      {{"simplify", in, out, "--keep-tangents", "--keep-tangents", "--tolerance", "1"}, 0, ""},
      {{"simplify", in, out, "--degrees", "--tolerance", "1", "--degrees"}, 0, ""},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& arg : c.args) line += " " + arg;
    SCOPED_TRACE(line);
    const ToolRun r = Tool(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.message.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    if (c.status == 2) {
      EXPECT_NE(r.err.find("Usage: madtool"), std::string::npos);
    }
    if (c.status != 0) {
      EXPECT_EQ(r.out, "");
    }
    // This checks both directions: retime and simplify must have made the output when they
    // succeed, and a refused command must not have begun it. eval has no output file, so for it
    // out.MAD must stay absent.
    EXPECT_EQ(std::filesystem::exists(out), c.status == 0 && c.args[0] != "eval");
    // Without this, the file from a successful case would make the next refused case fail. For
    // remove, a file that is not there is no error.
    std::filesystem::remove(out);
  }
  // Two times give two lines. The sample curve starts at time 0 with the value -1, which holds for
  // both earlier times.
  EXPECT_EQ(Tool({"eval", in, "Hip", "-0.5", "-1"}).out, "-1\n-1\n") << "before the first keyframe, its value";
}

TEST_F(MadCurveJobsTest, AFailedWriteToStandardOutputIsReported) {
  MadDocument doc;
  SampleDocuments::AddCurve(doc, "Hip", 5);
  const std::string in = Save("walk.MAD", doc);
  const std::vector<std::vector<std::string>> cases = {
      {"eval", in, "Hip", "0", "0.1", "1"},
      {"retime", in, PathOf("retimed.MAD"), "--offset", "1"},
      {"simplify", in, PathOf("simplified.MAD"), "--tolerance", "0.1"},
      {"simplify", in, PathOf("simplified.MAD"), "--tolerance", "0.1", "--verbose"},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args.back());
    const ToolRun r = ToolWithFailingOutput(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "madtool: could not write to standard output\n");
    // The output file is written all the same: only the summary is lost.
    if (args[0] != "eval") {
      // In the retime and simplify cases args[2] is the output path; in the eval case it is the
      // curve name, hence the condition.
      EXPECT_TRUE(std::filesystem::exists(args[2]));
    }
  }
}

}  // namespace
}  // namespace orbel
