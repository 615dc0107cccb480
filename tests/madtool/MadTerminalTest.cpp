// What madtool prints of a file's bytes reaches a terminal: nothing of it may
// be a control sequence, and a file of junk gives a bounded number of notices.

#include <string>
#include <string_view>
#include <vector>

#include "MadReader.h"
#include "SampleDocuments.h"
#include "ToolSupport.h"
#include "ToolTesting.h"

namespace orbel::test {
namespace {

using tool::ForTerminal;

// The first byte of `text` that a terminal would take as a control, or npos:
// C0 controls other than new line and tab, DEL, the C1 controls U+0080 to
// U+009F in their UTF-8 form (a terminal reading UTF-8 obeys them), and the
// bidirectional controls U+202A to U+202E and U+2066 to U+2069.
std::size_t FirstControl(std::string_view text) {
  const auto byte = [&](std::size_t i) -> unsigned {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned c = byte(i);
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) return i;
    if (c == 0xC2 && byte(i + 1) >= 0x80 && byte(i + 1) <= 0x9F) return i;
    if (c == 0xE2 && byte(i + 1) == 0x80 && byte(i + 2) >= 0xAA && byte(i + 2) <= 0xAE) return i;
    if (c == 0xE2 && byte(i + 1) == 0x81 && byte(i + 2) >= 0xA6 && byte(i + 2) <= 0xA9) return i;
  }
  return std::string_view::npos;
}

TEST(ForTerminal, EscapesEveryByteATerminalWouldNotPrint) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"Unknown chunk: ABCD\r\nSkipping 4 bytes...", "Unknown chunk: ABCD\nSkipping 4 bytes..."},
      {"tab\tand\nline", "tab\tand\nline"},
      {"\x1b[2J\x1b]0;title\x07", "\\x1B[2J\\x1B]0;title\\x07"},
      {"lone\rreturn", "lone\\x0Dreturn"},
      {std::string("nul\0", 4), "nul\\x00"},
      {"del\x7f", "del\\x7F"},
      {"C1 CSI \xc2\x9b"
       "2J",
       "C1 CSI \\xC2\\x9B2J"},                       // U+009B in UTF-8
      {"Latin-1 \xe9t\xe9", "Latin-1 \\xE9t\\xE9"},  // not UTF-8
      {"UTF-8 \xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
       "UTF-8 \xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"overlong \xc0\xaf", "overlong \\xC0\\xAF"},
      {"surrogate \xed\xa0\x80", "surrogate \\xED\\xA0\\x80"},
      {"cut \xe2\x82", "cut \\xE2\\x82"},
      {"beyond \xf4\x90\x80\x80", "beyond \\xF4\\x90\\x80\\x80"},
      // The bidirectional embeddings, overrides and isolates, byte by byte;
      // their neighbours print.
      {"LRE \xe2\x80\xaa RLE \xe2\x80\xab PDF \xe2\x80\xac LRO \xe2\x80\xad RLO \xe2\x80\xae",
       "LRE \\xE2\\x80\\xAA RLE \\xE2\\x80\\xAB PDF \\xE2\\x80\\xAC LRO \\xE2\\x80\\xAD RLO \\xE2\\x80\\xAE"},
      {"LRI \xe2\x81\xa6 RLI \xe2\x81\xa7 FSI \xe2\x81\xa8 PDI \xe2\x81\xa9",
       "LRI \\xE2\\x81\\xA6 RLI \\xE2\\x81\\xA7 FSI \\xE2\\x81\\xA8 PDI \\xE2\\x81\\xA9"},
      {"\xe2\x80\xa9 \xe2\x80\xaf \xe2\x81\xa5 \xe2\x81\xaa", "\xe2\x80\xa9 \xe2\x80\xaf \xe2\x81\xa5 \xe2\x81\xaa"},
      {"cut RLO \xe2\x80", "cut RLO \\xE2\\x80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ForTerminal(c.text), c.shown) << c.text;
    EXPECT_EQ(FirstControl(ForTerminal(c.text)), std::string_view::npos) << c.text;
  }
}

