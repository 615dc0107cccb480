#pragma once

#include <cstdint>

#include "MadChanges.h"
#include "MadDocument.h"

namespace orbel {

// Keyframe `key` of curve `curve` (1-based positions) moved to `time` and
// `value`, as a typed Time or Value or a drag in the graph sets them. The
// tangents that RecomputeTangents derives from this keyframe (those of the
// keyframe before it, its own, and the last one's when it is one of the last
// two) are recomputed with its arithmetic; every other tangent keeps its bits,
// so tangents set by hand elsewhere on the curve survive. For a curve whose
// tangents are all the computed ones, the result is that of RecomputeTangents
// on the whole curve. Recorded into `changes` when given. A keyframe the
// curve does not hold changes nothing.
void MoveKeyframe(MadDocument& doc, int32_t curve, int32_t key, double time, double value,
                  MadChangeSet* changes = nullptr);

}  // namespace orbel
