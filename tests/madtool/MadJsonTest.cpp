// madtool build and dump --indent: JSON back to MAD files, and the layouts of
// the dump.

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <locale>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

#include "CommaLocale.h"
#include "MadJson.h"
#include "MadJsonText.h"
#include "MadReader.h"
#include "MadWriter.h"
#include "SampleDocuments.h"
#include "ToolTesting.h"

namespace orbel {
namespace {

using test::SampleDocuments;
using test::Text;
using test::Tool;
using test::ToolRun;
using MadToolBuildTest = test::ToolTest;
using Json = nlohmann::json;

template <typename T>
using Limits = std::numeric_limits<T>;

// One marker with one joint map and one channel index, one curve with one
// keyframe: every key occurs once, so a test can change one value by its text.
constexpr std::string_view kOneOfEach =
    R"({"name":"doc","version":260,"framesPerSecond":24,"markerCount":1,"curveCount":1,"jointMapCount":1,)"
    R"("indexCount":1,"markers":[{"name":"Walk","startTime":0,"endTime":1,"loopStartTime":0,"loopEndTime":1,)"
    R"("jointMaps":[{"name":"Hip","channelIndices":[0]}]}],"curves":[{"name":"Hip_RotateX","keyframes":[{"time":0,)"
    R"("value":1,"inTangentX":1,"inTangentY":0,"outTangentX":1,"outTangentY":0}],"preInfinity":0,"postInfinity":0}]})";

// kOneOfEach with its one occurrence of `from` replaced by `to`.
std::string Edited(std::string_view from, std::string_view to) {
  std::string json(kOneOfEach);
  const std::size_t at = json.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  EXPECT_EQ(json.find(from, at + 1), std::string::npos) << from << " occurs more than once";
  if (at != std::string::npos) json.replace(at, from.size(), to);
  return json;
}

std::string Dump(const MadDocument& doc, std::optional<int> indent = std::nullopt) {
  std::ostringstream out;
  WriteDocumentJson(doc, out, indent);
  return out.str();
}

// The JSON without the spaces and line breaks between its tokens.
std::string WithoutLayout(std::string_view json) {
  std::string text;
  bool inString = false;
  bool escaped = false;
  for (char c : json) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == ' ' || c == '\n') {
      continue;
    } else if (c == '"') {
      inString = true;
    }
    text += c;
  }
  return text;
}

// ------------------------------------------------------------ documents

// Random documents with every kind of value a MAD file holds: empty and full
// lists, names with bytes above 127 and control bytes, signed zeros,
// infinities, denormals, extreme values and random bit patterns. The one NaN
// is the standard quiet NaN, the only one the JSON keeps.
class DocumentMaker {
 public:
  explicit DocumentMaker(unsigned seed) : random_(seed) {}

  MadDocument Make() {
    MadDocument doc;
    doc.DocumentName = Name(0, 20);
    doc.Version = Int();
    doc.FramesPerSecond = Int();
    const int markers = Below(5);
    for (int m = 0; m < markers; ++m) {
      MadMarker& marker = SampleDocuments::AddMarker(doc, Name(1, 12), Float(), Float());
      marker.LoopStartTime = Float();
      marker.LoopEndTime = Float();
      const int jointMaps = Below(4);
      for (int j = 0; j < jointMaps; ++j) {
        MadJointMap& jointMap = SampleDocuments::AddJointMap(doc, marker, Name(1, 12), {});
        const int indices = Below(6);
        for (int i = 0; i < indices; ++i) jointMap.ChannelIndices.Append(Int());
        jointMap.IndexCount = indices;
        doc.IndexCount += indices;
      }
    }
    const int curves = Below(5);
    for (int c = 0; c < curves; ++c) {
      MadCurve& curve = SampleDocuments::AddCurve(doc, Name(1, 12), 0);
      curve.PreInfinity = Int();
      curve.PostInfinity = Int();
      const int keyframes = Below(6);
      for (int k = 0; k < keyframes; ++k)
        curve.Keyframes.Append({Double(), Double(), Float(), Float(), Float(), Float()});
      curve.KeyframeCount = keyframes;
    }
    // The stored totals need not match the lists.
    if (Below(3) == 0) doc.JointMapCount = Int();
    if (Below(3) == 0) doc.IndexCount = Int();
    return doc;
  }

 private:
  int Below(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }

  // Bytes from `lowest` to 255; a record's name has no 0 byte.
  std::string Name(int lowest, int longest) {
    std::string name(static_cast<std::size_t>(Below(longest + 1)), ' ');
    for (char& c : name) c = static_cast<char>(lowest + Below(256 - lowest));
    return name;
  }

  std::int32_t Int() {
    static constexpr std::int32_t kEdges[] = {0, 1, -1, Limits<std::int32_t>::min(), Limits<std::int32_t>::max()};
    if (Below(2) == 0) return kEdges[Below(5)];
    return static_cast<std::int32_t>(random_());
  }

  template <typename T, typename Bits>
  T Pick(const std::vector<T>& edges, Bits bits) {
    if (Below(2) == 0) return edges[static_cast<std::size_t>(Below(static_cast<int>(edges.size())))];
    const T value = std::bit_cast<T>(bits);
    return std::isnan(value) ? Limits<T>::quiet_NaN() : value;
  }

  float Float() {
    static const std::vector<float> kEdges = {0.0f,
                                              -0.0f,
                                              Limits<float>::infinity(),
                                              -Limits<float>::infinity(),
                                              Limits<float>::quiet_NaN(),
                                              Limits<float>::denorm_min(),
                                              -Limits<float>::denorm_min(),
                                              std::bit_cast<float>(0x007FFFFFu),  // the largest denormal
                                              Limits<float>::min(),
                                              Limits<float>::max(),
                                              Limits<float>::lowest(),
                                              0.1f,
                                              1e-3f,
                                              16777216.0f,
                                              -4.371139e-08f};
    return Pick(kEdges, static_cast<std::uint32_t>(random_()));
  }

  double Double() {
    static const std::vector<double> kEdges = {0.0,
                                               -0.0,
                                               Limits<double>::infinity(),
                                               -Limits<double>::infinity(),
                                               Limits<double>::quiet_NaN(),
                                               Limits<double>::denorm_min(),
                                               -Limits<double>::denorm_min(),
                                               std::bit_cast<double>(0x000FFFFFFFFFFFFFull),  // the largest denormal
                                               Limits<double>::min(),
                                               Limits<double>::max(),
                                               Limits<double>::lowest(),
                                               0.1,
                                               1.0 / 3.0,
                                               1e23,
                                               9007199254740993.0};
    return Pick(kEdges, (static_cast<std::uint64_t>(random_()) << 32) | random_());
  }

  std::mt19937 random_;
};

// Fixed documents beside the random ones: the empty default, the sample with
// its odd values, and one whose names hold every byte.
std::vector<MadDocument> RoundTripDocuments() {
  std::vector<MadDocument> docs = {MadDocument{}, SampleDocuments::Walk()};
  MadDocument bytes;
  bytes.DocumentName.clear();
  for (int b = 0; b < 256; ++b) bytes.DocumentName += static_cast<char>(b);
  std::string recordName;
  for (int b = 1; b < 256; ++b) recordName += static_cast<char>(b);
  MadMarker& marker = SampleDocuments::AddMarker(bytes, recordName, -0.0f, Limits<float>::denorm_min());
  SampleDocuments::AddJointMap(bytes, marker, recordName, {Limits<std::int32_t>::min(), -1, 0});
  SampleDocuments::AddJointMap(bytes, marker, "", {});
  SampleDocuments::AddCurve(bytes, recordName, 3).Keyframes(2).Time = -Limits<double>::denorm_min();
  SampleDocuments::AddCurve(bytes, "", 0);
  docs.push_back(bytes);
  for (unsigned seed = 1; seed <= 12; ++seed) docs.push_back(DocumentMaker(seed).Make());
  return docs;
}

// ------------------------------------------------------------ round trips

