/*
 * Checks the rounding of a double to a float: to the nearest value, ties to even, with the sign of
 * zero kept, infinities past the float range and NaN preserved. Tables of inputs and expected
 * floats are run through NarrowToFloat, and the locale fixture repeats every test for each of its
 * parameters.
 */
#include "FloatNarrowing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "LocaleParam.h"

namespace {

using orbel::NarrowToFloat;

constexpr float kFloatInf = std::numeric_limits<float>::infinity();
constexpr float kFloatMax = std::numeric_limits<float>::max();
// Halfway between the largest float and 2^128.
constexpr double kOverflowLimit = 0x1p128 - 0x1p103;

struct NarrowCase {
  double value;
  float expected;
};

class NarrowToFloatTest : public orbel_test::LocaleTest {};
ORBEL_IN_BOTH_LOCALES(numtext, NarrowToFloatTest);

// A float has 23 fraction bits, so 0x1.000001p0 lies midway between 1 and 0x1.000002p0 and goes to
// the even 1.0f.
TEST_P(NarrowToFloatTest, TakesTheNearestFloat) {
  const std::vector<NarrowCase> cases = {
      {0.0, 0.0f},
      {1.0, 1.0f},
      {-2.5, -2.5f},
      {0.1, 0.1f},
      {1e30, 1e30f},
      {0x1.000001p0, 1.0f},                  // a tie: to even
      {0x1.000003p0, 0x1.000004p0f},         // a tie: to even, upwards
      {0x1.0000010000001p0, 0x1.000002p0f},  // just past the tie
      {std::numeric_limits<double>::denorm_min(), 0.0f},
      {1e-45, std::numeric_limits<float>::denorm_min()},
      {-1e-46, -0.0f},
  };
  for (const NarrowCase& c : cases) {
    const float actual = NarrowToFloat(c.value);
    EXPECT_EQ(actual, c.expected) << "narrowing " << c.value;
    // Zeros of either sign compare equal, so only this line tells the -0.0f expected for -1e-46
    // from 0.0f.
    EXPECT_EQ(std::signbit(actual), std::signbit(c.expected)) << "sign after narrowing " << c.value;
  }
}

// The limit itself is a tie that rounds up to 2^128 and so to infinity; the double just below it
// still gives the largest float.
TEST_P(NarrowToFloatTest, BecomesAnInfinityOfItsSignBeyondTheFloatRange) {
  const std::vector<NarrowCase> cases = {
      {static_cast<double>(kFloatMax), kFloatMax},
      {std::nextafter(kOverflowLimit, 0.0), kFloatMax},
      {-std::nextafter(kOverflowLimit, 0.0), -kFloatMax},
      {kOverflowLimit, kFloatInf},
      {-kOverflowLimit, -kFloatInf},
      {1e39, kFloatInf},
      {-1e300, -kFloatInf},
      {std::numeric_limits<double>::max(), kFloatInf},
      {std::numeric_limits<double>::infinity(), kFloatInf},
      {-std::numeric_limits<double>::infinity(), -kFloatInf},
  };
  for (const NarrowCase& c : cases) EXPECT_EQ(NarrowToFloat(c.value), c.expected) << "narrowing " << c.value;
}

TEST_P(NarrowToFloatTest, KeepsNaN) {
  EXPECT_TRUE(std::isnan(NarrowToFloat(std::numeric_limits<double>::quiet_NaN())));
}

}  // namespace
