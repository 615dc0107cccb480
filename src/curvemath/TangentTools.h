#pragma once

#include <optional>

#include "MadKeyframe.h"

namespace orbel {

// The tangent tools of the curve graph. Each gives a keyframe's tangents anew
// from its neighbours in list order; its time and value stay. Tangents are
// unit vectors in single precision, as RecomputeTangents makes them.
//
//   Flat    (1, 0) on both sides.
//   Linear  the in-tangent along the line from the keyframe before, the
//           out-tangent along the line to the keyframe after; a side with no
//           neighbour takes the other side's.
//   Smooth  both along the line from the keyframe before to the one after
//           (the first and last keyframes: the line to their one neighbour).
//   Align   the out-tangent takes the in-tangent's direction.
//
// A side whose line involves a time or value that is not finite, and an
// in-tangent of no length or not finite for Align, keeps what it had.
enum class TangentTool { Flat, Linear, Smooth, Align };

// Keyframe `index` (0-based) of the first `count` of `keys` with its tangents
// as `tool` sets them.
MadKeyframe WithTangentTool(const MadKeyframe* keys, int count, int index, TangentTool tool);

// A new keyframe on the curve of the first `count` of `keys` at `time`: the
// value the curve has there and both tangents along the curve's slope there,
// in stored units, with the evaluation the graph draws the curve with
// (CurveValueAt and CurveSlopeAt). Inserted at its place in time, it keeps
// the curve's value and slope at `time`; each half of the segment it splits
// is the same cubic as before, up to the rounding of the tangent to floats.
// Nothing when `time` is not finite, a keyframe already has that time, there
// are no keyframes, or their times go back.
std::optional<MadKeyframe> KeyframeOnCurve(const MadKeyframe* keys, int count, double time);

}  // namespace orbel
