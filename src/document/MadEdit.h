#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "MadChanges.h"
#include "MadDocument.h"
#include "MadStatus.h"

namespace orbel {

// The editing operations on a document. Each keeps the list, the count
// stored beside it and the INFO totals (JointMapCount, IndexCount) in step,
// so a caller never adjusts a count by hand. Positions are 1-based, as in the
// document (`curve` is a position in Curves, `marker` in Markers, `jointMap`
// in that marker's JointMaps); a position the document does not hold changes
// nothing.
//
// Each operation records what it changed into `changes` when it is given one
// (see MadChangeSet), so that the change can be undone and redone.
//
// An append refuses, with a message for the user, when a count is already at
// the largest value its 32-bit field can hold.

// A new curve named "New_Animation_Curve_<n>" with keyframes at times 0 and 1
// and flat tangents; it becomes Curves(CurveCount).
MadStatus AppendCurve(MadDocument& doc, MadChangeSet* changes = nullptr);

// What removing a curve did to the channel indices that pointed at it.
struct MadCurveRemoval {
  int64_t unlinkedIndices = 0;    // channel indices that named the curve, now -1
  int64_t unlinkedJointMaps = 0;  // the joint maps that held them
};
// Later curves move down by one. The channel indices follow the curves they
// name: those that named a later curve are lowered by one, those that named
// the removed curve name no curve (-1); the others keep their numbers.
MadCurveRemoval RemoveCurve(MadDocument& doc, int32_t position, MadChangeSet* changes = nullptr);

// A keyframe at time KeyframeCount - 1 (the new count less one), value 0,
// flat tangents, appended as the curve's last keyframe.
MadStatus AppendKeyframe(MadDocument& doc, int32_t curve, MadChangeSet* changes = nullptr);
// Refused while the curve holds fewer than three keyframes.
MadStatus RemoveKeyframe(MadDocument& doc, int32_t curve, int32_t position, MadChangeSet* changes = nullptr);

// Many keyframes at once, for a selection or the clipboard, each in one pass
// over the curve's list (and so is its undo and redo), however many there are.
//
// Removes the keyframes at `positions` (ascending, distinct; positions the
// list does not hold are skipped). Refused, changing nothing, when the curve
// would keep fewer than two keyframes (the message of RemoveKeyframe) or when
// the positions do not rise. No position held changes nothing.
MadStatus RemoveKeyframes(MadDocument& doc, int32_t curve, const std::vector<int32_t>& positions,
                          MadChangeSet* changes = nullptr);
// Puts each entry's keyframe at its position, a position in the list as it
// is after the insertion (ascending, distinct). The keyframes there before
// keep their order and their bits. Refused, changing nothing, when the
// positions do not rise from 1 to at most the list's length after the
// insertion (a position past the end is not moved to it: the caller has
// placed the keyframes by their neighbours, and a place that does not exist
// means those neighbours are not what it thinks), and when the count would
// pass 2147483647.
MadStatus InsertKeyframes(MadDocument& doc, int32_t curve, const std::vector<std::pair<int32_t, MadKeyframe>>& entries,
                          MadChangeSet* changes = nullptr);

// What a paste did: where the pasted keyframes are now.
struct MadPasteResult {
  MadStatus status;
  std::vector<int32_t> positions;  // 1-based, ascending, one per pasted time
};
// Pastes keyframes with their own times (not relative ones) into a curve.
// They are taken in time order (a stable sort by Time); of pasted keyframes
// with the same time only the last in `keys` is kept. Times compare as
// numbers, with ==, so -0.0 and 0.0 are the same time. A pasted keyframe
// whose time some keyframe of the curve has replaces that keyframe's record
// whole (the last such keyframe of the curve, when several have the time),
// sign of a zero time included. The others are inserted before the first
// keyframe of the curve whose time is greater, or at the end: on a curve in
// time order, where they belong; on one whose times go back (or hold NaN,
// which is never greater), still one defined place, after every keyframe
// that comes before the first later one. Nothing else is recomputed: the
// pasted keyframes keep the tangents they carry, every other keyframe keeps
// its bits. Refused, changing nothing, when a pasted time is not finite or
// the curve would pass 2147483647 keyframes. `positions` are those of the
// pasted keyframes afterwards.
MadPasteResult PasteKeyframes(MadDocument& doc, int32_t curve, const std::vector<MadKeyframe>& keys,
                              MadChangeSet* changes = nullptr);

// A new marker "New_Marker_<n>" with the times 0, 1, 0, 1 and no joint map.
MadStatus AppendMarker(MadDocument& doc, MadChangeSet* changes = nullptr);
// The totals lose the marker's joint maps and their indices.
void RemoveMarker(MadDocument& doc, int32_t position, MadChangeSet* changes = nullptr);

// A new joint map "New_Joint_<n>" (numbered per marker) without indices.
MadStatus AppendJointMap(MadDocument& doc, int32_t marker, MadChangeSet* changes = nullptr);
void RemoveJointMap(MadDocument& doc, int32_t marker, int32_t position, MadChangeSet* changes = nullptr);

// A new channel index 0 (the first curve) at the end of the joint map.
MadStatus AppendChannelIndex(MadDocument& doc, int32_t marker, int32_t jointMap, MadChangeSet* changes = nullptr);
void RemoveChannelIndex(MadDocument& doc, int32_t marker, int32_t jointMap, int32_t position,
                        MadChangeSet* changes = nullptr);

// Fields, set as given.
void SetDocumentName(MadDocument& doc, std::string name, MadChangeSet* changes = nullptr);
void SetVersion(MadDocument& doc, int32_t version, MadChangeSet* changes = nullptr);
void SetFramesPerSecond(MadDocument& doc, int32_t rate, MadChangeSet* changes = nullptr);
// `field` 0 to 3: StartTime, EndTime, LoopStartTime, LoopEndTime.
void SetMarkerTime(MadDocument& doc, int32_t marker, int field, float time, MadChangeSet* changes = nullptr);
void SetChannelIndex(MadDocument& doc, int32_t marker, int32_t jointMap, int32_t position, int32_t index,
                     MadChangeSet* changes = nullptr);
void SetInfinities(MadDocument& doc, int32_t curve, int32_t pre, int32_t post, MadChangeSet* changes = nullptr);
// The whole keyframe record; nothing else is recomputed (see KeyframeEdits.h
// for edits of a time or value that recompute the tangents they change).
void SetKeyframe(MadDocument& doc, int32_t curve, int32_t key, const MadKeyframe& keyframe,
                 MadChangeSet* changes = nullptr);

}  // namespace orbel
