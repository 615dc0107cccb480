/*
 * Converts curve values between stored and plotted units and examines the shape of one cubic
 * segment. PlottedSlope reduces a tangent vector to a finite slope and leaves the unit change to
 * PlottedValue. The segment methods work from the end values and tangent terms alone and keep no
 * state.
 */
#include "HermiteSegment.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "CurveConstants.h"

namespace orbel::ui {

namespace {

// A tangent whose x is this small is vertical.
constexpr double kVerticalX = 1e-6;
constexpr double kSteep = kSteepestSlope;

}  // namespace

double PlottedValue(double stored, bool rotation) {
  // The same conversion as the Value box, without the reduction into one turn.
  return rotation ? stored / static_cast<double>(kPi) * kDegreesPerHalfTurn : stored;
}

double StoredValue(double plotted, bool rotation) {
  return rotation ? plotted / kDegreesPerHalfTurn * static_cast<double>(kPi) : plotted;
}

double PlottedSlope(float x, float y, bool rotation) {
  const double dx = x;
  const double dy = y;
  if (std::isnan(dx) || std::isnan(dy)) return 0.0;
  double slope = 0.0;
  if (std::abs(dx) <= kVerticalX) {
    slope = dy > 0.0 ? kSteep : dy < 0.0 ? -kSteep : 0.0;
  } else {
    slope = dy / dx;
    if (std::isnan(slope)) return 0.0;  // both infinite
  }
  // The limit applies in stored units, before the conversion, so a rotation slope can reach about
  // 5.73e7 degrees per time unit.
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
  if (std::abs(a) <= scale * 1e-12) {
    if (b != 0.0) keep(-c / b);
    return count;
  }
  const double discriminant = b * b - 4.0 * a * c;
  // At a zero discriminant the slope touches zero without changing sign, which is no turn.
  if (!(discriminant > 0.0) || !std::isfinite(discriminant)) return 0;
  // The stable form of the two roots.
  const double q = -0.5 * (b + std::copysign(std::sqrt(discriminant), b));
  double r0 = q / a;
  double r1 = q != 0.0 ? c / q : r0;
  if (r1 < r0) std::swap(r0, r1);
  keep(r0);
  if (r1 != r0) keep(r1);
  return count;
}

// 0.15 rounds 4/27 (about 0.148) up, so the bound errs on the large side.
double HermiteSegment::Bulge() const { return 0.15 * (std::abs(t0) + std::abs(t1)); }

bool HermiteSegment::Monotonic() const {
  const double rise = y1 - y0;
  // Sufficient but not necessary: a rise of 1 with both terms 3 fails (18 > 9), though
  // TurningPoints finds no turn there.
  return t0 * rise >= 0.0 && t1 * rise >= 0.0 && t0 * t0 + t1 * t1 <= 9.0 * rise * rise;
}

}  // namespace orbel::ui
