// The clipboard texts of keyframes, run in the "C" locale and in one with a
// decimal comma: neither the texts nor their reading may notice the difference.

#include "KeyframeText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "LocaleParam.h"

namespace orbel {
namespace {

template <typename T>
using Limits = std::numeric_limits<T>;

// Equal bit for bit, NaN included.
bool SameBits(const std::vector<MadKeyframe>& a, const std::vector<MadKeyframe>& b) {
  // memcmp tells -0.0 from 0.0 and lets a NaN match itself, which == would not. The test for empty
  // comes first because data() of an empty vector may be null, and memcmp must not be given a null
  // pointer even for 0 bytes.
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(MadKeyframe)) == 0);
}

// Tangents of (1, 0) on both sides are also what the reader fills in where a text leaves them out,
// so a line or object with only a time and a value is expected to read as a Flat keyframe.
MadKeyframe Flat(double time, double value) { return MadKeyframe{time, value, 1.0f, 0.0f, 1.0f, 0.0f}; }

// Values that are easy to lose on the way through a text. The first time is
// +0, so the relative times are the times themselves.
std::vector<MadKeyframe> AwkwardKeys() {
  const double nan = Limits<double>::quiet_NaN();
  const double inf = Limits<double>::infinity();
  const float nanF = Limits<float>::quiet_NaN();
  const float infF = Limits<float>::infinity();
  // Both zeros, NaN, the infinities, subnormal numbers such as 1e-310 and 1e-45f, and the limits
  // of both types. 16777217.0f is 2^24 + 1, which a float cannot hold, so that key has 16777216.
  // The first time must stay +0: subtracting it leaves the bits of the others alone, even of -0.0,
  // while a first time of -0.0 would give -0.0 - -0.0 = +0 and lose its sign.
  return {
      {0.0, -0.0, 0.70710677f, -0.0f, 1.0f, 0.0f},
      {-0.0, nan, infF, -infF, nanF, Limits<float>::denorm_min()},
      {0.1, 1e-310, Limits<float>::max(), -Limits<float>::min(), 0.1f, -3.4028235e38f},
      {Limits<double>::max(), -Limits<double>::max(), 1e-45f, 16777217.0f, -0.70710677f, 1.17549421e-38f},
      {5e-324, 2.2250738585072014e-308, 0.3f, 1e10f, 2.5f, -1.0f},
      {inf, -inf, 1.0f, 0.0f, 1.0f, 0.0f},
      {nan, 123456789.125, 1.0f, 0.0f, 1.0f, 0.0f},
      {-4.9406564584124654e-324, 1e300, 0.0f, 0.0f, 0.0f, 0.0f},
  };
}

class KeyframeTextTest : public orbel_test::LocaleTest {};
ORBEL_IN_BOTH_LOCALES(document, KeyframeTextTest);

// The reader is not told which form it gets and must see that from the text. Keys that began at
// another time than 0 could not pass here, as the texts hold times relative to the first keyframe
// and the reader does not know what was subtracted.
TEST_P(KeyframeTextTest, BothFormsReadBackBitForBit) {
  const std::vector<MadKeyframe> keys = AwkwardKeys();
  for (const bool json : {true, false}) {
    const std::string text = json ? KeyframesJson(keys, "Arm_RotateX", true) : KeyframesTable(keys);
    const KeyframeTextRead read = ReadKeyframeText(text);
    ASSERT_TRUE(read.ok()) << read.error << "\n" << text;
    EXPECT_TRUE(SameBits(read.keys, keys)) << text;
  }
}

