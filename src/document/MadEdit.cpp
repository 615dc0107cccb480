/*
 * Carries out the edits of a document: adding, removing and overwriting curves, keyframes,
 * markers, joint maps and channel indices, and setting header fields. Positions count from 1. An
 * addition or removal checks its arguments first, takes the counts before, changes the list
 * together with its stored counts, and then hands both sets of counts and the element to the
 * change set, if one is given. Setters record the old value before they overwrite it.
 * PasteKeyframes is built from InsertKeyframes for new times and SetKeyframe for times the curve
 * already has.
 */
#include "MadEdit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace orbel {

namespace {

// The limits of the int32_t fields that hold the counts. The additions compare with kLargest
// before they add, so that a count cannot overflow.
constexpr int32_t kLargest = std::numeric_limits<int32_t>::max();
constexpr int32_t kSmallest = std::numeric_limits<int32_t>::min();

// A count lowered by the number of elements removed. The totals of a loaded
// file need not match its lists, so the result is held at the lowest value the
// field can take instead of wrapping around.
int32_t Lowered(int32_t total, int64_t removed) {
  // The subtraction is done in 64 bits and only then clamped: -2147483647 lowered by 2 gives
  // -2147483648. A total may go below zero, as 3 lowered by 5 gives -2. The upper bound matters
  // when `removed` is negative, which a stored count can make it.
  return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(total) - removed, kSmallest, kLargest));
}

// The fields not set here keep the values of a default MadKeyframe.
MadKeyframe FlatKeyframe(double time) {
  MadKeyframe key;
  key.Time = time;
  key.InTangentX = 1.0f;
  key.OutTangentX = 1.0f;
  return key;
}

// Positions are 1-based, so 0 and negative numbers are never held, and an empty list holds none.
// The operations ask this before they index a list.
template <typename List>
bool Holds(const List& list, int32_t position) {
  return position >= 1 && position <= list.Size();
}

// Shared by the single and the bulk operations, so that both refuse with the same words.
constexpr const char* kTooFewKeyframes = "Already at <3 keyframes! Can't delete any more keyframes!";
constexpr const char* kKeyframeListFull = "The keyframe list is full: a curve holds at most 2147483647 keyframes.";

// Whether each position is above the one before it.
bool Rising(std::span<const int32_t> positions) {
  // Looks for a neighbouring pair that does not rise. Equal neighbours count as such a pair, so
  // {2, 2, 5} is refused; an empty list or a single position passes.
  return std::adjacent_find(positions.begin(), positions.end(), [](int32_t a, int32_t b) { return a >= b; }) ==
         positions.end();
}

}  // namespace

// The new curve starts with two keyframes, at times 0 and 1, which is also the fewest the keyframe
// removals below leave on a curve.
MadStatus AppendCurve(MadDocument& doc, MadChangeSet* changes) {
  if (doc.CurveCount >= kLargest)
    return MadStatus::Failure("The curve list is full: a document holds at most 2147483647 curves.");
  // Taken before the list or a count is touched; the record needs the counts from both sides of
  // the change.
  const MadCounts before = MadChangeSet::CountsOf(doc, MadListKind::Curves, 0, 0);
  const int32_t n = doc.CurveCount + 1;
  MadCurve curve;
  curve.Name = "New_Animation_Curve_" + std::to_string(n);
  curve.KeyframeCount = 2;
  curve.Keyframes.Append(FlatKeyframe(0.0));
  curve.Keyframes.Append(FlatKeyframe(1.0));
  // The stored count, not the list, decides where the curve goes. With CurveCount 4 the list is
  // brought to 4 elements, and the new curve becomes position 5, named New_Animation_Curve_5, with
  // CurveCount 5.
  doc.Curves.Resize(n - 1);
  const MadCurve& added = doc.Curves.Append(std::move(curve));
  doc.CurveCount = n;
  if (changes != nullptr) {
    changes->Inserted(MadListKind::Curves, 0, 0, doc.Curves.Size(), before,
                      MadChangeSet::CountsOf(doc, MadListKind::Curves, 0, 0), added);
  }
  return MadStatus::Success();
}

