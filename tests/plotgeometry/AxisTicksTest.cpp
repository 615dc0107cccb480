// The tick steps and labels of the graph's axes, the marker timeline's ruler
// and the keyframe slider.

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "AxisTicks.h"
#include "CommaLocale.h"

namespace orbel::ui {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Keeps only the labels, in the order of the ticks, so that a whole axis can be compared with one
// list.
std::vector<std::string> Labels(double lo, double hi, double pixels, double spacing) {
  std::vector<std::string> labels;
  for (const AxisTick& tick : Ticks(lo, hi, pixels, spacing)) labels.push_back(tick.label);
  return labels;
}

TEST(AxisTicksTest, LabelsArePlainNumbersAtNiceSteps) {
  struct Case {
    double lo, hi, pixels, spacing;
    std::vector<std::string> labels;
  };
  // The least step is the range times the spacing over the pixels, rounded up to 1, 2 or 5 times a
  // power of ten. In the first row 1.12 * 90 / 600 is 0.168, giving 0.2. With 500 pixels it is
  // 0.2016, just too much for 0.2, so the step jumps to 0.5. The last row shows that a tick
  // exactly on the lower end, -400, is kept.
  const Case cases[] = {
      {-0.06, 1.06, 600, 90, {"0", "0.2", "0.4", "0.6", "0.8", "1"}},
      {-0.06, 1.06, 500, 90, {"0", "0.5", "1"}},
      {-3, 7, 300, 36, {"-2", "0", "2", "4", "6"}},
      {0.0011, 0.0042, 800, 90, {"0.0015", "0.002", "0.0025", "0.003", "0.0035", "0.004"}},
      {999999.95, 1000000.3, 400, 90, {"1000000", "1000000.1", "1000000.2", "1000000.3"}},
      {-1.5e20, 1.5e20, 400, 90, {"-1E+20", "0", "1E+20"}},
      {-400, 60, 200, 36, {"-400", "-300", "-200", "-100", "0"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Labels(c.lo, c.hi, c.pixels, c.spacing), c.labels) << c.lo << ".." << c.hi;
  // An empty, reversed or infinite range, no pixels or a NaN spacing give no ticks at all.
  EXPECT_TRUE(Ticks(1, 1, 100, 10).empty());
  EXPECT_TRUE(Ticks(2, 1, 100, 10).empty());
  EXPECT_TRUE(Ticks(0, kInf, 100, 10).empty());
  EXPECT_TRUE(Ticks(0, 1, 0, 10).empty());
  EXPECT_TRUE(Ticks(0, 1, 100, std::numeric_limits<double>::quiet_NaN()).empty());
}

// Every step is 1, 2 or 5 times a power of ten, the ticks lie in the range at
// least the spacing apart, and each label reads back as its value, also under
// a locale with a decimal comma.
TEST(AxisTicksTest, StepsAreOneTwoOrFiveTimesAPowerOfTenAndLabelsReadBackUnderAnyLocale) {
  // The name is copied because the string setlocale returns may be overwritten by the next call.
  const char* previous = std::setlocale(LC_ALL, nullptr);
  const std::string saved = previous != nullptr ? previous : "C";
  ASSERT_NE(std::setlocale(LC_ALL, orbel_test::kCommaLocale), nullptr)
      << "the " << orbel_test::kCommaLocale << " locale is not installed";
  for (double lo : {-7.3, 0.0, 0.004, 123.0, -1e9}) {
    for (double span : {0.01, 1.0, 37.0, 5000.0, 3e12}) {
      for (double pixels : {300.0, 640.0, 2000.0}) {
        const std::vector<AxisTick> ticks = Ticks(lo, lo + span, pixels, 40.0);
        // Two ticks are sure to fit: at 300 pixels the least step is 40/300 of the span, and
        // rounding up makes it at most 2.5 times as large, a third of the span.
        ASSERT_GE(ticks.size(), 2u) << lo << " " << span << " " << pixels;
        const double step = ticks[1].value - ticks[0].value;
        // The rounding of tick values far from zero, relative to the step.
        const double noise = 8 * std::max(std::abs(ticks.front().value), std::abs(ticks.back().value)) *
                                 std::numeric_limits<double>::epsilon() / step +
                             1e-9;
        // The tolerance grows as the step shrinks against the tick values: near -1e9 with a step
        // of 0.002 it is about 0.0009, while near zero it is little more than 1e-9.
        EXPECT_GE(step / span * pixels, 40.0 * (1 - noise));
        // Divides out the power of ten, so 0.002 leaves 2. The 1e-9 guards a step such as 0.001:
        // if its logarithm came out a hair below -3, floor would give -4 and the mantissa would be
        // 10.
        const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
        EXPECT_TRUE(std::abs(mantissa - 1) < noise || std::abs(mantissa - 2) < 2 * noise ||
                    std::abs(mantissa - 5) < 5 * noise)
            << mantissa;
        for (const AxisTick& tick : ticks) {
          EXPECT_GE(tick.value, lo - span * 1e-12);
          EXPECT_LE(tick.value, lo + span * (1 + 1e-12));
          // Starts as NaN, which equals nothing, so a label that fails to parse cannot match its
          // tick by chance.
          double read = std::numeric_limits<double>::quiet_NaN();
          const auto [end, error] = std::from_chars(tick.label.data(), tick.label.data() + tick.label.size(), read);
          EXPECT_TRUE(error == std::errc() && end == tick.label.data() + tick.label.size()) << tick.label;
          EXPECT_EQ(read, tick.value) << tick.label;
        }
      }
    }
  }
  // The locale belongs to the whole process, so it is put back for the tests that run afterwards.
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(AxisTicksTest, WholeStepsForTheSliderTicks) {
  struct Case {
    double least;
    int step;
  };
  // The result is the smallest 1, 2 or 5 times a power of ten that is not below `least`: 2.0 stays
  // 2, 2.01 gives 5 and 501 gives 1000. It is never below 1, NaN also gives 1, and infinity stops
  // at 1000000000, which still fits an int.
  for (const Case& c : {Case{0.0, 1}, Case{0.3, 1}, Case{1.0, 1}, Case{1.2, 2}, Case{2.0, 2}, Case{2.01, 5},
                        Case{7.0, 10}, Case{10.0, 10}, Case{11.0, 20}, Case{440.0, 500}, Case{501.0, 1000},
                        Case{std::numeric_limits<double>::quiet_NaN(), 1}, Case{kInf, 1000000000}}) {
    EXPECT_EQ(WholeTickStep(c.least), c.step) << c.least;
  }
}

}  // namespace
}  // namespace orbel::ui
