#pragma once

#include <array>
#include <cmath>

#include "MadKeyframe.h"

namespace orbel {

// A curve between its keyframes, as the curve graph draws it: neighbouring
// keyframes in list order are joined by a cubic Hermite segment whose end
// slopes are the slopes of the first keyframe's out-tangent and the second
// one's in-tangent. madtool evaluates curves with the same routines.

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

  // At s = 0 and s = 1 exactly the end values, whatever the tangent terms
  // (an infinite one would give 0 * inf there, and -0.0 would become 0).
  double At(double s) const {
    if (s == 0.0) return y0;
    if (s == 1.0) return y1;
    const double s2 = s * s;
    const double s3 = s2 * s;
    return (2.0 * s3 - 3.0 * s2 + 1.0) * y0 + (-2.0 * s3 + 3.0 * s2) * y1 + (s3 - 2.0 * s2 + s) * t0 + (s3 - s2) * t1;
  }

  // dy/ds at s; divided by the span, the slope per time unit.
  double DerivativeAt(double s) const {
    const double a = 6.0 * (y0 - y1) + 3.0 * t0 + 3.0 * t1;
    const double b = -6.0 * (y0 - y1) - 4.0 * t0 - 2.0 * t1;
    return (a * s + b) * s + t0;
  }

  // The parameters s in (0, 1), in increasing order, where the segment turns;
  // returns how many there are (0 to 2).
  int TurningPoints(std::array<double, 2>& turns) const;

  // An upper bound of how far the segment reaches beyond its ends: within its
  // end points plus 4/27 of each tangent term.
  double Bulge() const { return 0.15 * (std::abs(t0) + std::abs(t1)); }

  // True when the segment never turns between its ends (Fritsch and Carlson:
  // both tangent terms along the rise and within a circle of three times it).
  bool Monotonic() const;
};

// The segment from keyframe `a` to keyframe `b` in plotted units, exactly as
// the graph builds it: the plotted values, and the plotted slopes of a's
// out-tangent and b's in-tangent times the span b.Time - a.Time.
HermiteSegment SegmentBetween(const MadKeyframe& a, const MadKeyframe& b, bool rotation);

// True when the first `count` keyframes have finite times that never go back
// (equal times are allowed): the curve then has one value at each time.
bool TimesNeverGoBack(const MadKeyframe* keys, int count);

// The curve's value at `time`, in plotted units, for keyframes whose times
// never go back (TimesNeverGoBack): on the segment from the last keyframe at
// or before `time` to the next one; before the first keyframe the first one's
// value and from the last keyframe on the last one's value. Where several
// keyframes share a time, the last of them holds from that time on. At its
// own time a keyframe (the last of its time) gives exactly its own plotted
// value, however steep or long its segment. No keyframes give NaN.
double CurveValueAt(const MadKeyframe* keys, int count, double time, bool rotation);

// The curve's slope at `time` in plotted units per time unit, under the same
// rules, from the left (`fromLeft`) or from the right: within a segment both
// are its derivative; at a keyframe they are the slopes of its in- and
// out-tangent as drawn; before the first and after the last keyframe the
// curve is flat (0).
double CurveSlopeAt(const MadKeyframe* keys, int count, double time, bool rotation, bool fromLeft);

// The keyframe that starts the segment holding `time`: the last one at or
// before it, -1 before the first. Keyframes whose times never go back.
int SegmentStartAt(const MadKeyframe* keys, int count, double time);

}  // namespace orbel