// Removes the curve and then repairs the channel indices of all markers, because the curves behind
// it move down by one. The result counts the indices that lost their curve and the joint maps that
// hold at least one of them. A position outside the list changes nothing.
MadCurveRemoval RemoveCurve(MadDocument& doc, int32_t position, MadChangeSet* changes) {
  MadCurveRemoval removal;
  if (!Holds(doc.Curves, position)) return removal;
  // The length before the removal, needed below to tell indices that named a curve from those past
  // the list.
  const int32_t curves = doc.Curves.Size();
  const MadCounts before = MadChangeSet::CountsOf(doc, MadListKind::Curves, 0, 0);
  // Moved out before Remove takes the element from the list, so that the record can keep the whole
  // curve.
  MadCurve removed = std::move(doc.Curves(position));
  doc.Curves.Remove(position);
  doc.CurveCount -= 1;
  if (changes != nullptr) {
    changes->Removed(MadListKind::Curves, 0, 0, position, before,
                     MadChangeSet::CountsOf(doc, MadListKind::Curves, 0, 0), std::move(removed));
  }
  // Index k names the curve at position k + 1. Indices that named no curve
  // before (-1, below it, past the list) name none now either and stay.
  const int32_t removedIndex = position - 1;
  int32_t m = 0;
  for (MadMarker& marker : doc.Markers) {
    ++m;
    int32_t j = 0;
    for (MadJointMap& jointMap : marker.JointMaps) {
      ++j;
      bool unlinked = false;
      int32_t i = 0;
      for (int32_t& index : jointMap.ChannelIndices) {
        ++i;
        const int32_t was = index;
        // Removing position 3 of 5 gives removedIndex 2: an index of 2 becomes -1, 3 becomes 2 and
        // 4 becomes 3, while 0, 1 and anything from 5 up stay.
        if (was == removedIndex) {
          index = -1;
          unlinked = true;
          ++removal.unlinkedIndices;
        } else if (was > removedIndex && was < curves) {
          index = was - 1;
        } else {
          // Skips the recording below, so only indices that changed reach the change set.
          continue;
        }
        if (changes != nullptr) changes->ChannelIndex(m, j, i, was, index);
      }
      // Counted once for the joint map, however many of its indices were unlinked.
      if (unlinked) ++removal.unlinkedJointMaps;
    }
  }
  return removal;
}

// Adds a keyframe at the end of the curve's list. A curve position that is not held counts as
// success with nothing done.
MadStatus AppendKeyframe(MadDocument& doc, int32_t curvePosition, MadChangeSet* changes) {
  if (!Holds(doc.Curves, curvePosition)) return MadStatus::Success();
  MadCurve& curve = doc.Curves(curvePosition);
  if (curve.KeyframeCount >= kLargest) return MadStatus::Failure(kKeyframeListFull);
  const MadCounts before = MadChangeSet::CountsOf(doc, MadListKind::Keyframes, curvePosition, 0);
  const int32_t n = curve.KeyframeCount + 1;
  curve.Keyframes.Resize(n - 1);
  // The time comes from the count alone: a curve with KeyframeCount 2 gets its third keyframe at
  // time 2. The times of the keyframes already there are not looked at.
  const MadKeyframe added = curve.Keyframes.Append(FlatKeyframe(static_cast<double>(n - 1)));
  curve.KeyframeCount = n;
  if (changes != nullptr) {
    changes->Inserted(MadListKind::Keyframes, curvePosition, 0, curve.Keyframes.Size(), before,
                      MadChangeSet::CountsOf(doc, MadListKind::Keyframes, curvePosition, 0), added);
  }
  return MadStatus::Success();
}

MadStatus RemoveKeyframe(MadDocument& doc, int32_t curvePosition, int32_t position, MadChangeSet* changes) {
  if (!Holds(doc.Curves, curvePosition)) return MadStatus::Success();
  MadCurve& curve = doc.Curves(curvePosition);
  // Tested before the keyframe position, so a curve with two keyframes reports the failure
  // whatever position is given. The stored count decides, not the length of the list.
  if (curve.KeyframeCount < 3) return MadStatus::Failure(kTooFewKeyframes);
  if (!Holds(curve.Keyframes, position)) return MadStatus::Success();
  const MadCounts before = MadChangeSet::CountsOf(doc, MadListKind::Keyframes, curvePosition, 0);
  // A copy, because the record needs the keyframe after it has left the list.
  const MadKeyframe removed = curve.Keyframes(position);
  curve.Keyframes.Remove(position);
  curve.KeyframeCount -= 1;
  if (changes != nullptr) {
    changes->Removed(MadListKind::Keyframes, curvePosition, 0, position, before,
                     MadChangeSet::CountsOf(doc, MadListKind::Keyframes, curvePosition, 0), removed);
  }
  return MadStatus::Success();
}

