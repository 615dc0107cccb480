#include "Tangents.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "CurveConstants.h"

namespace orbel {

namespace {

bool IsFinite(const MadKeyframe& key) { return std::isfinite(key.Time) && std::isfinite(key.Value); }

// The slope of the line from `from` to `to`, both finite, or the angle of
// its tangent where the slope is no double: the quarter turn for equal times,
// a vertical tangent of the slope's sign where it is steeper than any double.
struct Slope {
  bool isAngle = false;
  double value = 0.0;
};

Slope SlopeBetween(const MadKeyframe& from, const MadKeyframe& to) {
  double dv = to.Value - from.Value;
  double dt = to.Time - from.Time;
  if (dt == 0.0) return {true, kQuarterTurnRadians};
  if (!std::isfinite(dv) || !std::isfinite(dt)) {
    // A difference overflowed; halving both sides keeps the ratio and cannot
    // overflow again.
    const double sign = dt < 0.0 ? -1.0 : 1.0;
    dv = to.Value * 0.5 - from.Value * 0.5;
    dt = to.Time * 0.5 - from.Time * 0.5;
    // A subnormal time step can vanish when halved; the slope is then steeper
    // than any double anyway.
    if (dt == 0.0) return {true, std::copysign(std::atan(std::numeric_limits<double>::infinity()), dv * sign)};
  }
  return {false, dv / dt};
}

void AngleTangent(double angle, float& x, float& y) {
  x = static_cast<float>(std::cos(angle));
  y = static_cast<float>(std::sin(angle));
}

void SetTangents(MadKeyframe& key, float x, float y) {
  key.InTangentX = x;
  key.InTangentY = y;
  key.OutTangentX = x;
  key.OutTangentY = y;
}

// Slopes up to this steepness take the fast path of SlopeTangent.
constexpr double kFastestSlope = 0x1p20;
// Below this size (and above 0) they do not: the error bounds below are
// relative, and hold for normal doubles only.
constexpr double kSmallestFastSlope = 0x1p-1000;

// `value` rounded to a float, when every double within `spread` of it rounds
// to the same float (rounding is monotonic, so testing both ends suffices).
bool NarrowsSafely(double value, double spread, float& out) {
  const float f = static_cast<float>(value);
  if (static_cast<float>(value - spread) != f || static_cast<float>(value + spread) != f) return false;
  out = f;
  return true;
}

}  // namespace

bool FastSlopeTangent(double slope, float& x, float& y) {
  // For a = atan(q): cos a = 1 / sqrt(1 + q^2) and sin a = q cos a. Computed
  // so, c and s are within 2 double ulps (2 * 2^-52, relative) of the true
  // values. The library's cos(atan q) is within
  //   |atan' - a| + 1 ulp <= 2^-52 (|a| sqrt(1 + q^2) + 1)
  //                       <= 2^-52 (1.5708 |q| + 2.6)
  // of the true cosine, relative to it (atan and cos within 1 ulp each; an
  // error e of the angle moves the cosine by at most e, which is e tan a
  // relative to it), and its sin(atan q) within 2^-52 (|a| / |q| + 1) <=
  // 2 * 2^-52 of the true sine. So the library's results lie within
  // 2^-52 (1.5708 |q| + 4.6) of c and s, relative; when every double within
  // 2^-48 (|q| + 2) of them (seven times that) narrows to the same float, the
  // library's do too. For q = 0 both are exact: cos 0 = 1, sin(+-0) = +-0.
  const double magnitude = std::abs(slope);
  if (!(magnitude <= kFastestSlope)) return false;  // also NaN
  if (magnitude < kSmallestFastSlope && magnitude != 0.0) return false;
  const double c = 1.0 / std::sqrt(1.0 + slope * slope);
  const double s = slope * c;
  const double margin = 0x1p-48 * (magnitude + 2.0);
  return NarrowsSafely(c, c * margin, x) && NarrowsSafely(s, std::abs(s) * margin, y);
}

void SlopeTangent(double slope, float& x, float& y) {
  if (FastSlopeTangent(slope, x, y)) return;
  AngleTangent(std::atan(slope), x, y);
}

bool LineTangent(const MadKeyframe& from, const MadKeyframe& to, float& x, float& y) {
  if (!IsFinite(from) || !IsFinite(to)) return false;
  const Slope slope = SlopeBetween(from, to);
  if (slope.isAngle) {
    AngleTangent(slope.value, x, y);
  } else {
    SlopeTangent(slope.value, x, y);
  }
  return true;
}

namespace {

// Keyframe i (0-based) of the first n of `data`, as RecomputeTangents sets it.
void RecomputeTangentOf(MadKeyframe* data, int32_t n, int32_t i) {
  float x = 0.0f;
  float y = 0.0f;
  if (n == 1) {
    AngleTangent(0.0, x, y);
    SetTangents(data[0], x, y);
    return;
  }
  const MadKeyframe& from = i + 1 < n ? data[i] : data[i - 1];
  const MadKeyframe& to = i + 1 < n ? data[i + 1] : data[i];
  if (LineTangent(from, to, x, y)) SetTangents(data[i], x, y);
}

}  // namespace

void RecomputeTangents(MadCurve& curve) {
  const int32_t n = std::min(curve.KeyframeCount, curve.Keyframes.Size());
  if (n <= 0) return;
  MadKeyframe* data = curve.Keyframes.Data();
  for (int32_t i = 0; i < n; ++i) RecomputeTangentOf(data, n, i);
}

int TangentsDependingOn(int32_t n, int32_t k, std::array<int32_t, 3>& keys) {
  if (n <= 0 || k < 1 || k > n) return 0;
  int count = 0;
  // Keyframe i < n takes the line from i to i + 1, the last the line from
  // n - 1 to n: keyframe k is on the lines of k - 1, of k, and of n when it
  // is n - 1 or n.
  if (k > 1) keys[static_cast<std::size_t>(count++)] = k - 1;
  keys[static_cast<std::size_t>(count++)] = k;
  if (k < n && k >= n - 1) keys[static_cast<std::size_t>(count++)] = n;
  return count;
}

void RecomputeTangentAt(MadCurve& curve, int32_t key) {
  const int32_t n = std::min(curve.KeyframeCount, curve.Keyframes.Size());
  if (key < 1 || key > n) return;
  RecomputeTangentOf(curve.Keyframes.Data(), n, key - 1);
}

}  // namespace orbel
