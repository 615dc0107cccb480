#include "MadReader.h"

#include <bit>
#include <cstring>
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

class MadParser {
 public:
  MadParser(ByteCursor& in, MadDocument& doc, const MadMessageSink& sink)
      : in_(in), doc_(doc), sink_(sink), limit_(in.Size()) {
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
  bool ReadName(std::string& name, const Owner& owner);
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

bool MadParser::ReadName(std::string& name, const Owner& owner) {
  const std::uint64_t at = in_.Offset();
  std::int32_t offset = 0;
  if (!ReadI32(offset, "a name offset")) return false;
  const MadStringTable& table = doc_.StringTable;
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
  name.assign(table.data() + offset, length);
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
    doc_.StringTable.resize(static_cast<std::size_t>(size));
    return ReadBytes(doc_.StringTable.data(), doc_.StringTable.size(), "the string table");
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
  const std::int32_t count = doc_.MarkerCount;
  if (!CheckInfoCount(count, kMarkerRecordBytes, payloadEnd, "marker", "markers")) return false;
  MadList<MadMarker> markers;
  markers.Reserve(static_cast<std::size_t>(count));
  for (std::int32_t m = 1; m <= count; ++m) {
    const Owner owner{"marker", m, count};
    MadMarker& marker = markers.Append({});
    if (!ReadName(marker.Name, owner) || !ReadF32(marker.StartTime, "the start time") ||
        !ReadF32(marker.EndTime, "the end time") || !ReadF32(marker.LoopStartTime, "the loop start time") ||
        !ReadF32(marker.LoopEndTime, "the loop end time") || !ReadI32(marker.JointCount, "the joint-map count")) {
      return false;
    }
    const std::uint64_t laterMarkers = static_cast<std::uint64_t>(count - m) * kMarkerRecordBytes;
    if (!CheckCount(marker.JointCount, kJointMapRecordBytes, laterMarkers, owner, "joint map", "joint maps"))
      return false;
    marker.JointMaps.Reserve(static_cast<std::size_t>(marker.JointCount));
    for (std::int32_t j = 1; j <= marker.JointCount; ++j) {
      const Owner jointOwner{"joint map", j, 0, &owner};
      MadJointMap& jointMap = marker.JointMaps.Append({});
      if (!ReadName(jointMap.Name, jointOwner) || !ReadI32(jointMap.IndexCount, "the index count")) return false;
      const std::uint64_t later =
          laterMarkers + static_cast<std::uint64_t>(marker.JointCount - j) * kJointMapRecordBytes;
      if (!CheckCount(jointMap.IndexCount, kIndexBytes, later, jointOwner, "channel index", "channel indices"))
        return false;
      if (!ReadIndices(jointMap)) return false;
    }
  }
  if (!RecordsFitPayload(payloadEnd, "markers")) return false;
  doc_.Markers = std::move(markers);
  markRead_ = true;
  return true;
}

// Both lists were checked against the bytes left before they are sized; each
// element is then written from the file.
bool MadParser::ReadIndices(MadJointMap& jointMap) {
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
  const std::int32_t count = doc_.CurveCount;
  if (!CheckInfoCount(count, kCurveRecordBytes, payloadEnd, "curve", "curves")) return false;
  MadList<MadCurve> curves;
  curves.Reserve(static_cast<std::size_t>(count));
  for (std::int32_t c = 1; c <= count; ++c) {
    const Owner owner{"curve", c, count};
    MadCurve& curve = curves.Append({});
    if (!ReadName(curve.Name, owner) || !ReadI32(curve.KeyframeCount, "the keyframe count")) return false;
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
  doc_.Curves = std::move(curves);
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
  if (doc_.MarkerCount != doc_.Markers.Size())
    return mismatch(12, "markers", doc_.MarkerCount, doc_.Markers.Size(), markRead_, "MARK");
  if (doc_.CurveCount != doc_.Curves.Size())
    return mismatch(16, "curves", doc_.CurveCount, doc_.Curves.Size(), curvRead_, "CURV");
  return true;
}

MadStatus Parse(ByteCursor& in, MadDocument& doc, const MadMessageSink& sink) {
  // Parse into a copy; the caller's document changes only when the whole file was read.
  auto fresh = std::make_unique<MadDocument>(doc);
  MadParser parser(in, *fresh, sink);
  const bool parsed = parser.Parse();
  if (parser.UnknownChunks() > kUnknownChunkMessages && sink) {
    sink(MoreUnknownChunksMessage(parser.UnknownChunks() - kUnknownChunkMessages));
  }
  MadStatus status = parsed ? MadStatus::Success() : MadStatus::Failure(parser.Error());
  status.unknownChunks = parser.UnknownChunks();
  if (parsed) doc = std::move(*fresh);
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
  MadStatus status = Parse(in, doc, showMessage);
  if (!status) {
    status.message = (in.InputFailed() ? "Cannot read " : "Cannot open ") + shownName +
                     (in.InputFailed() ? ": " : ": it is not a valid MAD file: ") + status.message + ".";
  }
  return status;
} catch (const std::bad_alloc&) {
  return MadStatus::Failure("Cannot open " + shownName + ": " + kNotEnoughMemory + ".");
} catch (const std::length_error&) {
  return MadStatus::Failure("Cannot open " + shownName + ": " + kNotEnoughMemory + ".");
}

}  // namespace orbel