// Removes several keyframes in one step, all or none: both failures return before the curve is
// changed. Positions outside the list are ignored and do not count towards the limit of two
// remaining keyframes.
MadStatus RemoveKeyframes(MadDocument& doc, int32_t curvePosition, const std::vector<int32_t>& positions,
                          MadChangeSet* changes) {
  if (!Holds(doc.Curves, curvePosition)) return MadStatus::Success();
  // The binary searches below, and RemoveAscending after them, rely on this order.
  if (!Rising(positions)) return MadStatus::Failure("The keyframes to delete are not in the order of their positions.");
  MadCurve& curve = doc.Curves(curvePosition);
  const auto from = std::lower_bound(positions.begin(), positions.end(), 1);
  // Cuts off what lies outside the list at both ends: {0, 2, 5, 9} on a list of 6 keyframes leaves
  // {2, 5}.
  const std::vector<int32_t> held(from, std::upper_bound(from, positions.end(), curve.Keyframes.Size()));
  if (held.empty()) return MadStatus::Success();
  const auto removing = static_cast<int64_t>(held.size());
  // `removing` is 64 bits wide, so the difference cannot wrap. With KeyframeCount 6 and two
  // positions held, 4 remain and the removal goes on; with 3 it would leave 1 and is refused.
  if (curve.KeyframeCount - removing < 2) return MadStatus::Failure(kTooFewKeyframes);
  const MadCounts before = MadChangeSet::CountsOf(doc, MadListKind::Keyframes, curvePosition, 0);
  std::vector<MadKeyframe> removed;
  if (changes != nullptr) {
    removed.reserve(held.size());
    // Copied while the positions still fit the list; once keyframes are removed, those behind them
    // have moved.
    for (const int32_t position : held) removed.push_back(curve.Keyframes(position));
  }
  curve.Keyframes.RemoveAscending(held);
  curve.KeyframeCount = static_cast<int32_t>(curve.KeyframeCount - removing);
  if (changes != nullptr) {
    changes->KeyframesRemoved(curvePosition, held, std::move(removed), before,
                              MadChangeSet::CountsOf(doc, MadListKind::Keyframes, curvePosition, 0));
  }
  return MadStatus::Success();
}

// The positions are those the new keyframes have in the finished list, not in the present one.
// Inserting at {2, 5} into 3 keyframes puts the old second and third at 3 and 4. All checks come
// before the first change, so a failure leaves the curve as it was.
MadStatus InsertKeyframes(MadDocument& doc, int32_t curvePosition,
                          const std::vector<std::pair<int32_t, MadKeyframe>>& entries, MadChangeSet* changes) {
  if (!Holds(doc.Curves, curvePosition) || entries.empty()) return MadStatus::Success();
  MadCurve& curve = doc.Curves(curvePosition);
  const auto adding = static_cast<int64_t>(entries.size());
  // The stored count and the list length are tested separately because they need not agree, and
  // both must still fit after the insertion.
  if (curve.KeyframeCount + adding > kLargest || curve.Keyframes.Size() + adding > kLargest)
    return MadStatus::Failure(kKeyframeListFull);
  std::vector<int32_t> positions;
  std::vector<MadKeyframe> keys;
  positions.reserve(entries.size());
  keys.reserve(entries.size());
  for (const auto& [position, key] : entries) {
    positions.push_back(position);
    keys.push_back(key);
  }
  // Since the positions rise, testing the first against 1 and the last against the finished length
  // bounds those between them too.
  if (positions.front() < 1 || positions.back() > curve.Keyframes.Size() + adding || !Rising(positions))
    return MadStatus::Failure(
        "The keyframes to insert are not at rising positions within the list they make: nothing was inserted.");
  const MadCounts before = MadChangeSet::CountsOf(doc, MadListKind::Keyframes, curvePosition, 0);
  curve.Keyframes.InsertAscending(positions, keys);
  curve.KeyframeCount = static_cast<int32_t>(curve.KeyframeCount + adding);
  if (changes != nullptr) {
    // The vectors are given away here, so this must come after InsertAscending has used them.
    changes->KeyframesInserted(curvePosition, std::move(positions), std::move(keys), before,
                               MadChangeSet::CountsOf(doc, MadListKind::Keyframes, curvePosition, 0));
  }
  return MadStatus::Success();
}

