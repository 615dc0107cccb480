#pragma once

// What the madtool commands share: reading a document with the reader's
// notices on standard error, messages for a terminal, and the entry points
// of the commands that live in files of their own.

#include <cstdint>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "MadDocument.h"

namespace orbel::tool {

// A whole number as decimal text, whatever the locale of the streams.
std::string DecimalText(std::int64_t number);

// Text for a terminal. The reader's notices are for a message box; on a
// terminal their line break is a plain new line. Every byte a terminal would
// not print as a character (control bytes other than new line and tab, DEL,
// bytes that are not well-formed UTF-8, the C1 controls in UTF-8) is written
// as \xNN, so that nothing from a file (a tag, a name, a path) reaches the
// terminal as a control sequence.
std::string ForTerminal(std::string_view text);

// Reads the MAD file at `path` into `doc` as the editor opens one. Each notice
// of the reader goes to `err` as `madtool: PATH: notice`, and the unknown
// chunks the read skipped (with a notice or without) are added to
// `unknownChunks`; a refused or unreadable file gives `madtool: message` on
// `err` and false.
bool LoadDocument(const std::string& path, MadDocument& doc, std::ostream& err, std::uint64_t& unknownChunks);

// Where a command writes, and how it reports wrong usage: the reporter prints
// the problem and the usage text and returns the exit status for wrong usage.
struct CommandIo {
  std::ostream& out;
  std::ostream& err;
  std::function<int(const std::string& problem)> usage;
};

// diff [--json] A B
int RunDiffCommand(std::span<const std::string> operands, const CommandIo& io);
// lint [--json] [--ignore CATEGORY]... FILE
int RunLintCommand(std::span<const std::string> operands, const CommandIo& io);
// rename FILE OLD NEW [-o OUT]
int RunRenameCommand(std::span<const std::string> operands, const CommandIo& io);

}  // namespace orbel::tool
