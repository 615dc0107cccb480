/*
 * Compares the exact text each number formatter gives with a table of expected strings. Each test
 * walks its table, calls one formatter per row and names the wanted text on failure, and every
 * test runs once in the C locale and once in the comma locale. The fixture switches the process
 * locale before a test and resets it afterwards, so a formatter that took its decimal separator
 * from the locale would pass the first run and fail the second. The last test also parses the text
 * again and demands the identical value.
 */
#include "NumberText.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "LocaleParam.h"

namespace {

using orbel::DecimalText;
using orbel::GeneralNumberText;
using orbel::RoundTripText;
using orbel::ShortFixedText;
using orbel::ThreeDecimalText;

// T decides which form of GeneralNumberText a row reaches: 0.1f in a float table gives 0.1, while
// the same value widened to double gives 0.100000001490116.
template <typename T>
struct TextCase {
  T value;
  std::string expected;
};

// The empty subclass gives these tests a suite name of their own, which the instantiation below
// needs.
class NumberTextTest : public orbel_test::LocaleTest {};
ORBEL_IN_BOTH_LOCALES(numtext, NumberTextTest);

TEST_P(NumberTextTest, GeneralTextOfDoublesKeepsFifteenDigits) {
  // 0.1 + 0.2 is stored as 0.30000000000000004, and fifteen digits leave 0.3. Plain notation runs
  // from 0.00001 up to fifteen integer digits; outside that the exponent form starts.
  // 0.0000099999999999999995 rounds up to 0.00001 first and so stays plain. Infinity is written as
  // 1E+309, a number too large for a double, so that reading it overflows to infinity again.
  const std::vector<TextCase<double>> cases = {
      {0.0, "0"},
      {-0.0, "0"},
      {1.0, "1"},
      {-1.0, "-1"},
      {0.5, "0.5"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.3"},
      {29.97, "29.97"},
      {-2.25, "-2.25"},
      {1000.0, "1000"},
      {1.0 / 3.0, "0.333333333333333"},
      {2.0 / 3.0, "0.666666666666667"},
      {-2.0 / 3.0, "-0.666666666666667"},
      {1.5707963267948966, "1.5707963267949"},
      {static_cast<double>(0.1f), "0.100000001490116"},
      {123456789012345.0, "123456789012345"},
      {999999999999999.4, "999999999999999"},
      // The exponent is the one after rounding to fifteen digits.
      {999999999999999.5, "1E+15"},
      {1e15, "1E+15"},
      {1234567890123456.0, "1.23456789012346E+15"},
      {-1e100, "-1E+100"},
      {0.00001, "0.00001"},
      {0.000012345, "0.000012345"},
      {-0.0000123456789012345678, "-0.0000123456789012346"},
      {0.0000099999999999999995, "0.00001"},
      {0.000001, "1E-06"},
      {0.0000012345, "1.2345E-06"},
      {-1.5e-300, "-1.5E-300"},
      {std::numeric_limits<double>::max(), "1.79769313486232E+308"},
      {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
      {std::numeric_limits<double>::infinity(), "1E+309"},
      {-std::numeric_limits<double>::infinity(), "-1E+309"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(GeneralNumberText(c.value), c.expected) << "expected " << c.expected;
}

TEST_P(NumberTextTest, GeneralTextOfFloatsKeepsSevenDigits) {
  // The switch to the exponent form comes after seven integer digits: 9999999 stays plain,
  // 12345678 is rounded to 1.234568E+07. Infinity is 1E+39 here, which is beyond float but not
  // beyond double, so it turns infinite again only when narrowed to float.
  const std::vector<TextCase<float>> cases = {
      {0.0f, "0"},
      {-0.0f, "0"},
      {1.0f, "1"},
      {0.5f, "0.5"},
      {0.1f, "0.1"},
      {2.5f, "2.5"},
      {-0.75f, "-0.75"},
      {0x1.6a09e6p-1f, "0.7071068"},  // the float cosine of 45 degrees
      {-0x1.777a5cp-25f, "-4.371139E-08"},
      {1234567.0f, "1234567"},
      {9999999.0f, "9999999"},
      {12345678.0f, "1.234568E+07"},
      {16777216.0f, "1.677722E+07"},
      {0.00001f, "0.00001"},
      {0.000001f, "1E-06"},
      {std::numeric_limits<float>::max(), "3.402823E+38"},
      {std::numeric_limits<float>::denorm_min(), "1.401298E-45"},
      {std::numeric_limits<float>::infinity(), "1E+39"},
      {-std::numeric_limits<float>::infinity(), "-1E+39"},
      {std::numeric_limits<float>::quiet_NaN(), "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(GeneralNumberText(c.value), c.expected) << "expected " << c.expected;
}

// The next float is about 1.00000012; seven digits make it 1.000000, and the trailing zeros go.
TEST_P(NumberTextTest, SevenDigitsCannotTellEveryFloatApart) {
  // The float after 1 differs in the eighth digit, so it shows as 1.
  EXPECT_EQ(GeneralNumberText(std::nextafter(1.0f, 2.0f)), "1");
}

TEST_P(NumberTextTest, ThreeDecimalTextRoundsToTheNearestThousandth) {
  // A minus sign is kept only if a digit other than zero remains: -0.0004 shows as 0.000, -0.0005
  // as -0.001. The exact ties tell the rounding rules apart, since 0.0625 would become 0.062 if
  // ties went to the even digit.
  const std::vector<TextCase<double>> cases = {
      {0.0, "0.000"},
      {-0.0, "0.000"},
      {0.5, "0.500"},
      {-1.5, "-1.500"},
      {90.0, "90.000"},
      {89.99999749552191, "90.000"},
      {331.352111040659, "331.352"},
      {0.123456, "0.123"},
      {5.7831835, "5.783"},
      {999.99951, "1000.000"},
      {-0.0004, "0.000"},
      {-1e-300, "0.000"},
      {-0.0005, "-0.001"},  // the double lies just beyond the half
      // Decimal ties that are not exact in binary round as the stored value lies.
      {1.0005, "1.000"},
      {2.0005, "2.001"},
      {0.0635, "0.064"},
      // Exact ties go away from zero.
      {0.0625, "0.063"},
      {-0.0625, "-0.063"},
      {0.3125, "0.313"},
      {4096.0625, "4096.063"},
      {1e20, "100000000000000000000.000"},
      {-123456789.0, "-123456789.000"},
      {std::numeric_limits<double>::infinity(), "1E+309"},
      {-std::numeric_limits<double>::infinity(), "-1E+309"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(ThreeDecimalText(c.value), c.expected) << "expected " << c.expected;

  // The largest double has 309 integer digits; the point and three zeros add four characters. The
  // text must come out whole, not cut at some buffer length.
  const std::string largest = ThreeDecimalText(std::numeric_limits<double>::max());
  EXPECT_EQ(largest.size(), 309u + 4u);
  EXPECT_EQ(largest.substr(0, 17), "17976931348623157");
  EXPECT_EQ(largest.substr(309), ".000");
}

TEST_P(NumberTextTest, ShortFixedTextDropsTrailingZerosAndTheSignOfZero) {
  struct Case {
    double value;
    int decimals;
    const char* expected;
  };
  // Ties go to the even digit here, unlike in ThreeDecimalText: with no decimals 2.5 gives 2 and
  // 3.5 gives 4. Rounding comes before the zeros are dropped, so 0.999996 becomes 1.0000 and then
  // 1.
  const Case cases[] = {
      {0.41666666, 4, "0.4167"},
      {12.5, 2, "12.5"},
      {3.0, 4, "3"},
      {-0.00001, 4, "0"},
      {-0.0, 2, "0"},
      {-2.0, 4, "-2"},
      {1234567.891, 1, "1234567.9"},
      {0.999996, 4, "1"},
      {1e300, 2, nullptr},
      {-1e-320, 17, "0"},
      {2.5, 0, "2"},
      {3.5, 0, "4"},
      {std::numeric_limits<double>::infinity(), 4, "inf"},
      {std::numeric_limits<double>::quiet_NaN(), 4, "nan"},
  };
  for (const Case& c : cases) {
    const std::string text = ShortFixedText(c.value, c.decimals);
    // A null expectation marks the row whose text is too long to write out, so only its length is
    // checked. 1e300 has 301 integer digits, and its two zero decimals vanish together with the
    // point.
    if (c.expected == nullptr) {
      EXPECT_EQ(text.size(), 301u) << "every integer digit of 1e300";
    } else {
      EXPECT_EQ(text, c.expected) << c.value;
    }
  }
}

TEST_P(NumberTextTest, DecimalTextOfWholeNumbers) {
  // The lowest value is written as a subtraction because the minus is not part of a literal and
  // 2147483648 does not fit a 32-bit int. The longer rows also show that no thousands separator
  // appears.
  const std::vector<TextCase<int32_t>> cases = {
      {0, "0"},
      {7, "7"},
      {-1, "-1"},
      {1000, "1000"},
      {1234567, "1234567"},
      {2147483647, "2147483647"},
      {-2147483647 - 1, "-2147483648"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecimalText(c.value), c.expected);
}

TEST_P(NumberTextTest, RoundTripTextIsTheShortestThatReadsBack) {
  // Unlike the display texts, this one keeps the sign of zero, since -0.0 and 0.0 are different
  // values to store.
  const std::vector<TextCase<double>> cases = {
      {0.0, "0"},
      {-0.0, "-0"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {1e20, "1e+20"},
      {1.0 / 3.0, "0.3333333333333333"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
  };
  for (const auto& c : cases) EXPECT_EQ(RoundTripText(c.value), c.expected);
  // Every bit comes back, where the fifteen digits of the boxes lose some.
  for (double value : {0.1 + 0.2, 1.5707963705062866, -4.371139e-08, 123456.78901234567}) {
    const std::string text = RoundTripText(value);
    double back = 0.0;
    // std::from_chars ignores the locale, so a comma in the text would stop it early. That is no
    // error by itself: 0,3 reads as 0, and only the check of the end pointer shows that characters
    // were left over.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), back);
    EXPECT_EQ(error, std::errc()) << text;
    EXPECT_EQ(end, text.data() + text.size()) << text;
    // Compared exactly, not within a tolerance: 0.1 + 0.2 has to come back as 0.30000000000000004,
    // not as 0.3.
    EXPECT_EQ(back, value) << text;
  }
}

}  // namespace