// Merges copied keyframes into a curve by time: a time the curve already has overwrites that
// keyframe, and other times are inserted. The positions returned are those of the pasted keyframes
// in the finished list, in rising order.
MadPasteResult PasteKeyframes(MadDocument& doc, int32_t curvePosition, const std::vector<MadKeyframe>& keys,
                              MadChangeSet* changes) {
  MadPasteResult result;
  if (!Holds(doc.Curves, curvePosition) || keys.empty()) return result;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // A NaN time would break the ordering that the sort and the binary searches depend on.
    // Infinite times are refused as well. The check covers all keyframes before anything is
    // changed.
    if (!std::isfinite(keys[i].Time)) {
      result.status =
          MadStatus::Failure("Pasted keyframe " + std::to_string(i + 1) + " of " + std::to_string(keys.size()) +
                             " has no finite time, so it has no place on the curve: nothing was pasted.");
      return result;
    }
  }
  // In time order; of equal times the last pasted, which the stable sort
  // leaves last among them.
  std::vector<MadKeyframe> pasted(keys);
  std::stable_sort(pasted.begin(), pasted.end(),
                   [](const MadKeyframe& a, const MadKeyframe& b) { return a.Time < b.Time; });
  // Compacts in place: `distinct` is the number kept so far and never passes the keyframe being
  // read. Pasted times 2, 1, 2 are sorted to 1, 2, 2 and end as 1, 2, the latter being the one
  // pasted last.
  std::size_t distinct = 0;
  for (const MadKeyframe& key : pasted) {
    if (distinct > 0 && pasted[distinct - 1].Time == key.Time) {
      pasted[distinct - 1] = key;
    } else {
      pasted[distinct++] = key;
    }
  }
  pasted.resize(distinct);

  // The curve's last keyframe of each pasted time (1-based, 0 for none).
  const MadCurve& curve = doc.Curves(curvePosition);
  // A view of the curve's own list, valid only until InsertKeyframes changes it. After that call
  // only the numbers in `replaced` and `places` are used.
  const std::span<const MadKeyframe> old(curve.Keyframes.begin(), curve.Keyframes.end());
  std::vector<int32_t> replaced(pasted.size(), 0);
  // Goes through the curve forwards, so a later keyframe of the same time overwrites the entry of
  // an earlier one. The curve's own times need not be in order, as the binary search runs over the
  // pasted ones.
  for (std::size_t i = 0; i < old.size(); ++i) {
    const double time = old[i].Time;
    const auto at = std::lower_bound(pasted.begin(), pasted.end(), time,
                                     [](const MadKeyframe& key, double t) { return key.Time < t; });
    if (at != pasted.end() && at->Time == time)
      replaced[static_cast<std::size_t>(at - pasted.begin())] = static_cast<int32_t>(i + 1);
  }

  // The others go before the first keyframe that is later. As the pasted
  // times rise, that keyframe is never an earlier one than for the time
  // before, so one pass over the curve finds every place.
  std::vector<std::pair<int32_t, MadKeyframe>> entries;
  std::vector<std::size_t> places;  // of each entry: the curve's keyframes before it
  std::size_t place = 0;
  for (std::size_t j = 0; j < pasted.size(); ++j) {
    if (replaced[j] != 0) continue;
    while (place < old.size() && !(old[place].Time > pasted[j].Time)) ++place;
    places.push_back(place);
    // Adds the entries already placed, because positions refer to the finished list. For curve
    // times 0, 1, 4, 6 and pasted times 1, 2, 5, time 1 is a replacement, time 2 has 2 keyframes
    // before it and goes to 3, and time 5 has 3 and goes to 3 + 1 + 1 = 5.
    entries.emplace_back(static_cast<int32_t>(place + entries.size() + 1), pasted[j]);
  }
  // Comes before the replacements, so a full list leaves the curve untouched. With no entries it
  // succeeds and the replacements still follow.
  result.status = InsertKeyframes(doc, curvePosition, entries, changes);
  if (!result.status) return result;

  result.positions.reserve(pasted.size());
  for (const auto& entry : entries) result.positions.push_back(entry.first);
  for (std::size_t j = 0; j < pasted.size(); ++j) {
    if (replaced[j] == 0) continue;
    // Moved up by the entries inserted before it.
    const auto before =
        std::lower_bound(places.begin(), places.end(), static_cast<std::size_t>(replaced[j])) - places.begin();
    // An entry with p curve keyframes before it moves keyframe r up when p is below r, and
    // `before` counts those. With places {2, 3}, keyframe 2 stays at 2, while keyframe 4 goes to
    // 6.
    const auto position = static_cast<int32_t>(replaced[j] + before);
    SetKeyframe(doc, curvePosition, position, pasted[j], changes);
    result.positions.push_back(position);
  }
  // Needed because the inserted positions were collected first and the replaced ones after them.
  std::sort(result.positions.begin(), result.positions.end());
  return result;
}

