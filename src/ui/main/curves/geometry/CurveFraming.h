#pragma once

#include "MadKeyframe.h"
#include "PlotMapping.h"

namespace orbel::ui {

// Framing all leaves this share of the span free at each end.
inline constexpr double kFramePadding = 0.08;

// The range that shows the whole drawn curve of the first `count` keyframes:
// every keyframe with a finite time and value, and the highest and lowest
// points of the segments between them (a segment can overshoot its ends),
// padded at both ends. Segments with a steep (vertical) end tangent are
// framed by their ends only. A single time or a flat curve gets a span of its own;
// without any finite keyframe the result is the default range.
CurveRange FramedRange(const MadKeyframe* keys, int count, bool rotation);

}  // namespace orbel::ui