TEST_F(MadToolBuildTest, DumpThenBuildGivesBackTheFileByteForByte) {
  const std::vector<MadDocument> docs = RoundTripDocuments();
  const std::optional<int> layouts[] = {std::nullopt, 0, 1, 2, 16};
  for (std::size_t d = 0; d < docs.size(); ++d) {
    const std::string original = Save("original.MAD", docs[d]);
    const std::string compact = Tool({"dump", original}).out;
    for (const std::optional<int>& indent : layouts) {
      const std::string layout = indent ? "--indent=" + Text(*indent) : std::string("compact");
      SCOPED_TRACE("document " + Text(static_cast<std::int64_t>(d)) + ", " + layout);
      std::vector<std::string> dumpArgs = {"dump", original};
      if (indent) dumpArgs.insert(dumpArgs.begin() + 1, {"--indent", Text(*indent)});
      ToolRun dumped = Tool(dumpArgs);
      ASSERT_EQ(dumped.status, 0) << dumped.err;
      EXPECT_EQ(WithoutLayout(dumped.out) + "\n", compact) << "the layout changes nothing but white space";

      const std::string json = Put("dump.json", dumped.out);
      const std::string rebuilt = PathOf("rebuilt.MAD");
      ToolRun built = Tool({"build", json, rebuilt});
      ASSERT_EQ(built.status, 0) << built.err;
      EXPECT_EQ(Contents(rebuilt), Contents(original));
      dumpArgs[dumpArgs.size() - 1] = rebuilt;
      EXPECT_EQ(Tool(dumpArgs).out, dumped.out);
    }
  }
}

TEST_F(MadToolBuildTest, BuildWarnsWhenTheStoredTotalsDifferFromTheLists) {
  const std::string json =
      Put("in.json", Edited(R"("jointMapCount":1,"indexCount":1)", R"("jointMapCount":1000000,"indexCount":-1)"));
  const std::string out = PathOf("out.MAD");
  ToolRun r = Tool({"build", json, out});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "madtool: " + json +
                       ": warning: $.jointMapCount is 1000000, the markers hold 1 joint maps (written as given)\n"
                       "madtool: " +
                       json +
                       ": warning: $.indexCount is -1, the joint maps hold 1 channel indices (written as given)\n");
  MadDocument reread;
  reread.FileName = out;
  ASSERT_TRUE(ReadMadFile(reread));
  EXPECT_EQ(reread.JointMapCount, 1000000);
  EXPECT_EQ(reread.IndexCount, -1);

  EXPECT_EQ(Tool({"build", Put("sound.json", std::string(kOneOfEach)), out}).err, "") << "no warning when they match";
}

// ------------------------------------------------------------ numbers

struct FloatCase {
  const char* text;
  std::uint32_t bits;
};
struct DoubleCase {
  const char* text;
  std::uint64_t bits;
};
struct IntCase {
  const char* text;
  std::int32_t value;
};

MadDocument Read(const std::string& json) {
  MadDocument doc;
  const MadStatus status = ReadDocumentJson(json, doc);
  EXPECT_TRUE(status) << json << ": " << status.message;
  return doc;
}

TEST(MadToolJsonNumbers, FloatFieldsTakeTheNearestFloatOfTheText) {
  const FloatCase cases[] = {
      {"0.1", 0x3DCCCCCD},
      // Just above the midpoint between 1 and the next float: through a double
      // it would round twice and end at 1.
      {"1.0000000596046447753906251", 0x3F800001},
      // Its nearest double is halfway between two floats: through a double it
      // would round twice and end at the even one.
      {"6221847772598267e-15", 0x40C71961},
      {"16777217", 0x4B800000},  // halfway: to even
      {"16777219", 0x4B800002},
      {"-0", 0x80000000},
      {"-0.0", 0x80000000},
      {"0e-99999999999999999999", 0x00000000},
      {"1e-46", 0x00000000},  // below half the smallest denormal: zero
      {"-1e-50", 0x80000000},
      {"1.4e-45", 0x00000001},
      {"1.1754942e-38", 0x007FFFFF},
      {"3.4028235677973366e38", 0x7F7FFFFF},  // just below where rounding goes to infinity
      {"-3.4028235e38", 0xFF7FFFFF},
      {"18446744073709551615", 0x5F800000},
      {"-9223372036854775808", 0xDF000000},
      {"123456789012345678901234567890", 0x6FC77488},  // beyond 64-bit integers
      {"1e-400", 0x00000000},                          // beyond even a double
      {"\"Infinity\"", 0x7F800000},
      {"\"-Infinity\"", 0xFF800000},
      {"\"NaN\"", 0x7FC00000},
  };
  for (const FloatCase& c : cases) {
    const MadDocument doc = Read(Edited(R"("startTime":0)", std::string(R"("startTime":)") + c.text));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(doc.Markers(1).StartTime), c.bits) << c.text;
  }
}

TEST(MadToolJsonNumbers, DoubleFieldsTakeTheNearestDoubleOfTheText) {
  const DoubleCase cases[] = {
      {"0.1", std::bit_cast<std::uint64_t>(0.1)},
      {"9007199254740993", 0x4340000000000000},  // halfway: to even
      {"1e23", std::bit_cast<std::uint64_t>(1e23)},
      {"2.2250738585072011e-308", std::bit_cast<std::uint64_t>(2.2250738585072011e-308)},
      {"4.9e-324", 0x0000000000000001},
      {"2e-324", 0x0000000000000000},
      {"-1e-400", 0x8000000000000000},
      {"1.7976931348623157e308", 0x7FEFFFFFFFFFFFFF},
      {"-0", 0x8000000000000000},
      {"-0.0", 0x8000000000000000},
      {"0.0", 0x0000000000000000},
      {"\"-Infinity\"", 0xFFF0000000000000},
      {"\"NaN\"", 0x7FF8000000000000},
  };
  for (const DoubleCase& c : cases) {
    const MadDocument doc = Read(Edited(R"("time":0)", std::string(R"("time":)") + c.text));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(doc.Curves(1).Keyframes(1).Time), c.bits) << c.text;
  }
}

// A negative zero is dumped as -0.0: JSON readers that take -0 for the
// integer 0 (nlohmann-json among them, Python's json too) would lose its sign.
TEST(MadToolJsonNumbers, NegativeZeroIsDumpedWithAFractionAndKeepsItsSign) {
  struct TextCase {
    std::string text;
    const char* expected;
  };
  const TextCase texts[] = {
      {JsonNumberText(-0.0f), "-0.0"},        {JsonNumberText(0.0f), "0"},
      {JsonNumberText(-0.0), "-0.0"},         {JsonNumberText(0.0), "0"},
      {JsonNumberText(-1.5f), "-1.5"},        {JsonNumberText(-4.9e-324), "-5e-324"},
      {JsonNumberText(std::int32_t{0}), "0"},
  };
  for (const TextCase& c : texts) EXPECT_EQ(c.text, c.expected);

  // Float and double fields of markers and keyframes, each in a document of its own.
  struct FieldCase {
    const char* key;
    bool inMarker;
    void (*set)(MadDocument&, bool negative);
  };
  const FieldCase fields[] = {
      {"startTime", true, [](MadDocument& d, bool n) { d.Markers(1).StartTime = n ? -0.0f : 0.0f; }},
      {"loopEndTime", true, [](MadDocument& d, bool n) { d.Markers(1).LoopEndTime = n ? -0.0f : 0.0f; }},
      {"time", false, [](MadDocument& d, bool n) { d.Curves(1).Keyframes(1).Time = n ? -0.0 : 0.0; }},
      {"value", false, [](MadDocument& d, bool n) { d.Curves(1).Keyframes(1).Value = n ? -0.0 : 0.0; }},
      {"outTangentY", false, [](MadDocument& d, bool n) { d.Curves(1).Keyframes(1).OutTangentY = n ? -0.0f : 0.0f; }},
  };
  for (const FieldCase& field : fields) {
    for (const bool negative : {true, false}) {
      SCOPED_TRACE(std::string(field.key) + (negative ? " -0" : " +0"));
      MadDocument doc;
      ASSERT_TRUE(ReadDocumentJson(kOneOfEach, doc));
      field.set(doc, negative);
      const std::string json = Dump(doc);
      const std::string expected = "\"" + std::string(field.key) + (negative ? "\":-0.0" : "\":0");
      const std::size_t at = json.find(expected);
      ASSERT_NE(at, std::string::npos) << json;
      EXPECT_NE(std::string_view(",}").find(json[at + expected.size()]), std::string_view::npos) << json;
      const nlohmann::json parsed = nlohmann::json::parse(json);
      const nlohmann::json& value =
          field.inMarker ? parsed["markers"][0][field.key] : parsed["curves"][0]["keyframes"][0][field.key];
      EXPECT_EQ(std::signbit(value.get<double>()), negative) << "as another JSON reader sees it";
      MadDocument back;
      ASSERT_TRUE(ReadDocumentJson(json, back));
      EXPECT_EQ(Dump(back), json) << "build keeps the sign";
    }
  }
}