TEST_P(KeyframeTextTest, TheTextsHaveTheirLayoutAndTimesRelativeToTheFirstKeyframe) {
  // The differences to 10 are exact in binary: 0, 0.25 and -0.5. The last key lies before the
  // first, so its time comes out negative and the keys keep their given order instead of being
  // sorted.
  const std::vector<MadKeyframe> keys = {{10.0, 0.5, 0.70710677f, -0.70710677f, 1.0f, 0.0f},
                                         {10.25, -0.0, 1.0f, 0.0f, 1.0f, 0.0f},
                                         {9.5, Limits<double>::quiet_NaN(), 1.0f, 0.0f, 1.0f,
                                          -Limits<float>::infinity()}};
  EXPECT_EQ(KeyframesJson(keys, "Arm \"\xE9\"\x01", false),
            "{\n"
            "  \"curve\": \"Arm \\\"\xC3\xA9\\\"\\u0001\",\n"
            "  \"rotation\": false,\n"
            "  \"keyframes\": [\n"
            "    {\n"
            "      \"time\": 0,\n"
            "      \"value\": 0.5,\n"
            "      \"inTangentX\": 0.70710677,\n"
            "      \"inTangentY\": -0.70710677,\n"
            "      \"outTangentX\": 1,\n"
            "      \"outTangentY\": 0\n"
            "    },\n"
            "    {\n"
            "      \"time\": 0.25,\n"
            "      \"value\": -0.0,\n"
            "      \"inTangentX\": 1,\n"
            "      \"inTangentY\": 0,\n"
            "      \"outTangentX\": 1,\n"
            "      \"outTangentY\": 0\n"
            "    },\n"
            "    {\n"
            "      \"time\": -0.5,\n"
            "      \"value\": \"NaN\",\n"
            "      \"inTangentX\": 1,\n"
            "      \"inTangentY\": 0,\n"
            "      \"outTangentX\": 1,\n"
            "      \"outTangentY\": \"-Infinity\"\n"
            "    }\n"
            "  ]\n"
            "}\n");
  // The table writes infinity as "inf" where the JSON has "Infinity"; the reader takes both
  // spellings in a table.
  EXPECT_EQ(KeyframesTable(keys),
            "Time\tValue\tIn-Tangent X\tIn-Tangent Y\tOut-Tangent X\tOut-Tangent Y\n"
            "0\t0.5\t0.70710677\t-0.70710677\t1\t0\n"
            "0.25\t-0.0\t1\t0\t1\t0\n"
            "-0.5\tNaN\t1\t0\t1\t-inf\n");
  // With no keyframes there is no first time to subtract. Both forms still come out whole, a JSON
  // object with an empty list and a table with only its header, and the reader answers either with
  // "The clipboard holds no keyframes."
  EXPECT_EQ(KeyframesJson({}, "C", true), "{\n  \"curve\": \"C\",\n  \"rotation\": true,\n  \"keyframes\": []\n}\n");
  EXPECT_EQ(KeyframesTable({}), "Time\tValue\tIn-Tangent X\tIn-Tangent Y\tOut-Tangent X\tOut-Tangent Y\n");
}

TEST_P(KeyframeTextTest, ReadsTheFormsOthersWrite) {
  const float nanF = Limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    std::string text;
    std::vector<MadKeyframe> keys;
  };
  // Only the outer "keyframes" list and each key's own fields count, not those nested in "extra"
  // or "note". Numbers too small for their type become a zero of the same sign: 1E-50 gives 0.0f
  // and -1e-50 gives -0.0f. 18446744073709551615 rounds to 2^64. A comma is a decimal sign where
  // tabs or semicolons part the fields, so "-1,5e1" is -15, and parts the fields itself in "0, 1".
  // One separator at the end of a line adds no empty field.
  const std::vector<Case> cases = {
      {"JSON with only times and values, other keys ignored",
       R"({"rotation": 1, "extra": {"keyframes": 5, "deep": [[{}]]}, "keyframes": [)"
       R"({"value": 2, "time": 0.5, "note": [1, {"time": 9}]}, {"time": -1, "value": 3e2, "outTangentY": -0.5}]})",
       {Flat(0.5, 2), {-1, 300, 1, 0, 1, -0.5f}}},
      {"a bare JSON list, numbers of every kind",
       " \r\n[{\"time\": -0, \"value\": 18446744073709551615, \"inTangentX\": 7, \"inTangentY\": -2,"
       " \"outTangentX\": 1E-50, \"outTangentY\": -1e-50},"
       " {\"time\": 1e-400, \"value\": \"Infinity\", \"inTangentY\": \"NaN\", \"outTangentY\": 1.00000001}]",
       {{-0.0, 18446744073709551615.0, 7, -2, 0.0f, -0.0f}, {0.0, Limits<double>::infinity(), 1, nanF, 1, 1}}},
      {"a table with a header and CRLF line ends",
       "\xEF\xBB\xBFTime\tValue\r\n0\t1\r\n\r\n0.5\t-2\t0.5\t0.25\t1\t0\r\n",
       {Flat(0, 1), {0.5, -2, 0.5f, 0.25f, 1, 0}}},
      {"a table with decimal commas", "Zeit\tWert\n0,5\t1,25\n-1,5e1\t2\n", {Flat(0.5, 1.25), Flat(-15, 2)}},
      {"semicolons and decimal commas", "0;1,5\n 2 ; 3 ;\n", {Flat(0, 1.5), Flat(2, 3)}},
      {"commas", "0, 1\n2,3,1,0,1,0\n", {Flat(0, 1), Flat(2, 3)}},
      {"blanks", "  0   1  \n\n2 3 1 0 1 0\n", {Flat(0, 1), Flat(2, 3)}},
      {"special words and a trailing tab",
       "nan\tinf\t\n-inf\tInfinity\t-Infinity\tNaN\t+1\t.5\n",
       {Flat(Limits<double>::quiet_NaN(), Limits<double>::infinity()),
        {-Limits<double>::infinity(), Limits<double>::infinity(), -Limits<float>::infinity(), nanF, 1, 0.5f}}},
      {"a table without a line end at the end", "1\t2", {Flat(1, 2)}},
  };
  for (const Case& c : cases) {
    const KeyframeTextRead read = ReadKeyframeText(c.text);
    ASSERT_TRUE(read.ok()) << c.what << ": " << read.error;
    EXPECT_TRUE(SameBits(read.keys, c.keys)) << c.what;
  }
}

