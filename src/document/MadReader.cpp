#include "MadReader.h"

#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

#include "ByteCursor.h"
#include "FileSystem.h"

namespace orbel {

namespace {

using Tag = std::string_view;
constexpr Tag kForm = "FORM";
constexpr Tag kMad = "MAD ";

constexpr std::uint64_t kMarkerRecordBytes = 24;
constexpr std::uint64_t kJointMapRecordBytes = 8;
constexpr std::uint64_t kIndexBytes = 4;
constexpr std::uint64_t kCurveRecordBytes = 16;
constexpr std::uint64_t kKeyframeRecordBytes = 32;

// A name short enough for std::string's own storage costs nothing beyond
// its record; a longer one is a block of its own, charged to the name budget.
const std::size_t kInlineNameBytes = std::string().capacity();

// A tag as it can be shown in an error message: printable ASCII as it is,
// other bytes as \xNN.
std::string PrintableTag(const char (&tag)[4]) {
  static const char* hex = "0123456789ABCDEF";
  std::string text;
  for (char c : tag) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      text += c;
    } else {
      text += "\\x";
      text += hex[byte >> 4];
      text += hex[byte & 15];
    }
  }
  return text;
}

std::string Plural(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The record a field belongs to, as an error message names it: "marker 3 of
// 12", "joint map 2 of marker 3 of 12", "curve 5 of 400". Only a failed read
// turns it into text.
struct Owner {
  const char* kind;
  std::int32_t number;
  std::int32_t count;             // of the records of this kind, when there is no parent
  const Owner* parent = nullptr;  // the marker of a joint map

  std::string Text() const {
    std::string text = std::string(kind) + " " + std::to_string(number) + " of ";
    return parent != nullptr ? text + parent->Text() : text + std::to_string(count);
  }
};

// Reads a whole file into a document; or, given a layout, checks the file
// exactly as it would read it and only notes where the document lies in it:
// the header fields go into `doc`, which then holds no names and no records.
class MadParser {
 public:
  MadParser(ByteCursor& in, MadDocument& doc, const MadMessageSink& sink, MadLayout* layout = nullptr)
      : in_(in), doc_(doc), sink_(sink), layout_(layout), limit_(in.Size()) {
    nameBudget_ = NameBudget(in.Size());
  }

  // Reads the whole input; on failure returns false and Error() says where.
  bool Parse();
  const std::string& Error() const { return error_; }
  // Unknown chunks met so far, with a message or without.
  std::uint64_t UnknownChunks() const { return unknownChunks_; }

 private:
  bool Fail(std::uint64_t offset, const std::string& what);
  bool Truncated(std::size_t needed, const char* what);
  bool Need(std::size_t n, const char* what) { return n <= limit_ - in_.Offset() ? true : Truncated(n, what); }
  // Every read that passed its length check can still fail when the file
  // shrinks under the reader; Got turns that into a failure with a message.
  bool Got(bool ok) { return ok || Fail(in_.Offset(), "the file could not be read"); }
  bool ReadBytes(void* to, std::size_t n, const char* what) { return Need(n, what) && Got(in_.Read(to, n)); }
  bool ReadTag(char (&tag)[4], const char* what) { return ReadBytes(tag, 4, what); }
  bool ReadI32(std::int32_t& v, const char* what) { return Need(4, what) && Got(in_.ReadI32LE(v)); }
  bool ReadF32(float& v, const char* what) { return Need(4, what) && Got(in_.ReadF32LE(v)); }
  bool ReadU32BE(std::uint32_t& v, const char* what) { return Need(4, what) && Got(in_.ReadU32BE(v)); }
  // Checks the name a record names and charges it to the budget; copies it
  // into `name` unless that is null.
  bool ReadName(std::string* name, const Owner& owner);
  // Past a list whose length was checked, for a layout.
  bool SkipList(std::uint64_t bytes) { return Got(in_.Skip(bytes)); }
  bool CheckCount(std::int64_t count, std::uint64_t bytesEach, std::uint64_t bytesAfter, const Owner& owner,
                  const char* one, const char* many);

  bool ReadChunk();
  bool ReadMark(std::uint64_t payloadEnd);
  bool ReadCurv(std::uint64_t payloadEnd);
  bool ReadKeyframes(MadCurve& curve);
  bool ReadIndices(MadJointMap& jointMap);
  bool RecordsFitPayload(std::uint64_t payloadEnd, const char* records);
  bool CheckInfoCount(std::int32_t count, std::uint64_t bytesEach, std::uint64_t payloadEnd, const char* one,
                      const char* many);
  bool CheckCountsMatchLists();

  ByteCursor& in_;
  MadDocument& doc_;
  const MadMessageSink& sink_;
  MadLayout* layout_;
  // The string table the names are read from: doc_.StringTable, or for a
  // layout the STRI payload where the cursor holds the file.
  std::string_view table_;
  MadByteRange tableRange_;
  // The records the last MARK and CURV chunk held, for a layout.
  std::int32_t heldMarkers_ = 0;
  std::int32_t heldCurves_ = 0;
  std::uint64_t limit_;     // reads may not pass this offset: the end of the file or of a payload
  bool inRecords_ = false;  // limit_ is the end of a MARK or CURV payload
  std::uint64_t nameBudget_;
  std::string error_;

  // The chunk being read and where it starts, for messages; the tag becomes
  // text only when a message needs it.
  char chunkTag_[4] = {};
  bool inChunk_ = false;
  std::uint64_t chunkStart_ = 0;
  std::uint64_t unknownChunks_ = 0;
  std::int64_t infoOffset_ = -1;
  std::int64_t striOffset_ = -1;
  bool markRead_ = false;
  bool curvRead_ = false;
};

bool MadParser::Fail(std::uint64_t offset, const std::string& what) {
  if (in_.InputFailed()) {
    error_ = "the file could not be read to its end (it is " + std::to_string(in_.Size()) + " bytes long now)";
    return false;
  }
  if (!inChunk_) {
    error_ = "byte " + std::to_string(offset) + ": " + what;
  } else {
    error_ = PrintableTag(chunkTag_) + " chunk at byte " + std::to_string(chunkStart_) + ", byte " +
             std::to_string(offset) + ": " + what;
  }
  return false;
}

bool MadParser::Truncated(std::size_t needed, const char* what) {
  std::uint64_t left = limit_ - in_.Offset();
  return Fail(in_.Offset(), std::string(inRecords_ ? "the chunk's payload ends" : "the file ends") + " after " +
                                Plural(left, "byte", "bytes") + " where " + std::to_string(needed) +
                                " are needed for " + what);
}

bool MadParser::ReadName(std::string* name, const Owner& owner) {
  const std::uint64_t at = in_.Offset();
  std::int32_t offset = 0;
  if (!ReadI32(offset, "a name offset")) return false;
  const std::string_view table = table_;
  if (offset < 0 || static_cast<std::uint64_t>(offset) >= table.size()) {
    return Fail(at, "the name offset " + std::to_string(offset) + " of " + owner.Text() +
                        " lies outside the string table (" + Plural(table.size(), "byte", "bytes") + ")");
  }
  const void* zero = std::memchr(table.data() + offset, 0, table.size() - static_cast<std::size_t>(offset));
  if (zero == nullptr) {
    return Fail(at, "the name at offset " + std::to_string(offset) + " of " + owner.Text() +
                        " has no 0 byte after it in the string table");
  }
  std::size_t length = static_cast<std::size_t>(static_cast<const char*>(zero) - (table.data() + offset));
  // Names are copied once per record that bears them. A file's own names add
  // up to at most its string table; shared entries let a small file name
  // many records with one long name, which the budget bounds.
  if (length > kInlineNameBytes) {
    const std::uint64_t charge = length + 1;
    if (charge > nameBudget_) {
      return Fail(at, "the names of the records need more than the name budget of " +
                          Plural(NameBudget(in_.Size()), "byte", "bytes") + " (" +
                          std::to_string(kNameBudgetPerFileByte) +
                          " times the file size + 16 MiB): string table entries are shared by too many records");
    }
    nameBudget_ -= charge;
  }
  if (name != nullptr) name->assign(table.data() + offset, length);
  return true;
}

// A count read from the file is accepted only when its records, at their
// smallest, fit in the bytes left before the limit (`bytesAfter` more are
// needed behind them). Checked before anything is reserved for them.
bool MadParser::CheckCount(std::int64_t count, std::uint64_t bytesEach, std::uint64_t bytesAfter, const Owner& owner,
                           const char* one, const char* many) {
  const std::uint64_t at = in_.Offset() - 4;
  if (count < 0) return Fail(at, owner.Text() + " has a negative " + one + " count (" + std::to_string(count) + ")");
  const std::uint64_t left = limit_ - in_.Offset();
  const std::uint64_t needed = static_cast<std::uint64_t>(count) * bytesEach + bytesAfter;
  if (needed > left) {
    return Fail(at, owner.Text() + " has " + Plural(static_cast<std::uint64_t>(count), one, many) +
                        ", which need at least " + Plural(needed, "byte", "bytes") + ", but only " +
                        Plural(left, "byte is", "bytes are") + " left in the " + (inRecords_ ? "chunk" : "file"));
  }
  return true;
}

bool MadParser::Parse() {
  if (in_.Size() == 0) return Fail(0, "the file is empty");
  do {
    if (!ReadChunk()) return false;
  } while (in_.Remaining() > 1);  // a single trailing byte is ignored
  return CheckCountsMatchLists();
}

bool MadParser::ReadChunk() {
  inChunk_ = false;
  char tag[4];
  if (!ReadTag(tag, "a chunk tag")) return false;
  // The FORM header is read as if it were two chunk tags: "FORM" with its size,
  // which is not used, and "MAD " without one. A file may also omit it.
  for (;;) {
    Tag t(tag, 4);
    if (t == kForm) {
      std::uint32_t formSize = 0;
      if (!ReadU32BE(formSize, "the FORM size")) return false;
    } else if (t != kMad) {
      break;
    }
    if (!ReadTag(tag, "a chunk tag")) return false;
  }
  chunkStart_ = in_.Offset() - 4;
  std::memcpy(chunkTag_, tag, 4);
  inChunk_ = true;

  std::uint32_t rawSize = 0;
  if (!ReadU32BE(rawSize, "the chunk size")) return false;
  const auto size = static_cast<std::int32_t>(rawSize);
  const std::uint64_t payloadStart = in_.Offset();
  if (size < 0) return Fail(payloadStart - 4, "the chunk size is negative (" + std::to_string(size) + ")");
  if (static_cast<std::uint64_t>(size) > in_.Remaining()) {
    return Fail(payloadStart - 4, "the chunk declares " + Plural(static_cast<std::uint64_t>(size), "byte", "bytes") +
                                      ", but only " + Plural(in_.Remaining(), "byte is", "bytes are") +
                                      " left in the file");
  }
  const std::uint64_t payloadEnd = payloadStart + static_cast<std::uint64_t>(size);
  const Tag t(tag, 4);

  if (t == "NAME") {
    doc_.Sizes.Name = size;
    if (layout_ != nullptr) {
      layout_->name = MadByteRange{payloadStart, static_cast<std::uint64_t>(size)};
      return Got(in_.Skip(static_cast<std::uint64_t>(size)));
    }
    doc_.DocumentName.resize(static_cast<std::size_t>(size));
    return ReadBytes(doc_.DocumentName.data(), doc_.DocumentName.size(), "the document name");
  }
  if (t == "VERS") {
    if (size != 4) return Fail(payloadStart - 4, "the VERS payload must be 4 bytes, not " + std::to_string(size));
    doc_.Sizes.Vers = size;
    return ReadI32(doc_.Version, "the version");
  }
  if (t == "INFO") {
    if (size != 20) return Fail(payloadStart - 4, "the INFO payload must be 20 bytes, not " + std::to_string(size));
    doc_.Sizes.Info = size;
    infoOffset_ = static_cast<std::int64_t>(chunkStart_);
    return ReadI32(doc_.FramesPerSecond, "the frame rate") && ReadI32(doc_.MarkerCount, "the marker count") &&
           ReadI32(doc_.CurveCount, "the curve count") && ReadI32(doc_.JointMapCount, "the joint-map count") &&
           ReadI32(doc_.IndexCount, "the index count");
  }
  if (t == "STRI") {
    doc_.Sizes.Stri = size;
    striOffset_ = static_cast<std::int64_t>(chunkStart_);
    tableRange_ = MadByteRange{payloadStart, static_cast<std::uint64_t>(size)};
    if (layout_ != nullptr && in_.Held(payloadStart) != nullptr) {
      if (!Got(in_.Skip(static_cast<std::uint64_t>(size)))) return false;
      table_ = std::string_view(reinterpret_cast<const char*>(in_.Held(payloadStart)), static_cast<std::size_t>(size));
      return true;
    }
    doc_.StringTable.resize(static_cast<std::size_t>(size));
    if (!ReadBytes(doc_.StringTable.data(), doc_.StringTable.size(), "the string table")) return false;
    table_ = doc_.StringTable;
    return true;
  }
  if (t == "MARK" || t == "CURV") {
    if (infoOffset_ < 0 || striOffset_ < 0) {
      return Fail(chunkStart_, "the chunk comes before the " + std::string(infoOffset_ < 0 ? "INFO" : "STRI") +
                                   " chunk it needs (counts and names are read from there)");
    }
    limit_ = payloadEnd;
    inRecords_ = true;
    const bool ok = t == "MARK" ? ReadMark(payloadEnd) : ReadCurv(payloadEnd);
    inRecords_ = false;
    limit_ = in_.Size();
    return ok;
  }

  // A message for each of the first unknown chunks; the rest are only
  // counted (a file of zero bytes is millions of empty unknown chunks).
  if (++unknownChunks_ <= kUnknownChunkMessages && sink_) sink_(UnknownChunkMessage(t, size));
  return Got(in_.Skip(static_cast<std::uint64_t>(size)));
}

bool MadParser::RecordsFitPayload(std::uint64_t payloadEnd, const char* records) {
  if (in_.Offset() == payloadEnd) return true;
  return Fail(in_.Offset(), Plural(payloadEnd - in_.Offset(), "byte is", "bytes are") +
                                " left in the payload after the last of the " + records +
                                " that INFO counts (the payload size does not match the records)");
}

// The marker or curve count was read from INFO; its records, at their
// smallest, must fit this payload before anything is reserved for them.
bool MadParser::CheckInfoCount(std::int32_t count, std::uint64_t bytesEach, std::uint64_t payloadEnd, const char* one,
                               const char* many) {
  if (count < 0)
    return Fail(chunkStart_, std::string("INFO declares a negative ") + one + " count (" + std::to_string(count) + ")");
  const auto n = static_cast<std::uint64_t>(count);
  if (n * bytesEach > payloadEnd - in_.Offset()) {
    return Fail(chunkStart_, "INFO declares " + Plural(n, one, many) + ", which need at least " +
                                 std::to_string(n * bytesEach) + " bytes, but the payload holds " +
                                 std::to_string(payloadEnd - in_.Offset()));
  }
  return true;
}

bool MadParser::ReadMark(std::uint64_t payloadEnd) {
  const std::uint64_t payloadStart = in_.Offset();
  const std::int32_t count = doc_.MarkerCount;
  if (!CheckInfoCount(count, kMarkerRecordBytes, payloadEnd, "marker", "markers")) return false;
  MadList<MadMarker> markers;
  // A layout reads each record into these, and keeps none.
  MadMarker scratch;
  MadJointMap scratchJointMap;
  if (layout_ == nullptr) markers.Reserve(static_cast<std::size_t>(count));
  for (std::int32_t m = 1; m <= count; ++m) {
    const Owner owner{"marker", m, count};
    MadMarker& marker = layout_ == nullptr ? markers.Append({}) : scratch;
    if (!ReadName(layout_ == nullptr ? &marker.Name : nullptr, owner) || !ReadF32(marker.StartTime, "the start time") ||
        !ReadF32(marker.EndTime, "the end time") || !ReadF32(marker.LoopStartTime, "the loop start time") ||
        !ReadF32(marker.LoopEndTime, "the loop end time") || !ReadI32(marker.JointCount, "the joint-map count")) {
      return false;
    }
    const std::uint64_t laterMarkers = static_cast<std::uint64_t>(count - m) * kMarkerRecordBytes;
    if (!CheckCount(marker.JointCount, kJointMapRecordBytes, laterMarkers, owner, "joint map", "joint maps"))
      return false;
    if (layout_ == nullptr) marker.JointMaps.Reserve(static_cast<std::size_t>(marker.JointCount));
    for (std::int32_t j = 1; j <= marker.JointCount; ++j) {
      const Owner jointOwner{"joint map", j, 0, &owner};
      MadJointMap& jointMap = layout_ == nullptr ? marker.JointMaps.Append({}) : scratchJointMap;
      if (!ReadName(layout_ == nullptr ? &jointMap.Name : nullptr, jointOwner) ||
          !ReadI32(jointMap.IndexCount, "the index count"))
        return false;
      const std::uint64_t later =
          laterMarkers + static_cast<std::uint64_t>(marker.JointCount - j) * kJointMapRecordBytes;
      if (!CheckCount(jointMap.IndexCount, kIndexBytes, later, jointOwner, "channel index", "channel indices"))
        return false;
      if (!ReadIndices(jointMap)) return false;
    }
  }
  if (!RecordsFitPayload(payloadEnd, "markers")) return false;
  if (layout_ != nullptr) {
    layout_->markers = MadByteRange{payloadStart, payloadEnd - payloadStart};
    layout_->markerNames = tableRange_;
  } else {
    doc_.Markers = std::move(markers);
  }
  heldMarkers_ = count;
  markRead_ = true;
  return true;
}

// Both lists were checked against the bytes left before they are sized; each
// element is then written from the file.
bool MadParser::ReadIndices(MadJointMap& jointMap) {
  if (layout_ != nullptr) return SkipList(static_cast<std::uint64_t>(jointMap.IndexCount) * kIndexBytes);
  jointMap.ChannelIndices.ResizeForOverwrite(jointMap.IndexCount);
  if constexpr (std::endian::native == std::endian::little) {
    return Got(in_.Read(jointMap.ChannelIndices.Data(), static_cast<std::size_t>(jointMap.IndexCount) * 4));
  } else {
    bool ok = true;
    for (std::int32_t& index : jointMap.ChannelIndices) ok = ok && in_.ReadI32LE(index);
    return Got(ok);
  }
}

bool MadParser::ReadKeyframes(MadCurve& curve) {
  if (layout_ != nullptr) return SkipList(static_cast<std::uint64_t>(curve.KeyframeCount) * kKeyframeRecordBytes);
  curve.Keyframes.ResizeForOverwrite(curve.KeyframeCount);
  if constexpr (std::endian::native == std::endian::little) {
    // The in-memory keyframe has the file's layout: one copy for the whole list.
    return Got(in_.Read(curve.Keyframes.Data(), static_cast<std::size_t>(curve.KeyframeCount) * sizeof(MadKeyframe)));
  } else {
    bool ok = true;
    for (MadKeyframe& k : curve.Keyframes) {
      ok = ok && in_.ReadF64LE(k.Time) && in_.ReadF64LE(k.Value) && in_.ReadF32LE(k.InTangentX) &&
           in_.ReadF32LE(k.InTangentY) && in_.ReadF32LE(k.OutTangentX) && in_.ReadF32LE(k.OutTangentY);
    }
    return Got(ok);
  }
}

bool MadParser::ReadCurv(std::uint64_t payloadEnd) {
  const std::uint64_t payloadStart = in_.Offset();
  const std::int32_t count = doc_.CurveCount;
  if (!CheckInfoCount(count, kCurveRecordBytes, payloadEnd, "curve", "curves")) return false;
  MadList<MadCurve> curves;
  MadCurve scratch;  // each record of a layout, which keeps none
  if (layout_ == nullptr) curves.Reserve(static_cast<std::size_t>(count));
  for (std::int32_t c = 1; c <= count; ++c) {
    const Owner owner{"curve", c, count};
    MadCurve& curve = layout_ == nullptr ? curves.Append({}) : scratch;
    if (!ReadName(layout_ == nullptr ? &curve.Name : nullptr, owner) ||
        !ReadI32(curve.KeyframeCount, "the keyframe count"))
      return false;
    // Behind the keyframes: the two infinity numbers, then the later curves.
    const std::uint64_t after = 8 + static_cast<std::uint64_t>(count - c) * kCurveRecordBytes;
    if (!CheckCount(curve.KeyframeCount, kKeyframeRecordBytes, after, owner, "keyframe", "keyframes")) return false;
    if (!ReadKeyframes(curve)) return false;
    if (!ReadI32(curve.PreInfinity, "the pre-infinity number") ||
        !ReadI32(curve.PostInfinity, "the post-infinity number")) {
      return false;
    }
  }
  if (!RecordsFitPayload(payloadEnd, "curves")) return false;
  if (layout_ != nullptr) {
    layout_->curves = MadByteRange{payloadStart, payloadEnd - payloadStart};
    layout_->curveNames = tableRange_;
  } else {
    doc_.Curves = std::move(curves);
  }
  heldCurves_ = count;
  curvRead_ = true;
  return true;
}

// Markers and curves are read with the counts INFO held at that moment; a file
// without MARK or CURV, or with an INFO behind them, can leave counts that do
// not match the lists, which the editor cannot work with.
bool MadParser::CheckCountsMatchLists() {
  std::memcpy(chunkTag_, "INFO", 4);
  inChunk_ = true;
  chunkStart_ = static_cast<std::uint64_t>(infoOffset_ < 0 ? 0 : infoOffset_);
  // `field` is where the count lies in the INFO chunk.
  auto mismatch = [&](std::uint64_t field, const char* what, std::int32_t declared, std::int32_t held, bool chunkRead,
                      const char* chunk) {
    std::string detail = chunkRead ? std::string("the ") + chunk + " chunk holds " + std::to_string(held)
                                   : std::string("the file has no ") + chunk + " chunk";
    return Fail(chunkStart_ + field, "declares " + std::to_string(declared) + " " + what + ", but " + detail);
  };
  // Without a MARK or CURV chunk the lists are those the document had.
  const std::int32_t markers = layout_ != nullptr || markRead_ ? heldMarkers_ : doc_.Markers.Size();
  const std::int32_t curves = layout_ != nullptr || curvRead_ ? heldCurves_ : doc_.Curves.Size();
  if (doc_.MarkerCount != markers) return mismatch(12, "markers", doc_.MarkerCount, markers, markRead_, "MARK");
  if (doc_.CurveCount != curves) return mismatch(16, "curves", doc_.CurveCount, curves, curvRead_, "CURV");
  return true;
}

MadStatus Parse(ByteCursor& in, MadDocument& doc, const MadMessageSink& sink, MadLayout* layout = nullptr) {
  // Parse into a copy; the caller's document changes only when the whole file was read.
  auto fresh = std::make_unique<MadDocument>(doc);
  MadParser parser(in, *fresh, sink, layout);
  const bool parsed = parser.Parse();
  if (parser.UnknownChunks() > kUnknownChunkMessages && sink) {
    sink(MoreUnknownChunksMessage(parser.UnknownChunks() - kUnknownChunkMessages));
  }
  MadStatus status = parsed ? MadStatus::Success() : MadStatus::Failure(parser.Error());
  status.unknownChunks = parser.UnknownChunks();
  if (parsed) doc = std::move(*fresh);
  return status;
}

// The layout of the file under `in`: the header fields of a new document,
// overwritten by those the file holds.
MadStatus ParseLayout(ByteCursor& in, MadLayout& layout, const MadMessageSink& sink) {
  MadDocument header;
  MadLayout fresh;
  MadStatus status = Parse(in, header, sink, &fresh);
  if (!status) return status;
  fresh.version = header.Version;
  fresh.framesPerSecond = header.FramesPerSecond;
  fresh.markerCount = header.MarkerCount;
  fresh.curveCount = header.CurveCount;
  fresh.jointMapCount = header.JointMapCount;
  fresh.indexCount = header.IndexCount;
  layout = fresh;
  return status;
}

}  // namespace