// Each float field is written as the shortest text of the float itself, not of
// its widening to double (0.10000000149011612 reads back as the same float, but
// is not what the user stored); each double field as the shortest text of the
// double.
TEST(MadToolJsonNumbers, EveryFloatAndDoubleFieldIsDumpedAsItsShortestText) {
  MadDocument doc;
  ASSERT_TRUE(ReadDocumentJson(kOneOfEach, doc));
  MadMarker& marker = doc.Markers(1);
  marker.StartTime = marker.EndTime = marker.LoopStartTime = marker.LoopEndTime = 0.1f;
  MadKeyframe& key = doc.Curves(1).Keyframes(1);
  key.InTangentX = key.InTangentY = key.OutTangentX = key.OutTangentY = 0.1f;
  key.Time = key.Value = 0.1;
  const std::string json = Dump(doc);

  const char* fields[] = {"startTime",  "endTime",     "loopStartTime", "loopEndTime", "inTangentX",
                          "inTangentY", "outTangentX", "outTangentY",   "time",        "value"};
  for (const char* field : fields) {
    const std::string key = "\"" + std::string(field) + "\":";
    const std::size_t at = json.find(key);
    ASSERT_NE(at, std::string::npos) << field << " in " << json;
    const std::size_t begin = at + key.size();
    const std::string text = json.substr(begin, json.find_first_of(",}]", begin) - begin);
    EXPECT_EQ(text, "0.1") << field;
  }
}

TEST(MadToolJsonNumbers, IntegerFieldsTakeIntegralValuesInAnyNotation) {
  const IntCase cases[] = {
      {"2147483647", Limits<std::int32_t>::max()},
      {"-2147483648", Limits<std::int32_t>::min()},
      {"-0", 0},
      {"1.0", 1},
      {"1e2", 100},
      {"100e-2", 1},
      {"12.50e1", 125},
      {"0.0e5", 0},
      {"2.147483647e9", Limits<std::int32_t>::max()},
      {"-2.147483648E+9", Limits<std::int32_t>::min()},
  };
  for (const IntCase& c : cases) {
    const MadDocument doc = Read(Edited(R"("version":260)", std::string(R"("version":)") + c.text));
    EXPECT_EQ(doc.Version, c.value) << c.text;
  }
}

// Number reading of the C library (strtod and the like) uses the C locale's
// decimal point; the values and texts of madtool may not notice a decimal
// comma.
TEST_F(MadToolBuildTest, NumbersDoNotDependOnTheLocale) {
  MadDocument doc = SampleDocuments::Walk();
  doc.IndexCount = 1234567;
  const std::string mad = Save("walk.MAD", doc);
  const std::string dumpC = Tool({"dump", mad}).out;
  const std::string checkC = Tool({"check", mad}).err;

  ASSERT_NE(std::setlocale(LC_ALL, orbel_test::kCommaLocale), nullptr)
      << "the locale " << orbel_test::kCommaLocale << " is not installed";
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  orbel_test::UseForStreams(orbel_test::kCommaLocale);
  const MadDocument read = Read(Edited(R"("startTime":0,"endTime":1)", R"("startTime":0.1,"endTime":2.5e-1)"));
  const std::string dumpDe = Tool({"dump", mad}).out;
  const std::string checkDe = Tool({"check", mad}).err;
  const std::string json = Put("walk.json", dumpDe);
  ToolRun built = Tool({"build", json, PathOf("rebuilt.MAD")});
  std::locale::global(std::locale::classic());
  std::setlocale(LC_ALL, "C");

  EXPECT_EQ(read.Markers(1).StartTime, 0.1f);
  EXPECT_EQ(read.Markers(1).EndTime, 0.25f);
  EXPECT_EQ(dumpDe, dumpC);
  EXPECT_EQ(checkDe, checkC);
  EXPECT_NE(checkDe.find("INFO counts 1234567 channel indices"), std::string::npos) << checkDe;
  EXPECT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(built.err, "madtool: " + json +
                           ": warning: $.indexCount is 1234567, the joint maps hold 5 channel indices (written as "
                           "given)\n");
  EXPECT_EQ(Contents(PathOf("rebuilt.MAD")), Contents(mad));
}

// ------------------------------------------------------------ refused input

struct BadInput {
  std::string json;
  std::string message;  // after "madtool: FILE: "
};

