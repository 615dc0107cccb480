#include "MadDiff.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <future>
#include <memory>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "ByteCursor.h"
#include "MadJson.h"
#include "ToolSupport.h"

namespace orbel {

namespace {

// The bits that decide whether two values of a field are the same.
template <typename T>
auto Bits(T value) {
  if constexpr (std::is_same_v<T, float>) {
    return std::bit_cast<std::uint32_t>(value);
  } else if constexpr (std::is_same_v<T, double>) {
    return std::bit_cast<std::uint64_t>(value);
  } else {
    return value;
  }
}

template <typename Unsigned>
std::string HexText(Unsigned bits) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text = "0x";
  for (int shift = static_cast<int>(sizeof(Unsigned) * 8) - 4; shift >= 0; shift -= 4)
    text += kDigits[(bits >> shift) & 15u];
  return text;
}

// ---- the documents as the comparison sees them -----------------------------

constexpr std::size_t kKeyframeBytes = 32;
constexpr std::size_t kIndexBytes = 4;

// A list of records of one size, keyframes or channel indices, as bytes: in
// the file's order (little-endian) or in the host's, as a document holds
// them. Two lists of one kind of source are equal exactly when their bytes
// are: keyframes have no padding.
struct RawList {
  const std::uint8_t* data = nullptr;
  std::int32_t size = 0;
  bool fileOrder = false;

  bool SameAs(const RawList& other, std::size_t bytesEach) const {
    return size == other.size &&
           (size == 0 || std::memcmp(data, other.data, static_cast<std::size_t>(size) * bytesEach) == 0);
  }
  const std::uint8_t* At(std::int32_t i, std::size_t bytesEach) const {
    return data + static_cast<std::size_t>(i) * bytesEach;
  }
};

std::uint32_t Load32(const std::uint8_t* at, bool fileOrder) {
  if (!fileOrder || std::endian::native == std::endian::little) {
    std::uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
  }
  return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 | std::uint32_t{at[3]} << 24;
}

std::int32_t IndexAt(const RawList& list, std::int32_t i) {
  return static_cast<std::int32_t>(Load32(list.At(i, kIndexBytes), list.fileOrder));
}

MadKeyframe KeyframeAt(const RawList& list, std::int32_t i) {
  const std::uint8_t* at = list.At(i, kKeyframeBytes);
  MadKeyframe key;
  if (!list.fileOrder || std::endian::native == std::endian::little) {
    std::memcpy(&key, at, sizeof key);
    return key;
  }
  const auto f64 = [&](int offset) {
    return std::bit_cast<double>(std::uint64_t{Load32(at + offset, true)} | std::uint64_t{Load32(at + offset + 4, true)}
                                                                                << 32);
  };
  const auto f32 = [&](int offset) { return std::bit_cast<float>(Load32(at + offset, true)); };
  key.Time = f64(0);
  key.Value = f64(8);
  key.InTangentX = f32(16);
  key.InTangentY = f32(20);
  key.OutTangentX = f32(24);
  key.OutTangentY = f32(28);
  return key;
}

// Of a file read in place, `record` is the record's bytes.
struct JointMapView {
  std::string_view name;
  RawList indices;
  std::span<const std::uint8_t> record;
};

// The joint maps of one marker, from 0.
class JointMapList {
 public:
  virtual ~JointMapList() = default;
  virtual std::int32_t Size() = 0;
  virtual JointMapView At(std::int32_t j) = 0;
  // The bytes of a file's record alone, without its name looked up: empty
  // for a document.
  virtual std::span<const std::uint8_t> Record(std::int32_t j) = 0;
};

struct MarkerView {
  std::string_view name;
  float startTime = 0;
  float endTime = 0;
  float loopStartTime = 0;
  float loopEndTime = 0;
  std::unique_ptr<JointMapList> jointMaps;
  std::span<const std::uint8_t> record;
};

struct CurveView {
  std::string_view name;
  RawList keyframes;
  std::int32_t preInfinity = 0;
  std::int32_t postInfinity = 0;
};

// One document: a MadDocument, or a file's bytes read in place.
class Source {
 public:
  virtual ~Source() = default;
  virtual std::string_view Name() const = 0;
  virtual std::int32_t Version() const = 0;
  virtual std::int32_t FramesPerSecond() const = 0;
  virtual std::int32_t MarkerCount() const = 0;
  virtual std::int32_t CurveCount() const = 0;
  virtual std::int32_t JointMapCount() const = 0;
  virtual std::int32_t IndexCount() const = 0;

