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
    // The segment to the next keyframe, as it is drawn. One that leaves or
    // reaches a keyframe steeply shoots as far as the steepest slope drawn
    // takes it, which tells nothing about the curve: only its ends are framed.
    const MadKeyframe& next = keys[i + 1];
    if (IsSteepTangent(keys[i].OutTangentX, keys[i].OutTangentY) || IsSteepTangent(next.InTangentX, next.InTangentY)) {
      continue;
    }
    const double span = next.Time - keys[i].Time;
    const HermiteSegment segment{value, PlottedValue(next.Value, rotation),
                                 span * PlottedSlope(keys[i].OutTangentX, keys[i].OutTangentY, rotation),
                                 span * PlottedSlope(next.InTangentX, next.InTangentY, rotation)};
    if (!std::isfinite(segment.y1) || !std::isfinite(segment.t0) || !std::isfinite(segment.t1)) continue;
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
