/*
 * Tests the two angle conversions, whose results lie in one closed turn: positive whole turns end
 * at the upper end, negative ones at 0. Tables hold inputs with known results, and two plain
 * stepping loops serve as the reference wherever they end soon. Other tests cover far values under
 * a time limit, random bit patterns and the edge where the routines change their method. Most
 * comparisons are exact, so the order of the arithmetic matters here.
 */
#include "AngleConversion.h"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "CurveConstants.h"
#include "LocaleParam.h"
#include "NumberText.h"

namespace {

using orbel::DegToRad;
using orbel::RadToDeg;

// Single-precision pi widened to double, about 8.7e-8 above pi. With pi in double precision the
// exact comparisons would fail.
constexpr double kPiWidened = 3.1415927410125732;
constexpr double kTurnWidened = 6.2831854820251465;
constexpr float kTurnFloat = 6.2831855f;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kLargest = std::numeric_limits<double>::max();

// The conversions as plain one-turn-at-a-time stepping, without any bound;
// usable only where stepping ends soon.
double SteppedRadToDeg(double x) {
  // Divides first and multiplies second. The other order can round differently, and the results
  // are compared bit for bit.
  double d = x / kPiWidened * 180.0;
  for (;;) {
    // Both comparisons are strict, so 360 and 0 are each left as they are: 720 steps down to 360
    // and stops, -360 steps up to 0.
    if (d > 360.0) {
      d -= 360.0;
    } else if (d < 0.0) {
      d += 360.0;
    } else {
      return d;
    }
  }
}

double SteppedDegToRad(double x) {
  double r = x / 180.0 * kPiWidened;
  for (;;) {
    // The upper end is compared as a float, so a value slightly above the turn that rounds to the
    // same float is kept. The lower end is compared in double.
    if (static_cast<float>(r) > kTurnFloat) {
      r -= kTurnWidened;
    } else if (r < 0.0) {
      r += kTurnWidened;
    } else {
      return r;
    }
  }
}

struct ConversionCase {
  double input;
  double expected;
};

class AngleConversionTest : public orbel_test::LocaleTest {
 protected:
  static void ExpectExactly(double (*convert)(double), const std::vector<ConversionCase>& cases) {
    for (const ConversionCase& c : cases) {
      const double actual = convert(c.input);
      // NaN is not equal to itself, so an expected NaN needs its own check.
      if (std::isnan(c.expected)) {
        EXPECT_TRUE(std::isnan(actual)) << "input " << c.input;
      } else {
        EXPECT_EQ(actual, c.expected) << "input " << c.input;
      }
    }
  }
};
ORBEL_IN_BOTH_LOCALES(curvemath, AngleConversionTest);

TEST_P(AngleConversionTest, ConstantsAreTheWidenedFloats) {
  EXPECT_EQ(static_cast<double>(orbel::kPi), kPiWidened);
  EXPECT_EQ(orbel::kQuarterTurnRadians, 1.5707963705062866);
  EXPECT_EQ(static_cast<double>(orbel::kFullTurnRadians), kTurnWidened);
  // Doubling a float is exact, so no rounding can come between the two sides.
  EXPECT_EQ(orbel::kFullTurnRadians, 2.0f * orbel::kPi);
}

TEST_P(AngleConversionTest, RadToDegReducesIntoOneClosedTurn) {
  const double to725 = 12.653637429078419;
  // Guards the table entry below: 725 less two turns is exactly 5 only if the conversion itself
  // gives exactly 725.
  ASSERT_EQ(to725 / kPiWidened * 180.0, 725.0) << "the input must convert to exactly 725 degrees";
  ExpectExactly(RadToDeg, {
                              {0.0, 0.0},
                              {to725, 5.0},
                              {kPiWidened, 180.0},
                              {2 * kPiWidened, 360.0},  // one turn stays 360
                              {4 * kPiWidened, 360.0},
                              {-2 * kPiWidened, 0.0},
                              {-4 * kPiWidened, 0.0},
                              {-kPiWidened / 2, 270.0},
                          });
  // Half of pi in double precision is slightly less than half of the widened float, so the result
  // stays just under 90; three decimals hide the difference.
  EXPECT_NEAR(RadToDeg(1.5707963267948966), 89.9999975, 1e-7);
  EXPECT_EQ(orbel::ThreeDecimalText(RadToDeg(1.5707963267948966)), "90.000");
  EXPECT_NEAR(RadToDeg(-0.5), 331.352111, 1e-6);
  EXPECT_EQ(orbel::ThreeDecimalText(RadToDeg(-0.5)), "331.352");
}

TEST_P(AngleConversionTest, DegToRadReducesIntoOneClosedTurn) {
  ExpectExactly(DegToRad, {
                              {0.0, 0.0},
                              {90.0, 1.5707963705062866},
                              {180.0, kPiWidened},
                              {360.0, kTurnWidened},  // one turn stays a turn
                              {720.0, kTurnWidened},
                              {1080.0, kTurnWidened},
                              {-360.0, 0.0},
                              {-720.0, 0.0},
                          });
  // 361 degrees lose one turn and leave one degree. The subtraction rounds, hence a tolerance
  // instead of equality.
  EXPECT_NEAR(DegToRad(361.0), 0.017453293, 1e-9);
  EXPECT_NEAR(DegToRad(-90.0), 4.71238911, 1e-8);
  EXPECT_NEAR(DegToRad(331.352), 5.7831835, 1e-7);
}

TEST_P(AngleConversionTest, DegToRadComparesTheUpperEndInSinglePrecision) {
  // Just above the widened turn, but still 6.2831855 as a float: kept.
  const double aboveTurn = kTurnWidened + 0x1p-24;
  // Floats between 4 and 8 lie 2^-21 apart, so an excess of 2^-24 is under half a step and rounds
  // back to the turn.
  ASSERT_EQ(static_cast<float>(aboveTurn), kTurnFloat);
  const double degrees = aboveTurn / kPiWidened * 180.0;
  const double result = DegToRad(degrees);
  // A comparison in double would have taken off a turn and left about 6e-8.
  EXPECT_GT(result, kTurnWidened);
  EXPECT_EQ(static_cast<float>(result), kTurnFloat);
}

TEST_P(AngleConversionTest, NonFiniteValuesComeBackUnchanged) {
  // Infinity less a turn is still infinity, so plain stepping would never end on it; NaN fails
  // both comparisons.
  ExpectExactly(RadToDeg, {{kInf, kInf}, {-kInf, -kInf}, {kNaN, kNaN}});
  ExpectExactly(DegToRad, {{kInf, kInf}, {-kInf, -kInf}, {kNaN, kNaN}});
}

TEST_P(AngleConversionTest, FarValuesEndAtOnceWithTheReducedAngle) {
  // Inputs whose degrees or radians are exact, so the reduced angle is known:
  // whole turns give the upper end for positive and 0 for negative values,
  // an odd number of half turns gives a half turn.
  const double oddHalfTurns = 536870911.0;  // 2^29 - 1
  // The odd half turns are exact in radians too: 24 significant bits of the float times 29 bits of
  // the count fit into the 53 of a double. They are 268435455 whole turns and a half, which leaves
  // 180 degrees.
  const std::vector<ConversionCase> radToDeg = {
      {kPiWidened * 0x1p70, 360.0},  // one turn less changes nothing there
      {-kPiWidened * 0x1p70, 0.0},
      {kPiWidened * oddHalfTurns, 180.0},
      {-kPiWidened * oddHalfTurns, 180.0},
      {kLargest, 360.0},  // the degrees overflow
      {-kLargest, 0.0},
  };
  const std::vector<ConversionCase> degToRad = {
      {360.0 * 0x1p50, kTurnWidened},
      {-360.0 * 0x1p50, 0.0},
      {180.0 * oddHalfTurns, kPiWidened},
      {-180.0 * oddHalfTurns, kPiWidened},
  };
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < 1000; ++round) {
    // Stops at the first wrong value, so that one mistake is not reported a thousand times over.
    for (const ConversionCase& c : radToDeg) ASSERT_EQ(RadToDeg(c.input), c.expected) << "radians " << c.input;
    for (const ConversionCase& c : degToRad) ASSERT_EQ(DegToRad(c.input), c.expected) << "degrees " << c.input;
  }
  // Stepping one turn at a time, the odd half turns alone would take
  // hundreds of millions of steps per call.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_P(AngleConversionTest, EveryFiniteValueLandsInTheRange) {
  std::vector<double> inputs = {kLargest, -kLargest, std::numeric_limits<double>::denorm_min(),
                                -std::numeric_limits<double>::denorm_min(), -0.0};
  // A fixed seed, so every run tests the same inputs and a failure can be repeated.
  std::mt19937_64 random(0x5EED'0A11'C0DE'0004);
  for (int i = 0; i < 20000; ++i) {
    // Random bits read as a double spread over all exponents, from tiny to huge; the infinities
    // and NaNs among them are dropped.
    const double x = std::bit_cast<double>(random());
    if (std::isfinite(x)) inputs.push_back(x);
  }
  for (const double x : inputs) {
    const double degrees = RadToDeg(x);
    ASSERT_GE(degrees, 0.0) << "radians " << x;
    ASSERT_LE(degrees, 360.0) << "radians " << x;
    const double radians = DegToRad(x);
    ASSERT_GE(radians, 0.0) << "degrees " << x;
    // Compared as a float, because a kept result may lie slightly above the widened turn in
    // double.
    ASSERT_LE(static_cast<float>(radians), kTurnFloat) << "degrees " << x;
  }
}

TEST_P(AngleConversionTest, GiveExactlyTheSteppedResultsWhereSteppingEnds) {
  // Up to 20000 turns either way, on both sides of the point where the
  // routines stop stepping and take the remainder first.
  std::vector<double> turns;
  std::mt19937_64 random(0x5EED'0A11'C0DE'0005);
  // The exponent is drawn evenly, so small turns come up as often per decade as large ones, from
  // 0.001 to 20000.
  std::uniform_real_distribution<double> power(-3.0, std::log10(20000.0));
  std::bernoulli_distribution negative(0.5);
  for (int i = 0; i < 4000; ++i) {
    const double t = std::pow(10.0, power(random));
    turns.push_back(negative(random) ? -t : t);
  }
  // Whole turns and the edge of direct stepping.
  for (const double k : {1.0, 2.0, 999.0, 1000.0, 1001.0, 1002.0, 5000.0, 12345.0}) {
    turns.push_back(k);
    turns.push_back(-k);
    // The neighbouring doubles just below and just above a whole turn, where one step more or less
    // decides the result.
    turns.push_back(std::nextafter(k, 0.0));
    turns.push_back(std::nextafter(k, 2 * k));
    turns.push_back(-std::nextafter(k, 2 * k));
    turns.push_back(k + 0.5);
    turns.push_back(-k - 0.5);
  }
  for (const double t : turns) {
    const double degrees = t * 360.0;
    // Exact equality: taking the remainder first must end on the same bits as stepping all the
    // way.
    EXPECT_EQ(DegToRad(degrees), SteppedDegToRad(degrees)) << "degrees " << degrees;
    const double radians = t * kTurnWidened;
    EXPECT_EQ(RadToDeg(radians), SteppedRadToDeg(radians)) << "radians " << radians;
  }
  // The exact edge of direct stepping in both units.
  for (const double edge : {orbel::kDirectStepTurns * 360.0, -orbel::kDirectStepTurns * 360.0}) {
    // Three neighbouring doubles: just inside the edge, the edge itself and just outside. Aiming
    // at 2 * edge moves away from zero for either sign.
    double d = std::nextafter(edge, 0.0);
    for (int step = 0; step < 3; ++step, d = std::nextafter(d, 2 * edge)) {
      EXPECT_EQ(RadToDeg(d / 180.0 * kPiWidened), SteppedRadToDeg(d / 180.0 * kPiWidened)) << "degrees " << d;
      EXPECT_EQ(DegToRad(d), SteppedDegToRad(d)) << "degrees " << d;
    }
  }
}

}  // namespace