  // The entries of the lists, from 0.
  virtual std::int32_t Markers() = 0;
  virtual std::string_view MarkerName(std::int32_t i) = 0;
  virtual MarkerView Marker(std::int32_t i) = 0;
  virtual std::int32_t Curves() = 0;
  virtual std::string_view CurveName(std::int32_t i) = 0;
  virtual CurveView Curve(std::int32_t i) = 0;
};

template <typename T>
RawList RawOf(const MadList<T>& list) {
  return {list.Empty() ? nullptr : reinterpret_cast<const std::uint8_t*>(list.Data()), list.Size(), false};
}

class DocumentJointMaps final : public JointMapList {
 public:
  explicit DocumentJointMaps(const MadList<MadJointMap>& list) : list_(list) {}
  std::int32_t Size() override { return list_.Size(); }
  JointMapView At(std::int32_t j) override {
    const MadJointMap& jointMap = list_.Data()[j];
    return {jointMap.Name, RawOf(jointMap.ChannelIndices), {}};
  }
  std::span<const std::uint8_t> Record(std::int32_t) override { return {}; }

 private:
  const MadList<MadJointMap>& list_;
};

class DocumentSource final : public Source {
 public:
  explicit DocumentSource(const MadDocument& doc) : doc_(doc) {}

  std::string_view Name() const override { return doc_.DocumentName; }
  std::int32_t Version() const override { return doc_.Version; }
  std::int32_t FramesPerSecond() const override { return doc_.FramesPerSecond; }
  std::int32_t MarkerCount() const override { return doc_.MarkerCount; }
  std::int32_t CurveCount() const override { return doc_.CurveCount; }
  std::int32_t JointMapCount() const override { return doc_.JointMapCount; }
  std::int32_t IndexCount() const override { return doc_.IndexCount; }

  std::int32_t Markers() override { return doc_.Markers.Size(); }
  std::string_view MarkerName(std::int32_t i) override { return doc_.Markers.Data()[i].Name; }
  MarkerView Marker(std::int32_t i) override {
    const MadMarker& marker = doc_.Markers.Data()[i];
    MarkerView view;
    view.name = marker.Name;
    view.startTime = marker.StartTime;
    view.endTime = marker.EndTime;
    view.loopStartTime = marker.LoopStartTime;
    view.loopEndTime = marker.LoopEndTime;
    view.jointMaps = std::make_unique<DocumentJointMaps>(marker.JointMaps);
    return view;
  }
  std::int32_t Curves() override { return doc_.Curves.Size(); }
  std::string_view CurveName(std::int32_t i) override { return doc_.Curves.Data()[i].Name; }
  CurveView Curve(std::int32_t i) override {
    const MadCurve& curve = doc_.Curves.Data()[i];
    return {curve.Name, RawOf(curve.Keyframes), curve.PreInfinity, curve.PostInfinity};
  }

 private:
  const MadDocument& doc_;
};

// ---- records read in place --------------------------------------------------
//
// A file was checked when it was read, so every read here stays within its
// payload; one that did not would be a fault of this program, not of the
// file.

void Must(bool read) {
  if (!read) throw std::logic_error("diff: a record runs past the payload it was checked in");
}

std::int32_t CountAt(ByteCursor& in) {
  std::int32_t count = 0;
  Must(in.ReadI32LE(count) && count >= 0);
  return count;
}

// A count and that many records of `bytesEach` bytes, at the cursor in `record`.
RawList ListAt(ByteCursor& in, std::span<const std::uint8_t> record, std::size_t bytesEach) {
  const std::int32_t count = CountAt(in);
  const std::uint8_t* data = record.data() + in.Offset();
  Must(in.Skip(static_cast<std::uint64_t>(count) * bytesEach));
  return {data, count, true};
}

// The name whose offset in `table` is at the cursor.
std::string_view NameAt(ByteCursor& in, std::string_view table) {
  std::int32_t offset = 0;
  Must(in.ReadI32LE(offset));
  if (offset < 0 || static_cast<std::size_t>(offset) >= table.size()) Must(false);
  const std::size_t end = table.find('\0', static_cast<std::size_t>(offset));
  if (end == std::string_view::npos) Must(false);
  return table.substr(static_cast<std::size_t>(offset), end - static_cast<std::size_t>(offset));
}

// Where the records of a run of records of different lengths start. The
// comparison asks for records in their order, then (for the equal entries at
// the end of two lists) from the end back: records asked for in order are
// stepped over without being noted; the first record asked for out of order
// has the starts of it and of every later record noted, four bytes each, so
// that only the part of a list that differs costs memory.
class RecordStarts {
 public:
  using Step = void (*)(ByteCursor&);  // past one record

  RecordStarts(std::span<const std::uint8_t> records, std::int32_t count, Step step)
      : records_(records), count_(count), step_(step) {}

  // The bytes of record `i`, from 0.
  std::span<const std::uint8_t> Record(std::int32_t i) {
    const std::uint32_t start = Start(i);
    return records_.subspan(start, Start(i + 1) - start);
  }