class MadTerminalTest : public ToolTest {};

// A file whose tags and names hold escape sequences (a window title, a
// screen clear), DEL, C1 controls and bidirectional controls.
std::string HostileTag() { return "\x1b[2J"; }
std::string BidiTag() {
  return "\xe2\x80\xae"
         "A";
}  // RIGHT-TO-LEFT OVERRIDE and an A
MadDocument HostileDocument() {
  MadDocument doc = SampleDocuments::Walk();
  doc.DocumentName = "title\x1b]0;pwned\x07 \xe2\x80\xae\xc2\x9b";
  doc.Curves(1).Name =
      "Hip\x1b[31m\x9b"
      "2J\x7f";
  doc.Curves(2).Name = doc.Curves(1).Name;  // a duplicate name for lint to report
  doc.Markers(1).Name =
      "\x1b"
      "c\xe2\x81\xa6";
  doc.Markers(1).JointMaps(1).Name = "Arm\x1b]0;owned\x07\xe2\x80\xab\x1b[2J";
  // A left and a right curve for mirror, one more left curve without a partner.
  SampleDocuments::AddCurve(doc, "L_Leg\x1b[2J\xe2\x80\xae_RotateX", 2);
  SampleDocuments::AddCurve(doc, "R_Leg\x1b[2J\xe2\x80\xae_RotateX", 2);
  SampleDocuments::AddCurve(doc, "Left_Arm\x1b]0;owned\x07\xc2\x85", 2);
  return doc;
}

