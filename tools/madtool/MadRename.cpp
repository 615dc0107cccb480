// rename FILE OLD NEW [-o OUT]: the editor's F2 rename on a file; with
// --exact or --map, renames of whole joints and their curves; --dry-run lists
// the changes without writing.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "FileSystem.h"
#include "MadDocument.h"
#include "MadJson.h"
#include "MadTool.h"
#include "MadWriter.h"
#include "NameCheck.h"
#include "ToolSupport.h"

namespace orbel::tool {

namespace {

// A name of the document that a rename works on, with its JSON path.
struct NameSlot {
  std::string* name;
  std::string path;
};

// The names RenameEverywhere works on, in document order.
std::vector<NameSlot> NamesOf(MadDocument& doc) {
  std::vector<NameSlot> names;
  for (std::int32_t m = 0; m < doc.Markers.Size(); ++m) {
    MadMarker& marker = doc.Markers.Data()[m];
    const std::string path = "$.markers[" + DecimalText(m) + "]";
    names.push_back({&marker.Name, path + ".name"});
    for (std::int32_t j = 0; j < marker.JointMaps.Size(); ++j)
      names.push_back({&marker.JointMaps.Data()[j].Name, path + ".jointMaps[" + DecimalText(j) + "].name"});
  }
  for (std::int32_t c = 0; c < doc.Curves.Size(); ++c)
    names.push_back({&doc.Curves.Data()[c].Name, "$.curves[" + DecimalText(c) + "].name"});
  return names;
}

// Exact renames: OLD matches a name equal to it or one that starts with OLD
// and an underscore (a joint and its curves). Where several OLDs match one
// name, the longest wins; each name is renamed once, so pairs may swap names.
class ExactRenames {
 public:
  // False when OLD is there already.
  bool Add(std::string oldName, std::string newName) { return pairs_.emplace(std::move(oldName), newName).second; }

  bool Rename(std::string& name) const {
    // The candidates are the name itself and each of its parts before an underscore, longest first.
    for (std::size_t end = name.size();; end = name.rfind('_', end - 1)) {
      const auto pair = pairs_.find(std::string_view(name).substr(0, end));
      if (pair != pairs_.end()) {
        name.replace(0, end, pair->second);
        return true;
      }
      if (end == 0 || name.rfind('_', end - 1) == std::string::npos) return false;
    }
  }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };
  std::unordered_map<std::string, std::string, Hash, std::equal_to<>> pairs_;
};

// A map file: one `OLD NEW` pair a line, separated by blanks or tabs; blank
// lines and lines whose first non-blank character is # are skipped. A line
// may end in CR LF. Only a regular file of at most kLargestRenameMap bytes is
// read: a device such as /dev/zero would never end, and a FIFO could keep the
// command waiting. Each OLD is added to `olds` with its line number.
bool ReadMap(const std::string& path, ExactRenames& renames, std::vector<std::pair<std::string, std::size_t>>& olds,
             std::ostream& err) {
  const std::string shown = ForTerminal(QuotePath(path));
  std::uint64_t size = 0;
  std::string error;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenFileForReading(path, size, error), &std::fclose);
  if (!file) {
    err << "madtool: cannot open the map file " << shown << ": " << error << '\n';
    return false;
  }
  const auto tooLarge = [&](std::uint64_t bytes) {
    err << "madtool: the map file " << shown << " is " << DecimalText(static_cast<std::int64_t>(bytes))
        << " bytes long; a map file may be at most 64 MiB (" << DecimalText(kLargestRenameMap) << " bytes)\n";
    return false;
  };
  if (size > kLargestRenameMap) return tooLarge(size);
  std::string text;
  text.reserve(static_cast<std::size_t>(size));
  std::vector<char> block(1 << 16);
  // To its end, which a file that grows meanwhile may move past the limit.
  for (std::size_t got = block.size(); got == block.size() && text.size() <= kLargestRenameMap;) {
    got = std::fread(block.data(), 1, block.size(), file.get());
    text.append(block.data(), got);
  }
  if (std::ferror(file.get())) {
    err << "madtool: could not read the map file " << shown << '\n';
    return false;
  }
  if (text.size() > kLargestRenameMap) return tooLarge(text.size());

  std::unordered_map<std::string, std::size_t> lineOf;
  bool ok = true;
  std::size_t number = 0;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = std::string_view(text).substr(start, end - start);
    start = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] == '#') continue;
    std::vector<std::string> fields;
    for (std::size_t i = 0; i < line.size();) {
      if (line[i] == ' ' || line[i] == '\t') {
        ++i;
        continue;
      }
      const std::size_t fieldEnd = std::min(line.find_first_of(" \t", i), line.size());
      fields.emplace_back(line.substr(i, fieldEnd - i));
      i = fieldEnd;
    }
    const std::string where =
        "madtool: " + ForTerminal(path) + ":" + DecimalText(static_cast<std::int64_t>(number)) + ": ";
    if (fields.size() != 2) {
      err << where << "expected OLD NEW, found " << DecimalText(static_cast<std::int64_t>(fields.size()))
          << (fields.size() == 1 ? " word\n" : " words\n");
      ok = false;
    } else if (line.find('\0') != std::string_view::npos) {
      err << where << "a 0 byte would end the name in the file's string table\n";
      ok = false;
    } else if (!renames.Add(fields[0], fields[1])) {
      err << where << "OLD " << JsonStringText(fields[0]) << " is on line "
          << DecimalText(static_cast<std::int64_t>(lineOf[fields[0]])) << " already\n";
      ok = false;
    } else {
      lineOf[fields[0]] = number;
      olds.emplace_back(fields[0], number);
    }
  }
  return ok;
}