 private:
  // Where record `i` starts; record `count_` starts at the end.
  std::uint32_t Start(std::int32_t i) {
    if (!noted_.empty() && i >= base_) return noted_[static_cast<std::size_t>(i - base_)];
    if (noted_.empty()) {
      if (i == at_) return atStart_;
      if (i == before_) return beforeStart_;
      if (i == at_ + 1) {
        before_ = at_;
        beforeStart_ = atStart_;
        atStart_ = StepFrom(atStart_);
        at_ = i;
        return atStart_;
      }
    }
    // Out of order: note every start from the earliest record that may be asked for again.
    std::int32_t from = noted_.empty() ? std::min(i, before_ >= 0 ? before_ : at_) : std::min(i, base_);
    std::uint32_t start = 0;
    std::int32_t k = 0;
    if (noted_.empty() && before_ >= 0 && from >= before_) {
      k = before_;
      start = beforeStart_;
    } else if (noted_.empty() && from >= at_) {
      k = at_;
      start = atStart_;
    }
    for (; k < from; ++k) start = StepFrom(start);
    noted_.clear();
    noted_.reserve(static_cast<std::size_t>(count_ - from) + 1);
    base_ = from;
    for (noted_.push_back(start); k < count_; ++k) noted_.push_back(start = StepFrom(start));
    return noted_[static_cast<std::size_t>(i - base_)];
  }

  std::uint32_t StepFrom(std::uint32_t start) const {
    ByteCursor in(records_.subspan(start));
    step_(in);
    return start + static_cast<std::uint32_t>(in.Offset());
  }

  std::span<const std::uint8_t> records_;
  std::int32_t count_;
  Step step_;
  // Records asked for in order: the last one and the one before it.
  std::int32_t at_ = 0;
  std::uint32_t atStart_ = 0;
  std::int32_t before_ = -1;
  std::uint32_t beforeStart_ = 0;
  // Once a record was asked for out of order: the starts of records base_ to count_.
  std::int32_t base_ = 0;
  std::vector<std::uint32_t> noted_;
};

void StepJointMap(ByteCursor& in) {
  Must(in.Skip(4));
  Must(in.Skip(static_cast<std::uint64_t>(CountAt(in)) * kIndexBytes));
}

void StepMarker(ByteCursor& in) {
  Must(in.Skip(20));
  for (std::int32_t j = CountAt(in); j > 0; --j) StepJointMap(in);
}

void StepCurve(ByteCursor& in) {
  Must(in.Skip(4));
  Must(in.Skip(static_cast<std::uint64_t>(CountAt(in)) * kKeyframeBytes + 8));
}

class FileJointMaps final : public JointMapList {
 public:
  FileJointMaps(std::span<const std::uint8_t> records, std::int32_t count, std::string_view names)
      : starts_(records, count, StepJointMap), count_(count), names_(names) {}

  std::int32_t Size() override { return count_; }
  JointMapView At(std::int32_t j) override {
    const std::span<const std::uint8_t> record = starts_.Record(j);
    ByteCursor in(record);
    JointMapView view;
    view.name = NameAt(in, names_);
    view.indices = ListAt(in, record, kIndexBytes);
    view.record = record;
    return view;
  }
  std::span<const std::uint8_t> Record(std::int32_t j) override { return starts_.Record(j); }

 private:
  RecordStarts starts_;
  std::int32_t count_;
  std::string_view names_;
};

class FileSource final : public Source {
 public:
  explicit FileSource(const MadHeldFile& file)
      : bytes_(file.Bytes()),
        layout_(file.layout),
        markerNames_(Text(layout_.markerNames)),
        curveNames_(Text(layout_.curveNames)),
        markers_(Range(layout_.markers), layout_.markerCount, StepMarker),
        curves_(Range(layout_.curves), layout_.curveCount, StepCurve) {}

  std::string_view Name() const override { return layout_.name ? Text(*layout_.name) : kDefaultDocumentName; }
  std::int32_t Version() const override { return layout_.version; }
  std::int32_t FramesPerSecond() const override { return layout_.framesPerSecond; }
  std::int32_t MarkerCount() const override { return layout_.markerCount; }
  std::int32_t CurveCount() const override { return layout_.curveCount; }
  std::int32_t JointMapCount() const override { return layout_.jointMapCount; }
  std::int32_t IndexCount() const override { return layout_.indexCount; }

  std::int32_t Markers() override { return layout_.markerCount; }
  std::string_view MarkerName(std::int32_t i) override {
    ByteCursor in(markers_.Record(i));
    return NameAt(in, markerNames_);
  }
  MarkerView Marker(std::int32_t i) override {
    const std::span<const std::uint8_t> record = markers_.Record(i);
    ByteCursor in(record);
    MarkerView view;
    view.record = record;
    view.name = NameAt(in, markerNames_);
    Must(in.ReadF32LE(view.startTime) && in.ReadF32LE(view.endTime) && in.ReadF32LE(view.loopStartTime) &&
         in.ReadF32LE(view.loopEndTime));
    const std::int32_t jointMaps = CountAt(in);
    view.jointMaps =
        std::make_unique<FileJointMaps>(record.subspan(static_cast<std::size_t>(in.Offset())), jointMaps, markerNames_);
    return view;
  }

  std::int32_t Curves() override { return layout_.curveCount; }
  std::string_view CurveName(std::int32_t i) override {
    ByteCursor in(curves_.Record(i));
    return NameAt(in, curveNames_);
  }
  CurveView Curve(std::int32_t i) override {
    const std::span<const std::uint8_t> record = curves_.Record(i);
    ByteCursor in(record);
    CurveView view;
    view.name = NameAt(in, curveNames_);
    view.keyframes = ListAt(in, record, kKeyframeBytes);
    Must(in.ReadI32LE(view.preInfinity) && in.ReadI32LE(view.postInfinity));
    return view;
  }