TEST_F(MadToolBuildTest, BadInputIsRefusedWithItsJsonPathAndNothingIsWritten) {
  const BadInput cases[] = {
      // Invalid JSON, with the byte, line and column of the first byte at fault.
      {"", "$: invalid JSON at byte 1 (line 1, column 1): expected a value, found the end of the text"},
      {Edited(R"("startTime":0)", R"("startTime":0.)"),
       "$.markers[0].startTime: invalid JSON at byte 154 (line 1, column 154): invalid number: expected a digit after "
       "the decimal point, found ','"},
      {Edited(R"("name":"Walk")", "\"name\":\"Wa\xFFlk\""),
       "$.markers[0].name: invalid JSON at byte 136 (line 1, column 136): invalid string: the byte 0xFF is not "
       "well-formed UTF-8"},
      {Edited("[0]", "[0,]"),
       "$.markers[0].jointMaps[0].channelIndices[1]: invalid JSON at byte 247 (line 1, column 247): expected a value, "
       "found ']'"},
      {Edited("[0]", "[0 1]"),
       "$.markers[0].jointMaps[0].channelIndices: invalid JSON at byte 247 (line 1, column 247): expected ',' or ']', "
       "found '1'"},
      {Edited(R"("version":260)", R"("version":tru)"),
       "$.version: invalid JSON at byte 25 (line 1, column 25): invalid literal, expected true"},
      {Edited(R"("version":260)", R"("version":0260)"),
       "$.version: invalid JSON at byte 26 (line 1, column 26): invalid number: expected '.', 'e' or the end of the "
       "number after a leading 0, found '2'"},
      {Edited(R"("version":260,)", R"("version":260 )"),
       "$: invalid JSON at byte 29 (line 1, column 29): expected ',' or '}', found '\"'"},
      {std::string(kOneOfEach) + "\n{}",
       "$: invalid JSON at byte 417 (line 2, column 1): expected the end of the text after the document, found '{'"},
      // A 0 byte does not end the text (nlohmann-json, which the reader once used, took it so).
      {std::string(kOneOfEach) + std::string("\0x", 2),
       "$: invalid JSON at byte 416 (line 1, column 416): expected the end of the text after the document, found the "
       "character U+0000"},
      // Keys.
      {Edited(R"("version":260,)", ""), R"($: missing key "version")"},
      {Edited(R"(,"outTangentY":0)", ""), R"($.curves[0].keyframes[0]: missing key "outTangentY")"},
      {Edited(R"("name":"Hip",)", R"("name":"Hip","weight":1,)"), R"($.markers[0].jointMaps[0]: unknown key "weight")"},
      {Edited(R"("preInfinity")", R"("pre\nInfinity")"), R"($.curves[0]: unknown key "pre\u000aInfinity")"},
      {Edited(R"("version":260)", R"("version":260,"version":261)"), R"($: duplicate key "version")"},
      // Types.
      {"[]", "$: expected an object, found an array"},
      {Edited("[0]", "{}"), "$.markers[0].jointMaps[0].channelIndices: expected an array, found an object"},
      {Edited(R"("jointMaps":[{"name":"Hip","channelIndices":[0]}])", R"("jointMaps":"Hip")"),
       "$.markers[0].jointMaps: expected an array, found a string"},
      {Edited(R"("keyframes":[)", R"("keyframes":[[],)"),
       "$.curves[0].keyframes[0]: expected an object, found an array"},
      {Edited(R"("name":"Walk")", R"("name":5)"), "$.markers[0].name: expected a string, found a number"},
      {Edited(R"("name":"doc")", R"("name":1e400)"), "$.name: expected a string, found a number"},
      {Edited(R"("version":260)", R"("version":"260")"), "$.version: expected an integer, found a string"},
      {Edited("[0]", "[0,true]"),
       "$.markers[0].jointMaps[0].channelIndices[1]: expected an integer, a curve's name or null, found true"},
      {Edited(R"("time":0)", R"("time":true)"), "$.curves[0].keyframes[0].time: expected a number, found true"},
      {Edited(R"("time":0)", R"("time":"inf")"),
       R"($.curves[0].keyframes[0].time: expected a number, "Infinity", "-Infinity" or "NaN", found the string "inf")"},
      // Numbers.
      {Edited(R"("version":260)", R"("version":2147483648)"),
       "$.version: 2147483648 is out of range of a signed 32-bit integer"},
      {Edited(R"("preInfinity":0)", R"("preInfinity":-2147483649)"),
       "$.curves[0].preInfinity: -2147483649 is out of range of a signed 32-bit integer"},
      {Edited(R"("postInfinity":0)", R"("postInfinity":2.147483648e9)"),
       "$.curves[0].postInfinity: 2.147483648e9 is out of range of a signed 32-bit integer"},
      {Edited("[0]", "[1e400]"),
       "$.markers[0].jointMaps[0].channelIndices[0]: 1e400 is out of range of a signed 32-bit integer"},
      {Edited(R"("framesPerSecond":24)", R"("framesPerSecond":24.5)"),
       "$.framesPerSecond: expected an integer, found 24.5"},
      {Edited(R"("framesPerSecond":24)", R"("framesPerSecond":1e-400)"),
       "$.framesPerSecond: expected an integer, found 1e-400"},
      {Edited(R"("startTime":0)", R"("startTime":3.4028236e38)"),
       "$.markers[0].startTime: 3.4028236e38 is out of range of a 32-bit float"},
      {Edited(R"("outTangentY":0)", R"("outTangentY":-1e39)"),
       "$.curves[0].keyframes[0].outTangentY: -1e39 is out of range of a 32-bit float"},
      {Edited(R"("time":0)", R"("time":-1.8e308)"),
       "$.curves[0].keyframes[0].time: -1.8e308 is out of range of a 64-bit double"},
      // Names.
      {Edited(R"("name":"Walk")", R"("name":"W\u20acalk")"),
       "$.markers[0].name: the character U+20AC is outside Latin-1 (U+0000 to U+00FF)"},
      {Edited(R"("name":"doc")", "\"name\":\"d\xF0\x9F\x98\x80\""),
       "$.name: the character U+1F600 is outside Latin-1 (U+0000 to U+00FF)"},
      {Edited(R"("name":"Hip_RotateX")", R"("name":"Hip_\ud83d\ude00")"),
       "$.curves[0].name: the character U+1F600 is outside Latin-1 (U+0000 to U+00FF)"},
      {Edited(R"("name":"Walk")", R"("name":"W\u0000")"),
       "$.markers[0].name: U+0000 cannot be part of this name (a 0 byte ends a name in the string table)"},
      {Edited(R"("name":"Hip",)", R"("name":"\u0000",)"),
       "$.markers[0].jointMaps[0].name: U+0000 cannot be part of this name (a 0 byte ends a name in the string "
       "table)"},
      // Counts.
      {Edited(R"("markerCount":1)", R"("markerCount":2)"),
       "$.markerCount: 2 does not match the 1 element of $.markers"},
      {Edited(R"("curveCount":1)", R"("curveCount":0)"), "$.curveCount: 0 does not match the 1 element of $.curves"},
  };
  const std::string out = Put("out.MAD", std::string("the file that was there"));
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.json.substr(0, 200));
    const std::string json = Put("in.json", c.json);
    ToolRun r = Tool({"build", json, out});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "madtool: " + json + ": " + c.message + "\n");
    EXPECT_EQ(Contents(out), "the file that was there");
    EXPECT_EQ(Listing(), (std::vector<std::string>{"in.json", "out.MAD"}));
  }
}

TEST(MadToolJsonRead, ARefusedInputLeavesTheDocumentAsItWas) {
  MadDocument doc = SampleDocuments::Walk();
  doc.FileName = "walk.MAD";
  const MadDocument before = doc;
  EXPECT_FALSE(ReadDocumentJson(Edited(R"("curveCount":1)", R"("curveCount":2)"), doc));
  EXPECT_TRUE(doc.DocumentName == before.DocumentName && doc.Markers == before.Markers && doc.Curves == before.Curves &&
              doc.CurveCount == before.CurveCount);

  ASSERT_TRUE(ReadDocumentJson(kOneOfEach, doc));
  EXPECT_EQ(doc.FileName, "walk.MAD");
  EXPECT_EQ(doc.DocumentName, "doc");
  EXPECT_EQ(doc.StringTable, "") << "rebuilt when saved";
  // The per-record counts come from the lists.
  EXPECT_EQ(doc.Markers(1).JointCount, 1);
  EXPECT_EQ(doc.Markers(1).JointMaps(1).IndexCount, 1);
  EXPECT_EQ(doc.Curves(1).KeyframeCount, 1);
}

// A document that would make too large a MAD file is refused where the input
// passes the limit, before the reader holds all of it.
TEST(MadToolJsonRead, ADocumentTooLargeForAMadFileIsRefusedWhereItPassesTheLimit) {
  MadDocument walk = SampleDocuments::Walk();
  RebuildStringTable(walk);
  ASSERT_TRUE(ComputeChunkSizes(walk));
  const std::string json = Dump(walk);
  MadDocument doc;
  EXPECT_TRUE(ReadDocumentJson(json, doc, walk.Sizes.Form)) << "a file of exactly the largest size is taken";
  const MadStatus refused = ReadDocumentJson(json, doc, walk.Sizes.Form - 1);
  EXPECT_EQ(refused.message,
            "$.curves[2].keyframes[1]: the document is too large for a MAD file, whose FORM size can be at most " +
                Text(walk.Sizes.Form - 1) + " bytes");
}

// A string longer than the document can take is refused while it is read:
// each input below ends inside that string, so a reader that read the
// string whole would report the missing closing quote instead.
TEST(MadToolJsonRead, AStringIsRefusedAsSoonAsItIsLongerThanItMayBe) {
  const std::string many(5000, 'x');
  // Room for the 76 fixed bytes of a file, one marker, one curve, a few names.
  constexpr std::int64_t kFixed = 76;
  constexpr std::int64_t kLargest = kFixed + 24 + 16 + 100;
  const std::string tooLarge =
      "the document is too large for a MAD file, whose FORM size can be at most " + Text(kLargest) + " bytes";
  struct Case {
    std::string json;
    std::string message;
  };
  const Case cases[] = {
      {R"({"name":")" + many, "$.name: " + tooLarge},
      {R"({"markers":[{"name":")" + many, "$.markers[0].name: " + tooLarge},
      {R"({"curves":[{"name":")" + many, "$.curves[0].name: " + tooLarge},
      {R"({"curves":[{"name":"a\u00e9)" + many, "$.curves[0].name: " + tooLarge},
      {R"({"version":")" + many, "$.version: expected an integer, found a string"},
      {R"({"markers":[{"startTime":")" + many,
       R"($.markers[0].startTime: expected a number, "Infinity", "-Infinity" or "NaN", found a longer string)"},
      {R"({"curves":[{"keyframes":[{"timeAndMore)" + many,
       "$.curves[0].keyframes[0]: unknown key of more than 11 characters (no key of this object is that long)"},
      {R"({")" + many, "$: unknown key of more than 15 characters (no key of this object is that long)"},
      {R"({"markers":[{"jointMaps":[{"channelIndices":[")" + many,
       "$.markers[0].jointMaps[0].channelIndices[0]: no curve is named so: the name is longer than any curve's name "
       "can be"},
      {R"(")" + many, "$: expected an object, found a string"},
      {R"({"version":1")" + many, R"($: invalid JSON at byte 13 (line 1, column 13): expected ',' or '}', found '"')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json.substr(0, 60));
    MadDocument doc;
    EXPECT_EQ(ReadDocumentJson(c.json, doc, kLargest).message, c.message);
  }
  // Strings that fit are taken, up to the last byte the file may have.
  MadDocument doc;
  const std::string fits = R"({"name":")" + std::string(kLargest - kFixed, 'n') +
                           R"(","version":1,"framesPerSecond":1,"markers":[],"curves":[]})";
  EXPECT_TRUE(ReadDocumentJson(fits, doc, kLargest));
  const std::string over = R"({"name":")" + std::string(kLargest - kFixed + 1, 'n') + R"(","version":1})";
  EXPECT_EQ(ReadDocumentJson(over, doc, kLargest).message, "$.name: " + tooLarge);
}