TEST_P(KeyframeTextTest, RefusalsSayWhatIsWrongAndWhere) {
  struct Case {
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"", "The clipboard holds no keyframes."},
      {" \n\t\n", "The clipboard holds no keyframes."},
      {"Time\tValue\n", "The clipboard holds no keyframes."},
      {"0\t1\n1\t2\t3\t4\n", "Line 2 has 4 numbers; a keyframe line has 2 or 6."},
      {"5\n", "Line 1 has 1 number; a keyframe line has 2 or 6."},
      {"Time Value\n0\t1\n\n0\tx\n", "Line 4, field 2 is not a number: \"x\"."},
      {"0\t1\n0\t\t1\n", "Line 2, field 2 is empty."},
      {"0 1\n0 0x10\n", "Line 2, field 2 is not a number: \"0x10\"."},
      {"0\t1\n1.5,5\t1\n", "Line 2, field 1 is not a number: \"1.5,5\"."},
      {"0\t1\n0\t1\t1\t1e39\t1\t0\n", "Line 2, field 4 is out of the range of a tangent: \"1e39\"."},
      {"0\t1\n0\t-1e400\n", "Line 2, field 2 is out of the range of a number: \"-1e400\"."},
      {"0\t1\n0\tINF\n", "Line 2, field 2 is not a number: \"INF\"."},
      {"0\t1\n0\t" + std::string(40, '7') + "z\n",
       "Line 2, field 2 is not a number: \"" + std::string(32, '7') + "...\"."},
      {"{\"curve\": \"x\"}", "The JSON has no \"keyframes\" list."},
      {"{\"keyframes\": {}}", "The JSON's \"keyframes\" is not a list."},
      {"{\"keyframes\": 3}", "The JSON's \"keyframes\" is not a list."},
      {"{\"keyframes\": []}", "The clipboard holds no keyframes."},
      {"[]", "The clipboard holds no keyframes."},
      {"[1]", "Keyframe 1 of the JSON is not an object with a time and a value."},
      {"[{\"time\": 0, \"value\": 1}, []]", "Keyframe 2 of the JSON is not an object with a time and a value."},
      {"[{\"time\": 0}]", "Keyframe 1 of the JSON has no \"value\"."},
      {"[{\"time\": 0, \"value\": 1}, {\"value\": 1}]", "Keyframe 2 of the JSON has no \"time\"."},
      {"[{\"time\": \"soon\", \"value\": 1}]", "Keyframe 1 of the JSON: \"time\" is not a number."},
      {"[{\"time\": 0, \"value\": null}]", "Keyframe 1 of the JSON: \"value\" is not a number."},
      {"[{\"time\": [0], \"value\": 1}]", "Keyframe 1 of the JSON: \"time\" is not a number."},
      {"[{\"time\": 0, \"value\": 1, \"inTangentY\": \"nan\"}]",
       "Keyframe 1 of the JSON: \"inTangentY\" is not a number."},
      {"[{\"time\": 0, \"value\": 1, \"outTangentX\": -3.5e38}]",
       "Keyframe 1 of the JSON: \"outTangentX\" is out of the range of a tangent."},
      {"[{\"time\": 1e309, \"value\": 1}]", "Keyframe 1 of the JSON: \"time\" is out of the range of a number."},
      {"[{\"time\": 0, \"value\": 1, \"inTangentY\": -1e999}]",
       "Keyframe 1 of the JSON: \"inTangentY\" is out of the range of a tangent."},
      {"[{\"time\": 0, \"value\": 1, \"other\": 1e999}]", "The JSON has a number out of range at line 1, column 35."},
      {"[{\"time\": 0, \"value\": 1}", "The JSON ends before it is complete."},
      {"{\n  \"keyframes\": [\n    {\"time\": 0, \"value\": 1,}\n  ]\n}",
       "The JSON is not valid at line 3, column 28."},
      {"[{\"name\": \"\xC3\xA9\", \"time\": 0, \"value\": 1}] x", "The JSON is not valid at line 1, column 40."},
  };
  for (const Case& c : cases) {
    const KeyframeTextRead read = ReadKeyframeText(c.text);
    EXPECT_FALSE(read.ok()) << c.text;
    EXPECT_EQ(read.error, c.error) << c.text;
    // A refused text gives no keyframes at all, even where earlier lines were good, such as "0\t1"
    // before "0\tx"; a caller cannot paste half a text by mistake.
    EXPECT_TRUE(read.keys.empty()) << c.text;
  }
}