 private:
  std::span<const std::uint8_t> Range(const MadByteRange& range) const {
    if (range.offset > bytes_.size() || range.size > bytes_.size() - range.offset) Must(false);
    return bytes_.subspan(static_cast<std::size_t>(range.offset), static_cast<std::size_t>(range.size));
  }
  std::string_view Text(const MadByteRange& range) const {
    const std::span<const std::uint8_t> bytes = Range(range);
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  }

  std::span<const std::uint8_t> bytes_;
  const MadLayout& layout_;
  std::string_view markerNames_;
  std::string_view curveNames_;
  RecordStarts markers_;
  RecordStarts curves_;
};

// ---- entries as dump writes them, on one line ------------------------------

template <typename T>
void PutNumber(std::string& text, T value) {
  char number[kLongestJsonNumber];
  text.append(number, PutJsonNumber(number, value));
}

void PutKeyframe(std::string& text, const MadKeyframe& key) {
  text += "{\"time\": ";
  PutNumber(text, key.Time);
  text += ", \"value\": ";
  PutNumber(text, key.Value);
  text += ", \"inTangentX\": ";
  PutNumber(text, key.InTangentX);
  text += ", \"inTangentY\": ";
  PutNumber(text, key.InTangentY);
  text += ", \"outTangentX\": ";
  PutNumber(text, key.OutTangentX);
  text += ", \"outTangentY\": ";
  PutNumber(text, key.OutTangentY);
  text += '}';
}

void PutJointMap(std::string& text, const JointMapView& jointMap) {
  text += "{\"name\": ";
  text += JsonStringText(jointMap.name);
  text += ", \"channelIndices\": [";
  for (std::int32_t i = 0; i < jointMap.indices.size; ++i) {
    if (i > 0) text += ", ";
    PutNumber(text, IndexAt(jointMap.indices, i));
  }
  text += "]}";
}

std::string MarkerText(const MarkerView& marker) {
  std::string text = "{\"name\": ";
  text += JsonStringText(marker.name);
  text += ", \"startTime\": ";
  PutNumber(text, marker.startTime);
  text += ", \"endTime\": ";
  PutNumber(text, marker.endTime);
  text += ", \"loopStartTime\": ";
  PutNumber(text, marker.loopStartTime);
  text += ", \"loopEndTime\": ";
  PutNumber(text, marker.loopEndTime);
  text += ", \"jointMaps\": [";
  for (std::int32_t j = 0; j < marker.jointMaps->Size(); ++j) {
    if (j > 0) text += ", ";
    PutJointMap(text, marker.jointMaps->At(j));
  }
  text += "]}";
  return text;
}

std::string JointMapText(const JointMapView& jointMap) {
  std::string text;
  PutJointMap(text, jointMap);
  return text;
}

std::string CurveText(const CurveView& curve) {
  std::string text = "{\"name\": ";
  text += JsonStringText(curve.name);
  text += ", \"keyframes\": [";
  for (std::int32_t k = 0; k < curve.keyframes.size; ++k) {
    if (k > 0) text += ", ";
    PutKeyframe(text, KeyframeAt(curve.keyframes, k));
  }
  text += "], \"preInfinity\": ";
  PutNumber(text, curve.preInfinity);
  text += ", \"postInfinity\": ";
  PutNumber(text, curve.postInfinity);
  text += '}';
  return text;
}

std::string KeyframeText(const MadKeyframe& key) {
  std::string text;
  PutKeyframe(text, key);
  return text;
}

// ---- matching the entries of two lists -------------------------------------

constexpr std::int32_t kMostMatched = kMostEntriesMatchedByName;

// A pair of entries, one of each list, taken to be the same entry.
struct Match {
  std::int32_t a;
  std::int32_t b;
};

// The entries of A [fromA, toA) and B [fromB, toB) whose name each part holds
// once, matched by name, and of those the longest run in the order of both
// lists (so that the matches never cross), in that order.
template <typename NameA, typename NameB>
std::vector<Match> MatchByName(std::int32_t fromA, std::int32_t toA, std::int32_t fromB, std::int32_t toB, NameA nameA,
                               NameB nameB) {
  struct Seen {
    std::int32_t inA = 0;
    std::int32_t inB = 0;
    std::int32_t a = 0;
    std::int32_t b = 0;
  };
  std::unordered_map<std::string_view, Seen> names;
  names.reserve(static_cast<std::size_t>(toA - fromA));
  for (std::int32_t i = fromA; i < toA; ++i) {
    Seen& seen = names[nameA(i)];
    ++seen.inA;
    seen.a = i;
  }
  std::vector<Match> pairs;
  for (std::int32_t j = fromB; j < toB; ++j) {
    const auto found = names.find(nameB(j));
    if (found == names.end()) continue;
    ++found->second.inB;
    found->second.b = j;
  }
  for (const auto& [name, seen] : names) {
    if (seen.inA == 1 && seen.inB == 1) pairs.push_back({seen.a, seen.b});
  }
  std::sort(pairs.begin(), pairs.end(), [](const Match& x, const Match& y) { return x.a < y.a; });

  // The longest run whose positions in B rise too (patience sorting):
  // `tails[k]` is the pair that ends the best run of length k + 1 found so
  // far, the one with the lowest position in B.
  std::vector<std::size_t> tails;
  std::vector<std::size_t> before(pairs.size());
  for (std::size_t p = 0; p < pairs.size(); ++p) {
    const auto place = std::lower_bound(tails.begin(), tails.end(), pairs[p].b,
                                        [&](std::size_t t, std::int32_t b) { return pairs[t].b < b; });
    before[p] = place == tails.begin() ? pairs.size() : *(place - 1);
    if (place == tails.end()) {
      tails.push_back(p);
    } else {
      *place = p;
    }
  }
  std::vector<Match> run(tails.size());
  for (std::size_t k = tails.size(), p = tails.empty() ? 0 : tails.back(); k > 0; p = before[p]) run[--k] = pairs[p];
  return run;
}

// ---- the comparison --------------------------------------------------------

// Walks both documents side by side, keeping the JSON path of where it is in
// each.
class Differ {
 public:
  // `sameMarkerNames`: the markers' and joint maps' names of both are read
  // from string tables of the same bytes, so that records of the same bytes
  // are the same records.
  Differ(Source& a, Source& b, bool sameMarkerNames, const MadDifferenceSink& sink)
      : a_(a), b_(b), sameMarkerNames_(sameMarkerNames), sink_(sink) {}