std::string Names(std::size_t n) { return DecimalText(static_cast<std::int64_t>(n)) + (n == 1 ? " name" : " names"); }

}  // namespace

int RunRenameCommand(std::span<const std::string> operands, const CommandIo& io) {
  std::vector<std::string> positional;
  std::string outPath;
  std::string mapPath;
  bool hasOut = false;
  bool hasMap = false;
  bool exact = false;
  bool dryRun = false;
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
    } else if (operand == "--map" || operand.starts_with("--map=")) {
      if (hasMap) return io.usage("rename takes one --map");
      if (operand == "--map") {
        if (i + 1 == operands.size()) return io.usage("--map takes a file of OLD NEW lines");
        mapPath = operands[++i];
      } else {
        mapPath = operand.substr(6);
      }
      hasMap = true;
    } else if (operand == "--exact") {
      exact = true;
    } else if (operand == "--dry-run") {
      dryRun = true;
    } else {
      return io.usage("rename does not know the option '" + operand +
                      "' (put -- before an OLD or NEW that starts with -)");
    }
  }
  if (hasMap && positional.size() != 1) return io.usage("rename --map MAP takes FILE only");
  if (!hasMap && positional.size() != 3) return io.usage("rename takes FILE, OLD and NEW");
  if (hasOut && dryRun) return io.usage("rename --dry-run writes nothing; leave out -o");
  const std::string& path = positional[0];
  if (path == "-" && !hasOut && !dryRun) return io.usage("rename: standard input cannot be written back; give -o OUT");
  if (hasOut) {
    if (const int usage = RefuseOut(outPath, io)) return usage;
    if (hasMap && outPath != "-" && SameFile(mapPath, outPath))
      return io.usage("rename: OUT " + QuotePath(outPath) + " is the map file; the MAD file would replace it");
  }
  ExactRenames renames;
  std::vector<std::pair<std::string, std::size_t>> olds;  // of the map, with their lines
  if (!hasMap) {
    const std::string& oldText = positional[1];
    const std::string& newText = positional[2];
    if (oldText.empty()) return io.usage("rename: OLD is empty; it would match no name");
    if (newText.find('\0') != std::string::npos)
      return io.usage("rename: NEW holds a 0 byte, which would end the name in the file's string table");
    if (exact && (newText.empty() || oldText.find('\0') != std::string::npos))
      return io.usage("rename --exact: OLD and NEW name a joint; neither may be empty or hold a 0 byte");
    if (exact) renames.Add(oldText, newText);
  } else if (!ReadMap(mapPath, renames, olds, io.err)) {
    return kExitFileFailed;
  }

  MadDocument doc;
  std::uint64_t notices = 0;
  if (!LoadDocument(path, doc, io.err, notices)) return kExitFileFailed;
  // The plain rename's OLD is a text to find inside names, as the editor's
  // F2 rename takes it; a file without it is left as it was, which a batch
  // over many files relies on. The exact renames name joints.
  NameCheck check(doc, path);
  if (exact && !hasMap) check.Check(NameKind::kJoint, positional[1], "OLD");
  for (const auto& [old, line] : olds)
    check.Check(NameKind::kJoint, old, mapPath + ":" + DecimalText(static_cast<std::int64_t>(line)));
  if (const int usage = check.Report(io.err)) return usage;

  const std::vector<NameSlot> names = NamesOf(doc);
  std::size_t changed = 0;
  std::string listing;
  if (exact || hasMap) {
    for (const NameSlot& slot : names) {
      const std::string before = dryRun ? *slot.name : std::string();
      if (!renames.Rename(*slot.name)) continue;
      ++changed;
      if (dryRun) listing += slot.path + ": " + JsonStringText(before) + " -> " + JsonStringText(*slot.name) + '\n';
    }
  } else {
    // The editor's rename itself, so that the result is the editor's to the byte.
    std::vector<std::string> before;
    before.reserve(names.size());
    for (const NameSlot& slot : names) before.push_back(*slot.name);
    RenameEverywhere(doc, positional[1], positional[2]);
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (before[i] == *names[i].name) continue;
      ++changed;
      if (dryRun)
        listing += names[i].path + ": " + JsonStringText(before[i]) + " -> " + JsonStringText(*names[i].name) + '\n';
    }
  }

  if (dryRun) {
    io.out << listing << Names(changed) << " would change; " << ForTerminal(path) << " left as it was\n";
    return kExitOk;
  }
  // A file renamed in place is written only when a name changed, so that a
  // batch over many files leaves the others untouched; OUT is always written.
  const bool save = hasOut || changed > 0;
  if (save && !SaveDocument(doc, hasOut ? outPath : path, io)) return kExitFileFailed;
  std::ostream& report = ReportStream(hasOut ? outPath : path, io);
  report << Names(changed) << " changed";
  if (!save) report << "; " << ForTerminal(path) << " left as it was";
  report << '\n';
  return kExitOk;
}

}  // namespace orbel::tool