// The new marker runs from its default start to time 1, as does its loop. Its number follows from
// MarkerCount, in the way AppendCurve numbers curves.
MadStatus AppendMarker(MadDocument& doc, MadChangeSet* changes) {
  if (doc.MarkerCount >= kLargest)
    return MadStatus::Failure("The marker list is full: a document holds at most 2147483647 markers.");
  const MadCounts before = MadChangeSet::CountsOf(doc, MadListKind::Markers, 0, 0);
  const int32_t n = doc.MarkerCount + 1;
  MadMarker marker;
  marker.Name = "New_Marker_" + std::to_string(n);
  marker.EndTime = 1.0f;
  marker.LoopEndTime = 1.0f;
  doc.Markers.Resize(n - 1);
  const MadMarker& added = doc.Markers.Append(std::move(marker));
  doc.MarkerCount = n;
  if (changes != nullptr) {
    changes->Inserted(MadListKind::Markers, 0, 0, doc.Markers.Size(), before,
                      MadChangeSet::CountsOf(doc, MadListKind::Markers, 0, 0), added);
  }
  return MadStatus::Success();
}

// Takes the marker out with everything it holds and lowers the document's totals for joint maps
// and channel indices to match.
void RemoveMarker(MadDocument& doc, int32_t position, MadChangeSet* changes) {
  if (!Holds(doc.Markers, position)) return;
  const MadCounts before = MadChangeSet::CountsOf(doc, MadListKind::Markers, 0, 0);
  MadMarker& marker = doc.Markers(position);
  int64_t indices = 0;  // up to 2^31 joint maps of up to 2^31 indices each
  // Sums the stored counts, not the list lengths, as the document's totals are kept from stored
  // counts too.
  for (const MadJointMap& jointMap : marker.JointMaps) indices += jointMap.IndexCount;
  doc.JointMapCount = Lowered(doc.JointMapCount, marker.JointCount);
  doc.IndexCount = Lowered(doc.IndexCount, indices);
  // `marker` refers to the list's element and must not be used after the Remove below; the totals
  // have been worked out by now.
  MadMarker removed = std::move(marker);
  doc.Markers.Remove(position);
  doc.MarkerCount -= 1;
  if (changes != nullptr) {
    changes->Removed(MadListKind::Markers, 0, 0, position, before,
                     MadChangeSet::CountsOf(doc, MadListKind::Markers, 0, 0), std::move(removed));
  }
}

