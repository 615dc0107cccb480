#pragma once

#include <ostream>
#include <span>
#include <string>

namespace orbel {

// Exit statuses of madtool.
enum MadToolExit : int { kExitOk = 0, kExitFileFailed = 1, kExitUsage = 2 };

// Runs madtool with its arguments (without the program name): dump, build, resave,
// check, diff, lint, rename, merge, mirror, relink, eval, retime, simplify, --help, --version. Output goes
// to `out`, messages to `err`.
int RunMadTool(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace orbel
