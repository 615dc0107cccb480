#include "CurveFraming.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "HermiteSegment.h"

namespace orbel::ui {

namespace {

// The extent lo..hi, padded; a single value gets a span of its own.
void PadAxis(double& lo, double& hi) {
  const double mid = lo * 0.5 + hi * 0.5;
  double half = hi * 0.5 - lo * 0.5;
  if (half <= std::abs(mid) * 1e-9) {
    half = std::max(std::abs(mid) * 0.1, 1.0);
  } else {
    half *= 1.0 + 2.0 * kFramePadding;
  }
  lo = mid - half;
  hi = mid + half;
}

}  // namespace

CurveRange FramedRange(const MadKeyframe* keys, int count, bool rotation) {
  double timeLo = std::numeric_limits<double>::infinity();
  double timeHi = -timeLo;
  double valueLo = timeLo;
  double valueHi = -timeLo;
  const double steep = PlottedValue(kSteepestSlope, rotation);
  const auto take = [&](double value) {
    valueLo = std::min(valueLo, value);
    valueHi = std::max(valueHi, value);
  };
  for (int i = 0; i < count; ++i) {
    const double time = keys[i].Time;
    const double value = PlottedValue(keys[i].Value, rotation);
    if (!std::isfinite(time) || !std::isfinite(value)) continue;
    timeLo = std::min(timeLo, time);
    timeHi = std::max(timeHi, time);
    take(value);
    if (i + 1 >= count) continue;
    // The segment to the next keyframe, as it is drawn.
    const MadKeyframe& next = keys[i + 1];
    const double span = next.Time - time;
    const double outSlope = PlottedSlope(keys[i].OutTangentX, keys[i].OutTangentY, rotation);
    const double inSlope = PlottedSlope(next.InTangentX, next.InTangentY, rotation);
    const HermiteSegment segment{value, PlottedValue(next.Value, rotation), span * outSlope, span * inSlope};
    if (!std::isfinite(segment.y1) || !std::isfinite(segment.t0) || !std::isfinite(segment.t1)) continue;
    // Within what is taken already, even with its largest overshoot: nothing to add.
    const double bulge = segment.Bulge();
    if (std::max(segment.y0, segment.y1) + bulge <= valueHi && std::min(segment.y0, segment.y1) - bulge >= valueLo) {
      continue;
    }
    // One that leaves or reaches a keyframe steeply shoots as far as the
    // steepest slope drawn takes it, which tells nothing about the curve:
    // only its ends are framed.
    if (std::abs(outSlope) >= steep || std::abs(inSlope) >= steep) continue;
    if (segment.Monotonic()) continue;
    std::array<double, 2> turns{};
    const int turning = segment.TurningPoints(turns);
    for (int k = 0; k < turning; ++k) {
      const double extreme = segment.At(turns[static_cast<std::size_t>(k)]);
      if (std::isfinite(extreme)) take(extreme);
    }
  }
  CurveRange range;
  if (timeLo > timeHi) return range;  // no finite keyframe
  PadAxis(timeLo, timeHi);
  PadAxis(valueLo, valueHi);
  return Normalised({timeLo, timeHi, valueLo, valueHi});
}

}  // namespace orbel::ui
