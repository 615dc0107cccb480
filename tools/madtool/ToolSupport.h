#pragma once

// What the madtool commands share: reading a document with the reader's
// notices on standard error, messages for a terminal, and the entry points
// of the commands that live in files of their own.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "MadDocument.h"
#include "MadReader.h"
#include "MadStatus.h"
#include "Progress.h"

namespace orbel::tool {

// A whole number as decimal text, whatever the locale of the streams.
std::string DecimalText(std::int64_t number);

// Text for a terminal. The reader's notices are for a message box; on a
// terminal their line break is a plain new line. Every byte a terminal would
// not print as a character (control bytes other than new line and tab, DEL,
// bytes that are not well-formed UTF-8, the C1 controls in UTF-8) is written
// as \xNN, so that nothing from a file (a tag, a name, a path) reaches the
// terminal as a control sequence. So are the bytes of the bidirectional
// controls U+202A to U+202E and U+2066 to U+2069, which would make the
// terminal show the text around them in another order than it has.
std::string ForTerminal(std::string_view text);

// The input a command reads: the regular file at `path`, or standard input
// when `path` is "-". Standard input that is no regular file (a pipe, a
// terminal) is first copied into an unnamed temporary file, so that it is read
// with the same limits as a file of that length. Returns nullptr with `error`
// set to the reason when it cannot be opened or read.
std::FILE* OpenInput(const std::string& path, std::uint64_t& size, std::string& error);

// How messages name the input `path`: "PATH" quoted, or standard input.
std::string InputName(const std::string& path);

// The progress line of reading `path`, drawn from the reader's first word of
// how far it is, when progress is shown on `err`.
class ReadingProgress {
 public:
  ReadingProgress(const std::string& path, const std::ostream& err);
  ReadingProgress(const ReadingProgress&) = delete;
  ReadingProgress& operator=(const ReadingProgress&) = delete;
  ~ReadingProgress();
  // What the reader is told to call: empty when no progress is shown.
  const MadReadProgress& Told() const { return told_; }
  // Erases the line, before a notice or at the end of the read.
  void Finish();

 private:
  std::string what_;
  std::optional<Progress> progress_;
  MadReadProgress told_;
};

// Reads the MAD file at `path` (standard input for "-") into `doc` as the
// editor opens one. Each notice of the reader goes to `err` as
// `madtool: PATH: notice`, and the unknown chunks the read skipped (with a
// notice or without) are added to `unknownChunks`; a refused or unreadable
// file gives `madtool: message` on `err` and false.
bool LoadDocument(const std::string& path, MadDocument& doc, std::ostream& err, std::uint64_t& unknownChunks);
// The same, and tells whether the file held any chunk of a MAD file at all.
// One that holds unknown chunks only (a file of zeros, the usual remains of a
// crash) reads as the empty document, with `heldDocument` false.
bool LoadDocument(const std::string& path, MadDocument& doc, std::ostream& err, std::uint64_t& unknownChunks,
                  bool& heldDocument);

// Reads the MAD file at `path` (standard input for "-") into memory and
// checks it as LoadDocument reads it, with the same notices and messages on
// `err`, without building the document: `held` has the file's bytes and
// where the document lies in them (HoldMadOpenFile).
bool HoldDocument(const std::string& path, MadHeldFile& held, std::ostream& err, std::uint64_t& unknownChunks);

// Whether the two paths name one file: the same file on disk (device and
// inode, symbolic links followed) where both exist, else the same path once
// made absolute and normalised. "-" is standard input, which is a file only
// when it was given with <.
bool SameFile(const std::string& a, const std::string& b);

// Notices of the document module (a backup an unfinished save left) on `err`,
// prefixed with "madtool: " and made safe for a terminal.
MadMessageSink NoticesTo(std::ostream& err);

// Where a command writes, and how it reports wrong usage: the reporter prints
// the problem and the usage text and returns the exit status for wrong usage.
struct CommandIo {
  std::ostream& out;
  std::ostream& err;
  std::function<int(const std::string& problem)> usage;
  bool outIsTerminal = false;  // `out` is standard output, and that is a terminal
};

// Whether `out` is the program's standard output and that is a terminal.
bool IsTerminal(const std::ostream& out);
// Whether `err` is the program's standard error and that is a terminal.
bool IsErrorTerminal(const std::ostream& err);

// Flushes io.out and tells whether a write to it failed (a full disk, a
// reader that went away). The first time it finds the failure on a stream it
// says so on io.err; a command then exits with 1 (diff and lint with 2).
bool OutputFailed(const CommandIo& io);

// The OUT of a command that writes a MAD file is a path, or "-" for standard
// output. Checked before anything is read: standard output that is a terminal
// is wrong usage, since a MAD file is binary. Returns 0, or the exit status of
// wrong usage once io.usage has reported it.
int RefuseOut(const std::string& outPath, const CommandIo& io);
// Where a command that writes to OUT prints its report: standard error when
// the MAD file goes to standard output.
std::ostream& ReportStream(const std::string& outPath, const CommandIo& io);
// Saves `doc` to OUT as the editor saves a file (string table rebuilt, sizes
// recomputed, the old file replaced only by a whole new one), or writes the
// same bytes to io.out for "-". False, with the message on io.err, when that
// fails.
bool SaveDocument(MadDocument& doc, const std::string& outPath, const CommandIo& io);

// diff [--json] A B
int RunDiffCommand(std::span<const std::string> operands, const CommandIo& io);
// lint [--json] [--ignore CATEGORY]... FILE
int RunLintCommand(std::span<const std::string> operands, const CommandIo& io);
// rename FILE OLD NEW [-o OUT]
int RunRenameCommand(std::span<const std::string> operands, const CommandIo& io);
// The largest map file `rename --map` reads.
inline constexpr std::uint64_t kLargestRenameMap = std::uint64_t{64} << 20;
// relink IN OUT --by-name NAMES.json | --map OLD=NEW...
int RunRelinkCommand(std::span<const std::string> operands, const CommandIo& io);

// merge A B OUT [--prefer a|b]
int RunMergeCommand(std::span<const std::string> operands, const CommandIo& io);
// mirror IN OUT --swap L,R [--negate CHANNEL,...]...
int RunMirrorCommand(std::span<const std::string> operands, const CommandIo& io);

// Several files at once (check, lint, dump). A file's path as a JSON string
// (bytes that are not UTF-8 become U+FFFD).
std::string FileNameJson(const std::string& path);
// dump of several files: one line per file, {"file": PATH, "document": DOC},
// with `write` giving DOC; with an indent, the objects one after another.
int DumpFiles(std::span<const std::string> files, std::optional<int> indent,
              const std::function<void(const MadDocument&, std::ostream&)>& write, const CommandIo& io);

// eval [--degrees] FILE CURVE TIME...
int RunEvalCommand(std::span<const std::string> operands, const CommandIo& io);
// retime IN OUT [--fps N --keep-duration|--keep-frames | --scale F] [--offset T] [--resample]
int RunRetimeCommand(std::span<const std::string> operands, const CommandIo& io);
// simplify IN OUT --tolerance E [--degrees] [--curve NAME]...
//   [--forward-tangents | --smooth-tangents | --keep-tangents] [--verbose]
int RunSimplifyCommand(std::span<const std::string> operands, const CommandIo& io);

}  // namespace orbel::tool