std::string UnknownChunkMessage(std::string_view tag, std::int32_t size) {
  return "Unknown chunk: " + std::string(tag) + "\r\nSkipping " + std::to_string(size) + " bytes...";
}

std::uint64_t NameBudget(std::uint64_t fileSize) { return kNameBudgetPerFileByte * fileSize + kNameBudgetSlack; }

std::string MoreUnknownChunksMessage(std::uint64_t count) {
  return Plural(count, "more unknown chunk was skipped.", "more unknown chunks were skipped.");
}

std::optional<std::string> NameAtOffset(std::int32_t offset, const MadStringTable& table) {
  if (offset < 0 || static_cast<std::size_t>(offset) >= table.size()) return std::nullopt;
  std::size_t end = table.find('\0', static_cast<std::size_t>(offset));
  if (end == std::string::npos) return std::nullopt;
  return table.substr(static_cast<std::size_t>(offset), end - static_cast<std::size_t>(offset));
}

MadStatus ReadMadLayout(std::span<const std::uint8_t> bytes, MadLayout& layout, const MadMessageSink& showMessage) try {
  ByteCursor in(bytes);
  MadStatus status = ParseLayout(in, layout, showMessage);
  if (!status) status.message = "not a valid MAD file: " + status.message + ".";
  return status;
} catch (const std::bad_alloc&) {
  return MadStatus::Failure(kNotEnoughMemory);
} catch (const std::length_error&) {
  return MadStatus::Failure(kNotEnoughMemory);
}

