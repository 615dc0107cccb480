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
// C0 controls other than new line and tab, DEL, and the C1 controls U+0080 to
// U+009F in their UTF-8 form (a terminal reading UTF-8 obeys them).
std::size_t FirstControl(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) return i;
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
        static_cast<unsigned char>(text[i + 1]) >= 0x80)
      return i;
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
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ForTerminal(c.text), c.shown) << c.text;
    EXPECT_EQ(FirstControl(ForTerminal(c.text)), std::string_view::npos) << c.text;
  }
}

class MadTerminalTest : public ToolTest {};

// A file whose tags and names hold escape sequences, DEL and C1 controls.
std::string HostileTag() { return "\x1b[2J"; }
MadDocument HostileDocument() {
  MadDocument doc = SampleDocuments::Walk();
  doc.DocumentName = "title\x1b]0;pwned\x07";
  doc.Curves(1).Name =
      "Hip\x1b[31m\x9b"
      "2J\x7f";
  doc.Curves(2).Name = doc.Curves(1).Name;  // a duplicate name for lint to report
  doc.Markers(1).Name =
      "\x1b"
      "c";
  return doc;
}

TEST_F(MadTerminalTest, NoCommandPrintsTheControlBytesOfAFileRaw) {
  MadDocument doc = HostileDocument();
  const std::string saved = Save("hostile.MAD", doc);
  // The same file with an unknown chunk whose tag is an escape sequence.
  std::vector<std::uint8_t> bytes = MadFileBuilder().Chunk(HostileTag(), MadFileBuilder::Bytes(2, 0)).Build();
  const std::string original = Contents(saved);
  bytes.insert(bytes.begin(), original.begin(), original.end());
  const std::string file = Put("hostile-chunk.MAD", bytes);
  const std::string other = Save("other.MAD", SampleDocuments::Walk());

  const std::vector<std::vector<std::string>> commands = {
      {"check", file},
      {"dump", file},
      {"dump", "--indent", "2", file},
      {"diff", file, other},
      {"diff", "--json", file, other},
      {"lint", file},
      {"lint", "--json", file},
      {"rename", file, "Hip", "Knee", "-o", PathOf("renamed.MAD")},
      {"resave", file, PathOf("resaved.MAD")},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command[0] + " " + command[1]);
    const ToolRun r = Tool(command);
    EXPECT_LE(r.status, 1) << r.err;
    EXPECT_EQ(FirstControl(r.out), std::string_view::npos) << r.out;
    EXPECT_EQ(FirstControl(r.err), std::string_view::npos) << r.err;
    EXPECT_NE(r.err.find("Unknown chunk: \\x1B[2J\nSkipping 2 bytes..."), std::string::npos) << r.err;
  }
  // The dump still holds the names as they are, only escaped.
  const ToolRun dump = Tool({"dump", file});
  EXPECT_NE(dump.out.find(R"("Hip\u001b[31m\u009b2J\u007f")"), std::string::npos) << dump.out;
  const std::string json = Put("hostile.json", dump.out);
  ASSERT_EQ(Tool({"build", json, PathOf("rebuilt.MAD")}).status, 0);
  EXPECT_EQ(Contents(PathOf("rebuilt.MAD")), original);
}

TEST_F(MadTerminalTest, APathWithControlBytesIsEscapedInEveryMessage) {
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
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string notice = "madtool: " + zeros + ": Unknown chunk: \\x00\\x00\\x00\\x00\nSkipping 0 bytes...\n";
  std::string expected;
  for (int i = 0; i < 10; ++i) expected += notice;
  expected += "madtool: " + zeros + ": 8182 more unknown chunks were skipped.\n";
  EXPECT_EQ(r.err, expected);
  EXPECT_NE(r.out.find("(8192 unknown chunks skipped)"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace orbel::test