MadStatus AppendJointMap(MadDocument& doc, int32_t markerPosition, MadChangeSet* changes) {
  if (!Holds(doc.Markers, markerPosition)) return MadStatus::Success();
  MadMarker& marker = doc.Markers(markerPosition);
  if (marker.JointCount >= kLargest)
    return MadStatus::Failure("The joint list is full: a marker holds at most 2147483647 joint maps.");
  // A joint map raises two counts, the marker's and the document's. Either can be at its limit
  // first, so both are tested before anything changes.
  if (doc.JointMapCount >= kLargest)
    return MadStatus::Failure(
        "The Number of Joint Maps of the document is already 2147483647, the largest it can be: no joint map can "
        "be added.");
  const MadCounts before = MadChangeSet::CountsOf(doc, MadListKind::JointMaps, markerPosition, 0);
  const int32_t n = marker.JointCount + 1;
  MadJointMap jointMap;
  jointMap.Name = "New_Joint_" + std::to_string(n);
  // Brings the list to the length that JointCount gives, so that the joint map added next stands
  // at position n.
  marker.JointMaps.Resize(n - 1);
  const MadJointMap& added = marker.JointMaps.Append(std::move(jointMap));
  marker.JointCount = n;
  doc.JointMapCount += 1;
  if (changes != nullptr) {
    changes->Inserted(MadListKind::JointMaps, markerPosition, 0, marker.JointMaps.Size(), before,
                      MadChangeSet::CountsOf(doc, MadListKind::JointMaps, markerPosition, 0), added);
  }
  return MadStatus::Success();
}

void RemoveJointMap(MadDocument& doc, int32_t markerPosition, int32_t position, MadChangeSet* changes) {
  if (!Holds(doc.Markers, markerPosition)) return;
  MadMarker& marker = doc.Markers(markerPosition);
  if (!Holds(marker.JointMaps, position)) return;
  const MadCounts before = MadChangeSet::CountsOf(doc, MadListKind::JointMaps, markerPosition, 0);
  doc.JointMapCount = Lowered(doc.JointMapCount, 1);
  // Read while the joint map is still in the list: its channel indices go with it and leave the
  // document's total.
  doc.IndexCount = Lowered(doc.IndexCount, marker.JointMaps(position).IndexCount);
  MadJointMap removed = std::move(marker.JointMaps(position));
  marker.JointMaps.Remove(position);
  marker.JointCount -= 1;
  if (changes != nullptr) {
    changes->Removed(MadListKind::JointMaps, markerPosition, 0, position, before,
                     MadChangeSet::CountsOf(doc, MadListKind::JointMaps, markerPosition, 0), std::move(removed));
  }
}

MadStatus AppendChannelIndex(MadDocument& doc, int32_t markerPosition, int32_t jointMapPosition,
                             MadChangeSet* changes) {
  if (!Holds(doc.Markers, markerPosition) || !Holds(doc.Markers(markerPosition).JointMaps, jointMapPosition))
    return MadStatus::Success();
  MadJointMap& jointMap = doc.Markers(markerPosition).JointMaps(jointMapPosition);
  if (jointMap.IndexCount >= kLargest)
    return MadStatus::Failure("The channel list is full: a joint map holds at most 2147483647 channel indices.");
  if (doc.IndexCount >= kLargest)
    return MadStatus::Failure(
        "The Number of Indices of the document is already 2147483647, the largest it can be: no channel index can "
        "be added.");
  const MadCounts before = MadChangeSet::CountsOf(doc, MadListKind::ChannelIndices, markerPosition, jointMapPosition);
  const int32_t n = jointMap.IndexCount + 1;
  jointMap.ChannelIndices.Resize(n - 1);
  // By the rule in RemoveCurve, index 0 names the curve at position 1, so a new entry refers to
  // the first curve if the document has one.
  jointMap.ChannelIndices.Append(0);
  jointMap.IndexCount = n;
  doc.IndexCount += 1;
  if (changes != nullptr) {
    changes->Inserted(MadListKind::ChannelIndices, markerPosition, jointMapPosition, jointMap.ChannelIndices.Size(),
                      before,
                      MadChangeSet::CountsOf(doc, MadListKind::ChannelIndices, markerPosition, jointMapPosition),
                      int32_t{0});
  }
  return MadStatus::Success();
}

