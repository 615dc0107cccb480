#include "MadTool.h"

#include <charconv>
#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "MadJson.h"
#include "MadReader.h"
#include "MadWriter.h"
#include "OrbelVersion.h"
#include "ToolSupport.h"

namespace orbel {

namespace {

constexpr std::string_view kUsage =
    "Usage: madtool COMMAND [ARGUMENTS]\n"
    "Reads, checks, compares and converts Skyfold MAD animation files.\n"
    "\n"
    "Commands:\n"
    "  dump [--indent N] FILE\n"
    "                   print the document in FILE as JSON on standard output:\n"
    "                   one line, or with --indent one line per value, indented\n"
    "                   N spaces (0 to 16) per level (0: line breaks only)\n"
    "  build JSON OUT   write the MAD file OUT from JSON of the shape dump prints\n"
    "  resave IN OUT    read IN as the editor does and save it to OUT\n"
    "                   (string table rebuilt, sizes recomputed)\n"
    "  check FILE       tell whether FILE is a sound MAD file\n"
    "  diff [--json] A B\n"
    "                   compare two MAD files field by field: one line per\n"
    "                   difference with its JSON path and both values as dump\n"
    "                   prints them (--json: an array of {path, a, b, kind})\n"
    "  lint [--json] [--ignore CATEGORY]... FILE\n"
    "                   report what the reader accepts but is likely wrong, one\n"
    "                   line per finding: JSON path, category, explanation\n"
    "                   (--json: an array of {path, category, message});\n"
    "                   categories: broken-link, count-mismatch, time-order,\n"
    "                   few-keyframes, non-finite, tangent-length, marker-range,\n"
    "                   duplicate-name, empty-name\n"
    "  rename FILE OLD NEW [-o OUT]\n"
    "                   replace the text OLD by NEW in every marker, joint-map\n"
    "                   and curve name, as the editor's F2 rename does, and save\n"
    "                   to OUT or back to FILE; prints how many names changed\n"
    "\n"
    "Options:\n"
    "  -h, --help       show this help and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "Exit status: 0 success, 1 a file was refused or could not be read or\n"
    "written, 2 wrong usage. diff and lint exit as diff(1) does: 0 no difference\n"
    "or no finding, 1 differences or findings, 2 wrong usage or a file that\n"
    "cannot be read.\n";

using tool::ForTerminal;

// A number as text, whatever the locale of the streams.
std::string Text(std::int64_t number) {
  char text[24];
  const auto result = std::to_chars(text, text + sizeof text, number);
  return std::string(text, result.ptr);
}

// The stored totals of INFO beside what the lists hold.
struct ListTotals {
  std::int64_t jointMaps = 0;
  std::int64_t indices = 0;
  std::int64_t keyframes = 0;
};

ListTotals CountLists(const MadDocument& doc) {
  ListTotals totals;
  for (const MadMarker& marker : doc.Markers) {
    totals.jointMaps += marker.JointCount;
    for (const MadJointMap& jointMap : marker.JointMaps) totals.indices += jointMap.IndexCount;
  }
  for (const MadCurve& curve : doc.Curves) totals.keyframes += curve.KeyframeCount;
  return totals;
}

class MadTool {
 public:
  MadTool(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

  int Run(std::span<const std::string> args) {
    if (args.empty()) return Usage("no command given");
    const std::string& command = args[0];
    if (command == "-h" || command == "--help" || command == "help") {
      out_ << kUsage;
      return kExitOk;
    }
    if (command == "--version") {
      out_ << "madtool " << kOrbelVersion << '\n';
      return kExitOk;
    }
    const auto operands = args.subspan(1);
    for (const std::string& operand : operands) {
      if (operand == "--") break;  // what follows is a file or a name
      if (operand == "-h" || operand == "--help") {
        out_ << kUsage;
        return kExitOk;
      }
    }
    if (command == "dump") return Dump(operands);
    if (command == "build")
      return operands.size() == 2 ? Build(operands[0], operands[1]) : Usage("build takes JSON and OUT");
    if (command == "resave")
      return operands.size() == 2 ? Resave(operands[0], operands[1]) : Usage("resave takes IN and OUT");
    if (command == "check") return operands.size() == 1 ? Check(operands[0]) : Usage("check takes one FILE");
    const tool::CommandIo io{out_, err_, [this](const std::string& problem) { return Usage(problem); }};
    if (command == "diff") return tool::RunDiffCommand(operands, io);
    if (command == "lint") return tool::RunLintCommand(operands, io);
    if (command == "rename") return tool::RunRenameCommand(operands, io);
    return Usage(std::string("unknown command '").append(command).append("'"));
  }

 private:
  int Usage(const std::string& problem) {
    err_ << "madtool: " << problem << "\n" << kUsage;
    return kExitUsage;
  }

  int Failed(const std::string& message) {
    err_ << "madtool: " << ForTerminal(message) << '\n';
    return kExitFileFailed;
  }

  bool Load(const std::string& path, MadDocument& doc) { return tool::LoadDocument(path, doc, err_, notices_); }

  // dump [--indent N] FILE, the option before or after the file.
  int Dump(std::span<const std::string> operands) {
    std::optional<int> indent;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < operands.size(); ++i) {
      std::string_view operand = operands[i];
      std::string_view value;
      if (operand == "--indent") {
        if (i + 1 == operands.size()) return Usage("--indent takes a number of spaces");
        value = operands[++i];
      } else if (operand.starts_with("--indent=")) {
        value = operand.substr(9);
      } else {
        files.emplace_back(operand);
        continue;
      }
      int n = -1;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
      if (error != std::errc() || end != value.data() + value.size() || n < 0 || n > kLargestJsonIndent)
        return Usage("--indent takes a number of spaces from 0 to " + Text(kLargestJsonIndent) + ", not '" +
                     std::string(value) + "'");
      indent = n;
    }
    if (files.size() != 1) return Usage("dump takes one FILE");
    MadDocument doc;
    if (!Load(files[0], doc)) return kExitFileFailed;
    WriteDocumentJson(doc, out_, indent);
    out_.flush();
    if (!out_) return Failed("could not write to standard output");
    return kExitOk;
  }

