/*
 * Keeps the edits made to a MadDocument as records of before and after, and replays them backwards
 * or forwards. The recording methods only describe a change; the document is written by Undo and
 * Redo, which visit the records and pass each to the Apply overload for its type. Recording goes
 * through Add, which folds repeated changes of one field into one record; Absorb joins a later set
 * to this one, and Finish drops records that ended where they began. A record names its target by
 * position in the lists as they stood at that point of the sequence, so the order of the records
 * must be kept.
 */
#include "MadChanges.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

namespace orbel {

namespace {

// Fields compare by their bits, so that a NaN that stays the same NaN is no
// change and -0 is one from +0.
template <typename T>
bool SameBits(const T& a, const T& b) {
  // A type such as std::string would compare its pointers and not its text, so types of that sort
  // are refused at compile time; texts are compared by the Unchanged overloads instead.
  static_assert(std::is_trivially_copyable_v<T>);
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

struct TextPair {
  std::string before;
  std::string after;
};

struct DocumentNameChange {
  std::unique_ptr<TextPair> text;
};

struct HeaderChange {
  bool framesPerSecond = false;  // else Version
  int32_t before = 0;
  int32_t after = 0;
};

// Holds the whole keyframe on both sides, so one record covers a change of its time, value and
// tangents together.
struct KeyframeChange {
  int32_t curve = 0;
  int32_t key = 0;
  MadKeyframe before;
  MadKeyframe after;
};

// Index 0 is PreInfinity and index 1 PostInfinity; the two travel together, so changing one also
// records the unchanged other.
struct InfinityChange {
  int32_t curve = 0;
  int32_t before[2] = {};
  int32_t after[2] = {};
};

// The field number is the one TimeField maps to a member: 0 StartTime, 1 EndTime, 2 LoopStartTime,
// anything else LoopEndTime.
struct MarkerTimeChange {
  int32_t marker = 0;
  int32_t field = 0;
  float before = 0.0f;
  float after = 0.0f;
};

struct ChannelChange {
  int32_t marker = 0;
  int32_t jointMap = 0;
  int32_t position = 0;
  int32_t before = 0;
  int32_t after = 0;
};

enum class NameOwner : std::uint8_t { Marker, JointMap, Curve };

struct NameChange {
  NameOwner owner = NameOwner::Curve;
  int32_t first = 0;   // the marker or curve
  int32_t second = 0;  // the joint map
  std::unique_ptr<TextPair> text;
};

// Enough to turn the table either way without keeping a copy of it: the two texts, where the old
// one stood, and the size that tells Retext whether the table is still the one recorded.
struct TableEdit {
  std::string oldText;
  std::string newText;
  std::vector<std::size_t> offsets;  // in the table as it was
  std::size_t sizeBefore = 0;
};

struct TableChange {
  std::unique_ptr<TableEdit> edit;
};

// What owner means depends on kind: the curve for Keyframes, the marker for JointMaps and
// ChannelIndices, unused for Curves and Markers. jointMap is read for ChannelIndices only. The
// element is kept in both directions, since undoing a removal needs it as much as redoing an
// insertion.
struct ListChange {
  MadListKind kind = MadListKind::Curves;
  bool inserted = false;
  int32_t owner = 0;
  int32_t jointMap = 0;
  int32_t position = 0;
  MadCounts before;
  MadCounts after;
  std::unique_ptr<MadElement> element;
};

// The two vectors run in parallel: keys[i] belongs at positions[i]. For a list A C E that becomes
// A B C D E, the positions are 1 and 3, whether B and D are being put in or taken out.
struct KeyframeSplice {
  std::vector<int32_t> positions;  // ascending, in the longer list
  std::vector<MadKeyframe> keys;   // the keyframe at each position
};

// Keyframes inserted into a curve's list at once, or removed from it.
struct SpliceChange {
  int32_t curve = 0;
  bool inserted = false;
  MadCounts before;
  MadCounts after;
  std::unique_ptr<KeyframeSplice> splice;
};

float& TimeField(MadMarker& marker, int32_t field) {
  switch (field) {
    case 0:
      return marker.StartTime;
    case 1:
      return marker.EndTime;
    case 2:
      return marker.LoopStartTime;
    default:
      return marker.LoopEndTime;
  }
}

// The reference is looked up by position on each call, so it is right only while the document's
// lists are as they were when the record was made.
std::string& NameOf(MadDocument& doc, const NameChange& change) {
  switch (change.owner) {
    case NameOwner::Marker:
      return doc.Markers(change.first).Name;
    case NameOwner::JointMap:
      return doc.Markers(change.first).JointMaps(change.second).Name;
    default:
      return doc.Curves(change.first).Name;
  }
}

// The table turned from one text into the other at the recorded places, when
// it still holds the text it is turned from there. A save builds the table
// anew from the names, so after one it holds neither; it is then left as the
// save made it, which is what the next save makes of the names anyway.
void Retext(std::string& table, const TableEdit& edit, bool undo) {
  // The text to be found is the one the last replay left there: the new one when undoing, the old
  // one when redoing.
  const std::string& from = undo ? edit.newText : edit.oldText;
  const std::string& to = undo ? edit.oldText : edit.newText;
  const auto hits = static_cast<std::ptrdiff_t>(edit.offsets.size());
  const auto grow = static_cast<std::ptrdiff_t>(edit.newText.size()) - static_cast<std::ptrdiff_t>(edit.oldText.size());
  // With "Arm" replaced by "Elbow" at offsets 4 and 10 in a table of 14 bytes, grow is 2: a redo
  // expects 14 bytes and an undo 14 + 2 * 2 = 18. Any other size means the table has been rebuilt,
  // and it is left alone.
  const std::ptrdiff_t sizeNow = static_cast<std::ptrdiff_t>(edit.sizeBefore) + (undo ? hits * grow : 0);
  if (static_cast<std::ptrdiff_t>(table.size()) != sizeNow) return;
  // Where hit i stands in the table as it is now.
  const auto at = [&](std::ptrdiff_t i) {
    // When undoing, each earlier hit has already shifted the later ones by grow. In the example
    // above hit 0 is still at 4, but hit 1 is at 10 + 2 = 12. Signed arithmetic is needed because
    // grow is negative when the new text is shorter.
    return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(edit.offsets[static_cast<std::size_t>(i)]) +
                                    (undo ? i * grow : 0));
  };
  // Every place is checked before anything is written, so the table is either turned at all of its
  // hits or not touched.
  for (std::ptrdiff_t i = 0; i < hits; ++i) {
    if (table.compare(at(i), from.size(), from) != 0) return;
  }
  std::string result;
  result.reserve(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(edit.sizeBefore) + (undo ? 0 : hits * grow)));
  std::size_t from0 = 0;
  // Copies the stretch between the previous hit and this one, then the replacement. The offsets
  // must ascend without overlapping, or at(i) - from0 would wrap round to a huge length.
  for (std::ptrdiff_t i = 0; i < hits; ++i) {
    result.append(table, from0, at(i) - from0);
    result.append(to);
    from0 = at(i) + from.size();
  }
  result.append(table, from0);
  table = std::move(result);
}

// Writes back recorded numbers and does not count the lists, so counts that disagreed with the
// lists before an edit come back exactly as they were.
void SetCounts(MadDocument& doc, const MadCounts& counts) {
  doc.MarkerCount = counts.MarkerCount;
  doc.CurveCount = counts.CurveCount;
  doc.JointMapCount = counts.JointMapCount;
  doc.IndexCount = counts.IndexCount;
}

// T must be the type the element holds, or std::get throws std::bad_variant_access. The element is
// taken as const, so the record still has it for the next undo or redo.
template <typename T, typename List>
void Put(List& list, bool insert, int32_t position, const MadElement& element) {
  if (insert) {
    list.Insert(position, std::get<T>(element));
  } else {
    list.Remove(position);
  }
}

// Undoing an insertion is a removal and undoing a removal is an insertion, at the same position in
// both cases. The counts follow the direction: those before the change for an undo, those after it
// for a redo.
void ApplyList(MadDocument& doc, const ListChange& change, bool undo) {
  const bool insert = undo ? !change.inserted : change.inserted;
  const MadCounts& counts = undo ? change.before : change.after;
  switch (change.kind) {
    case MadListKind::Curves:
      Put<MadCurve>(doc.Curves, insert, change.position, *change.element);
      break;
    case MadListKind::Keyframes: {
      MadCurve& curve = doc.Curves(change.owner);
      Put<MadKeyframe>(curve.Keyframes, insert, change.position, *change.element);
      // The owner holds its own count beside its list, and both have to move together; the
      // document's totals follow in SetCounts at the end.
      curve.KeyframeCount = counts.OwnerCount;
      break;
    }
    case MadListKind::Markers:
      Put<MadMarker>(doc.Markers, insert, change.position, *change.element);
      break;
    case MadListKind::JointMaps: {
      MadMarker& marker = doc.Markers(change.owner);
      Put<MadJointMap>(marker.JointMaps, insert, change.position, *change.element);
      marker.JointCount = counts.OwnerCount;
      break;
    }
    case MadListKind::ChannelIndices: {
      MadJointMap& jointMap = doc.Markers(change.owner).JointMaps(change.jointMap);
      Put<int32_t>(jointMap.ChannelIndices, insert, change.position, *change.element);
      jointMap.IndexCount = counts.OwnerCount;
      break;
    }
  }
  SetCounts(doc, counts);
}

// Both ways in one pass over the list: the positions are those of the list
// with the keyframes, so the same ones serve the insertion and the removal.
void ApplySplice(MadDocument& doc, const SpliceChange& change, bool undo) {
  const bool insert = undo ? !change.inserted : change.inserted;
  const MadCounts& counts = undo ? change.before : change.after;
  MadCurve& curve = doc.Curves(change.curve);
  if (insert) {
    curve.Keyframes.InsertAscending(change.splice->positions, change.splice->keys);
  } else {
    curve.Keyframes.RemoveAscending(change.splice->positions);
  }
  curve.KeyframeCount = counts.OwnerCount;
  SetCounts(doc, counts);
}

// Marks the records that overwrite one field in place. Add merges only these, and the generic
// Unchanged compares only these; a new record type of that sort has to be listed here and given a
// SameField overload.
template <typename Change>
constexpr bool kIsField = std::is_same_v<Change, DocumentNameChange> || std::is_same_v<Change, HeaderChange> ||
                          std::is_same_v<Change, KeyframeChange> || std::is_same_v<Change, InfinityChange> ||
                          std::is_same_v<Change, MarkerTimeChange> || std::is_same_v<Change, ChannelChange>;

// Whether two records of fields change the same field.
bool SameField(const DocumentNameChange&, const DocumentNameChange&) { return true; }
// Version and FramesPerSecond share this record type, so without the flag a change of one would be
// merged into the other.
bool SameField(const HeaderChange& a, const HeaderChange& b) { return a.framesPerSecond == b.framesPerSecond; }
bool SameField(const KeyframeChange& a, const KeyframeChange& b) { return a.curve == b.curve && a.key == b.key; }
bool SameField(const InfinityChange& a, const InfinityChange& b) { return a.curve == b.curve; }
bool SameField(const MarkerTimeChange& a, const MarkerTimeChange& b) {
  return a.marker == b.marker && a.field == b.field;
}
bool SameField(const ChannelChange& a, const ChannelChange& b) {
  return a.marker == b.marker && a.jointMap == b.jointMap && a.position == b.position;
}

// The later value of a field taken into the record of its earlier change.
void TakeAfter(DocumentNameChange& into, DocumentNameChange& later) { into.text->after = std::move(later.text->after); }
// A byte copy serves here because the after of an InfinityChange is an array, which cannot be
// assigned. DocumentNameChange needs its own overload above, as its text lies behind a pointer.
template <typename Change>
void TakeAfter(Change& into, const Change& later) {
  std::memcpy(&into.after, &later.after, sizeof(into.after));
}

// The overloads for texts are chosen before the template below, which could not reach a before and
// after held in a TextPair.
bool Unchanged(const DocumentNameChange& c) { return c.text->before == c.text->after; }
bool Unchanged(const NameChange& c) { return c.text->before == c.text->after; }
template <typename Change>
bool Unchanged(const Change& c) {
  if constexpr (kIsField<Change>) {
    return SameBits(c.before, c.after);
  } else {
    // Additions, removals and table edits count as changes whatever they contain, so Finish keeps
    // them.
    return false;
  }
}

// An estimate for MemoryBytes: strings count by their capacity, lists by their number of elements,
// and a marker adds up its joint maps through the same visitor.
std::size_t ElementBytes(const MadElement& element) {
  struct {
    std::size_t operator()(const MadCurve& c) const {
      return sizeof(MadCurve) + c.Name.capacity() + static_cast<std::size_t>(c.Keyframes.Size()) * sizeof(MadKeyframe);
    }
    std::size_t operator()(const MadKeyframe&) const { return sizeof(MadKeyframe); }
    std::size_t operator()(const MadJointMap& j) const {
      return sizeof(MadJointMap) + j.Name.capacity() + static_cast<std::size_t>(j.ChannelIndices.Size()) * 4;
    }
    std::size_t operator()(const MadMarker& m) const {
      std::size_t bytes = sizeof(MadMarker) + m.Name.capacity();
      for (const MadJointMap& j : m.JointMaps) bytes += (*this)(j);
      return bytes;
    }
    std::size_t operator()(int32_t) const { return sizeof(int32_t); }
  } size;
  return sizeof(MadElement) + std::visit(size, element);
}

}  // namespace