TEST_F(MadTerminalTest, NoCommandPrintsTheControlBytesOfAFileRaw) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows file names cannot hold control characters";
#endif
  MadDocument doc = HostileDocument();
  const std::string saved = Save("hostile.MAD", doc);
  // The same file with two unknown chunks whose tags are an escape sequence
  // and a bidirectional override, under a name that holds both as well.
  std::vector<std::uint8_t> bytes = MadFileBuilder()
                                        .Chunk(HostileTag(), MadFileBuilder::Bytes(2, 0))
                                        .Chunk(BidiTag(), MadFileBuilder::Bytes(1, 0))
                                        .Build();
  const std::string original = Contents(saved);
  bytes.insert(bytes.begin(), original.begin(), original.end());
  const std::string file = Put("hostile\x1b]0;owned\x07\xe2\x80\xae\xc2\x9b.MAD", bytes);
  const std::string other = Save("other.MAD", SampleDocuments::Walk());
  const std::string names = Put("names.json", Tool({"dump", "--by-name", file}).out);
  const std::string map = Put("map.txt",
                              "Hip\x1b[31m\x9b"
                              "2J\x7f Knee\x1b]0;owned\x07\xe2\x80\xae\n"
                              "Arm\x1b]0;owned\x07\xe2\x80\xab\x1b[2J Hand\xc2\x9b\n");
  const std::string out = PathOf("out.MAD");

  const std::vector<std::vector<std::string>> commands = {
      {"check", file},
      {"check", file, other},
      {"dump", file},
      {"dump", "--indent", "2", file},
      {"dump", "--by-name", file, other},
      {"diff", file, other},
      {"diff", "--json", file, other},
      {"lint", file},
      {"lint", file, other},
      {"lint", "--json", file, other},
      {"rename", file, "Hip", "Knee", "-o", out},
      {"rename", "--dry-run", file, "Hip", "Knee"},
      {"rename", "--map", map, file, "-o", out},
      {"rename", "--map", map, "--dry-run", file},
      {"resave", file, out},
      {"merge", file, file, out},  // refused: every name is in both
      {"merge", "--prefer", "a", file, other, out},
      {"mirror", file, out, "--swap", "L,R", "--negate", "RotateX"},
      {"mirror", file, out, "--swap", "L,Left"},  // refused: no partner
      {"relink", file, out, "--by-name", names},
      {"relink", file, out, "--map", "0=99"},  // an index that points at no curve
  };
  for (const auto& command : commands) {
    std::string shown;
    for (const std::string& arg : command) shown += ForTerminal(arg) + " ";
    SCOPED_TRACE(shown);
    const ToolRun r = Tool(command);
    EXPECT_LE(r.status, 1) << r.err;
    EXPECT_EQ(FirstControl(r.out), std::string_view::npos) << r.out;
    EXPECT_EQ(FirstControl(r.err), std::string_view::npos) << r.err;
    EXPECT_NE(r.err.find("Unknown chunk: \\x1B[2J\nSkipping 2 bytes..."), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Unknown chunk: \\xE2\\x80\\xAEA\nSkipping 1 bytes..."), std::string::npos) << r.err;
  }
  // A name that matches nothing is refused with the close names of the file,
  // escaped as well.
  const ToolRun refused =
      Tool({"rename", "--exact", "--dry-run", file, "arm\x1b]0;owned\x07\xe2\x80\xab\x1b[2J", "Hand"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("; did you mean 'Arm\\x1B]0;owned\\x07\\xE2\\x80\\xAB\\x1B[2J'?\n"), std::string::npos)
      << refused.err;
  EXPECT_EQ(FirstControl(refused.err), std::string_view::npos) << refused.err;
  // The dump still holds the names as they are, only escaped.
  const ToolRun dump = Tool({"dump", file});
  EXPECT_NE(dump.out.find(R"("Hip\u001b[31m\u009b2J\u007f")"), std::string::npos) << dump.out;
  const std::string json = Put("hostile.json", dump.out);
  ASSERT_EQ(Tool({"build", json, PathOf("rebuilt.MAD")}).status, 0);
  EXPECT_EQ(Contents(PathOf("rebuilt.MAD")), original);
  // So do the file names of several files, as JSON strings that read back.
  const ToolRun several = Tool({"lint", "--json", file, other});
  EXPECT_NE(several.out.find(R"("file": ")"), std::string::npos) << several.out;
  EXPECT_NE(several.out.find(R"(hostile\u001b]0;owned\u0007\u202e\u009b.MAD")"), std::string::npos) << several.out;
}

TEST_F(MadTerminalTest, APathWithControlBytesIsEscapedInEveryMessage) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows file names cannot hold control characters";
#endif
  const std::string file = Save("odd\x1b[2Jname.MAD", SampleDocuments::Walk());
  const ToolRun checked = Tool({"check", file});
  ASSERT_EQ(checked.status, 0) << checked.err;
  EXPECT_NE(checked.out.find("odd\\x1B[2Jname.MAD: sound MAD file"), std::string::npos) << checked.out;
  const ToolRun missing = Tool({"check", PathOf("gone\x1b[2J.MAD")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(FirstControl(missing.err), std::string_view::npos) << missing.err;
  const ToolRun unchanged = Tool({"rename", file, "NoSuchText", "x"});
  ASSERT_EQ(unchanged.status, 0) << unchanged.err;
  EXPECT_EQ(FirstControl(unchanged.out), std::string_view::npos) << unchanged.out;
}

TEST_F(MadTerminalTest, AFileOfZeroBytesGivesTenNoticesAndOneCount) {
  const std::string zeros = Put("zeros.MAD", std::vector<std::uint8_t>(64 * 1024, 0));
  const ToolRun r = Tool({"check", zeros});
  EXPECT_EQ(r.status, 1) << "a file of zeros holds no MAD document";
  const std::string notice = "madtool: " + zeros + ": Unknown chunk: \\x00\\x00\\x00\\x00\nSkipping 0 bytes...\n";
  std::string expected;
  for (int i = 0; i < 10; ++i) expected += notice;
  expected += "madtool: " + zeros + ": 8182 more unknown chunks were skipped.\n";
  expected += "madtool: " + zeros + ": the file holds no MAD document: no chunk of one, only 8192 unknown chunks\n";
  EXPECT_EQ(r.err, expected);
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace orbel::test
