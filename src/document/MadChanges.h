#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "MadDocument.h"

namespace orbel {

// The lists of a document that elements are added to and removed from.
enum class MadListKind : std::uint8_t { Curves, Keyframes, Markers, JointMaps, ChannelIndices };

// An element of one of those lists.
using MadElement = std::variant<MadCurve, MadKeyframe, MadMarker, MadJointMap, int32_t>;

// The counts an addition or removal may change: the four INFO counts and the
// count stored beside the list in its owner (a curve's KeyframeCount, a
// marker's JointCount, a joint map's IndexCount; unused for the document's
// own lists).
struct MadCounts {
  int32_t MarkerCount = 0;
  int32_t CurveCount = 0;
  int32_t JointMapCount = 0;
  int32_t IndexCount = 0;
  int32_t OwnerCount = 0;
  bool operator==(const MadCounts&) const = default;
};

// What one user action changed in a document. The editing operations
// (MadEdit.h, KeyframeEdits.h) record every change they make into the set
// they are given, with the value before and after it, so that the action can
// be taken back and made again bit for bit. A set holds only what changed: a
// typed time the keyframes it changed, a removed curve that curve and the
// channel indices that were moved, a rename the names it changed and where
// the string table changed. Positions are those of the document when the
// change was made, so a set applies only to the document it was recorded on,
// in the state it left it (Redo) or found it (Undo).
class MadChangeSet {
 public:
  MadChangeSet();
  ~MadChangeSet();
  MadChangeSet(MadChangeSet&&) noexcept;
  MadChangeSet& operator=(MadChangeSet&&) noexcept;
  MadChangeSet(const MadChangeSet&) = delete;
  MadChangeSet& operator=(const MadChangeSet&) = delete;

  bool Empty() const;
  std::size_t Size() const;  // records

  // The document as it was before the changes, and as it was after them.
  void Undo(MadDocument& doc) const;
  void Redo(MadDocument& doc) const;

  // Appends the changes of a later set, made right after these: a field
  // that both changed keeps this set's value before and the later one's after.
  void Absorb(MadChangeSet&& later);
  // Drops the records of fields that ended as they began and gives back
  // spare room; for a set that is complete.
  void Finish();

  // Whether a list, a count beside it or a record's name changed, so that the
  // lists that show them need filling again.
  bool ChangesListsOrNames() const;
  // The heap memory the set holds, in bytes, near enough.
  std::size_t MemoryBytes() const;

  // Recording, for the operations. Each gives a field's value before and after.
  void DocumentName(std::string before, std::string after);
  void Version(int32_t before, int32_t after);
  void FramesPerSecond(int32_t before, int32_t after);
  void Keyframe(int32_t curve, int32_t key, const MadKeyframe& before, const MadKeyframe& after);
  void Infinities(int32_t curve, int32_t preBefore, int32_t postBefore, int32_t preAfter, int32_t postAfter);
  // `field` 0 to 3: StartTime, EndTime, LoopStartTime, LoopEndTime.
  void MarkerTime(int32_t marker, int field, float before, float after);
  void ChannelIndex(int32_t marker, int32_t jointMap, int32_t position, int32_t before, int32_t after);
  // A record's name: a marker's (jointMap 0), a joint map's, or a curve's.
  void MarkerName(int32_t marker, std::string before, std::string after);
  void JointMapName(int32_t marker, int32_t jointMap, std::string before, std::string after);
  void CurveName(int32_t curve, std::string before, std::string after);
  // The string table's text `oldText` replaced by `newText` at the given
  // offsets of the table as it was (ascending, not overlapping); `sizeBefore`
  // is the table's length before.
  void StringTableReplaced(std::string_view oldText, std::string_view newText, std::vector<std::size_t> offsets,
                           std::size_t sizeBefore);
  // An element added at `position` of a list, or removed from it, with the
  // counts before and after. `owner` is the curve or marker that holds the
  // list (0 for the document's lists), `jointMap` the joint map of a list of
  // channel indices (0 for the others).
  void Inserted(MadListKind kind, int32_t owner, int32_t jointMap, int32_t position, const MadCounts& before,
                const MadCounts& after, MadElement element);
  void Removed(MadListKind kind, int32_t owner, int32_t jointMap, int32_t position, const MadCounts& before,
               const MadCounts& after, MadElement element);

  // Keyframes of curve `curve` inserted or removed at once: keys[i] at
  // positions[i], positions ascending, in the list that holds the keyframes
  // (after an insertion, before a removal), with the counts before and after
  // (OwnerCount the curve's KeyframeCount). Undone and redone in one pass over
  // the list. Nothing is recorded for no positions.
  void KeyframesInserted(int32_t curve, std::vector<int32_t> positions, std::vector<MadKeyframe> keys,
                         const MadCounts& before, const MadCounts& after);
  void KeyframesRemoved(int32_t curve, std::vector<int32_t> positions, std::vector<MadKeyframe> keys,
                        const MadCounts& before, const MadCounts& after);

  // The counts of `Inserted` and `Removed` as they stand now, for a list of
  // the kind held by `owner` (and `jointMap`).
  static MadCounts CountsOf(const MadDocument& doc, MadListKind kind, int32_t owner, int32_t jointMap);

  struct Record;

 private:
  void Add(Record record);
  void ListChanged(bool inserted, MadListKind kind, int32_t owner, int32_t jointMap, int32_t position,
                   const MadCounts& before, const MadCounts& after, MadElement element);
  void KeyframesSpliced(bool inserted, int32_t curve, std::vector<int32_t> positions, std::vector<MadKeyframe> keys,
                        const MadCounts& before, const MadCounts& after);

  std::vector<Record> changes_;
};

}  // namespace orbel