// Exactly one kind of change per record. Texts, elements and splices lie behind unique_ptr, which
// keeps the far more frequent field records small and makes a record movable but not copyable.
struct MadChangeSet::Record {
  std::variant<DocumentNameChange, HeaderChange, KeyframeChange, InfinityChange, MarkerTimeChange, ChannelChange,
               NameChange, TableChange, ListChange, SpliceChange>
      change;
};

// Defaulted here and not where the class is declared, because creating and destroying the list of
// records needs the complete Record.
MadChangeSet::MadChangeSet() = default;
MadChangeSet::~MadChangeSet() = default;
MadChangeSet::MadChangeSet(MadChangeSet&&) noexcept = default;
MadChangeSet& MadChangeSet::operator=(MadChangeSet&&) noexcept = default;

bool MadChangeSet::Empty() const { return changes_.empty(); }
std::size_t MadChangeSet::Size() const { return changes_.size(); }

namespace {

// The Apply overloads set the recorded value outright and don't work from a difference, so a
// replay restores floats bit for bit.
void Apply(MadDocument& doc, const DocumentNameChange& c, bool undo) {
  doc.DocumentName = undo ? c.text->before : c.text->after;
}
void Apply(MadDocument& doc, const HeaderChange& c, bool undo) {
  (c.framesPerSecond ? doc.FramesPerSecond : doc.Version) = undo ? c.before : c.after;
}
void Apply(MadDocument& doc, const KeyframeChange& c, bool undo) {
  doc.Curves(c.curve).Keyframes(c.key) = undo ? c.before : c.after;
}
void Apply(MadDocument& doc, const InfinityChange& c, bool undo) {
  MadCurve& curve = doc.Curves(c.curve);
  curve.PreInfinity = undo ? c.before[0] : c.after[0];
  curve.PostInfinity = undo ? c.before[1] : c.after[1];
}
void Apply(MadDocument& doc, const MarkerTimeChange& c, bool undo) {
  TimeField(doc.Markers(c.marker), c.field) = undo ? c.before : c.after;
}
void Apply(MadDocument& doc, const ChannelChange& c, bool undo) {
  doc.Markers(c.marker).JointMaps(c.jointMap).ChannelIndices(c.position) = undo ? c.before : c.after;
}
void Apply(MadDocument& doc, const NameChange& c, bool undo) { NameOf(doc, c) = undo ? c.text->before : c.text->after; }
void Apply(MadDocument& doc, const TableChange& c, bool undo) { Retext(doc.StringTable, *c.edit, undo); }
void Apply(MadDocument& doc, const ListChange& c, bool undo) { ApplyList(doc, c, undo); }
void Apply(MadDocument& doc, const SpliceChange& c, bool undo) { ApplySplice(doc, c, undo); }

// Records that add or remove elements: the positions that name fields differ
// before and after them.
bool MovesPositions(const MadChangeSet::Record& record) {
  return std::holds_alternative<ListChange>(record.change) || std::holds_alternative<SpliceChange>(record.change);
}

// How many records back a field's earlier change is looked for: the changes
// of one keystroke or one step of a drag touch at most four keyframes.
constexpr std::size_t kCoalesceWindow = 8;

}  // namespace

