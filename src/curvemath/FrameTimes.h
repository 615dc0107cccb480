#pragma once

#include <optional>

namespace orbel {

// Times in seconds and the frames of a rate in frames per second.

// How near (in frames) a time must lie to a whole frame to count as on it:
// times written as frame / rate come back a few ulps off, times that went
// through single precision or six decimals (0.083333 for frame 2 of 24) a
// little more; a ten-thousandth of a frame is far below what anyone sees.
inline constexpr double kOnFrameTolerance = 1e-4;

// The whole frame number a time lies on, within kOnFrameTolerance; nothing
// when it lies between frames, is not finite, or the rate is 0 or less.
std::optional<double> WholeFrameOf(double time, int rate);

// The time of the frame nearest to `time`: round(time * rate) / rate; the
// time itself when the rate is 0 or less or the result would not be finite.
double NearestFrameTime(double time, int rate);

}  // namespace orbel
