#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "MadDocument.h"
#include "MadStatus.h"

namespace orbel {

// The reader's notices to the user (MadMessageSink, MadStatus.h) are the
// unknown chunks it skips. Only the first kUnknownChunkMessages unknown chunks
// of a read get a notice each; the others are skipped silently, and one last
// notice (MoreUnknownChunksMessage) tells how many they were. The status of
// the read counts them all (MadStatus::unknownChunks).

// Reads the file named by doc.FileName into `doc`. The caller resets the
// document just before, so fields the file does not supply keep their
// defaults. The file is parsed into a fresh copy that replaces `doc` only on
// success: a refused or unreadable file leaves `doc` exactly as it was, and the
// returned failure says why (for a broken file: the chunk and byte offset).
MadStatus ReadMadFile(MadDocument& doc, const MadMessageSink& showMessage = {});

// The same for a file already open and not read from yet, holding `size` bytes
// (standard input, say); `shownName` names it in messages ("\"walk.MAD\"").
MadStatus ReadMadOpenFile(MadDocument& doc, std::FILE* file, std::uint64_t size, const std::string& shownName,
                          const MadMessageSink& showMessage = {});

// How far a read has come: the bytes read of the file and its length, told
// after each read from the file (every few hundred kilobytes at most).
using MadReadProgress = std::function<void(std::uint64_t bytesRead, std::uint64_t size)>;
// ReadMadFile and ReadMadOpenFile that tell `progress` how far they came.
MadStatus ReadMadFile(MadDocument& doc, const MadMessageSink& showMessage, const MadReadProgress& progress);
MadStatus ReadMadOpenFile(MadDocument& doc, std::FILE* file, std::uint64_t size, const std::string& shownName,
                          const MadMessageSink& showMessage, const MadReadProgress& progress);

// The same for a file already held in memory.
MadStatus ReadMadBytes(MadDocument& doc, std::span<const std::uint8_t> bytes, const MadMessageSink& showMessage = {});

// A run of the bytes of a file: where it starts and how many bytes it holds.
struct MadByteRange {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  bool operator==(const MadByteRange&) const = default;
};

// Where the document of a file lies in the file's bytes, for reading it in
// place. A read keeps the last NAME, VERS and INFO chunk of a file and the
// records of its last MARK and CURV chunk, whose name offsets point into the
// STRI chunk read before each. The header fields are as a read gives them
// (the defaults of a new document where the file has no such chunk).
struct MadLayout {
  std::optional<MadByteRange> name;  // the NAME payload; none: kDefaultDocumentName
  std::int32_t version = kDefaultVersion;
  std::int32_t framesPerSecond = kDefaultFramesPerSecond;
  std::int32_t markerCount = 0;
  std::int32_t curveCount = 0;
  std::int32_t jointMapCount = 0;
  std::int32_t indexCount = 0;
  MadByteRange markers;      // the MARK payload: markerCount records (empty without the chunk)
  MadByteRange markerNames;  // the string table of their names
  MadByteRange curves;       // the CURV payload: curveCount records
  MadByteRange curveNames;
};

// Checks the bytes exactly as ReadMadBytes reads them (the same refusals,
// messages and notices) without building the document, and tells where it
// lies in them. `layout` changes only on success.
MadStatus ReadMadLayout(std::span<const std::uint8_t> bytes, MadLayout& layout, const MadMessageSink& showMessage = {});

// A file's bytes held in memory, as far as the document reaches, and where
// its document lies in them.
struct MadHeldFile {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::uint64_t size = 0;  // of the bytes held
  MadLayout layout;
  std::span<const std::uint8_t> Bytes() const { return {bytes.get(), static_cast<std::size_t>(size)}; }
};

// Reads `file` (open and not read from yet, holding `size` bytes) into memory
// and checks it as it goes, exactly as ReadMadOpenFile reads it: the same
// refusals, messages and notices, and a refused file is read only about as
// far as its fault. The file's bytes take its size in memory, and nothing
// else of size. `held` changes only on success.
MadStatus HoldMadOpenFile(std::FILE* file, std::uint64_t size, const std::string& shownName, MadHeldFile& held,
                          const MadMessageSink& showMessage = {}, const MadReadProgress& progress = {});

// The same for bytes already in memory, which `held` takes a copy of; the
// messages are those of ReadMadLayout.
MadStatus HoldMadBytes(std::span<const std::uint8_t> bytes, MadHeldFile& held, const MadMessageSink& showMessage = {});

// The text that starts at byte `offset` of `table` and ends before the next 0
// byte; an offset at a 0 byte gives the empty text. No value when the offset is
// outside the table or no 0 byte follows it.
std::optional<std::string> NameAtOffset(std::int32_t offset, const MadStringTable& table);

// `value` with its four bytes in reverse order.
constexpr std::uint32_t SwapBytes32(std::uint32_t value) {
  return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) | (value << 24);
}

// The notice for a chunk the reader does not know: "Unknown chunk: TAG",
// a line break, "Skipping SIZE bytes...". The tag's bytes are kept as they are.
std::string UnknownChunkMessage(std::string_view tag, std::int32_t size);

// The name budget of a read: names longer than a std::string holds in place
// (15 bytes with GCC's library), which need a block of their own, may take at most this many bytes, each its
// length + 1, together. A name is copied into every record that names its
// string-table offset, so a file whose records share long names could else
// make the reader build far more text than the file holds; a file over the
// budget is refused. Names of their own add up to at most the string table, so
// such files always fit. The heap blocks of these names take at most twice
// the budget: 8 x the file size + 32 MiB beyond the records.
inline constexpr std::uint64_t kNameBudgetPerFileByte = 4;
inline constexpr std::uint64_t kNameBudgetSlack = std::uint64_t{16} << 20;
std::uint64_t NameBudget(std::uint64_t fileSize);

// How many unknown chunks of one read get a notice of their own.
inline constexpr std::uint64_t kUnknownChunkMessages = 10;

// The last notice of a read that skipped more unknown chunks than that:
// "COUNT more unknown chunks were skipped."
std::string MoreUnknownChunksMessage(std::uint64_t count);

}  // namespace orbel