// Newest first, because later records rely on the positions earlier ones created. If a keyframe
// was inserted at 3 and then keyframe 5 was changed, keyframe 5 must be restored before the
// removal at 3 moves it to 4. The document must be in the state that followed the last record.
void MadChangeSet::Undo(MadDocument& doc) const {
  for (auto it = changes_.rbegin(); it != changes_.rend(); ++it) {
    std::visit([&doc](const auto& change) { Apply(doc, change, true); }, it->change);
  }
}

// Oldest first, from the state that preceded the first record. The set itself isn't altered, so
// undo and redo can alternate as often as wanted.
void MadChangeSet::Redo(MadDocument& doc) const {
  for (const Record& record : changes_) {
    std::visit([&doc](const auto& change) { Apply(doc, change, false); }, record.change);
  }
}

// A drag that takes a keyframe's value from 1 to 2 and then from 2 to 5 leaves one record from 1
// to 5. A change that finds no partner is appended, which costs memory but replays to the same
// result.
void MadChangeSet::Add(Record record) {
  // A field changed again shortly after: its one record keeps the first
  // value before and takes the latest after. Not past an addition or a
  // removal, which moves the positions that name the fields.
  const bool merged = std::visit(
      [this](auto& change) {
        using Change = std::decay_t<decltype(change)>;
        if constexpr (kIsField<Change>) {
          const std::size_t n = changes_.size();
          // Looks from the newest record back: with 20 records, at 19 down to 12. Name and table
          // records use up places in this window but don't end the search.
          for (std::size_t back = 1; back <= std::min(n, kCoalesceWindow); ++back) {
            Record& earlier = changes_[n - back];
            if (MovesPositions(earlier)) return false;
            if (auto* same = std::get_if<Change>(&earlier.change); same != nullptr && SameField(*same, change)) {
              TakeAfter(*same, change);
              return true;
            }
          }
        }
        return false;
      },
      record.change);
  if (!merged) changes_.push_back(std::move(record));
}

