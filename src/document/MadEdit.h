#pragma once

#include <cstdint>

#include "MadDocument.h"
#include "MadStatus.h"

namespace orbel {

// The editing operations on the lists of a document. Each keeps the list, the
// count stored beside it and the INFO totals (JointMapCount, IndexCount) in
// step, so a caller never adjusts a count by hand. Positions are 1-based, as
// in the document; a position the list does not hold changes nothing.
//
// An append refuses, with a message for the user, when a count is already at
// the largest value its 32-bit field can hold.

// A new curve named "New_Animation_Curve_<n>" with keyframes at times 0 and 1
// and flat tangents; it becomes Curves(CurveCount).
MadStatus AppendCurve(MadDocument& doc);
// Later curves move down by one. Channel indices keep their numbers.
void RemoveCurve(MadDocument& doc, int32_t position);

// A keyframe at time KeyframeCount - 1 (the new count less one), value 0,
// flat tangents, appended as the curve's last keyframe.
MadStatus AppendKeyframe(MadCurve& curve);
// Refused while the curve holds fewer than three keyframes.
MadStatus RemoveKeyframe(MadCurve& curve, int32_t position);

// A new marker "New_Marker_<n>" with the times 0, 1, 0, 1 and no joint map.
MadStatus AppendMarker(MadDocument& doc);
// The totals lose the marker's joint maps and their indices.
void RemoveMarker(MadDocument& doc, int32_t position);

// A new joint map "New_Joint_<n>" (numbered per marker) without indices.
MadStatus AppendJointMap(MadDocument& doc, MadMarker& marker);
void RemoveJointMap(MadDocument& doc, MadMarker& marker, int32_t position);

// A new channel index 0 (the first curve) at the end of the joint map.
MadStatus AppendChannelIndex(MadDocument& doc, MadJointMap& jointMap);
void RemoveChannelIndex(MadDocument& doc, MadJointMap& jointMap, int32_t position);

}  // namespace orbel
