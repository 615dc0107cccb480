#include "MadWriter.h"

#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "ByteSink.h"
#include "FileSystem.h"
#include "SafeFileWriter.h"

namespace orbel {

namespace {

constexpr std::int64_t kLargestSize = std::numeric_limits<std::int32_t>::max();

// Gathers the small fields of the records and hands them to the sink in large
// pieces; long runs (keyframe and index lists on little-endian hosts, names)
// go to the sink directly.
class RecordEmitter {
 public:
  explicit RecordEmitter(ByteSink& sink)
      : sink_(sink), buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(kBuffer)) {}
  ~RecordEmitter() { Flush(); }

  void Bytes(const void* data, std::size_t size) {
    if (size == 0) return;  // an empty list has no storage to copy from
    if (size >= kDirect) {
      Flush();
      sink_.Write(data, size);
      return;
    }
    if (used_ + size > kBuffer) Flush();
    std::memcpy(buffer_.get() + used_, data, size);
    used_ += size;
  }
  void Tag(const char* tag) { Bytes(tag, 4); }
  void U32BE(std::uint32_t v) {
    const std::uint8_t b[4] = {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
    Bytes(b, 4);
  }
  void U32LE(std::uint32_t v) {
    const std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
    Bytes(b, 4);
  }
  void I32(std::int32_t v) { U32LE(static_cast<std::uint32_t>(v)); }
  void F32(float v) { U32LE(std::bit_cast<std::uint32_t>(v)); }
  void F64(double v) {
    const auto raw = std::bit_cast<std::uint64_t>(v);
    U32LE(static_cast<std::uint32_t>(raw));
    U32LE(static_cast<std::uint32_t>(raw >> 32));
  }
  void ChunkHeader(const char* tag, std::int32_t size) {
    Tag(tag);
    U32BE(static_cast<std::uint32_t>(size));
  }
  void Flush() {
    if (used_ > 0) sink_.Write(buffer_.get(), used_);
    used_ = 0;
  }

 private:
  static constexpr std::size_t kDirect = 1 << 14;
  // As large as the buffer of a SafeFileWriter, which then writes a full one
  // straight to the file instead of copying it once more.
  static constexpr std::size_t kBuffer = 1 << 20;
  ByteSink& sink_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t used_ = 0;
};

void EmitDocument(const MadDocument& doc, ByteSink& sink) {
  RecordEmitter out(sink);
  const MadChunkSizes& sizes = doc.Sizes;
  out.ChunkHeader("FORM", sizes.Form);
  out.Tag("MAD ");
  out.ChunkHeader("NAME", sizes.Name);
  out.Bytes(doc.DocumentName.data(), doc.DocumentName.size());
  out.ChunkHeader("VERS", sizes.Vers);
  out.I32(doc.Version);
  out.ChunkHeader("INFO", sizes.Info);
  out.I32(doc.FramesPerSecond);
  out.I32(doc.MarkerCount);
  out.I32(doc.CurveCount);
  out.I32(doc.JointMapCount);
  out.I32(doc.IndexCount);
  out.ChunkHeader("STRI", sizes.Stri);
  out.Bytes(doc.StringTable.data(), doc.StringTable.size());

  // Name offsets walk the records in the order RebuildStringTable appended their names.
  std::uint32_t nameOffset = 0;
  auto name = [&](const std::string& text) {
    out.U32LE(nameOffset);
    nameOffset += static_cast<std::uint32_t>(text.size() + 1);
  };

  out.ChunkHeader("MARK", sizes.Mark);
  for (std::int32_t m = 1; m <= doc.MarkerCount; ++m) {
    const MadMarker& marker = doc.Markers(m);
    name(marker.Name);
    out.F32(marker.StartTime);
    out.F32(marker.EndTime);
    out.F32(marker.LoopStartTime);
    out.F32(marker.LoopEndTime);
    out.I32(marker.JointCount);
    for (std::int32_t j = 1; j <= marker.JointCount; ++j) {
      const MadJointMap& jointMap = marker.JointMaps(j);
      name(jointMap.Name);
      out.I32(jointMap.IndexCount);
      if constexpr (std::endian::native == std::endian::little) {
        out.Bytes(jointMap.ChannelIndices.Data(), static_cast<std::size_t>(jointMap.IndexCount) * 4);
      } else {
        for (std::int32_t index : jointMap.ChannelIndices) out.I32(index);
      }
    }
  }

  out.ChunkHeader("CURV", sizes.Curv);
  for (std::int32_t c = 1; c <= doc.CurveCount; ++c) {
    const MadCurve& curve = doc.Curves(c);
    name(curve.Name);
    out.I32(curve.KeyframeCount);
    if constexpr (std::endian::native == std::endian::little) {
      out.Bytes(curve.Keyframes.Data(), static_cast<std::size_t>(curve.KeyframeCount) * sizeof(MadKeyframe));
    } else {
      for (const MadKeyframe& k : curve.Keyframes) {
        out.F64(k.Time);
        out.F64(k.Value);
        out.F32(k.InTangentX);
        out.F32(k.InTangentY);
        out.F32(k.OutTangentX);
        out.F32(k.OutTangentY);
      }
    }
    out.I32(curve.PreInfinity);
    out.I32(curve.PostInfinity);
  }
}

std::string TooLarge(const char* what, std::int64_t size) {
  return "The document is too large to be saved: its " + std::string(what) + " would take " + std::to_string(size) +
         " bytes, and a MAD file allows at most " + std::to_string(kLargestSize) + ".";
}

std::string Inconsistent(const std::string& what) { return "The document cannot be saved: " + what + "."; }

// By the time this runs, what the failed step held has been freed.
MadStatus OutOfMemory(const MadDocument& doc) {
  return MadStatus::Failure("Could not save " + QuotePath(doc.FileName) + ": " + kNotEnoughMemory + ".");
}

}  // namespace

void RebuildStringTable(MadDocument& doc) {
  // The table's whole length first: grown name by name it would at times
  // hold the old text and the new side by side, three times a large name.
  std::size_t length = 0;
  for (std::int32_t m = 1; m <= doc.MarkerCount && m <= doc.Markers.Size(); ++m) {
    const MadMarker& marker = doc.Markers(m);
    length += marker.Name.size() + 1;
    for (std::int32_t j = 1; j <= marker.JointCount && j <= marker.JointMaps.Size(); ++j)
      length += marker.JointMaps(j).Name.size() + 1;
  }
  for (std::int32_t c = 1; c <= doc.CurveCount && c <= doc.Curves.Size(); ++c) length += doc.Curves(c).Name.size() + 1;
  // Sized once and filled in place: appending name by name checks and
  // grows the text twice for each of half a million names.
  MadStringTable table(length, '\0');
  char* at = table.data();
  auto append = [&](const std::string& name) {
    std::memcpy(at, name.data(), name.size());
    at += name.size() + 1;  // past the 0 byte
  };
  for (std::int32_t m = 1; m <= doc.MarkerCount && m <= doc.Markers.Size(); ++m) {
    const MadMarker& marker = doc.Markers(m);
    append(marker.Name);
    for (std::int32_t j = 1; j <= marker.JointCount && j <= marker.JointMaps.Size(); ++j)
      append(marker.JointMaps(j).Name);
  }
  for (std::int32_t c = 1; c <= doc.CurveCount && c <= doc.Curves.Size(); ++c) append(doc.Curves(c).Name);
  doc.StringTable = std::move(table);
  doc.Sizes.Stri = static_cast<std::int32_t>(std::min<std::size_t>(doc.StringTable.size(), kLargestSize));
}

MadStatus ComputeChunkSizes(MadDocument& doc) {
  // Sums are taken in 64 bits; every count is checked against its list, so a
  // broken document is refused here instead of being written wrong.
  auto mismatch = [](const std::string& owner, const char* count, std::int32_t declared, std::int32_t held) {
    return MadStatus::Failure(Inconsistent(owner + " counts " + std::to_string(declared) + " " + count + " but holds " +
                                           std::to_string(held)));
  };
  if (doc.MarkerCount != doc.Markers.Size())
    return mismatch("the document", "markers", doc.MarkerCount, doc.Markers.Size());
  if (doc.CurveCount != doc.Curves.Size()) return mismatch("the document", "curves", doc.CurveCount, doc.Curves.Size());

  std::int64_t mark = 0;
  for (std::int32_t m = 1; m <= doc.MarkerCount; ++m) {
    const MadMarker& marker = doc.Markers(m);
    const std::string owner = "marker " + std::to_string(m);
    if (marker.JointCount != marker.JointMaps.Size())
      return mismatch(owner, "joint maps", marker.JointCount, marker.JointMaps.Size());
    mark += 24;
    for (std::int32_t j = 1; j <= marker.JointCount; ++j) {
      const MadJointMap& jointMap = marker.JointMaps(j);
      if (jointMap.IndexCount != jointMap.ChannelIndices.Size())
        return mismatch("joint map " + std::to_string(j) + " of " + owner, "channel indices", jointMap.IndexCount,
                        jointMap.ChannelIndices.Size());
      mark += 8 + 4 * static_cast<std::int64_t>(jointMap.IndexCount);
    }
    if (mark > kLargestSize) return MadStatus::Failure(TooLarge("marker chunk", mark));
  }
  std::int64_t curv = 0;
  for (std::int32_t c = 1; c <= doc.CurveCount; ++c) {
    const MadCurve& curve = doc.Curves(c);
    if (curve.KeyframeCount != curve.Keyframes.Size())
      return mismatch("curve " + std::to_string(c), "keyframes", curve.KeyframeCount, curve.Keyframes.Size());
    curv += 16 + 32 * static_cast<std::int64_t>(curve.KeyframeCount);
    if (curv > kLargestSize) return MadStatus::Failure(TooLarge("curve chunk", curv));
  }
  const auto name = static_cast<std::int64_t>(doc.DocumentName.size());
  const auto stri = static_cast<std::int64_t>(doc.StringTable.size());
  if (name > kLargestSize) return MadStatus::Failure(TooLarge("name", name));
  if (stri > kLargestSize) return MadStatus::Failure(TooLarge("string table", stri));
  const std::int64_t form = 52 + name + 4 + 20 + stri + mark + curv;
  // The whole file is 8 + FormSize bytes; FormSize itself must fit too.
  if (form > kLargestSize) return MadStatus::Failure(TooLarge("content", form));

  doc.Sizes.Name = static_cast<std::int32_t>(name);
  doc.Sizes.Vers = 4;
  doc.Sizes.Info = 20;
  doc.Sizes.Stri = static_cast<std::int32_t>(stri);
  doc.Sizes.Mark = static_cast<std::int32_t>(mark);
  doc.Sizes.Curv = static_cast<std::int32_t>(curv);
  doc.Sizes.Form = static_cast<std::int32_t>(form);
  return MadStatus::Success();
}

std::vector<std::uint8_t> WriteMadBytes(const MadDocument& doc) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(8 + static_cast<std::size_t>(doc.Sizes.Form < 0 ? 0 : doc.Sizes.Form));
  VectorByteSink sink(bytes);
  EmitDocument(doc, sink);
  return bytes;
}