// Takes out one entry of the joint map. The indices behind it move up in the list but keep their
// values, since the curves have not moved.
void RemoveChannelIndex(MadDocument& doc, int32_t markerPosition, int32_t jointMapPosition, int32_t position,
                        MadChangeSet* changes) {
  if (!Holds(doc.Markers, markerPosition) || !Holds(doc.Markers(markerPosition).JointMaps, jointMapPosition)) return;
  MadJointMap& jointMap = doc.Markers(markerPosition).JointMaps(jointMapPosition);
  if (!Holds(jointMap.ChannelIndices, position)) return;
  const MadCounts before = MadChangeSet::CountsOf(doc, MadListKind::ChannelIndices, markerPosition, jointMapPosition);
  const int32_t removed = jointMap.ChannelIndices(position);
  jointMap.ChannelIndices.Remove(position);
  jointMap.IndexCount -= 1;
  doc.IndexCount = Lowered(doc.IndexCount, 1);
  if (changes != nullptr) {
    changes->Removed(MadListKind::ChannelIndices, markerPosition, jointMapPosition, position, before,
                     MadChangeSet::CountsOf(doc, MadListKind::ChannelIndices, markerPosition, jointMapPosition),
                     removed);
  }
}

void SetDocumentName(MadDocument& doc, std::string name, MadChangeSet* changes) {
  // An unchanged name is not recorded. The record gets copies, as `name` is still needed for the
  // assignment.
  if (changes != nullptr && name != doc.DocumentName) changes->DocumentName(doc.DocumentName, name);
  doc.DocumentName = std::move(name);
}

void SetVersion(MadDocument& doc, int32_t version, MadChangeSet* changes) {
  // Passed on even when the value stays the same; MadChangeSet::Finish drops the records of fields
  // that ended as they began.
  if (changes != nullptr) changes->Version(doc.Version, version);
  doc.Version = version;
}

void SetFramesPerSecond(MadDocument& doc, int32_t rate, MadChangeSet* changes) {
  if (changes != nullptr) changes->FramesPerSecond(doc.FramesPerSecond, rate);
  doc.FramesPerSecond = rate;
}

void SetMarkerTime(MadDocument& doc, int32_t markerPosition, int field, float time, MadChangeSet* changes) {
  if (!Holds(doc.Markers, markerPosition) || field < 0 || field > 3) return;
  MadMarker& marker = doc.Markers(markerPosition);
  // The order must match the field numbers that MadChangeSet::MarkerTime documents, or a change
  // would be recorded under another field than the one written.
  float* const fields[] = {&marker.StartTime, &marker.EndTime, &marker.LoopStartTime, &marker.LoopEndTime};
  float& stored = *fields[field];
  if (changes != nullptr) changes->MarkerTime(markerPosition, field, stored, time);
  stored = time;
}

void SetChannelIndex(MadDocument& doc, int32_t markerPosition, int32_t jointMapPosition, int32_t position,
                     int32_t index, MadChangeSet* changes) {
  if (!Holds(doc.Markers, markerPosition) || !Holds(doc.Markers(markerPosition).JointMaps, jointMapPosition)) return;
  MadJointMap& jointMap = doc.Markers(markerPosition).JointMaps(jointMapPosition);
  if (!Holds(jointMap.ChannelIndices, position)) return;
  int32_t& stored = jointMap.ChannelIndices(position);
  // `stored` is a reference into the list, so it has to be recorded before the next line
  // overwrites it.
  if (changes != nullptr) changes->ChannelIndex(markerPosition, jointMapPosition, position, stored, index);
  stored = index;
}

// Sets both ends together, and they go into the change set as one record.
void SetInfinities(MadDocument& doc, int32_t curvePosition, int32_t pre, int32_t post, MadChangeSet* changes) {
  if (!Holds(doc.Curves, curvePosition)) return;
  MadCurve& curve = doc.Curves(curvePosition);
  if (changes != nullptr) changes->Infinities(curvePosition, curve.PreInfinity, curve.PostInfinity, pre, post);
  curve.PreInfinity = pre;
  curve.PostInfinity = post;
}

// Replaces the whole keyframe, its time included, without moving it in the list. A caller that
// gives a different time has to see to the order itself; PasteKeyframes passes only a time equal
// to the one stored.
void SetKeyframe(MadDocument& doc, int32_t curvePosition, int32_t key, const MadKeyframe& keyframe,
                 MadChangeSet* changes) {
  if (!Holds(doc.Curves, curvePosition) || !Holds(doc.Curves(curvePosition).Keyframes, key)) return;
  MadKeyframe& stored = doc.Curves(curvePosition).Keyframes(key);
  if (changes != nullptr) changes->Keyframe(curvePosition, key, stored, keyframe);
  stored = keyframe;
}

}  // namespace orbel
