// The ruler of the marker timeline in frames: ticks on whole frames at 1, 2
// or 5 times a power of ten frames, labelled with the frame number; the
// readout's text of a time.

#include "FrameTicks.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "CommaLocale.h"

namespace orbel::ui {
namespace {

TEST(FrameTicksTest, TicksOnWholeFramesLabelledInFrames) {
  struct Case {
    double lo, hi, pixels, spacing;
    int rate;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {0.0, 1.0, 600, 80, 24, {"0", "5", "10", "15", "20"}},
      {-2.0, 2.0, 400, 80, 24, {"-40", "-20", "0", "20", "40"}},
      {0.0, 1000.0, 500, 80, 60, {"0", "10000", "20000", "30000", "40000", "50000", "60000"}},
      // Zoomed in far: every frame, never a fraction of one.
      {0.0, 0.1, 800, 80, 30, {"0", "1", "2", "3"}},
      {10.01, 10.09, 800, 80, 25, {"251", "252"}},
      {-0.26, 0.0, 600, 80, 50, {"-12", "-10", "-8", "-6", "-4", "-2", "0"}},
      {-0.26, 0.0, 300, 80, 50, {"-10", "-5", "0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lo) + ".." + std::to_string(c.hi) + " at " + std::to_string(c.rate));
    const std::vector<AxisTick> ticks = FrameTicks(c.lo, c.hi, c.pixels, c.spacing, c.rate);
    std::vector<std::string> labels;
    for (const AxisTick& tick : ticks) {
      labels.push_back(tick.label);
      // The value is the frame's time in seconds.
      EXPECT_EQ(tick.value, std::stod(tick.label) / c.rate) << tick.label;
      EXPECT_GE(tick.value, c.lo);
      EXPECT_LE(tick.value, c.hi);
    }
    EXPECT_EQ(labels, c.labels);
  }
}

TEST(FrameTicksTest, WithoutARateTheTicksAreInSecondsAndNothingForAnEmptyRange) {
  for (int rate : {0, -24}) {
    const std::vector<AxisTick> frames = FrameTicks(-0.06, 1.06, 600, 90, rate);
    const std::vector<AxisTick> seconds = Ticks(-0.06, 1.06, 600, 90);
    ASSERT_EQ(frames.size(), seconds.size());
    ASSERT_FALSE(frames.empty());
    for (std::size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(frames[i].value, seconds[i].value);
      EXPECT_EQ(frames[i].label, seconds[i].label);
    }
  }
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(FrameTicks(1, 1, 100, 10, 24).empty());
  EXPECT_TRUE(FrameTicks(2, 1, 100, 10, 24).empty());
  EXPECT_TRUE(FrameTicks(0, inf, 100, 10, 24).empty());
  EXPECT_TRUE(FrameTicks(0, 1, 0, 10, 24).empty());
  // Far out the frame numbers are still whole, at a step of many frames.
  const std::vector<AxisTick> far = FrameTicks(-1e300, 1e300, 600, 80, 24);
  ASSERT_GE(far.size(), 3u);
  for (const AxisTick& tick : far) EXPECT_EQ(std::round(tick.value * 24), tick.value * 24) << tick.label;
}

TEST(FrameTicksTest, TheTimeOfAReadoutInSecondsAndFramesUnderAnyLocale) {
  const char* previous = std::setlocale(LC_ALL, nullptr);
  const std::string saved = previous != nullptr ? previous : "C";
  ASSERT_NE(std::setlocale(LC_ALL, orbel_test::kCommaLocale), nullptr)
      << "the " << orbel_test::kCommaLocale << " locale is not installed";
  struct Case {
    double seconds;
    int rate;
    const char* text;
  };
  for (const Case& c : {Case{1.25, 24, "1.25 s, frame 30"}, Case{1.25, 0, "1.25 s"},
                        Case{1.0 / 24, 24, "0.0417 s, frame 1"}, Case{-0.5, 30, "-0.5 s, frame -15"},
                        Case{0.01, 24, "0.01 s, frame 0.24"}, Case{-0.00001, 24, "0 s, frame 0"}}) {
    EXPECT_EQ(TimeAndFrameText(c.seconds, c.rate), c.text);
  }
  std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
}  // namespace orbel::ui