// Running out of memory leaves the target as it was: the temporary file is
// discarded as the writer goes out of scope.
MadStatus WriteMadFile(const MadDocument& doc, const MadMessageSink& notice) try {
  if (doc.FileName.empty()) return MadStatus::Failure("The document has no file name to be saved under.");
  SafeFileWriter file(doc.FileName);
  file.ExpectSize(8 + static_cast<std::uint64_t>(doc.Sizes.Form < 0 ? 0 : doc.Sizes.Form));
  const bool opened = file.Open();
  if (notice) {
    for (const std::string& text : file.Notices()) notice(text);
  }
  if (opened) {
    EmitDocument(doc, file);
    if (file.Commit()) return MadStatus::Success();
  }
  return MadStatus::Failure("Could not save " + QuotePath(doc.FileName) + ": " + file.Error() + ".");
} catch (const std::bad_alloc&) {
  return OutOfMemory(doc);
} catch (const std::length_error&) {
  return OutOfMemory(doc);
}

// RebuildStringTable replaces the table only once the new one is whole, so
// running out of memory there leaves the document as it was.
MadStatus SaveMadFile(MadDocument& doc, const MadMessageSink& notice) try {
  RebuildStringTable(doc);
  if (MadStatus sizes = ComputeChunkSizes(doc); !sizes) return sizes;
  return WriteMadFile(doc, notice);
} catch (const std::bad_alloc&) {
  return OutOfMemory(doc);
} catch (const std::length_error&) {
  return OutOfMemory(doc);
}

}  // namespace orbel
