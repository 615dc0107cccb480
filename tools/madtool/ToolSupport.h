#pragma once

// What the madtool commands share: reading a document with the reader's
// notices on standard error, messages for a terminal, and the entry points
// of the commands that live in files of their own.

#include <cstdint>
#include <functional>
#include <ostream>
#include <span>
#include <string>

#include "MadDocument.h"

namespace orbel::tool {

// A whole number as decimal text, whatever the locale of the streams.
std::string DecimalText(std::int64_t number);

// The reader's notices are for a message box; on a terminal their line break
// is a plain new line.
std::string ForTerminal(const std::string& text);

// Reads the MAD file at `path` into `doc` as the editor opens one. Each notice
// of the reader goes to `err` as `madtool: PATH: notice` and is counted in
// `notices`; a refused or unreadable file gives `madtool: message` on `err`
// and false.
bool LoadDocument(const std::string& path, MadDocument& doc, std::ostream& err, int& notices);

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
// eval [--degrees] FILE CURVE TIME...
int RunEvalCommand(std::span<const std::string> operands, const CommandIo& io);
// retime IN OUT [--fps N [--keep-duration] | --scale F] [--offset T] [--resample]
int RunRetimeCommand(std::span<const std::string> operands, const CommandIo& io);
// simplify IN OUT --tolerance E [--curve NAME]... [--smooth-tangents | --keep-tangents] [--verbose]
int RunSimplifyCommand(std::span<const std::string> operands, const CommandIo& io);

}  // namespace orbel::tool
