#pragma once

#include <array>

namespace orbel::ui {

// A stored value as plotted: radians become degrees, not reduced into one turn.
double PlottedValue(double stored, bool rotation);
// A plotted value as stored, before any reduction into one turn.
double StoredValue(double plotted, bool rotation);

// Slopes are drawn at most this steep, in stored units per time unit.
inline constexpr double kSteepestSlope = 1e6;

// The slope of a tangent (x, y) in plotted units per time unit. A vertical
// tangent (x = 0 or nearly) gives the steepest slope of the sign of y, and
// steeper ones are held at it; NaN gives 0.
double PlottedSlope(float x, float y, bool rotation);

// One cubic Hermite segment y(s), s from 0 to 1:
//   y(s) = h00(s) y0 + h01(s) y1 + h10(s) t0 + h11(s) t1
// where t0 and t1 are the end slopes multiplied by the segment's span (its
// tangent terms). Works in any units: plotted values, or pixels.
struct HermiteSegment {
  double y0 = 0.0;
  double y1 = 0.0;
  double t0 = 0.0;
  double t1 = 0.0;

  double At(double s) const {
    const double s2 = s * s;
    const double s3 = s2 * s;
    return (2.0 * s3 - 3.0 * s2 + 1.0) * y0 + (-2.0 * s3 + 3.0 * s2) * y1 + (s3 - 2.0 * s2 + s) * t0 + (s3 - s2) * t1;
  }

  // The parameters s in (0, 1), in increasing order, where the segment turns;
  // returns how many there are (0 to 2).
  int TurningPoints(std::array<double, 2>& turns) const;

  // An upper bound of how far the segment reaches beyond its ends: within its
  // end points plus 4/27 of each tangent term.
  double Bulge() const;

  // True when the segment never turns between its ends (Fritsch and Carlson:
  // both tangent terms along the rise and within a circle of three times it).
  bool Monotonic() const;
};

}  // namespace orbel::ui