  int Build(const std::string& in, const std::string& outPath) {
    MadDocument doc;
    if (MadStatus status = ReadDocumentJsonFile(in, doc); !status) return Failed(status.message);
    // The two totals are written as given, as the editor keeps them; a
    // difference from the lists is most likely a slip in the JSON.
    const ListTotals totals = CountLists(doc);
    if (totals.jointMaps != doc.JointMapCount)
      err_ << "madtool: " << ForTerminal(in) << ": warning: $.jointMapCount is " << Text(doc.JointMapCount)
           << ", the markers hold " << Text(totals.jointMaps) << " joint maps (written as given)\n";
    if (totals.indices != doc.IndexCount)
      err_ << "madtool: " << ForTerminal(in) << ": warning: $.indexCount is " << Text(doc.IndexCount)
           << ", the joint maps hold " << Text(totals.indices) << " channel indices (written as given)\n";
    doc.FileName = outPath;
    if (MadStatus status = SaveMadFile(doc); !status) return Failed(status.message);
    return kExitOk;
  }

  int Resave(const std::string& in, const std::string& outPath) {
    MadDocument doc;
    if (!Load(in, doc)) return kExitFileFailed;
    doc.FileName = outPath;
    if (MadStatus status = SaveMadFile(doc); !status) return Failed(status.message);
    return kExitOk;
  }

  int Check(const std::string& path) {
    MadDocument doc;
    if (!Load(path, doc)) return kExitFileFailed;
    const ListTotals totals = CountLists(doc);
    // The two totals are stored as they are; the editor keeps working with
    // them, but a file whose totals disagree with its lists deserves a word.
    if (totals.jointMaps != doc.JointMapCount)
      err_ << "madtool: " << ForTerminal(path) << ": warning: INFO counts " << Text(doc.JointMapCount)
           << " joint maps, the markers hold " << Text(totals.jointMaps) << '\n';
    if (totals.indices != doc.IndexCount)
      err_ << "madtool: " << ForTerminal(path) << ": warning: INFO counts " << Text(doc.IndexCount)
           << " channel indices, the joint maps hold " << Text(totals.indices) << '\n';
    out_ << ForTerminal(path) << ": sound MAD file: " << Text(doc.MarkerCount) << " markers, " << Text(totals.jointMaps)
         << " joint maps, " << Text(totals.indices) << " channel indices, " << Text(doc.CurveCount) << " curves, "
         << Text(totals.keyframes) << " keyframes";
    if (notices_ > 0) out_ << " (" << Text(static_cast<std::int64_t>(notices_)) << " unknown chunks skipped)";
    out_ << '\n';
    return kExitOk;
  }

  std::ostream& out_;
  std::ostream& err_;
  std::uint64_t notices_ = 0;  // unknown chunks skipped
};

}  // namespace

int RunMadTool(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  try {
    return MadTool(out, err).Run(args);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  // Reading and saving report this themselves, naming the file; here it is
  // anything else a command holds (the text of a dump, the findings of lint).
  // diff and lint keep 1 for "differences" and "findings".
  err << "madtool: " << kNotEnoughMemory << '\n';
  const bool diffLike = !args.empty() && (args[0] == "diff" || args[0] == "lint");
  return diffLike ? 2 : kExitFileFailed;
}

}  // namespace orbel