  std::size_t Count() const { return count_; }

  // `markers` and `curves`: false when those lists are known to be equal.
  void Documents(bool markers, bool curves) {
    Name("name", a_.Name(), b_.Name());
    Field("version", a_.Version(), b_.Version());
    Field("framesPerSecond", a_.FramesPerSecond(), b_.FramesPerSecond());
    Field("markerCount", a_.MarkerCount(), b_.MarkerCount());
    Field("curveCount", a_.CurveCount(), b_.CurveCount());
    Field("jointMapCount", a_.JointMapCount(), b_.JointMapCount());
    Field("indexCount", a_.IndexCount(), b_.IndexCount());
    if (markers) Markers();
    if (curves) Curves();
  }

 private:
  // ---- the lists of the document

  bool SameRecord(std::span<const std::uint8_t> x, std::span<const std::uint8_t> y) const {
    return sameMarkerNames_ && !x.empty() && x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size()) == 0;
  }
  bool SameJointMap(const JointMapView& x, const JointMapView& y) const {
    return SameRecord(x.record, y.record) || (x.name == y.name && x.indices.SameAs(y.indices, kIndexBytes));
  }
  // Joint map i of p and j of q, by their bytes where that tells.
  bool SameJointMap(JointMapList& p, std::int32_t i, JointMapList& q, std::int32_t j) const {
    return SameRecord(p.Record(i), q.Record(j)) || SameJointMap(p.At(i), q.At(j));
  }
  bool SameMarker(const MarkerView& x, const MarkerView& y) const {
    if (SameRecord(x.record, y.record)) return true;
    if (x.name != y.name || Bits(x.startTime) != Bits(y.startTime) || Bits(x.endTime) != Bits(y.endTime) ||
        Bits(x.loopStartTime) != Bits(y.loopStartTime) || Bits(x.loopEndTime) != Bits(y.loopEndTime) ||
        x.jointMaps->Size() != y.jointMaps->Size())
      return false;
    for (std::int32_t j = 0; j < x.jointMaps->Size(); ++j) {
      if (!SameJointMap(*x.jointMaps, j, *y.jointMaps, j)) return false;
    }
    return true;
  }
  static bool SameCurve(const CurveView& x, const CurveView& y) {
    return x.name == y.name && x.preInfinity == y.preInfinity && x.postInfinity == y.postInfinity &&
           x.keyframes.SameAs(y.keyframes, kKeyframeBytes);
  }

  void Markers() {
    List(
        "markers", a_.Markers(), b_.Markers(),
        [&](std::int32_t i, std::int32_t j) { return SameMarker(a_.Marker(i), b_.Marker(j)); },
        [&](std::int32_t i) { return a_.MarkerName(i); }, [&](std::int32_t j) { return b_.MarkerName(j); },
        [&](std::int32_t i, std::int32_t j) { Marker(a_.Marker(i), b_.Marker(j)); },
        [&](std::int32_t i) { return MarkerText(a_.Marker(i)); },
        [&](std::int32_t j) { return MarkerText(b_.Marker(j)); });
  }

