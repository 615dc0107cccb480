#include "Tangents.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "CurveConstants.h"

namespace orbel {

namespace {

bool IsFinite(const MadKeyframe& key) { return std::isfinite(key.Time) && std::isfinite(key.Value); }

// The slope angle of the line from `from` to `to`, both finite.
double SlopeAngle(const MadKeyframe& from, const MadKeyframe& to) {
  double dv = to.Value - from.Value;
  double dt = to.Time - from.Time;
  if (dt == 0.0) return kQuarterTurnRadians;
  if (!std::isfinite(dv) || !std::isfinite(dt)) {
    // A difference overflowed; halving both sides keeps the ratio and cannot
    // overflow again.
    const double sign = dt < 0.0 ? -1.0 : 1.0;
    dv = to.Value * 0.5 - from.Value * 0.5;
    dt = to.Time * 0.5 - from.Time * 0.5;
    // A subnormal time step can vanish when halved; the slope is then steeper
    // than any double anyway.
    if (dt == 0.0) return std::copysign(std::atan(std::numeric_limits<double>::infinity()), dv * sign);
  }
  return std::atan(dv / dt);
}

void SetTangents(MadKeyframe& key, double angle) {
  key.InTangentX = static_cast<float>(std::cos(angle));
  key.InTangentY = static_cast<float>(std::sin(angle));
  key.OutTangentX = key.InTangentX;
  key.OutTangentY = key.InTangentY;
}

}  // namespace

void RecomputeTangents(MadCurve& curve) {
  const int32_t n = std::min(curve.KeyframeCount, curve.Keyframes.Size());
  if (n <= 0) return;
  auto& keys = curve.Keyframes;
  if (n == 1) {
    SetTangents(keys(1), 0.0);
    return;
  }
  for (int32_t i = 1; i <= n; ++i) {
    const MadKeyframe& from = i < n ? keys(i) : keys(i - 1);
    const MadKeyframe& to = i < n ? keys(i + 1) : keys(i);
    if (!IsFinite(from) || !IsFinite(to)) continue;
    SetTangents(keys(i), SlopeAngle(from, to));
  }
}

}  // namespace orbel