// The later set must have been recorded on the document as this set left it, since its positions
// refer to that state. Its records go through Add one by one, so a field changed on both sides of
// the seam can still end up in one record.
void MadChangeSet::Absorb(MadChangeSet&& later) {
  if (changes_.empty()) {
    changes_ = std::move(later.changes_);
    return;
  }
  for (Record& record : later.changes_) Add(std::move(record));
  // The records left behind have been moved from, some with null pointers inside, so they must not
  // stay where a replay could reach them.
  later.changes_.clear();
}

// A field dragged from 1 to 2 and back to 1 is by now a record from 1 to 1 and is dropped. Doing
// this at the end and not in Add lets such a record still take a later value. Empty tells
// afterwards whether anything really changed.
void MadChangeSet::Finish() {
  std::erase_if(changes_, [](const Record& record) {
    return std::visit([](const auto& change) { return Unchanged(change); }, record.change);
  });
  changes_.shrink_to_fit();
}

// DocumentName is not among the names meant here: a set that changes only that, or only field
// values, gives false.
bool MadChangeSet::ChangesListsOrNames() const {
  return std::any_of(changes_.begin(), changes_.end(), [](const Record& record) {
    return MovesPositions(record) || std::holds_alternative<NameChange>(record.change) ||
           std::holds_alternative<TableChange>(record.change);
  });
}

