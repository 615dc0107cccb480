#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "HermiteCurve.h"
#include "MadCurve.h"
#include "MadStatus.h"

namespace orbel::tool {

// The tangents simplify gives the segments between the keyframes it keeps.
//
// kOwnOrFitted (the default): each segment decides on its own. It keeps the
// tangents its two keyframes had (the first one's out-tangent, the second
// one's in-tangent) where those hold the tolerance; otherwise it takes the
// tangents that fit the values of the keyframes left out between them best
// (least squares, the curve evaluated as the graph draws it). A kept keyframe
// may so get other in- and out-tangents.
//
// kForward: the editor's forward slope (each keyframe along the line to the
// next one kept, the last along the line from the one before, as
// RecomputeTangents sets them). kSmooth: the slope of the line between the
// keyframe's two kept neighbours (the ends along the line to their one
// neighbour). kOwn: the tangents each keyframe had.
//
// Under kForward and kSmooth the keyframes of a jump (two at one time) keep
// their own tangents, as no slope is taken across a jump; and a segment
// between two neighbouring keyframes of the original that those tangents
// would take too far keeps its own (it is then the original segment), so the
// promise always holds.
enum class KeptTangents { kOwnOrFitted, kForward, kSmooth, kOwn };

struct SimplifyResult {
  std::int32_t keyframesBefore = 0;
  std::int32_t keyframesAfter = 0;
  // In the units the curve was measured in: stored units, or for a rotation
  // curve measured in degrees (`degrees`) the degrees the graph plots.
  double largestError = 0.0;
  double largestErrorTime = 0.0;
  std::string leftAlone;  // why the curve was not simplified, when it could not be
};

// How far a segment of the simplified curve strays from the original.
struct SegmentError {
  double worst = 0.0;  // HUGE_VAL for NaN
  double worstTime = 0.0;
};

// The segments a simplified curve can be made of, judged against the
// original one: which tangents the rule gives a segment from one original
// keyframe to a later one, and whether it stays within the tolerance.
// SimplifyCurve chooses among them; the tests search all of them.
//
// The keyframes must have finite times that never go back and finite
// values, at least two of them, and outlive this object. It keeps sums
// between its calls, so one object serves one thread at a time.
class SimplifySegments {
 public:
  // `degrees`: the values are measured, and `tolerance` given, in the degrees
  // the graph plots a rotation curve in (radians / pi * 180 with the editor's
  // pi); otherwise in stored units.
  SimplifySegments(const MadKeyframe* keys, int count, double tolerance, KeptTangents tangents, bool degrees);

  int Count() const { return count_; }
  const MadKeyframe& Key(int k) const { return keys_[k]; }
  double Span(int a, int b) const { return keys_[b].Time - keys_[a].Time; }
  double Tolerance() const { return tolerance_; }
  // A keyframe that stays whatever happens: the two ends and every keyframe
  // that shares its time with a neighbour.
  bool Fixed(int k) const { return fixed_[static_cast<std::size_t>(k)] != 0; }
  // A keyframe that shares its time with a neighbour, which keeps its own tangents under every rule.
  bool Jump(int k) const;
  // The rule looks at the kept keyframe before a segment (kSmooth) and at the
  // one after it (kForward, kSmooth).
  bool LooksBefore() const { return tangents_ == KeptTangents::kSmooth; }
  bool LooksAfter() const { return tangents_ == KeptTangents::kForward || tangents_ == KeptTangents::kSmooth; }

  // The segment from original keyframe a to b (a < b, no fixed keyframe
  // between them) as the rule draws it, with `before` and `after` the kept
  // keyframes on either side of it (-1: none, a is the first or b the last
  // keyframe of the curve): `from` is keyframe a with its out-tangent and
  // `to` keyframe b with its in-tangent. True when it stays within the
  // tolerance of the original at every time from a to b.
  bool Segment(int before, int a, int b, int after, MadKeyframe& from, MadKeyframe& to) const;

  // False when no tangents at all make the segment from a to b hold: even
  // those that fit the keyframes between them best in the least squares
  // leave them farther than the tolerance on average. True otherwise, which
  // says nothing of the rule's own tangents. Cheap for the segments that
  // end at the same keyframe asked one after the other.
  bool CouldHold(int a, int b) const;

  // The segment from original keyframe a to b (a < b) drawn with the out-tangent
  // (outX, outY) at a and the in-tangent (inX, inY) at b: true when it stays
  // within the tolerance, and always for a jump or two neighbouring
  // keyframes (the rules then keep the original segment, as Segment does).
  bool HoldsWith(int a, int b, float outX, float outY, float inX, float inY) const;

