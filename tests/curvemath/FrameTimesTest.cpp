// Times on and between the frames of a rate.

#include "FrameTimes.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace {

TEST(FrameTimes, ATimeIsOnAFrameWithinItsRoundingAndSnapsToTheNearest) {
  struct Case {
    double time;
    int rate;
    // Empty when the time is too far from any frame: 1.999992 frames count as frame 2, but 10.0008
    // do not count as frame 10.
    std::optional<double> frame;
    // Given even for a time that is on no frame. A rate of 0, an infinite time or an overflowing
    // frame count gives the time back unchanged.
    double nearest;
  };
  const Case cases[] = {
      {10.0 / 24.0, 24, 10.0, 10.0 / 24.0},
      {0.1 * 3.0, 30, 9.0, 9.0 / 30.0},         // 0.30000000000000004
      {0.4167, 24, std::nullopt, 10.0 / 24.0},  // 10.0008 frames
      {0.083333, 24, 2.0, 2.0 / 24.0},          // six decimals of frame 2
      {static_cast<double>(static_cast<float>(7.0 / 30.0)), 30, 7.0, 7.0 / 30.0},
      {-1.0 / 30.0, 30, -1.0, -1.0 / 30.0},
      {-0.0, 30, 0.0, -0.0},
      {0.5, 0, std::nullopt, 0.5},
      {std::numeric_limits<double>::infinity(), 24, std::nullopt, std::numeric_limits<double>::infinity()},
      {1e308, 24, std::nullopt, 1e308},  // the frames overflow: kept
  };
  for (const Case& c : cases) {
    // Names the failing row, since both checks below share one loop.
    SCOPED_TRACE(testing::Message() << c.time << " at " << c.rate);
    EXPECT_EQ(orbel::WholeFrameOf(c.time, c.rate), c.frame);
    EXPECT_EQ(orbel::NearestFrameTime(c.time, c.rate), c.nearest);
  }
}

}  // namespace