// Field records lie wholly inside the vector and are covered by its capacity; the branches add
// what the other kinds hold on the heap. A new kind of record that owns memory needs a branch of
// its own.
std::size_t MadChangeSet::MemoryBytes() const {
  std::size_t bytes = changes_.capacity() * sizeof(Record);
  for (const Record& record : changes_) {
    if (const auto* name = std::get_if<DocumentNameChange>(&record.change)) {
      bytes += sizeof(TextPair) + name->text->before.capacity() + name->text->after.capacity();
    } else if (const auto* recordName = std::get_if<NameChange>(&record.change)) {
      bytes += sizeof(TextPair) + recordName->text->before.capacity() + recordName->text->after.capacity();
    } else if (const auto* table = std::get_if<TableChange>(&record.change)) {
      bytes += sizeof(TableEdit) + table->edit->oldText.capacity() + table->edit->newText.capacity() +
               table->edit->offsets.capacity() * sizeof(std::size_t);
    } else if (const auto* list = std::get_if<ListChange>(&record.change)) {
      bytes += ElementBytes(*list->element);
    } else if (const auto* splice = std::get_if<SpliceChange>(&record.change)) {
      bytes += sizeof(KeyframeSplice) + splice->splice->positions.capacity() * sizeof(int32_t) +
               splice->splice->keys.capacity() * sizeof(MadKeyframe);
    }
  }
  return bytes;
}