  // The tangents at one end of the segment from original keyframe a to b
  // that can make it hold when the other end's tangent is known: those that
  // keep it within the tolerance at every original keyframe between them.
  // The values there are linear in either end's slope term (the span times
  // the plotted slope), so they lie in one range. Every tangent for which
  // HoldsWith is true is in the range; not every one in it makes the segment
  // hold.
  struct TangentRange {
    double span = 0.0;
    double low = -HUGE_VAL;  // of the slope term
    double high = HUGE_VAL;
    bool Empty() const { return !(low <= high); }
  };
  // The in-tangents at b for the out-slope `outSlope` at a (PlottedSlopeOf),
  // or the out-tangents at a for the in-slope `inSlope` at b; each slope
  // known within `slopeError`.
  TangentRange InTangentsThatMayHold(int a, int b, double outSlope, double slopeError) const;
  TangentRange OutTangentsThatMayHold(int a, int b, double inSlope, double slopeError) const;
  // Whether a tangent of the plotted slope `slope`, which may be rounded to a
  // float, lies in `range`.
  static bool InRange(const TangentRange& range, double slope) {
    const double term = range.span * slope;
    const double rounding = 1e-6 * std::abs(term);
    return term + rounding >= range.low && term - rounding <= range.high;
  }
  // The slope of the tangent (x, y) as the curve is measured.
  double PlottedSlopeOf(float x, float y) const;
  // The plotted slope of the tangent the rule (kForward, kSmooth) takes
  // along the line from keyframe `from` to `to`, without making it: the
  // line's own slope, within `error` of the tangent's (which is made of
  // floats), or the tangent's itself (`error` 0) for lines near vertical.
  double LineSlope(int from, int to, double& error) const;

  // How far the segment from a to b, drawn from `from` to `to`, strays from
  // the original at its farthest.
  SegmentError Measure(int a, int b, const MadKeyframe& from, const MadKeyframe& to) const;

  // The tangent the rule (kForward or kSmooth) gives keyframe k when `before`
  // and `after` are the kept keyframes next to it (-1: none); its own
  // tangents for a keyframe of a jump. Both its tangents are set in `key`.
  void RuleTangent(int before, int k, int after, MadKeyframe& key) const;

 private:
  struct Sample {
    double time = 0.0;
    double value = 0.0;
  };

  // Measure, except that it may stop once the segment is past `limit` (the
  // worst distance is then some distance past it) and need not find the
  // worst distance exactly where it is no farther than `noCloser`.
  SegmentError Distance(int a, int b, const MadKeyframe& from, const MadKeyframe& to, double limit,
                        double noCloser) const;
  bool Holds(int a, int b, const MadKeyframe& from, const MadKeyframe& to) const;
  struct LeastSquares {
    bool found = false;    // t0 and t1 are finite
    bool possible = true;  // some tangents might make the segment hold
    double t0 = 0.0;
    double t1 = 0.0;
  };
  LeastSquares Fitted(int a, int b) const;
  TangentRange RangeFor(int a, int b, bool outKnown, double knownSlope, double slopeError) const;
  bool Fit(int a, int b, const LeastSquares& fit, MadKeyframe& from, MadKeyframe& to) const;
  // For the fits of segments ending at b: over the keyframes x between a and
  // b, with u = t_x - t_b and z = y_x - y_b, the sums of u, u^2 .. u^6, of
  // z, z u .. z u^3 and of z^2. Added up once for the few keyframes b last asked
  // for, each sum in the same order whoever asks.
  const std::array<double, 11>& SumsBetween(int a, int b) const;
  // The tangent of the line from keyframe `from` to `to` as the rule sets
  // it (kForward: as RecomputeTangents; kSmooth: the slope, or the quarter
  // turn for equal times); false where a value is not finite.
  bool LineBetween(int from, int to, float& x, float& y) const;

  const MadKeyframe* keys_;
  int count_;
  double tolerance_;
  KeptTangents tangents_;
  bool degrees_;
  std::vector<char> fixed_;
  std::vector<HermiteSegment> original_;  // from keyframe j to j + 1
  // The turning points of the original segments, those of segment j at
  // turns_[turnStarts_[j]] up to turns_[turnStarts_[j + 1]].
  std::vector<Sample> turns_;
  std::vector<std::size_t> turnStarts_;
  struct FitSums {
    int anchor = -1;
    std::uint64_t lastUse = 0;
    std::vector<std::array<double, 11>> sums;  // by the distance of a from b
  };
  mutable std::array<FitSums, 16> fitSums_;
  mutable std::uint64_t uses_ = 0;
  mutable std::size_t lastSums_ = 0;
  // The tangents of the lines between two keyframes the rule took last.
  struct Line {
    int from = -1;
    int to = -1;
    bool found = false;
    float x = 0.0f;
    float y = 0.0f;
  };
  mutable std::array<Line, 256> lines_;
};

// Removes keyframes of `curve` while the curve, evaluated as the graph draws
// it, stays within `tolerance` of the original at every time: measured at the
// original keyframe times and wherever the difference of the two curves
// turns between them (both are cubics there), which takes in the turning
// points of the old and the new segments. Keyframes that share their time
// with a neighbour (a jump) and the two ends are always kept; at least two
// keyframes remain. The kept keyframes and their tangents are chosen for few
// keyframes: from the last keyframe back, each segment reaches about as far
// as it can hold under the rule of `tangents` (see KeptTangents), and of the
// starts near the farthest the one is taken whose own segment then reaches
// farthest back. When no keyframe can go, the curve stays exactly as it
// was.
//
// `degrees`: the curve is measured in the degrees the graph plots a
// rotation curve in, and `tolerance` is given in them (for rotation curves
// only); otherwise in stored units.
//
// Curves of fewer than three keyframes are left alone, as are curves whose
// times are not finite or go back and curves with a value that is not
// finite (`leftAlone` then says why).
//
// A tolerance below 0 or NaN is refused: the failure says so, and `curve`
// and `result` stay as they were.
MadStatus SimplifyCurve(MadCurve& curve, double tolerance, KeptTangents tangents, SimplifyResult& result,
                        bool degrees = false);

}  // namespace orbel::tool
