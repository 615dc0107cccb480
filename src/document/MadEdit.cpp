#include "MadEdit.h"

#include <algorithm>
#include <limits>
#include <string>

namespace orbel {

namespace {

constexpr int32_t kLargest = std::numeric_limits<int32_t>::max();
constexpr int32_t kSmallest = std::numeric_limits<int32_t>::min();

// A count lowered by the number of elements removed. The totals of a loaded
// file need not match its lists, so the result is held at the lowest value the
// field can take instead of wrapping around.
int32_t Lowered(int32_t total, int64_t removed) {
  return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(total) - removed, kSmallest, kLargest));
}

MadKeyframe FlatKeyframe(double time) {
  MadKeyframe key;
  key.Time = time;
  key.InTangentX = 1.0f;
  key.OutTangentX = 1.0f;
  return key;
}

template <typename List>
bool Holds(const List& list, int32_t position) {
  return position >= 1 && position <= list.Size();
}

}  // namespace

MadStatus AppendCurve(MadDocument& doc) {
  if (doc.CurveCount >= kLargest)
    return MadStatus::Failure("The curve list is full: a document holds at most 2147483647 curves.");
  const int32_t n = doc.CurveCount + 1;
  MadCurve curve;
  curve.Name = "New_Animation_Curve_" + std::to_string(n);
  curve.KeyframeCount = 2;
  curve.Keyframes.Append(FlatKeyframe(0.0));
  curve.Keyframes.Append(FlatKeyframe(1.0));
  doc.Curves.Resize(n - 1);
  doc.Curves.Append(std::move(curve));
  doc.CurveCount = n;
  return MadStatus::Success();
}

void RemoveCurve(MadDocument& doc, int32_t position) {
  if (!Holds(doc.Curves, position)) return;
  doc.Curves.Remove(position);
  doc.CurveCount -= 1;
}

MadStatus AppendKeyframe(MadCurve& curve) {
  if (curve.KeyframeCount >= kLargest)
    return MadStatus::Failure("The keyframe list is full: a curve holds at most 2147483647 keyframes.");
  const int32_t n = curve.KeyframeCount + 1;
  curve.Keyframes.Resize(n - 1);
  curve.Keyframes.Append(FlatKeyframe(static_cast<double>(n - 1)));
  curve.KeyframeCount = n;
  return MadStatus::Success();
}

MadStatus RemoveKeyframe(MadCurve& curve, int32_t position) {
  if (curve.KeyframeCount < 3) return MadStatus::Failure("Already at <3 keyframes! Can't delete any more keyframes!");
  if (!Holds(curve.Keyframes, position)) return MadStatus::Success();
  curve.Keyframes.Remove(position);
  curve.KeyframeCount -= 1;
  return MadStatus::Success();
}

MadStatus AppendMarker(MadDocument& doc) {
  if (doc.MarkerCount >= kLargest)
    return MadStatus::Failure("The marker list is full: a document holds at most 2147483647 markers.");
  const int32_t n = doc.MarkerCount + 1;
  MadMarker marker;
  marker.Name = "New_Marker_" + std::to_string(n);
  marker.EndTime = 1.0f;
  marker.LoopEndTime = 1.0f;
  doc.Markers.Resize(n - 1);
  doc.Markers.Append(std::move(marker));
  doc.MarkerCount = n;
  return MadStatus::Success();
}

void RemoveMarker(MadDocument& doc, int32_t position) {
  if (!Holds(doc.Markers, position)) return;
  const MadMarker& marker = doc.Markers(position);
  int64_t indices = 0;  // up to 2^31 joint maps of up to 2^31 indices each
  for (const MadJointMap& jointMap : marker.JointMaps) indices += jointMap.IndexCount;
  doc.JointMapCount = Lowered(doc.JointMapCount, marker.JointCount);
  doc.IndexCount = Lowered(doc.IndexCount, indices);
  doc.Markers.Remove(position);
  doc.MarkerCount -= 1;
}

MadStatus AppendJointMap(MadDocument& doc, MadMarker& marker) {
  if (marker.JointCount >= kLargest)
    return MadStatus::Failure("The joint list is full: a marker holds at most 2147483647 joint maps.");
  if (doc.JointMapCount >= kLargest)
    return MadStatus::Failure(
        "The Number of Joint Maps of the document is already 2147483647, the largest it can be: no joint map can "
        "be added.");
  const int32_t n = marker.JointCount + 1;
  MadJointMap jointMap;
  jointMap.Name = "New_Joint_" + std::to_string(n);
  marker.JointMaps.Resize(n - 1);
  marker.JointMaps.Append(std::move(jointMap));
  marker.JointCount = n;
  doc.JointMapCount += 1;
  return MadStatus::Success();
}

void RemoveJointMap(MadDocument& doc, MadMarker& marker, int32_t position) {
  if (!Holds(marker.JointMaps, position)) return;
  doc.JointMapCount = Lowered(doc.JointMapCount, 1);
  doc.IndexCount = Lowered(doc.IndexCount, marker.JointMaps(position).IndexCount);
  marker.JointMaps.Remove(position);
  marker.JointCount -= 1;
}

MadStatus AppendChannelIndex(MadDocument& doc, MadJointMap& jointMap) {
  if (jointMap.IndexCount >= kLargest)
    return MadStatus::Failure("The channel list is full: a joint map holds at most 2147483647 channel indices.");
  if (doc.IndexCount >= kLargest)
    return MadStatus::Failure(
        "The Number of Indices of the document is already 2147483647, the largest it can be: no channel index can "
        "be added.");
  const int32_t n = jointMap.IndexCount + 1;
  jointMap.ChannelIndices.Resize(n - 1);
  jointMap.ChannelIndices.Append(0);
  jointMap.IndexCount = n;
  doc.IndexCount += 1;
  return MadStatus::Success();
}

void RemoveChannelIndex(MadDocument& doc, MadJointMap& jointMap, int32_t position) {
  if (!Holds(jointMap.ChannelIndices, position)) return;
  jointMap.ChannelIndices.Remove(position);
  jointMap.IndexCount -= 1;
  doc.IndexCount = Lowered(doc.IndexCount, 1);
}

}  // namespace orbel