void MadChangeSet::DocumentName(std::string before, std::string after) {
  Add({DocumentNameChange{std::make_unique<TextPair>(TextPair{std::move(before), std::move(after)})}});
}

void MadChangeSet::Version(int32_t before, int32_t after) { Add({HeaderChange{false, before, after}}); }

void MadChangeSet::FramesPerSecond(int32_t before, int32_t after) { Add({HeaderChange{true, before, after}}); }

void MadChangeSet::Keyframe(int32_t curve, int32_t key, const MadKeyframe& before, const MadKeyframe& after) {
  Add({KeyframeChange{curve, key, before, after}});
}

void MadChangeSet::Infinities(int32_t curve, int32_t preBefore, int32_t postBefore, int32_t preAfter,
                              int32_t postAfter) {
  Add({InfinityChange{curve, {preBefore, postBefore}, {preAfter, postAfter}}});
}

void MadChangeSet::MarkerTime(int32_t marker, int field, float before, float after) {
  Add({MarkerTimeChange{marker, field, before, after}});
}

void MadChangeSet::ChannelIndex(int32_t marker, int32_t jointMap, int32_t position, int32_t before, int32_t after) {
  Add({ChannelChange{marker, jointMap, position, before, after}});
}

// Name changes are not fields in the sense of kIsField, so each one stays a separate record, even
// when the same name changes twice in a row.
void MadChangeSet::MarkerName(int32_t marker, std::string before, std::string after) {
  Add({NameChange{NameOwner::Marker, marker, 0,
                  std::make_unique<TextPair>(TextPair{std::move(before), std::move(after)})}});
}

void MadChangeSet::JointMapName(int32_t marker, int32_t jointMap, std::string before, std::string after) {
  Add({NameChange{NameOwner::JointMap, marker, jointMap,
                  std::make_unique<TextPair>(TextPair{std::move(before), std::move(after)})}});
}

void MadChangeSet::CurveName(int32_t curve, std::string before, std::string after) {
  Add({NameChange{NameOwner::Curve, curve, 0,
                  std::make_unique<TextPair>(TextPair{std::move(before), std::move(after)})}});
}

