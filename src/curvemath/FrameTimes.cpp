/*
 * Converts times to whole frames and back at a given rate, with a defined result when the rate or
 * the time is unusable.
 */
#include "FrameTimes.h"

#include <cmath>

namespace orbel {

std::optional<double> WholeFrameOf(double time, int rate) {
  if (rate <= 0 || !std::isfinite(time)) return std::nullopt;
  const double frames = time * rate;
  const double whole = std::round(frames);
  if (!std::isfinite(frames) || !(std::abs(frames - whole) <= kOnFrameTolerance)) return std::nullopt;
  // A tiny negative time rounds to -0.0, which is returned as plain 0.0.
  return whole == 0.0 ? 0.0 : whole;
}

double NearestFrameTime(double time, int rate) {
  if (rate <= 0) return time;
  const double snapped = std::round(time * rate) / rate;
  return std::isfinite(snapped) ? snapped : time;
}

}  // namespace orbel