// Of two faults the one that comes first in the text is reported, also where
// the later one is of the kinds the parser finds before it builds anything:
// bytes that are not UTF-8, a control character in a string, a string that
// never closes, a text that ends early or goes on after the document.
TEST(MadToolJsonRead, OfTwoFaultsTheFirstInTheTextIsReported) {
  struct Case {
    std::string json;
    std::string message;
  };
  std::string byName = Edited("[0]", R"(["Knee_RotateZ"])");
  const Case cases[] = {
      {"{\"version\":\"x\",\"name\":\"\xFF\"}", "$.version: expected an integer, found a string"},
      {"{\"name\":\"\xFF\",\"version\":\"x\"}",
       "$.name: invalid JSON at byte 10 (line 1, column 10): invalid string: the byte 0xFF is not well-formed UTF-8"},
      {R"({"version":1.5,"name":"a)", "$.version: expected an integer, found 1.5"},
      {"{\"markers\":[{\"name\":\"a\"}],\"name\":\"\x01\"}", R"($.markers[0]: missing key "startTime")"},
      {R"({"version":260)",
       "$: invalid JSON at byte 15 (line 1, column 15): expected ',' or '}', found the end of the text"},
      {R"({"version":260}x)", R"($: missing key "name")"},
      {byName + "\xFF", R"($.markers[0].jointMaps[0].channelIndices[0]: no curve is named "Knee_RotateZ")"},
      {byName + "x", R"($.markers[0].jointMaps[0].channelIndices[0]: no curve is named "Knee_RotateZ")"},
      {R"({"curves":[{"name":"a","keyframes":[{"time":0,"value":1e999}],)" + std::string(100, ' ') + "\x01",
       "$.curves[0].keyframes[0].value: 1e999 is out of range of a 64-bit double"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json.substr(0, 60));
    EXPECT_FALSE(Json::accept(c.json));
    MadDocument doc;
    EXPECT_EQ(ReadDocumentJson(c.json, doc).message, c.message);
  }
}

// The same from a file: the name is refused before the rest of the file is
// read.
TEST_F(MadToolBuildTest, AHugeNameInAFileIsRefusedBeforeItsEnd) {
  std::string json = R"({"name":")" + std::string(3 << 20, 'n');  // no end: a reader holding it whole says so
  const std::string in = Put("in.json", json);
  MadDocument doc;
  EXPECT_EQ(ReadDocumentJsonFile(in, doc, 1 << 20).message,
            in + ": $.name: the document is too large for a MAD file, whose FORM size can be at most 1048576 bytes");
}

// The parser takes at most kLongestJsonText bytes: a longer file is refused
// before anything is read (the file has no data, only a length).
TEST_F(MadToolBuildTest, AFileLongerThanTheParserTakesIsRefusedAtOnce) {
  const std::string in = Put("long.json", std::string());
  std::filesystem::resize_file(in, kLongestJsonText + 1);
  MadDocument doc;
  EXPECT_EQ(ReadDocumentJsonFile(in, doc).message,
            in + ": $: the text has 4294967296 bytes, more than the 4294967295 that build reads");
}

#ifdef __linux__
// A file is mapped, not copied. Another program that makes it shorter while
// it is read (a shell's > does) would end the process with SIGBUS at the
// first page past its new end; instead the pages there read as zeros, and
// the text says it was cut short, which the reader refuses as a read error.
TEST_F(MadToolBuildTest, AMappedFileMadeShorterWhileItIsReadReadsZerosAndSaysSo) {
  constexpr std::size_t kSize = std::size_t{1} << 20;
  const std::string path = Put("shrinks.json", std::string(kSize, ' '));
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  ASSERT_TRUE(file);
  json::JsonText text;
  ASSERT_EQ(text.Read(file.get(), kSize), json::JsonText::Outcome::kRead);
  const std::string_view view = text.View();
  ASSERT_EQ(view.size(), kSize);
  EXPECT_EQ(view[kSize / 2], ' ');
  EXPECT_FALSE(text.CutShort());
  std::filesystem::resize_file(path, 1000);
  EXPECT_EQ(view[999], ' ');
  EXPECT_EQ(view[kSize / 2 + 1], '\0');
  EXPECT_EQ(view[kSize - 1], '\0');
  EXPECT_TRUE(text.CutShort());
}
#endif

// ------------------------------------------------------------ strings of names

// Names and the curve names of channel indices are decoded by the reader
// itself: what it takes and refuses must be what any JSON reader takes and
// refuses (nlohmann-json is asked), and it says where and why.

// kOneOfEach with the string literal `literal` (the bytes between the quotes)
// as the document's name, as a marker's name, or as the curve's name and the
// curve name of its channel index.
enum class NamePlace { kDocument, kMarker, kCurveAndLink };

std::string WithName(NamePlace place, std::string_view literal) {
  const std::string quoted = "\"" + std::string(literal) + "\"";
  switch (place) {
    case NamePlace::kDocument:
      return Edited(R"("name":"doc")", "\"name\":" + quoted);
    case NamePlace::kMarker:
      return Edited(R"("name":"Walk")", "\"name\":" + quoted);
    case NamePlace::kCurveAndLink: {
      std::string json = Edited(R"("name":"Hip_RotateX")", "\"name\":" + quoted);
      json.replace(json.find("[0]"), 3, "[" + quoted + "]");
      return json;
    }
  }
  return {};
}

const char* PathOf(NamePlace place) {
  switch (place) {
    case NamePlace::kDocument:
      return "$.name";
    case NamePlace::kMarker:
      return "$.markers[0].name";
    case NamePlace::kCurveAndLink:  // the channel index comes first
      return "$.markers[0].jointMaps[0].channelIndices[0]";
  }
  return "";
}

// Latin-1 bytes as UTF-8.
std::string Utf8Of(std::string_view latin1) {
  std::string text;
  for (const char c : latin1) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      text += c;
    } else {
      text += static_cast<char>(0xC0 | (byte >> 6));
      text += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return text;
}

TEST(MadToolJsonStrings, EscapesAndUtf8DecodeToLatin1LikeTheParsersText) {
  struct Case {
    std::string literal;
    std::string bytes;  // the name as stored
  };
  const Case cases[] = {
      {"", ""},
      {"plain ~ text 0-9 {}[]:,", "plain ~ text 0-9 {}[]:,"},
      {R"(\"\\\/\b\f\n\r\t)", "\"\\/\b\f\n\r\t"},
      {R"(\u0041\u00e9\u00C9\u00ff)", "A\xE9\xC9\xFF"},
      {R"(a\u0020b)", "a b"},
      {"\x7F", "\x7F"},
      {"\xC2\x80\xC3\xA9\xC3\xBF", "\x80\xE9\xFF"},
      {"caf\xC3\xA9 \\u00e9", "caf\xE9 \xE9"},
  };
  for (const NamePlace place : {NamePlace::kDocument, NamePlace::kMarker, NamePlace::kCurveAndLink}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(PathOf(place)) + " " + c.literal);
      // nlohmann-json's text is the same characters.
      ASSERT_EQ(Json::parse("\"" + c.literal + "\"").get<std::string>(), Utf8Of(c.bytes));
      MadDocument doc;
      const MadStatus status = ReadDocumentJson(WithName(place, c.literal), doc);
      ASSERT_TRUE(status) << status.message;
      switch (place) {
        case NamePlace::kDocument:
          EXPECT_EQ(doc.DocumentName, c.bytes);
          break;
        case NamePlace::kMarker:
          EXPECT_EQ(doc.Markers(1).Name, c.bytes);
          break;
        case NamePlace::kCurveAndLink:
          EXPECT_EQ(doc.Curves(1).Name, c.bytes);
          EXPECT_EQ(doc.Markers(1).JointMaps(1).ChannelIndices(1), 0) << "the link names the curve";
          break;
      }
    }
  }
  // U+0000 only in the document's name, which is not kept in the string table.
  MadDocument doc;
  ASSERT_TRUE(ReadDocumentJson(WithName(NamePlace::kDocument, R"(a\u0000b)"), doc));
  EXPECT_EQ(doc.DocumentName, std::string("a\0b", 3));
}

