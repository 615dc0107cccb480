#pragma once

#include <cstdint>
#include <string>

#include "MadCurve.h"
#include "MadStatus.h"

namespace orbel::tool {

// The tangents simplify gives the keyframes it keeps: the editor's forward
// slope (each keyframe along the line to the next one kept, the last along
// the line from the one before, as RecomputeTangents sets them), or the
// centred slope of the line between the keyframe's two kept neighbours (the
// ends along the line to their one neighbour), or the tangents each had.
enum class KeptTangents { kForward, kSmooth, kOwn };

struct SimplifyResult {
  std::int32_t keyframesBefore = 0;
  std::int32_t keyframesAfter = 0;
  double largestError = 0.0;  // in stored units (radians for rotation curves)
  double largestErrorTime = 0.0;
  std::string leftAlone;  // why the curve was not simplified, when it could not be
};

// Removes keyframes of `curve` while the curve, evaluated as the graph draws
// it, stays within `tolerance` of the original at every time: measured at the
// original keyframe times and wherever the difference of the two curves
// turns between them (both are cubics there). Keyframes that share their time with a neighbour
// (a jump) and the two ends are always kept; at least two keyframes remain.
//
// The kept keyframes take the tangents of `tangents`, except the keyframes of
// a jump and where the promise cannot be kept so: keyframes on either side of
// a segment that would stray too far even with no keyframe left out between
// them keep their own tangents. When no keyframe can go, the curve stays
// exactly as it was.
//
// Curves of fewer than three keyframes are left alone, as are curves whose
// times are not finite or go back and curves with a value that is not
// finite (`leftAlone` then says why).
//
// A tolerance below 0 or NaN is refused: the failure says so, and `curve`
// and `result` stay as they were.
MadStatus SimplifyCurve(MadCurve& curve, double tolerance, KeptTangents tangents, SimplifyResult& result);

}  // namespace orbel::tool
