/*
 * Checks the reading of a number at the start of a text, whatever follows it: decimals with an
 * optional exponent, and hexadecimal or octal integers after an ampersand. ParseLeadingNumber
 * returns a double in every case, so text without a number gives 0 and too large a number an
 * infinity. Each table goes through one helper of the locale fixture, which compares the value and
 * its sign; the last test also bounds the time taken.
 */
#include "LeadingNumber.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "LocaleParam.h"

namespace {

using orbel::ParseLeadingNumber;

constexpr double kInf = std::numeric_limits<double>::infinity();

struct ReadCase {
  std::string text;
  double expected;
};

class ParseLeadingNumberTest : public orbel_test::LocaleTest {
 protected:
  // Doubles are compared exactly, with no tolerance, since the nearest double is expected.
  static void ExpectReads(const std::vector<ReadCase>& cases) {
    for (const ReadCase& c : cases) {
      const double actual = ParseLeadingNumber(c.text);
      EXPECT_EQ(actual, c.expected) << "text \"" << c.text << "\"";
      // A zero of the wrong sign would pass the comparison above. The tables expect +0 even for
      // "-0" and "-1e-400".
      EXPECT_EQ(std::signbit(actual), std::signbit(c.expected)) << "sign of the result of \"" << c.text << "\"";
    }
  }
};
ORBEL_IN_BOTH_LOCALES(numtext, ParseLeadingNumberTest);

// Reading stops at the first character that cannot continue the number. A comma is no decimal
// point in either locale, so "1,5" is 1, and "0x10" is the 0 before the x.
TEST_P(ParseLeadingNumberTest, ReadsTheLeadingDecimalNumber) {
  ExpectReads({
      {"0", 0.0},
      {"42", 42.0},
      {"29.97", 29.97},
      {"-1.5", -1.5},
      {"+7", 7.0},
      {"2.5", 2.5},
      {"0.1", 0.1},
      {".5", 0.5},
      {"-.5", -0.5},
      {"5.", 5.0},
      {"007.250", 7.25},
      {"12abc", 12.0},
      {"1,5", 1.0},
      {"1.2.3", 1.2},
      {"12-3", 12.0},
      {"0x10", 0.0},
      {"1/2", 1.0},
  });
}

// A second sign ends the attempt, so "--5" is 0 and not 5 or -5.
TEST_P(ParseLeadingNumberTest, TextsWithoutANumberReadZero) {
  ExpectReads({
      {"", 0.0},
      {"abc", 0.0},
      {"-", 0.0},
      {"+", 0.0},
      {".", 0.0},
      {"-.", 0.0},
      {"--5", 0.0},
      {"+-5", 0.0},
      {"e5", 0.0},
      {",5", 0.0},
      {"Walk cycle 2", 0.0},
      {"   ", 0.0},
      // Only blanks, tabs and line feeds are skipped.
      {"\r5", 0.0},
      {"\v5", 0.0},
      {"\xA0"
       "5",
       0.0},
  });
}

// Blanks are dropped inside the number too, even between a sign, an exponent letter and their
// digits: "1e - 2" reads as 1e-2. Other characters still end it, so the 3 in "12 abc 3" is not
// reached.
TEST_P(ParseLeadingNumberTest, SkipsBlanksTabsAndLineFeedsAnywhere) {
  ExpectReads({
      {"3 4", 34.0},
      {"1 000", 1000.0},
      {"  \t\n42", 42.0},
      {"4\t2", 42.0},
      {"4\n2", 42.0},
      {"- 5", -5.0},
      {"1 . 5", 1.5},
      {"1 e 3", 1000.0},
      {"1e - 2", 0.01},
      {"12 abc 3", 12.0},
      {"7 ", 7.0},
  });
}

// The letter d works like e. When no digit follows the letter and its optional sign, the exponent
// is ignored and the number before it stands: "1e+-3" is 1.
TEST_P(ParseLeadingNumberTest, ReadsAnExponentOnlyWhenDigitsFollowIt) {
  ExpectReads({
      {"1e3", 1000.0},
      {"1E3", 1000.0},
      {"1d3", 1000.0},
      {"1D-2", 0.01},
      {"2.5e+2", 250.0},
      {"2.5E+2x", 250.0},
      {".5e1", 5.0},
      {"5.e1", 50.0},
      {"1e0003", 1000.0},
      {"1e", 1.0},
      {"1e+", 1.0},
      {"1e-", 1.0},
      {"1e-x", 1.0},
      {"1ex", 1.0},
      {"1e3.5", 1000.0},
      {"1e+-3", 1.0},
      {"1f3", 1.0},
      {"-4.371139E-08", -4.371139e-08},
  });
}

// Digits are taken as long as they suit the base: "&O178" stops at the 8 and gives octal 17, which
// is 15. The values are unsigned, and a sign before or after the prefix makes the result 0.
TEST_P(ParseLeadingNumberTest, ReadsHexadecimalAndOctalIntegers) {
  ExpectReads({
      {"&H10", 16.0},
      {"&hff", 255.0},
      {"&HFFFF", 65535.0},
      {"&H7FFFFFFF", 2147483647.0},
      {"&HFFFFFFFF", 4294967295.0},
      {"&HFFFFFFFFFFFFFFFF", 18446744073709551615.0},
      {"&H1FFFFFFFFFFFFF", 9007199254740991.0},
      // Beyond 53 bits the nearest double is taken, ties to even.
      {"&H20000000000001", 9007199254740992.0},
      {"&H20000000000003", 9007199254740996.0},
      {"&H1e3", 483.0},  // the e is a digit here
      {"&HFG", 15.0},
      {"&H1.5", 1.0},
      {"& h 1 F", 31.0},
      {"  &H10", 16.0},
      {"&O17", 15.0},
      {"&o777", 511.0},
      {"&O178", 15.0},
      {"&O0000017", 15.0},
      {"&O20000000000000000001", 288230376151711744.0},  // 2^58 + 1 rounds to 2^58
      {"&H", 0.0},
      {"&O", 0.0},
      {"&O9", 0.0},
      {"&HX1", 0.0},
      {"&H-1", 0.0},
      {"-&H10", 0.0},
      {"&", 0.0},
      {"&12", 0.0},
      {"&B101", 0.0},
  });
}

// From 2^53 on, doubles are 2 apart, so 9007199254740993 is a tie and goes down to the even
// ...992. A single 1 far behind the decimal point breaks the tie upwards, so late digits may not
// be dropped.
TEST_P(ParseLeadingNumberTest, RoundsToTheNearestDouble) {
  const double smallestSubnormal = std::numeric_limits<double>::denorm_min();
  const double largest = std::numeric_limits<double>::max();
  ExpectReads({
      {"9007199254740993", 9007199254740992.0},  // a tie: to even
      {"9007199254740993.0000000000000000000001", 9007199254740994.0},
      {"9007199254740995", 9007199254740996.0},
      {"0.30000000000000004", 0.30000000000000004},
      {"1.7976931348623157e308", largest},
      {"1.7976931348623158e308", largest},
      {"-1.7976931348623157e308", -largest},
      {"4.9406564584124654e-324", smallestSubnormal},
      {"2.4703282292062328e-324", smallestSubnormal},  // just above half of it
      {"2.2250738585072014e-308", std::numeric_limits<double>::min()},
  });
}

// The 26-digit exponents fit no 64-bit integer, so they have to saturate instead of wrapping
// round. A mantissa of zero stays 0 whatever the exponent.
TEST_P(ParseLeadingNumberTest, GivesInfinityBeyondTheDoubleRangeAndZeroBelowIt) {
  ExpectReads({
      {"1.7976931348623159e308", kInf},
      {"1e309", kInf},
      {"1e400", kInf},
      {"-1e400", -kInf},
      {"1E+39", 1e39},
      {"1e99999999999999999999999999", kInf},
      {"-1d99999999999999999999999999", -kInf},
      {"0.000001e99999999999999999999999999", kInf},
      {"2.4703282292062327e-324", 0.0},
      {"1e-400", 0.0},
      {"-1e-400", 0.0},
      {"1e-99999999999999999999999999", 0.0},
      {"0e99999999999999999999999999", 0.0},
      // Every zero comes back as +0.
      {"-0", 0.0},
      {"-0.000e5", 0.0},
      {"-.0", 0.0},
  });
}

TEST_P(ParseLeadingNumberTest, LongTextsStayExactAndFast) {
  const std::string million(1'000'000, '0');
  // Long runs of zeros are cancelled by the exponent: in the second row the 1 stands at decimal
  // place 1000001, and e1000001 brings it back to 1. For hexadecimal, 1 with 255 zeros is 16^255 =
  // 2^1020, while one more zero gives 2^1024, past the double range. In octal, 1 with 341 zeros is
  // 8^341 = 2^1023, still finite.
  std::vector<ReadCase> cases = {
      {"1." + million + "1", 1.0},
      {"0." + million + "1e1000001", 1.0},
      {"1" + million + "e-1000000", 1.0},
      {"-" + std::string(1'000'000, '9'), -kInf},
      {"0." + std::string(1'000'000, '9'), 1.0},
      {"9007199254740993." + million + "1", 9007199254740994.0},
      {"1" + million + "e-1000000" + std::string(1'000'000, 'x'), 1.0},
      {"&H" + million + "1", 1.0},
      {"&H1" + std::string(255, '0'), std::ldexp(1.0, 1020)},
      {"&H1" + std::string(256, '0'), kInf},
      {"&H" + std::string(256, 'F'), kInf},
      {"&H" + std::string(1'000'000, 'F'), kInf},
      {"&O1" + std::string(341, '0'), std::ldexp(1.0, 1023)},
      {"&O" + std::string(342, '7'), kInf},
      {"&O" + million + "17", 15.0},
  };
  std::string spaced;
  // With the blanks dropped this is a number of 500,000 ones, so the result is infinite; removing
  // the blanks one at a time from the text would be quadratic.
  for (int i = 0; i < 500'000; ++i) spaced += "1 ";
  cases.push_back({spaced, kInf});
  cases.push_back({std::string(1'000'000, ' ') + "5", 5.0});

  // The clock starts after the long texts are built, so only reading and comparing them counts. A
  // steady clock is not upset by changes of the system time.
  const auto start = std::chrono::steady_clock::now();
  ExpectReads(cases);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // Linear work on a few million characters takes milliseconds; anything
  // quadratic would take hours.
  EXPECT_LT(elapsed, std::chrono::seconds(5));
}

}  // namespace