// The message quotes the first 32 bytes of a long field; a character of
// UTF-8 across the cut is left out whole, so the message stays UTF-8.
TEST_P(KeyframeTextTest, AFieldCutShortInTheMessageIsCutBeforeACharacter) {
  struct Case {
    std::string before;  // the bytes before the character
    std::string character;
    std::string quoted;  // what the message quotes before "..."
  };
  const std::string e2 = "\xC3\xA9";          // U+00E9, 2 bytes
  const std::string e3 = "\xE2\x82\xAC";      // U+20AC, 3 bytes
  const std::string e4 = "\xF0\x9F\x8E\x9E";  // U+1F39E, 4 bytes
  // The cut falls after byte 32. With 31 x and a character of 2 bytes, byte 32 is the first half
  // of the character, so the quote steps back to 31 bytes; with 30 x the character ends exactly at
  // byte 32 and stays.
  const std::vector<Case> cases = {
      {std::string(31, 'x'), e2, std::string(31, 'x')},       // 1 byte before the cut, 1 after
      {std::string(30, 'x'), e2, std::string(30, 'x') + e2},  // ends at the cut
      {std::string(30, 'x'), e3, std::string(30, 'x')},       // 2 before, 1 after
      {std::string(31, 'x'), e3, std::string(31, 'x')},       // 1 before, 2 after
      {std::string(29, 'x'), e4, std::string(29, 'x')},       // 3 before, 1 after
      {std::string(31, 'x'), e4, std::string(31, 'x')},       // 1 before, 3 after
      {std::string(28, 'x'), e4, std::string(28, 'x') + e4},  // ends at the cut
      {std::string(32, 'x'), e2, std::string(32, 'x')},       // starts at the cut
  };
  for (const Case& c : cases) {
    const KeyframeTextRead read = ReadKeyframeText("0\t1\n0\t" + c.before + c.character + "z\n");
    EXPECT_EQ(read.error, "Line 2, field 2 is not a number: \"" + c.quoted + "...\".") << c.before.size();
  }
  // Bytes that are not UTF-8 are cut at 32 bytes, as they come.
  const std::string stray(40, '\x80');
  // 0x80 is a continuation byte, and here no lead byte comes before it. Stepping back to the start
  // of a character would find none and leave nothing to quote, so the plain cut at 32 bytes is
  // kept.
  EXPECT_EQ(ReadKeyframeText("0\t1\n0\t" + stray + "\n").error,
            "Line 2, field 2 is not a number: \"" + std::string(32, '\x80') + "...\".");
}

TEST_P(KeyframeTextTest, TooLargeATextOrTooManyKeyframesAreRefusedBeforeTheyAreRead) {
  // Apart from its size this text is good: one keyframe line, then blanks. Only the limit on the
  // size can refuse it, and one byte over the limit must be enough.
  std::string large(kLargestKeyframeText + 1, ' ');
  large.replace(0, 4, "0 1\n");
  const KeyframeTextRead tooLarge = ReadKeyframeText(large);
  EXPECT_EQ(tooLarge.error, "The clipboard text is larger than 64 MB, too large to be read as keyframes.");

  std::string many;
  // Each line "0 1\n" has 4 bytes.
  many.reserve((kMostKeyframesInText + 2) * 4);
  // One line more than a header and the most keyframes.
  for (std::size_t k = 0; k < kMostKeyframesInText + 2; ++k) many += "0 1\n";
  // About 40 MB, below the limit on the size; otherwise the text would be refused as too large and
  // the limit on the count would go untested.
  ASSERT_LE(many.size(), kLargestKeyframeText);
  const KeyframeTextRead tooMany = ReadKeyframeText(many);
  EXPECT_EQ(tooMany.error, "The clipboard holds more than 10000000 keyframes, more than can be pasted at once.");
  EXPECT_TRUE(tooMany.keys.empty());
}

}  // namespace
}  // namespace orbel
