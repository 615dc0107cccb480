/*
 * Evaluates keyframed curves as cubic Hermite segments in plotted units. A binary search finds the
 * two keyframes around a time, SegmentBetween turns them into a HermiteSegment, and that is
 * evaluated at the fraction of the span already covered. The searches rely on times that never go
 * back; callers establish that with TimesNeverGoBack, since the evaluating functions do not test
 * it.
 */
#include "HermiteCurve.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "AngleConversion.h"
#include "CurveConstants.h"

namespace orbel {

namespace {

// A tangent whose x is this small is vertical.
constexpr double kVerticalX = 1e-6;
constexpr double kSteep = kSteepestSlope;

}  // namespace

double PlottedValue(double stored, bool rotation) {
  // The same conversion as the Value box.
  return rotation ? DegreesOf(stored) : stored;
}

double StoredValue(double plotted, bool rotation) { return rotation ? RadiansOf(plotted) : plotted; }

double PlottedSlope(float x, float y, bool rotation) {
  const double dx = x;
  const double dy = y;
  if (std::isnan(dx) || std::isnan(dy)) return 0.0;
  double slope = 0.0;
  // Only the sign of y decides here, so (-1e-7, 1) also gives the positive limit.
  if (std::abs(dx) <= kVerticalX) {
    slope = dy > 0.0 ? kSteep : dy < 0.0 ? -kSteep : 0.0;
  } else {
    slope = dy / dx;
    if (std::isnan(slope)) return 0.0;  // both infinite
  }
  // Clamping before converting keeps the limit in stored units, so a rotation curve is held at 1e6
  // radians, not degrees, per time unit.
  return PlottedValue(std::clamp(slope, -kSteep, kSteep), rotation);
}

int HermiteSegment::TurningPoints(std::array<double, 2>& turns) const {
  // y'(s) = a s^2 + b s + c
  const double a = 6.0 * (y0 - y1) + 3.0 * t0 + 3.0 * t1;
  const double b = -6.0 * (y0 - y1) - 4.0 * t0 - 2.0 * t1;
  const double c = t0;
  int count = 0;
  const auto keep = [&](double s) {
    if (s > 0.0 && s < 1.0) turns[static_cast<std::size_t>(count++)] = s;
  };
  const double scale = std::max({std::abs(a), std::abs(b), std::abs(c)});
  if (!(scale > 0.0) || !std::isfinite(scale)) return 0;
  // Relative to the largest coefficient, so the test works for pixels and plotted values alike.
  // Here y' is practically a line: with y0 = y1 = 0, t0 = 1, t1 = -1, a is 0, b is -2 and c is 1,
  // which turns at s = 0.5.
  if (std::abs(a) <= scale * 1e-12) {
    if (b != 0.0) keep(-c / b);
    return count;
  }
  const double discriminant = b * b - 4.0 * a * c;
  // A discriminant of 0 is a double root: the slope touches zero there without changing sign, so
  // it is no turn.
  if (!(discriminant > 0.0) || !std::isfinite(discriminant)) return 0;
  // The stable form of the two roots.
  const double q = -0.5 * (b + std::copysign(std::sqrt(discriminant), b));
  // q adds two terms of the same sign, so nothing cancels, and the other root follows from the
  // product of the roots, c / a. For a = 6, b = -6, c = 1, q is about 4.73, giving 0.789 and
  // 0.211, which the swap puts in order.
  double r0 = q / a;
  double r1 = q != 0.0 ? c / q : r0;
  if (r1 < r0) std::swap(r0, r1);
  keep(r0);
  if (r1 != r0) keep(r1);
  return count;
}

bool HermiteSegment::Monotonic() const {
  const double rise = y1 - y0;
  // Sufficient but not necessary: with a rise of 1 and both terms 3, the sum 18 exceeds 9 and this
  // is false, although the derivative 3(2s - 1)^2 never changes sign.
  return t0 * rise >= 0.0 && t1 * rise >= 0.0 && t0 * t0 + t1 * t1 <= 9.0 * rise * rise;
}

HermiteSegment SegmentBetween(const MadKeyframe& a, const MadKeyframe& b, bool rotation) {
  const double span = b.Time - a.Time;
  return HermiteSegment{PlottedValue(a.Value, rotation), PlottedValue(b.Value, rotation),
                        span * PlottedSlope(a.OutTangentX, a.OutTangentY, rotation),
                        span * PlottedSlope(b.InTangentX, b.InTangentY, rotation)};
}

bool TimesNeverGoBack(const MadKeyframe* keys, int count) {
  for (int i = 0; i < count; ++i) {
    if (!std::isfinite(keys[i].Time) || (i > 0 && keys[i].Time < keys[i - 1].Time)) return false;
  }
  return true;
}

int SegmentStartAt(const MadKeyframe* keys, int count, double time) {
  const MadKeyframe* after =
      std::upper_bound(keys, keys + count, time, [](double t, const MadKeyframe& key) { return t < key.Time; });
  // For times 0, 1, 1, 2 and `time` 1 the first later keyframe is at 3, so the result is 2, the
  // last of the equal ones.
  return static_cast<int>(after - keys) - 1;
}

double CurveValueAt(const MadKeyframe* keys, int count, double time, bool rotation) {
  if (count <= 0) return std::numeric_limits<double>::quiet_NaN();
  const int i = SegmentStartAt(keys, count, time);
  if (i < 0) return PlottedValue(keys[0].Value, rotation);
  if (i + 1 >= count) return PlottedValue(keys[count - 1].Value, rotation);
  // b is strictly later than `time` and a is not, so the span divided by below is above 0 even
  // where keyframes share a time.
  const MadKeyframe& a = keys[i];
  const MadKeyframe& b = keys[i + 1];
  // The graph places the point of parameter s at a.Time + s * span.
  return SegmentBetween(a, b, rotation).At((time - a.Time) / (b.Time - a.Time));
}

double CurveSlopeAt(const MadKeyframe* keys, int count, double time, bool rotation, bool fromLeft) {
  if (count <= 0) return std::numeric_limits<double>::quiet_NaN();
  if (fromLeft) {
    // The segment that ends at or after `time`, coming from before it.
    const MadKeyframe* at =
        std::lower_bound(keys, keys + count, time, [](const MadKeyframe& key, double t) { return key.Time < t; });
    const int j = static_cast<int>(at - keys);
    if (j == count) return 0.0;
    // Tested before j == 0 so that the first keyframe still gives its in-tangent at its own time.
    // Among equal times lower_bound finds the first one, whose in-tangent is what meets the curve
    // from the left.
    if (keys[j].Time == time) return PlottedSlope(keys[j].InTangentX, keys[j].InTangentY, rotation);
    if (j == 0) return 0.0;
    const MadKeyframe& a = keys[j - 1];
    const double span = keys[j].Time - a.Time;
    return SegmentBetween(a, keys[j], rotation).DerivativeAt((time - a.Time) / span) / span;
  }
  const int i = SegmentStartAt(keys, count, time);
  if (i < 0) return 0.0;
  if (keys[i].Time == time) return PlottedSlope(keys[i].OutTangentX, keys[i].OutTangentY, rotation);
  if (i + 1 >= count) return 0.0;
  const MadKeyframe& a = keys[i];
  const double span = keys[i + 1].Time - a.Time;
  // DerivativeAt is per unit of s; dividing by the span makes it per time unit.
  return SegmentBetween(a, keys[i + 1], rotation).DerivativeAt((time - a.Time) / span) / span;
}

}  // namespace orbel