  void Marker(const MarkerView& x, const MarkerView& y) {
    if (SameRecord(x.record, y.record)) return;
    Name("name", x.name, y.name);
    Field("startTime", x.startTime, y.startTime);
    Field("endTime", x.endTime, y.endTime);
    Field("loopStartTime", x.loopStartTime, y.loopStartTime);
    Field("loopEndTime", x.loopEndTime, y.loopEndTime);
    JointMapList& p = *x.jointMaps;
    JointMapList& q = *y.jointMaps;
    List(
        "jointMaps", p.Size(), q.Size(), [&](std::int32_t i, std::int32_t j) { return SameJointMap(p, i, q, j); },
        [&](std::int32_t i) { return p.At(i).name; }, [&](std::int32_t j) { return q.At(j).name; },
        [&](std::int32_t i, std::int32_t j) {
          const JointMapView s = p.At(i);
          const JointMapView t = q.At(j);
          Name("name", s.name, t.name);
          Indices("channelIndices", s.indices, t.indices);
        },
        [&](std::int32_t i) { return JointMapText(p.At(i)); }, [&](std::int32_t j) { return JointMapText(q.At(j)); });
  }

  void Curves() {
    List(
        "curves", a_.Curves(), b_.Curves(),
        [&](std::int32_t i, std::int32_t j) { return SameCurve(a_.Curve(i), b_.Curve(j)); },
        [&](std::int32_t i) { return a_.CurveName(i); }, [&](std::int32_t j) { return b_.CurveName(j); },
        [&](std::int32_t i, std::int32_t j) { Curve(a_.Curve(i), b_.Curve(j)); },
        [&](std::int32_t i) { return CurveText(a_.Curve(i)); }, [&](std::int32_t j) { return CurveText(b_.Curve(j)); });
  }

  void Curve(const CurveView& x, const CurveView& y) {
    if (SameCurve(x, y)) return;
    Name("name", x.name, y.name);
    const RawList& p = x.keyframes;
    const RawList& q = y.keyframes;
    List(
        "keyframes", p.size, q.size,
        [&](std::int32_t i, std::int32_t j) {
          return std::memcmp(p.At(i, kKeyframeBytes), q.At(j, kKeyframeBytes), kKeyframeBytes) == 0;
        },
        kNoNames, kNoNames,
        [&](std::int32_t i, std::int32_t j) {
          const MadKeyframe s = KeyframeAt(p, i);
          const MadKeyframe t = KeyframeAt(q, j);
          Field("time", s.Time, t.Time);
          Field("value", s.Value, t.Value);
          Field("inTangentX", s.InTangentX, t.InTangentX);
          Field("inTangentY", s.InTangentY, t.InTangentY);
          Field("outTangentX", s.OutTangentX, t.OutTangentX);
          Field("outTangentY", s.OutTangentY, t.OutTangentY);
        },
        [&](std::int32_t i) { return KeyframeText(KeyframeAt(p, i)); },
        [&](std::int32_t j) { return KeyframeText(KeyframeAt(q, j)); });
    Field("preInfinity", x.preInfinity, y.preInfinity);
    Field("postInfinity", x.postInfinity, y.postInfinity);
  }

  // The channel indices under `key`: each element is a field of its own,
  // reported at the path of the element.
  void Indices(std::string_view key, const RawList& p, const RawList& q) {
    const auto text = [](std::int32_t index) { return JsonNumberText(index); };
    List(
        key, p.size, q.size, [&](std::int32_t i, std::int32_t j) { return IndexAt(p, i) == IndexAt(q, j); }, kNoNames,
        kNoNames,
        [&](std::int32_t i, std::int32_t j) {
          if (IndexAt(p, i) == IndexAt(q, j)) return;
          MadDifference difference;
          difference.path = pathA_;
          if (pathB_ != pathA_) difference.pathB = pathB_;
          difference.a = text(IndexAt(p, i));
          difference.b = text(IndexAt(q, j));
          Report(std::move(difference));
        },
        [&](std::int32_t i) { return text(IndexAt(p, i)); }, [&](std::int32_t j) { return text(IndexAt(q, j)); });
  }

  // ---- lists in general

  // For a list whose entries have no names.
  static constexpr std::nullptr_t kNoNames = nullptr;