TEST(MadToolJsonStrings, CharactersBeyondLatin1AreRefusedWithTheirPath) {
  struct Case {
    std::string literal;
    std::string character;
  };
  const Case cases[] = {
      {R"(\u0100)", "U+0100"},          {"ok\xE2\x82\xAC", "U+20AC"},
      {R"(\uD83D\uDE00)", "U+1F600"},   {R"(\udbff\udfff)", "U+10FFFF"},
      {"\xF4\x8F\xBF\xBF", "U+10FFFF"}, {"\xF0\x90\x80\x80 then \\u0100", "U+10000"},  // the first one is named
  };
  for (const NamePlace place : {NamePlace::kDocument, NamePlace::kMarker, NamePlace::kCurveAndLink}) {
    for (const Case& c : cases) {
      MadDocument doc;
      EXPECT_EQ(ReadDocumentJson(WithName(place, c.literal), doc).message,
                std::string(PathOf(place)) + ": the character " + c.character +
                    " is outside Latin-1 (U+0000 to U+00FF)");
    }
  }
  MadDocument doc;
  EXPECT_EQ(ReadDocumentJson(WithName(NamePlace::kMarker, R"(\u0000)"), doc).message,
            "$.markers[0].name: U+0000 cannot be part of this name (a 0 byte ends a name in the string table)");
}

// What nlohmann-json says of `json` when it parses it all by itself: the
// byte it stopped at and its message from the place on ("line 1, column 9:
// syntax error ...").
struct ParserFault {
  std::size_t byte = 0;
  std::string text;
};
ParserFault ParserFaultOf(const std::string& json) {
  try {
    [[maybe_unused]] const Json parsed = Json::parse(json);
  } catch (const Json::parse_error& error) {
    const std::string what = error.what();
    const std::string at = "parse error at ";
    const std::size_t from = what.find(at);
    return {error.byte, from == std::string::npos ? what : what.substr(from + at.size())};
  }
  return {};
}

// "byte 12 (line 1, column 12)" for the byte at `offset` of a text of one line.
std::string OnLineOne(std::size_t offset) {
  const std::string byte = Text(static_cast<std::int64_t>(offset) + 1);
  return "byte " + byte + " (line 1, column " + byte + ")";
}

TEST(MadToolJsonStrings, WhatJsonRefusesInANameIsRefusedAtTheFirstByteAtFault) {
  struct Case {
    std::string literal;      // the name's bytes from the opening quote on; most go on with the closing quote
    std::size_t at;           // of the first byte at fault in `literal`
    std::string description;  // after "invalid string: "
  };
  const std::string lone = " is the first half of a surrogate pair, not followed by \\uDC00 to \\uDFFF";
  const std::string hex = "\\u must be followed by four hex digits";
  const std::string notUtf8 = " not well-formed UTF-8";
  const Case cases[] = {
      {"a\x01", 1, "the control character U+0001 must be escaped"},
      {std::string("a\0b", 3), 1, "the control character U+0000 must be escaped"},
      {"a\x1F", 1, "the control character U+001F must be escaped"},
      {"line\nbreak", 4, "the control character U+000A must be escaped"},
      {"\tab", 0, "the control character U+0009 must be escaped"},
      {R"(a\x)", 1, R"(a backslash must be followed by one of "\/bfnrtu, found 'x')"},
      {R"(a\U0041)", 1, R"(a backslash must be followed by one of "\/bfnrtu, found 'U')"},
      {R"(a\')", 1, R"(a backslash must be followed by one of "\/bfnrtu, found "'")"},
      {R"(\u12G4)", 0, hex},
      {R"(\u12")", 0, hex},
      {R"(\uDC00)", 0, "\\uDC00 is the second half of a surrogate pair without the first"},
      {R"(\ud800a)", 0, "\\ud800" + lone},
      {R"(\ud800")", 0, "\\ud800" + lone},
      {R"(\ud800\n)", 0, "\\ud800" + lone},
      {R"(\uD800\u0041)", 0, "\\uD800" + lone},
      {R"(\uD800\uD800)", 0, "\\uD800" + lone},
      {R"(\uD800\uDC0)", 6, hex},
      {"\x80", 0, "the byte 0x80 is" + notUtf8},
      {"ab\xBF", 2, "the byte 0xBF is" + notUtf8},
      {"\xC0\xAF", 0, "the byte 0xC0 is" + notUtf8},
      {"\xC1\xBF", 0, "the byte 0xC1 is" + notUtf8},
      {"\xC3", 0, "the bytes 0xC3 0x22 are" + notUtf8},  // before the closing quote
      {"\xC3x", 0, "the bytes 0xC3 0x78 are" + notUtf8},
      {"\xE0\x80\x80", 0, "the bytes 0xE0 0x80 are" + notUtf8},
      {"\xE0\xA0", 0, "the bytes 0xE0 0xA0 0x22 are" + notUtf8},
      {"\xE2\x82x", 0, "the bytes 0xE2 0x82 0x78 are" + notUtf8},
      {"\xED\xA0\x80", 0, "the bytes 0xED 0xA0 are" + notUtf8},  // a surrogate in UTF-8
      {"\xF0\x8F\xBF\xBF", 0, "the bytes 0xF0 0x8F are" + notUtf8},
      {"\xF4\x90\x80\x80", 0, "the bytes 0xF4 0x90 are" + notUtf8},
      {"\xF5\x80\x80\x80", 0, "the byte 0xF5 is" + notUtf8},
      {"\xFF", 0, "the byte 0xFF is" + notUtf8},
  };
  // The same faults after a long run of characters.
  const std::string longRun(5000, 'x');
  for (const NamePlace place : {NamePlace::kDocument, NamePlace::kMarker, NamePlace::kCurveAndLink}) {
    for (const std::string& before : {std::string(), longRun, "\\u00e9" + longRun}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(PathOf(place)) + " " + c.literal + " after " + Text(std::ssize(before)));
        const std::string json = WithName(place, before + c.literal);
        EXPECT_FALSE(Json::accept(json)) << "nlohmann-json takes it";
        // The first string with the literal: for the curve, its name in the channel index.
        const std::size_t quote = json.find("\"" + before + c.literal);
        MadDocument doc;
        EXPECT_EQ(ReadDocumentJson(json, doc).message, std::string(PathOf(place)) + ": invalid JSON at " +
                                                           OnLineOne(quote + 1 + before.size() + c.at) +
                                                           ": invalid string: " + c.description);
      }
    }
  }
  // The text ends inside a name.
  const std::string prefix = R"({"name":"doc","version":260,"framesPerSecond":24,"markers":[{"name":")";
  const std::string unclosed =
      "the text ends before the closing quote (the string starts at " + OnLineOne(prefix.size() - 1) + ")";
  const Case ends[] = {
      {"Wal", 3, unclosed},
      {longRun, longRun.size(), unclosed},
      {R"(W\u00)", 1, hex},
      {"W\xC3", 1, "the byte 0xC3 is" + notUtf8},
  };
  for (const Case& c : ends) {
    const std::string json = prefix + c.literal;
    EXPECT_FALSE(Json::accept(json));
    MadDocument doc;
    EXPECT_EQ(ReadDocumentJson(json, doc).message, "$.markers[0].name: invalid JSON at " +
                                                       OnLineOne(prefix.size() + c.at) +
                                                       ": invalid string: " + c.description);
  }
}

// Keys are strings like any other: escapes in them stand for their
// characters. A byte order mark before the text is passed over.
TEST(MadToolJsonStrings, KeysWithEscapesAndATextAfterAByteOrderMarkReadAsAnyOther) {
  MadDocument plain;
  ASSERT_TRUE(ReadDocumentJson(kOneOfEach, plain));
  const std::string texts[] = {
      Edited(R"("framesPerSecond")", R"("framesPerSecond")"),
      Edited(R"("outTangentY")", R"("outTangentY")"),
      Edited(R"("loopEndTime")", R"("loop\/EndTime")").replace(0, 0, ""),
      "\xEF\xBB\xBF" + std::string(kOneOfEach),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 80));
    MadDocument doc;
    const MadStatus status = ReadDocumentJson(text, doc);
    if (text.find(R"(loop\/)") != std::string::npos) {
      EXPECT_EQ(status.message, R"($.markers[0]: unknown key "loop/EndTime")");
      continue;
    }
    EXPECT_TRUE(Json::accept(text));
    ASSERT_TRUE(status) << status.message;
    EXPECT_EQ(Dump(doc), Dump(plain));
  }
  MadDocument doc;
  EXPECT_EQ(ReadDocumentJson(Edited(R"("curveCount")", R"("curve\qCount")"), doc).message,
            "$: invalid JSON at " + OnLineOne(kOneOfEach.find(R"("curveCount")") + 6) +
                R"(: invalid string: a backslash must be followed by one of "\/bfnrtu, found 'q')");
}