namespace {

// The message of a refusal or failed read of an open file, as ReadMadOpenFile words it.
MadStatus OpenFileStatus(MadStatus status, const ByteCursor& in, const std::string& shownName) {
  if (!status) {
    status.message = (in.InputFailed() ? "Cannot read " : "Cannot open ") + shownName +
                     (in.InputFailed() ? ": " : ": it is not a valid MAD file: ") + status.message + ".";
  }
  return status;
}

}  // namespace

MadStatus HoldMadOpenFile(std::FILE* file, std::uint64_t size, const std::string& shownName, MadHeldFile& held,
                          const MadMessageSink& showMessage, const MadReadProgress& progress) {
  std::setvbuf(file, nullptr, _IONBF, 0);  // the bytes go straight to where they are kept
  std::unique_ptr<std::uint8_t[]> bytes;
  try {
    // Not zero-filled, and only touched as far as the file is read.
    if (size > std::numeric_limits<std::size_t>::max()) throw std::bad_alloc();
    bytes = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    // Too large to hold: a file that is refused says so all the same, as a
    // read of it would, before it runs out of memory.
    try {
      ByteCursor in(file, size);
      MadLayout unused;
      MadStatus status = ParseLayout(in, unused, showMessage);
      if (!status) return OpenFileStatus(status, in, shownName);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return MadStatus::Failure("Cannot open " + shownName + ": " + kNotEnoughMemory + ".");
  }
  try {
    ByteCursor in(file, size, bytes.get());
    const std::function<void(std::uint64_t)> told = [&](std::uint64_t offset) { progress(offset, size); };
    if (progress) in.SetProgress(&told);
    MadLayout layout;
    MadStatus status = OpenFileStatus(ParseLayout(in, layout, showMessage), in, shownName);
    if (status) {
      held.bytes = std::move(bytes);
      held.size = in.HeldSize();
      held.layout = layout;
    }
    return status;
  } catch (const std::bad_alloc&) {
    return MadStatus::Failure("Cannot open " + shownName + ": " + kNotEnoughMemory + ".");
  } catch (const std::length_error&) {
    return MadStatus::Failure("Cannot open " + shownName + ": " + kNotEnoughMemory + ".");
  }
}

MadStatus HoldMadBytes(std::span<const std::uint8_t> bytes, MadHeldFile& held, const MadMessageSink& showMessage) {
  MadLayout layout;
  MadStatus status = ReadMadLayout(bytes, layout, showMessage);
  if (!status) return status;
  try {
    auto copy = std::make_unique_for_overwrite<std::uint8_t[]>(bytes.size());
    if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
    held.bytes = std::move(copy);
    held.size = bytes.size();
    held.layout = layout;
  } catch (const std::bad_alloc&) {
    return MadStatus::Failure(kNotEnoughMemory);
  }
  return status;
}

MadStatus ReadMadBytes(MadDocument& doc, std::span<const std::uint8_t> bytes, const MadMessageSink& showMessage) try {
  ByteCursor in(bytes);
  MadStatus status = Parse(in, doc, showMessage);
  if (!status) status.message = "not a valid MAD file: " + status.message + ".";
  return status;
} catch (const std::bad_alloc&) {
  return MadStatus::Failure(kNotEnoughMemory);
} catch (const std::length_error&) {
  return MadStatus::Failure(kNotEnoughMemory);
}

// A valid file can need more memory than there is; like a refused file, it
// then leaves `doc` as it was (the copy being read is freed on the way out).
MadStatus ReadMadFile(MadDocument& doc, const MadMessageSink& showMessage) {
  return ReadMadFile(doc, showMessage, MadReadProgress());
}

MadStatus ReadMadOpenFile(MadDocument& doc, std::FILE* file, std::uint64_t size, const std::string& shownName,
                          const MadMessageSink& showMessage) {
  return ReadMadOpenFile(doc, file, size, shownName, showMessage, MadReadProgress());
}

MadStatus ReadMadFile(MadDocument& doc, const MadMessageSink& showMessage, const MadReadProgress& progress) try {
  std::uint64_t size = 0;
  std::string reason;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenFileForReading(doc.FileName, size, reason), &std::fclose);
  if (!file) return MadStatus::Failure("Cannot open " + QuotePath(doc.FileName) + ": " + reason + ".");
  return ReadMadOpenFile(doc, file.get(), size, QuotePath(doc.FileName), showMessage, progress);
} catch (const std::bad_alloc&) {
  return MadStatus::Failure("Cannot open " + QuotePath(doc.FileName) + ": " + kNotEnoughMemory + ".");
} catch (const std::length_error&) {
  return MadStatus::Failure("Cannot open " + QuotePath(doc.FileName) + ": " + kNotEnoughMemory + ".");
}

MadStatus ReadMadOpenFile(MadDocument& doc, std::FILE* file, std::uint64_t size, const std::string& shownName,
                          const MadMessageSink& showMessage, const MadReadProgress& progress) try {
  std::setvbuf(file, nullptr, _IONBF, 0);  // the cursor buffers itself
  ByteCursor in(file, size);
  const std::function<void(std::uint64_t)> told = [&](std::uint64_t offset) { progress(offset, size); };
  if (progress) in.SetProgress(&told);
  return OpenFileStatus(Parse(in, doc, showMessage), in, shownName);
} catch (const std::bad_alloc&) {
  return MadStatus::Failure("Cannot open " + shownName + ": " + kNotEnoughMemory + ".");
} catch (const std::length_error&) {
  return MadStatus::Failure("Cannot open " + shownName + ": " + kNotEnoughMemory + ".");
}

}  // namespace orbel