  // The list under `key`, of `n` entries in A and `m` in B: its length, then
  // the matched entries that are not `same`, with `compare(i, j)` at their
  // paths, and the added and removed entries with their texts, in the order
  // of the lists.
  template <typename Same, typename NameA, typename NameB, typename Compare, typename TextA, typename TextB>
  void List(std::string_view key, std::int32_t n, std::int32_t m, Same same, NameA nameA, NameB nameB, Compare compare,
            TextA textA, TextB textB) {
    const std::size_t outerA = pathA_.size();
    const std::size_t outerB = pathB_.size();
    Enter(pathA_, key);
    Enter(pathB_, key);
    if (n != m) {
      MadDifference difference;
      difference.kind = MadDifferenceKind::kLength;
      difference.path = pathA_;
      if (pathB_ != pathA_) difference.pathB = pathB_;
      difference.a = tool::DecimalText(n);
      difference.b = tool::DecimalText(m);
      Report(std::move(difference));
    }
    // The equal entries at both ends are the same entries.
    const std::int32_t common = std::min(n, m);
    std::int32_t start = 0;
    while (start < common && same(start, start)) ++start;
    std::int32_t end = 0;
    while (end < common - start && same(n - 1 - end, m - 1 - end)) ++end;

    // Two entries taken to be the same: `compare` reports nothing of equal
    // ones (and looks at them as a whole first where that is quicker).
    const auto pair = [&](std::int32_t i, std::int32_t j) {
      const std::size_t elementA = pathA_.size();
      const std::size_t elementB = pathB_.size();
      Index(pathA_, i);
      Index(pathB_, j);
      compare(i, j);
      pathA_.resize(elementA);
      pathB_.resize(elementB);
    };
    const auto entry = [&](MadDifferenceKind kind, std::int32_t at, std::string text) {
      MadDifference difference;
      difference.kind = kind;
      difference.path = kind == MadDifferenceKind::kAdded ? pathB_ : pathA_;
      Index(difference.path, at);
      (kind == MadDifferenceKind::kAdded ? difference.b : difference.a) = std::move(text);
      Report(std::move(difference));
    };
    // Between two matched entries: by position, then what one side holds
    // beyond the other.
    const auto gap = [&](std::int32_t fromA, std::int32_t toA, std::int32_t fromB, std::int32_t toB) {
      const std::int32_t both = std::min(toA - fromA, toB - fromB);
      for (std::int32_t k = 0; k < both; ++k) pair(fromA + k, fromB + k);
      for (std::int32_t i = fromA + both; i < toA; ++i) entry(MadDifferenceKind::kRemoved, i, textA(i));
      for (std::int32_t j = fromB + both; j < toB; ++j) entry(MadDifferenceKind::kAdded, j, textB(j));
    };

    std::vector<Match> matches;
    if constexpr (!std::is_same_v<NameA, std::nullptr_t>) {
      const std::int32_t middleA = n - end - start;
      const std::int32_t middleB = m - end - start;
      if (middleA > 0 && middleB > 0 && middleA <= kMostMatched && middleB <= kMostMatched)
        matches = MatchByName(start, n - end, start, m - end, nameA, nameB);
    }
    std::int32_t i = start;
    std::int32_t j = start;
    for (const Match& match : matches) {
      gap(i, match.a, j, match.b);
      pair(match.a, match.b);
      i = match.a + 1;
      j = match.b + 1;
    }
    gap(i, n - end, j, m - end);
    pathA_.resize(outerA);
    pathB_.resize(outerB);
  }

  // ---- single fields

  template <typename T>
  void Field(std::string_view key, T a, T b) {
    if (Bits(a) == Bits(b)) return;
    MadDifference difference = At(key);
    difference.a = JsonNumberText(a);
    difference.b = JsonNumberText(b);
    if constexpr (std::is_floating_point_v<T>) {
      if (std::isnan(a) && std::isnan(b)) difference.note = "NaN bits " + HexText(Bits(a)) + " -> " + HexText(Bits(b));
    }
    Report(std::move(difference));
  }

  void Name(std::string_view key, std::string_view a, std::string_view b) {
    if (a == b) return;
    MadDifference difference = At(key);
    difference.a = JsonStringText(a);
    difference.b = JsonStringText(b);
    Report(std::move(difference));
  }

  // A value difference at the member `key` of where the walk is.
  MadDifference At(std::string_view key) const {
    MadDifference difference;
    difference.path.reserve(pathA_.size() + 1 + key.size());
    Enter(difference.path = pathA_, key);
    if (pathB_ != pathA_) Enter(difference.pathB = pathB_, key);
    return difference;
  }

  static void Enter(std::string& path, std::string_view key) {
    path += '.';
    path += key;
  }
  static void Index(std::string& path, std::int32_t i) {
    path += '[';
    path += tool::DecimalText(i);
    path += ']';
  }

  void Report(MadDifference&& difference) {
    ++count_;
    sink_(difference);
  }

  Source& a_;
  Source& b_;
  bool sameMarkerNames_;
  const MadDifferenceSink& sink_;
  std::string pathA_ = "$";
  std::string pathB_ = "$";
  std::size_t count_ = 0;
};

bool SameBytes(std::span<const std::uint8_t> a, const MadByteRange& x, std::span<const std::uint8_t> b,
               const MadByteRange& y) {
  return x.size == y.size && (x.size == 0 || std::memcmp(a.data() + x.offset, b.data() + y.offset, x.size) == 0);
}

}  // namespace

std::size_t DiffDocuments(const MadDocument& a, const MadDocument& b, const MadDifferenceSink& sink) {
  DocumentSource x(a);
  DocumentSource y(b);
  Differ differ(x, y, false, sink);
  differ.Documents(true, true);
  return differ.Count();
}

