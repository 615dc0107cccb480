// Reading back what the texts show: a box that shows a value and is read
// again must give the value back within the digits the text keeps.

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "FloatNarrowing.h"
#include "IntegerEntry.h"
#include "LeadingNumber.h"
#include "LocaleParam.h"
#include "NumberText.h"

namespace {

using orbel::GeneralNumberText;
using orbel::NarrowToFloat;
using orbel::ParseLeadingNumber;
using orbel::ThreeDecimalText;

// Every digit of a double, for failure messages.
std::string Exact(double value) {
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, written.ptr);
}

constexpr uint64_t kSeed = 0x0DB3'1F0D'2024'0001;
constexpr int kSamples = 20000;

class RoundTripTest : public orbel_test::LocaleTest {};
ORBEL_IN_BOTH_LOCALES(numtext, RoundTripTest);

TEST_P(RoundTripTest, GeneralTextOfADoubleReadsBackWithinFifteenDigits) {
  std::mt19937_64 random(kSeed);
  std::uniform_real_distribution<double> moderate(-1e6, 1e6);
  for (int i = 0; i < kSamples; ++i) {
    // Half of the samples from every bit pattern (all magnitudes, subnormals
    // included), half from the range of everyday times.
    double value = i % 2 == 0 ? std::bit_cast<double>(random()) : moderate(random);
    if (!std::isfinite(value)) continue;
    const std::string text = GeneralNumberText(value);
    const double readBack = ParseLeadingNumber(text);
    ASSERT_EQ(GeneralNumberText(readBack), text) << "value " << Exact(value);
    ASSERT_LE(std::fabs(readBack - value), 1e-14 * std::fabs(value)) << "value " << Exact(value) << ", text " << text;
  }
}

TEST_P(RoundTripTest, GeneralTextOfAFloatReadsBackWithinSevenDigits) {
  std::mt19937 random(static_cast<uint32_t>(kSeed));
  std::uniform_real_distribution<float> moderate(-1000.0f, 1000.0f);
  for (int i = 0; i < kSamples; ++i) {
    const float value = i % 2 == 0 ? std::bit_cast<float>(static_cast<uint32_t>(random())) : moderate(random);
    if (!std::isfinite(value)) continue;
    const std::string text = GeneralNumberText(value);
    const float readBack = NarrowToFloat(ParseLeadingNumber(text));
    // Seven digits do not single out every float (that takes nine), so the
    // float read back is the one nearest to the text: it shows the same text
    // and lies within a unit of the seventh digit.
    ASSERT_EQ(GeneralNumberText(readBack), text) << "value " << Exact(static_cast<double>(value));
    ASSERT_LE(std::fabs(static_cast<double>(readBack) - static_cast<double>(value)),
              1e-6 * std::fabs(static_cast<double>(value)))
        << "value " << Exact(static_cast<double>(value)) << ", text " << text;
  }
}

TEST_P(RoundTripTest, FloatsOfSixDigitDecimalsReadBackExactly) {
  // A decimal of up to six digits survives the trip through a float, so
  // typed values such as 0.1 or 2.5 show again as typed.
  std::mt19937 random(static_cast<uint32_t>(kSeed >> 32));
  std::uniform_int_distribution<int> mantissa(-999999, 999999);
  std::uniform_int_distribution<int> exponent(-30, 30);
  for (int i = 0; i < kSamples; ++i) {
    const std::string typed = orbel::DecimalText(mantissa(random)) + "e" + orbel::DecimalText(exponent(random));
    const float stored = NarrowToFloat(ParseLeadingNumber(typed));
    const float again = NarrowToFloat(ParseLeadingNumber(GeneralNumberText(stored)));
    ASSERT_EQ(again, stored) << "typed " << typed << ", shown " << GeneralNumberText(stored);
  }
}

TEST_P(RoundTripTest, InfinitiesReadBackAsThemselves) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr float kFloatInf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(ParseLeadingNumber(GeneralNumberText(kInf)), kInf);
  EXPECT_EQ(ParseLeadingNumber(GeneralNumberText(-kInf)), -kInf);
  EXPECT_EQ(ParseLeadingNumber(ThreeDecimalText(kInf)), kInf);
  EXPECT_EQ(NarrowToFloat(ParseLeadingNumber(GeneralNumberText(kFloatInf))), kFloatInf);
  EXPECT_EQ(NarrowToFloat(ParseLeadingNumber(GeneralNumberText(-kFloatInf))), -kFloatInf);
  EXPECT_EQ(ParseLeadingNumber(GeneralNumberText(std::numeric_limits<double>::quiet_NaN())), 0.0);
}

TEST_P(RoundTripTest, ThreeDecimalTextIsStableWhenReadBack) {
  // An edit of the Time box stores the Value as shown; showing that value
  // again must give the same text.
  std::mt19937_64 random(kSeed + 1);
  std::uniform_real_distribution<double> degrees(-720.0, 720.0);
  std::uniform_real_distribution<double> power(-4.0, 20.0);
  for (int i = 0; i < kSamples; ++i) {
    const double value = i % 2 == 0 ? degrees(random) : std::copysign(std::pow(10.0, power(random)), degrees(random));
    const std::string text = ThreeDecimalText(value);
    const double readBack = ParseLeadingNumber(text);
    ASSERT_EQ(ThreeDecimalText(readBack), text) << "value " << Exact(value);
    ASSERT_LE(std::fabs(readBack - value), 0.0005 + 1e-15 * std::fabs(value)) << "value " << Exact(value);
  }
}

TEST_P(RoundTripTest, DecimalTextReadsBackAsTheSameWholeNumber) {
  std::mt19937 random(static_cast<uint32_t>(kSeed + 2));
  std::uniform_int_distribution<int32_t> whole(-2147483647, 2147483647);
  for (int i = 0; i < kSamples; ++i) {
    const int32_t value = whole(random);
    const orbel::IntegerEntry entry = orbel::ReadIntegerEntry(orbel::DecimalText(value));
    ASSERT_TRUE(entry.ok) << orbel::DecimalText(value);
    ASSERT_EQ(entry.value, value);
  }
  EXPECT_FALSE(orbel::ReadIntegerEntry(orbel::DecimalText(std::numeric_limits<int32_t>::min())).ok);
}

}  // namespace