// The offsets are those of oldText in the table before the replacement, ascending, and sizeBefore
// is the table's size at that time. The texts are copied, so the caller's views need not outlive
// the call.
void MadChangeSet::StringTableReplaced(std::string_view oldText, std::string_view newText,
                                       std::vector<std::size_t> offsets, std::size_t sizeBefore) {
  // Nothing was replaced, and an empty record would still make Empty return false, since Finish
  // does not drop table edits.
  if (offsets.empty()) return;
  Add({TableChange{std::make_unique<TableEdit>(TableEdit{std::string(oldText), std::string(newText), std::move(offsets),
                                                         sizeBefore})}});
}

// Shared by Inserted and Removed. The counts have to be taken just before and just after the edit,
// with CountsOf for the same kind and owner, because a replay writes them back as they are.
void MadChangeSet::ListChanged(bool inserted, MadListKind kind, int32_t owner, int32_t jointMap, int32_t position,
                               const MadCounts& before, const MadCounts& after, MadElement element) {
  Add({ListChange{kind, inserted, owner, jointMap, position, before, after,
                  std::make_unique<MadElement>(std::move(element))}});
}

void MadChangeSet::Inserted(MadListKind kind, int32_t owner, int32_t jointMap, int32_t position,
                            const MadCounts& before, const MadCounts& after, MadElement element) {
  ListChanged(true, kind, owner, jointMap, position, before, after, std::move(element));
}

void MadChangeSet::Removed(MadListKind kind, int32_t owner, int32_t jointMap, int32_t position, const MadCounts& before,
                           const MadCounts& after, MadElement element) {
  ListChanged(false, kind, owner, jointMap, position, before, after, std::move(element));
}

// The positions are those the keyframes have once they are all in the list, ascending, with one
// key for each.
void MadChangeSet::KeyframesInserted(int32_t curve, std::vector<int32_t> positions, std::vector<MadKeyframe> keys,
                                     const MadCounts& before, const MadCounts& after) {
  KeyframesSpliced(true, curve, std::move(positions), std::move(keys), before, after);
}

// The positions are those the keyframes had before any was taken out, not shifted for the ones
// removed ahead of them.
void MadChangeSet::KeyframesRemoved(int32_t curve, std::vector<int32_t> positions, std::vector<MadKeyframe> keys,
                                    const MadCounts& before, const MadCounts& after) {
  KeyframesSpliced(false, curve, std::move(positions), std::move(keys), before, after);
}

void MadChangeSet::KeyframesSpliced(bool inserted, int32_t curve, std::vector<int32_t> positions,
                                    std::vector<MadKeyframe> keys, const MadCounts& before, const MadCounts& after) {
  if (positions.empty()) return;
  Add({SpliceChange{curve, inserted, before, after,
                    std::make_unique<KeyframeSplice>(KeyframeSplice{std::move(positions), std::move(keys)})}});
}

// OwnerCount is the count kept by the list's direct owner: the curve, marker or joint map. A
// splice writes it to KeyframeCount, so counts for one must be taken with kind Keyframes.
MadCounts MadChangeSet::CountsOf(const MadDocument& doc, MadListKind kind, int32_t owner, int32_t jointMap) {
  MadCounts counts{doc.MarkerCount, doc.CurveCount, doc.JointMapCount, doc.IndexCount, 0};
  switch (kind) {
    case MadListKind::Keyframes:
      counts.OwnerCount = doc.Curves(owner).KeyframeCount;
      break;
    case MadListKind::JointMaps:
      counts.OwnerCount = doc.Markers(owner).JointCount;
      break;
    case MadListKind::ChannelIndices:
      counts.OwnerCount = doc.Markers(owner).JointMaps(jointMap).IndexCount;
      break;
    // Curves and Markers belong to the document itself, whose counts are already in, so OwnerCount
    // stays 0 and ApplyList does not read it.
    default:
      break;
  }
  return counts;
}

}  // namespace orbel