// Positions count every byte before the fault, long names included: they are
// the byte, line and column where nlohmann-json stops too.
TEST(MadToolJsonStrings, PositionsAfterNamesCountTheNamesBytes) {
  const std::string name(3000, 'n');
  const std::string cases[] = {
      R"({"name":")" + name + R"(","version":260,"framesPerSecond":2x})",
      R"({"name":")" + name + "\",\n\"version\":260,\"framesPerSecond\":2x}",
      R"({"name":")" + name + R"(",)" + "\n" + R"("markers":[{"name":")" + name + R"(","startTime":})",
      R"({"name":")" + name + R"(","markers":[{"name":"\u00e9)" + name + R"(","startTime":0.}]})",
      R"({"name":")" + name + R"(","markers":[{"name":"a","jointMaps":[{"channelIndices":[")" + name + R"(",-]}]}]})",
  };
  for (const std::string& json : cases) {
    SCOPED_TRACE(json.substr(json.size() - 40));
    const ParserFault parser = ParserFaultOf(json);
    MadDocument doc;
    const std::string message = ReadDocumentJson(json, doc).message;
    const std::string at = "invalid JSON at byte " + Text(static_cast<std::int64_t>(parser.byte)) + " (" +
                           parser.text.substr(0, parser.text.find(": ")) + "): ";
    EXPECT_NE(message.find(at), std::string::npos) << message << "\n" << parser.text;
  }
}

// Long names cross the reader's buffers and the parts the text is kept in;
// characters split between two reads of the file come out whole.
TEST_F(MadToolBuildTest, LongNamesWithEscapesAndUtf8AreReadWhole) {
  std::string literal;
  std::string bytes;
  // About 2.3 MiB of names: past the first MiB and many 64 KiB reads, the
  // pieces shifted by runs of 0 to 6 letters.
  for (int i = 0; literal.size() < (std::size_t{23} << 17); ++i) {
    const std::string run(static_cast<std::size_t>(i % 7), 'z');
    literal += "ab\\u00e9\xC3\xA9\\n\\\"" + run;
    bytes += "ab\xE9\xE9\n\"" + run;
  }
  const std::string json = WithName(NamePlace::kCurveAndLink, literal);
  MadDocument fromText;
  ASSERT_TRUE(ReadDocumentJson(json, fromText));
  MadDocument fromFile;
  ASSERT_TRUE(ReadDocumentJsonFile(Put("long.json", json), fromFile));
  EXPECT_TRUE(fromText.Curves(1).Name == bytes);
  EXPECT_TRUE(fromFile.Curves(1).Name == bytes);
  EXPECT_EQ(fromFile.Markers(1).JointMaps(1).ChannelIndices(1), 0);
}

// build's progress: how far into the text the build is, told every few
// thousand list elements (keyframes, markers, joint maps, channel indices)
// and once at the end of a text that was built, never past the text and
// never going back; a refused text never says it got to its end.
TEST_F(MadToolBuildTest, TheProgressOfAReadGoesThroughTheTextToItsEnd) {
  MadDocument doc = SampleDocuments::Walk();
  MadCurve& curve = SampleDocuments::AddCurve(doc, "Long", 0);
  for (int k = 0; k < 20000; ++k) curve.Keyframes.Append(SampleDocuments::Key(k / 30.0, std::sin(k * 0.1)));
  curve.KeyframeCount = curve.Keyframes.Size();
  MadMarker& marker = SampleDocuments::AddMarker(doc, "Many", 0.0f, 1.0f);
  for (int j = 0; j < 9000; ++j) SampleDocuments::AddJointMap(doc, marker, "J" + std::to_string(j), {0});
  const std::string json = Dump(doc);
  const std::string path = Put("long.json", json);
  struct Told {
    std::uint64_t done;
    std::uint64_t total;
  };
  std::vector<Told> told;
  const MadReadProgress progress = [&](std::uint64_t done, std::uint64_t total) { told.push_back({done, total}); };
  MadDocument built;
  ASSERT_TRUE(ReadDocumentJsonFile(path, built, kLargestMadFormSize, progress));
  EXPECT_EQ(Dump(built), json);
  // Once for every 4096 list elements (markers, joint maps, channel
  // indices, curves, keyframes), each time where an element starts, then at
  // the end.
  std::size_t elements = static_cast<std::size_t>(built.Markers.Size() + built.Curves.Size());
  for (const MadMarker& m : built.Markers) {
    elements += static_cast<std::size_t>(m.JointMaps.Size());
    for (const MadJointMap& jointMap : m.JointMaps)
      elements += static_cast<std::size_t>(jointMap.ChannelIndices.Size());
  }
  for (const MadCurve& c : built.Curves) elements += static_cast<std::size_t>(c.Keyframes.Size());
  ASSERT_EQ(told.size(), elements / 4096 + 1);
  for (std::size_t i = 0; i < told.size(); ++i) {
    EXPECT_EQ(told[i].total, json.size());
    if (i > 0) {
      EXPECT_GT(told[i].done, told[i - 1].done);
    }
    if (i + 1 < told.size()) {
      const char first = json[told[i].done];
      EXPECT_TRUE(first == '{' || (first >= '0' && first <= '9')) << i << ": " << json.substr(told[i].done, 12);
      EXPECT_NE(json[told[i].done - 1], '"') << i;
    }
  }
  EXPECT_EQ(told.back().done, json.size());

  // Refused at the last value of the text, after its lists.
  std::string late = json;
  late.replace(late.rfind("\"postInfinity\":0"), 16, "\"postInfinity\":true");
  told.clear();
  MadDocument refused;
  EXPECT_FALSE(ReadDocumentJsonFile(Put("late.json", late), refused, kLargestMadFormSize, progress));
  ASSERT_EQ(told.size(), elements / 4096);
  EXPECT_LT(told.back().done, told.back().total);
}

// ------------------------------------------------------------ layouts

TEST(MadToolJsonLayout, IndentPutsEachValueOnItsOwnLine) {
  MadDocument doc;
  doc.DocumentName = "n";
  MadMarker& marker = SampleDocuments::AddMarker(doc, "m", 0.5f, 1.0f);
  SampleDocuments::AddJointMap(doc, marker, "j", {3, 4});
  SampleDocuments::AddJointMap(doc, marker, "e", {});
  SampleDocuments::AddCurve(doc, "c", 1).PostInfinity = -1;

  EXPECT_EQ(Dump(doc),
            R"({"name":"n","version":260,"framesPerSecond":24,"markerCount":1,"curveCount":1,"jointMapCount":2,)"
            R"("indexCount":2,"markers":[{"name":"m","startTime":0.5,"endTime":1,"loopStartTime":0.5,)"
            R"("loopEndTime":1,"jointMaps":[{"name":"j","channelIndices":[3,4]},{"name":"e","channelIndices":[]}]}],)"
            R"("curves":[{"name":"c","keyframes":[{"time":0,"value":-1,"inTangentX":1,"inTangentY":0,)"
            R"("outTangentX":1,"outTangentY":0}],"preInfinity":0,"postInfinity":-1}]})"
            "\n");
  EXPECT_EQ(Dump(doc, 2), R"({
  "name": "n",
  "version": 260,
  "framesPerSecond": 24,
  "markerCount": 1,
  "curveCount": 1,
  "jointMapCount": 2,
  "indexCount": 2,
  "markers": [
    {
      "name": "m",
      "startTime": 0.5,
      "endTime": 1,
      "loopStartTime": 0.5,
      "loopEndTime": 1,
      "jointMaps": [
        {
          "name": "j",
          "channelIndices": [
            3,
            4
          ]
        },
        {
          "name": "e",
          "channelIndices": []
        }
      ]
    }
  ],
  "curves": [
    {
      "name": "c",
      "keyframes": [
        {
          "time": 0,
          "value": -1,
          "inTangentX": 1,
          "inTangentY": 0,
          "outTangentX": 1,
          "outTangentY": 0
        }
      ],
      "preInfinity": 0,
      "postInfinity": -1
    }
  ]
}
)");
  EXPECT_EQ(Dump(MadDocument{}, 0), R"({
"name": "Skyfold MAD File",
"version": 260,
"framesPerSecond": 24,
"markerCount": 0,
"curveCount": 0,
"jointMapCount": 0,
"indexCount": 0,
"markers": [],
"curves": []
}
)");
}

