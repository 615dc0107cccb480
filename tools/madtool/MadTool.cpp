#include "MadTool.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "MadJson.h"
#include "MadReader.h"
#include "MadWriter.h"
#include "OrbelVersion.h"

namespace orbel {

namespace {

constexpr std::string_view kUsage =
    "Usage: madtool COMMAND [ARGUMENTS]\n"
    "Reads, checks and converts Skyfold MAD animation files.\n"
    "\n"
    "Commands:\n"
    "  dump FILE        print the document in FILE as JSON on standard output\n"
    "  resave IN OUT    read IN as the editor does and save it to OUT\n"
    "                   (string table rebuilt, sizes recomputed)\n"
    "  check FILE       tell whether FILE is a sound MAD file\n"
    "\n"
    "Options:\n"
    "  -h, --help       show this help and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "Exit status: 0 success, 1 a file was refused or could not be read or\n"
    "written, 2 wrong usage.\n";

// The reader's notices are for a message box; on a terminal their line break
// is a plain new line.
std::string ForTerminal(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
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
      if (operand == "-h" || operand == "--help") {
        out_ << kUsage;
        return kExitOk;
      }
    }
    if (command == "dump") return operands.size() == 1 ? Dump(operands[0]) : Usage("dump takes one FILE");
    if (command == "resave")
      return operands.size() == 2 ? Resave(operands[0], operands[1]) : Usage("resave takes IN and OUT");
    if (command == "check") return operands.size() == 1 ? Check(operands[0]) : Usage("check takes one FILE");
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

  bool Load(const std::string& path, MadDocument& doc) {
    ResetDocument(doc);
    doc.FileName = path;
    MadStatus status = ReadMadFile(doc, [&](const std::string& notice) {
      err_ << "madtool: " << path << ": " << ForTerminal(notice) << '\n';
      ++notices_;
    });
    if (!status) Failed(status.message);
    return status.ok;
  }

  int Dump(const std::string& path) {
    MadDocument doc;
    if (!Load(path, doc)) return kExitFileFailed;
    WriteDocumentJson(doc, out_);
    out_.flush();
    if (!out_) return Failed("could not write to standard output");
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
    std::int64_t jointMaps = 0;
    std::int64_t indices = 0;
    std::int64_t keyframes = 0;
    for (const MadMarker& marker : doc.Markers) {
      jointMaps += marker.JointCount;
      for (const MadJointMap& jointMap : marker.JointMaps) indices += jointMap.IndexCount;
    }
    for (const MadCurve& curve : doc.Curves) keyframes += curve.KeyframeCount;
    // The two totals are stored as they are; the editor keeps working with
    // them, but a file whose totals disagree with its lists deserves a word.
    if (jointMaps != doc.JointMapCount)
      err_ << "madtool: " << path << ": warning: INFO counts " << doc.JointMapCount
           << " joint maps, the markers hold " << jointMaps << '\n';
    if (indices != doc.IndexCount)
      err_ << "madtool: " << path << ": warning: INFO counts " << doc.IndexCount
           << " channel indices, the joint maps hold " << indices << '\n';
    out_ << path << ": sound MAD file: " << doc.MarkerCount << " markers, " << jointMaps << " joint maps, "
         << indices << " channel indices, " << doc.CurveCount << " curves, " << keyframes << " keyframes";
    if (notices_ > 0) out_ << " (" << notices_ << " unknown chunks skipped)";
    out_ << '\n';
    return kExitOk;
  }

  std::ostream& out_;
  std::ostream& err_;
  int notices_ = 0;
};

}  // namespace

int RunMadTool(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  return MadTool(out, err).Run(args);
}

}  // namespace orbel