std::size_t DiffHeldFiles(const MadHeldFile& a, const MadHeldFile& b, const MadDifferenceSink& sink) {
  FileSource x(a);
  FileSource y(b);
  const MadLayout& p = a.layout;
  const MadLayout& q = b.layout;
  Differ differ(x, y, SameBytes(a.Bytes(), p.markerNames, b.Bytes(), q.markerNames), sink);
  // A list whose records and string table are the same bytes in both files
  // is the same list; only then is it not walked.
  const auto alike = [&](const MadByteRange& records, const MadByteRange& names, const MadByteRange& otherRecords,
                         const MadByteRange& otherNames) {
    return SameBytes(a.Bytes(), records, b.Bytes(), otherRecords) && SameBytes(a.Bytes(), names, b.Bytes(), otherNames);
  };
  differ.Documents(!alike(p.markers, p.markerNames, q.markers, q.markerNames),
                   !alike(p.curves, p.curveNames, q.curves, q.curveNames));
  return differ.Count();
}

namespace tool {

namespace {

// Exit statuses of diff and lint, as those of diff(1).
constexpr int kSame = 0;
constexpr int kDifferent = 1;
constexpr int kTrouble = 2;

void WriteDifferenceLine(std::ostream& out, const MadDifference& difference) {
  switch (difference.kind) {
    case MadDifferenceKind::kAdded:
      out << "+ " << difference.path << ": " << difference.b;
      break;
    case MadDifferenceKind::kRemoved:
      out << "- " << difference.path << ": " << difference.a;
      break;
    case MadDifferenceKind::kLength:
    case MadDifferenceKind::kValue:
      out << difference.path << ": " << difference.a << " -> " << difference.b;
      if (difference.kind == MadDifferenceKind::kLength) out << " entries";
      break;
  }
  if (!difference.pathB.empty()) out << " (in B at " << difference.pathB << ')';
  if (!difference.note.empty()) out << " (" << difference.note << ')';
  out << '\n';
}

const char* KindName(MadDifferenceKind kind) {
  switch (kind) {
    case MadDifferenceKind::kValue:
      return "value";
    case MadDifferenceKind::kLength:
      return "length";
    case MadDifferenceKind::kAdded:
      return "added";
    case MadDifferenceKind::kRemoved:
      return "removed";
  }
  return "value";
}

// Paths and notes hold only ASCII letters, digits and punctuation that JSON
// strings take as they are.
void WriteDifferenceObject(std::ostream& out, const MadDifference& difference) {
  out << "{\"path\": \"" << difference.path << '"';
  if (!difference.pathB.empty()) out << ", \"pathB\": \"" << difference.pathB << '"';
  if (difference.kind != MadDifferenceKind::kAdded) out << ", \"a\": " << difference.a;
  if (difference.kind != MadDifferenceKind::kRemoved) out << ", \"b\": " << difference.b;
  out << ", \"kind\": \"" << KindName(difference.kind) << '"';
  if (!difference.note.empty()) out << ", \"note\": \"" << difference.note << '"';
  out << '}';
}

}  // namespace

int RunDiffCommand(std::span<const std::string> operands, const CommandIo& io) {
  bool json = false;
  std::vector<std::string> files;
  bool optionsEnd = false;
  for (const std::string& operand : operands) {
    if (optionsEnd || operand.size() < 2 || operand[0] != '-') {
      files.push_back(operand);
    } else if (operand == "--") {
      optionsEnd = true;
    } else if (operand == "--json") {
      json = true;
    } else {
      return io.usage("diff does not know the option '" + operand + "'");
    }
  }
  if (files.size() != 2) return io.usage("diff takes two files, A and B");
  if (files[0] == "-" && files[1] == "-") return io.usage("diff: standard input can be only one of A and B");
  // Both files are held as bytes and compared in place; a document is never
  // built. A file B is read on a thread of its own while A is read here, and
  // what its read says comes after A's, or not at all when A is refused, as
  // if it were read after A. Standard input is not read before A is: it may
  // wait for a user at a terminal.
  MadHeldFile a;
  MadHeldFile b;
  std::uint64_t notices = 0;
  std::uint64_t noticesB = 0;
  std::ostringstream errB;
  std::future<bool> readB;
  try {
    if (files[1] != "-")
      readB = std::async(std::launch::async, [&] { return HoldDocument(files[1], b, errB, noticesB); });
  } catch (const std::system_error&) {  // no thread to be had: B follows A here
  }
  const bool heldA = HoldDocument(files[0], a, io.err, notices);
  const bool heldB = readB.valid() ? readB.get() : heldA && HoldDocument(files[1], b, errB, noticesB);
  if (!heldA) return kTrouble;
  io.err << errB.str();
  if (!heldB) return kTrouble;

  std::ostream& out = io.out;
  if (json) out << '[';
  bool first = true;
  const std::size_t count = DiffHeldFiles(a, b, [&](const MadDifference& difference) {
    if (json) {
      out << (first ? "\n  " : ",\n  ");
      first = false;
      WriteDifferenceObject(out, difference);
    } else {
      WriteDifferenceLine(out, difference);
    }
  });
  if (json) out << (count > 0 ? "\n]\n" : "]\n");
  if (OutputFailed(io)) return kTrouble;
  return count == 0 ? kSame : kDifferent;
}

}  // namespace tool

}  // namespace orbel