// Each line of an indented dump starts with `indent` spaces per level of the
// objects and arrays it is in.
void ExpectIndentedByDepth(const std::string& json, int indent) {
  std::size_t depth = 0;
  for (std::size_t start = 0; start < json.size();) {
    const std::size_t end = json.find('\n', start);
    const std::string_view line(json.data() + start, end - start);
    const std::size_t spaces = line.find_first_not_of(' ');
    ASSERT_NE(spaces, std::string_view::npos) << "a blank line";
    if (line[spaces] == '}' || line[spaces] == ']') --depth;
    ASSERT_EQ(spaces, depth * static_cast<std::size_t>(indent)) << indent << ": " << line;
    if (line.back() == '{' || line.back() == '[') ++depth;
    start = end + 1;
  }
  EXPECT_EQ(depth, 0u);
}

TEST(MadToolJsonLayout, EveryLineIsIndentedByItsDepth) {
  const MadDocument doc = SampleDocuments::Walk();  // lists down to the channel indices, six levels deep
  for (int indent : {1, 3, 16}) {
    SCOPED_TRACE(indent);
    ExpectIndentedByDepth(Dump(doc, indent), indent);
  }
}

// Long keyframe lists are formatted in parts, several at the same time; the
// parts must come out whole and in order, each comma and line break in place.
TEST(MadToolJsonLayout, LongKeyframeListsComeOutWholeAndInOrder) {
  MadDocument doc;
  const std::int32_t lengths[] = {20000, 0, 8193, 8192, 1, 17000};
  std::string expected = "\"curves\":[";
  for (std::size_t c = 0; c < std::size(lengths); ++c) {
    MadCurve& curve = SampleDocuments::AddCurve(doc, "Curve_" + std::to_string(c), 0);
    expected += std::string(c == 0 ? "" : ",") + "{\"name\":\"" + curve.Name + "\",\"keyframes\":[";
    for (std::int32_t k = 0; k < lengths[c]; ++k) {
      const auto bits = static_cast<std::uint32_t>(k * 2654435761u + c);
      const MadKeyframe key{k / 30.0 + static_cast<double>(c),
                            k % 7 == 0 ? -0.0 : std::sin(k * 0.01),
                            1.0f,
                            std::bit_cast<float>(bits & 0xBF7FFFFFu),
                            static_cast<float>(k),
                            -0.5f};
      curve.Keyframes.Append(key);
      expected += std::string(k == 0 ? "" : ",") + "{\"time\":" + JsonNumberText(key.Time) +
                  ",\"value\":" + JsonNumberText(key.Value) + ",\"inTangentX\":" + JsonNumberText(key.InTangentX) +
                  ",\"inTangentY\":" + JsonNumberText(key.InTangentY) +
                  ",\"outTangentX\":" + JsonNumberText(key.OutTangentX) +
                  ",\"outTangentY\":" + JsonNumberText(key.OutTangentY) + "}";
    }
    curve.KeyframeCount = lengths[c];
    expected += "],\"preInfinity\":0,\"postInfinity\":0}";
  }
  expected += "]}\n";

  const std::string compact = Dump(doc);
  const std::size_t at = compact.find("\"curves\":[");
  ASSERT_NE(at, std::string::npos);
  EXPECT_TRUE(compact.compare(at, std::string::npos, expected) == 0) << "the curves differ from their values' texts";
  for (int indent : {0, 2}) {
    SCOPED_TRACE(indent);
    const std::string indented = Dump(doc, indent);
    EXPECT_TRUE(WithoutLayout(indented) + "\n" == compact) << "the layout changes nothing but white space";
    ExpectIndentedByDepth(indented, indent);
  }
}

// A document whose marker records and curves cross the boundaries of small
// runs at every level: markers gathered several to a run, a marker of many
// joint maps and a joint map of many indices split into runs of their own,
// empty lists between them; indices that are names, -1, a name two curves
// share and positions no curve has.
MadDocument RunCrossingDocument() {
  MadDocument doc;
  doc.DocumentName = "runs";
  for (int c = 0; c < 12; ++c) {
    MadCurve& curve = SampleDocuments::AddCurve(doc, c == 5 ? "Curve_4" : "Curve_" + std::to_string(c), c % 4 * 3);
    for (std::int32_t k = 1; k <= curve.KeyframeCount; ++k) curve.Keyframes(k).Value = c + k / 8.0;
  }
  std::mt19937 random(5);
  for (int m = 0; m < 40; ++m) {
    const float start = static_cast<float>(m) / 2;
    MadMarker& marker = SampleDocuments::AddMarker(doc, "Marker_" + std::to_string(m), start, start + 1.0f);
    const int jointMaps = m == 7 ? 60 : m == 11 ? 3 : static_cast<int>(random() % 4);
    for (int j = 0; j < jointMaps; ++j) {
      MadJointMap& jointMap = SampleDocuments::AddJointMap(doc, marker, "Joint_" + std::to_string(j), {});
      jointMap.IndexCount = m == 11 && j == 1 ? 3000 : static_cast<std::int32_t>(random() % 6);
      for (std::int32_t i = 0; i < jointMap.IndexCount; ++i)
        jointMap.ChannelIndices.Append(i == 0 && j == 0 ? Limits<std::int32_t>::min()
                                                        : static_cast<std::int32_t>(random() % 16) - 1);
      doc.IndexCount += jointMap.IndexCount;
    }
  }
  return doc;
}

std::string DumpWith(const MadDocument& doc, std::optional<int> indent, JsonLinks links, const JsonRuns& runs) {
  std::ostringstream out;
  WriteDocumentJson(doc, out, indent, links, runs);
  return out.str();
}

// Formatted in runs on other threads, the text is the one a single thread
// writes, byte for byte, whatever the sizes of the runs, the indent and the
// form of the links; and it reads back to the document.
TEST(MadToolJsonLayout, RunsOnOtherThreadsGiveTheTextOfOneThread) {
  std::vector<MadDocument> docs = RoundTripDocuments();
  docs.push_back(RunCrossingDocument());
  struct Sizes {
    std::size_t keyframes;
    std::size_t markerValues;
  };
  const Sizes sizes[] = {{1, 1}, {2, 7}, {3, 64}, {1000, 1000}};
  const std::optional<int> indents[] = {std::nullopt, 0, 2, 16};
  for (std::size_t d = 0; d < docs.size(); ++d) {
    const MadDocument& doc = docs[d];
    for (const JsonLinks links : {JsonLinks::kNumbers, JsonLinks::kByName}) {
      for (const std::optional<int>& indent : indents) {
        SCOPED_TRACE("document " + Text(static_cast<std::int64_t>(d)) +
                     (links == JsonLinks::kByName ? ", by name" : "") + ", indent " +
                     (indent ? Text(*indent) : std::string("none")));
        const std::string alone = DumpWith(doc, indent, links, JsonRuns{.atOnce = 0});
        if (indent) ExpectIndentedByDepth(alone, *indent);
        const bool crossing = d + 1 == docs.size();
        if (crossing) {
          MadDocument back;
          ASSERT_TRUE(ReadDocumentJson(alone, back));
          EXPECT_TRUE(back.Markers == doc.Markers && back.Curves == doc.Curves) << "the text holds the document";
        }
        for (const Sizes& size : sizes) {
          std::size_t started = 0;
          const JsonRuns runs{.keyframes = size.keyframes,
                              .markerValues = size.markerValues,
                              .atOnce = 3,
                              .started = &started};
          EXPECT_TRUE(DumpWith(doc, indent, links, runs) == alone)
              << "runs of " << size.keyframes << " keyframes, " << size.markerValues << " values differ";
          if (crossing) {
            EXPECT_GT(started, 0u) << "no run went to another thread";
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace orbel
