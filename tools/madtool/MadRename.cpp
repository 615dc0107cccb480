// rename FILE OLD NEW [-o OUT]: the editor's F2 rename on a file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "MadDocument.h"
#include "MadTool.h"
#include "MadWriter.h"
#include "ToolSupport.h"

namespace orbel::tool {

namespace {

// The names RenameEverywhere works on, in document order.
std::vector<std::string> NamesOf(const MadDocument& doc) {
  std::vector<std::string> names;
  for (const MadMarker& marker : doc.Markers) {
    names.push_back(marker.Name);
    for (const MadJointMap& jointMap : marker.JointMaps) names.push_back(jointMap.Name);
  }
  for (const MadCurve& curve : doc.Curves) names.push_back(curve.Name);
  return names;
}

}  // namespace

int RunRenameCommand(std::span<const std::string> operands, const CommandIo& io) {
  std::vector<std::string> positional;
  std::string outPath;
  bool hasOut = false;
  bool optionsEnd = false;
  for (std::size_t i = 0; i < operands.size(); ++i) {
    const std::string& operand = operands[i];
    if (optionsEnd || operand.size() < 2 || operand[0] != '-') {
      positional.push_back(operand);
    } else if (operand == "--") {
      optionsEnd = true;
    } else if (operand == "-o" || operand == "--output") {
      if (i + 1 == operands.size()) return io.usage(operand + " takes the file to write");
      if (hasOut) return io.usage("rename takes one OUT");
      outPath = operands[++i];
      hasOut = true;
    } else {
      return io.usage("rename does not know the option '" + operand +
                      "' (put -- before an OLD or NEW that starts with -)");
    }
  }
  if (positional.size() != 3) return io.usage("rename takes FILE, OLD and NEW");
  const std::string& path = positional[0];
  const std::string& oldText = positional[1];
  const std::string& newText = positional[2];
  if (oldText.empty()) return io.usage("rename: OLD is empty; it would match no name");
  if (newText.find('\0') != std::string::npos)
    return io.usage("rename: NEW holds a 0 byte, which would end the name in the file's string table");

  MadDocument doc;
  std::uint64_t notices = 0;
  if (!LoadDocument(path, doc, io.err, notices)) return kExitFileFailed;

  const std::vector<std::string> before = NamesOf(doc);
  RenameEverywhere(doc, oldText, newText);
  const std::vector<std::string> after = NamesOf(doc);
  std::size_t changed = 0;
  for (std::size_t i = 0; i < before.size(); ++i) changed += before[i] != after[i] ? 1 : 0;

  // A file renamed in place is written only when a name changed, so that a
  // batch over many files leaves the others untouched; OUT is always written.
  const bool save = hasOut || changed > 0;
  if (save) {
    doc.FileName = hasOut ? outPath : path;
    if (MadStatus status = SaveMadFile(doc); !status) {
      io.err << "madtool: " << ForTerminal(status.message) << '\n';
      return kExitFileFailed;
    }
  }
  io.out << DecimalText(static_cast<std::int64_t>(changed)) << (changed == 1 ? " name" : " names") << " changed";
  if (!save) io.out << "; " << ForTerminal(path) << " left as it was";
  io.out << '\n';
  return kExitOk;
}

}  // namespace orbel::tool
