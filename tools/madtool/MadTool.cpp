/*
 * Runs one madtool command line from arguments to exit status. RunMadTool builds a MadTool on the
 * two streams and calls Run, which takes out --quiet, sets up progress and passes the rest to
 * Dispatch. Dispatch answers help and version itself, handles dump, build, resave and check with
 * methods here, and hands the other commands to functions in orbel::tool along with the shared
 * io_. Results go to the output stream and problems to the error stream, while the status travels
 * back as a plain int. Run may still raise it at the end, when writing the output failed.
 */
#include "MadTool.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "FileSystem.h"
#include "MadJson.h"
#include "MadReader.h"
#include "MadWriter.h"
#include "OrbelVersion.h"
#include "ProgramMemory.h"
#include "Progress.h"
#include "ToolSupport.h"

namespace orbel {

namespace {

// Adjacent literals joined into one text, with the columns aligned by hand. Dispatch prints it on
// the output stream for a help request, Usage prints it on the error stream after a problem. The
// indent range is spelled out here while Dump checks kLargestJsonIndent, so a change to one needs
// the same change to the other.
constexpr std::string_view kUsage =
    "Usage: madtool COMMAND [ARGUMENTS]\n"
    "Reads, checks, compares and converts Skyfold MAD animation files.\n"
    "\n"
    "Commands:\n"
    "  dump [--indent N] [--by-name] FILE...\n"
    "                   print the document in FILE as JSON on standard output:\n"
    "                   one line, or with --indent one line per value, indented\n"
    "                   N spaces (0 to 16) per level (0: line breaks only);\n"
    "                   --by-name: channel indices as the names of their curves\n"
    "                   and the counts left out where the lists give them;\n"
    "                   several files: {\"file\": FILE, \"document\": ...} each\n"
    "  build JSON OUT   write the MAD file OUT from JSON of the shape dump prints\n"
    "                   (either form; counts left out are computed)\n"
    "  resave IN OUT    read IN as the editor does and save it to OUT\n"
    "                   (string table rebuilt, sizes recomputed)\n"
    "  check FILE...    tell whether each FILE is a sound MAD file\n"
    "  diff [--json] A B\n"
    "                   compare two MAD files field by field: one line per\n"
    "                   difference with its JSON path and both values as dump\n"
    "                   prints them; an entry only B or A holds (markers, joint\n"
    "                   maps and curves matched by name) is + or -, its path\n"
    "                   and the entry as dump prints it (--json: an array of\n"
    "                   {path, pathB, a, b, kind}, kind value, length, added\n"
    "                   or removed)\n"
    "  lint [--json] [--ignore CATEGORY]... FILE...\n"
    "                   report what the reader accepts but is likely wrong, one\n"
    "                   line per finding: JSON path, category, explanation\n"
    "                   (--json: an array of {path, category, message});\n"
    "                   categories: broken-link, count-mismatch, time-order,\n"
    "                   few-keyframes, non-finite, tangent-length, marker-range,\n"
    "                   duplicate-name, empty-name, no-content\n"
    "  rename FILE OLD NEW [-o OUT]\n"
    "                   replace the text OLD by NEW in every marker, joint-map\n"
    "                   and curve name, as the editor's F2 rename does, and save\n"
    "                   to OUT or back to FILE; prints how many names changed\n"
    "  rename --exact FILE OLD NEW [-o OUT] | rename --map MAP FILE [-o OUT]\n"
    "                   rename the names equal to OLD or starting with OLD_ (a\n"
    "                   joint and its curves); MAP: one OLD NEW pair a line\n"
    "                   (--dry-run: list what would change, write nothing)\n"
    "  merge [--prefer a|b] A B OUT\n"
    "                   B's curves and markers after A's, B's channel indices\n"
    "                   renumbered; names in both are refused without --prefer\n"
    "  mirror IN OUT --swap L,R [--negate CHANNEL,...]\n"
    "                   swap the curves of the L_ and R_ joints and negate the\n"
    "                   channels named (e.g. TranslateX,RotateY,RotateZ)\n"
    "  relink IN OUT --by-name NAMES.json | --map OLD=NEW...\n"
    "                   repair the channel indices of IN after curves were\n"
    "                   removed or reordered, from the curve names a dump\n"
    "                   --by-name of the old file recorded, or from positions\n"
    "                   (OLD and NEW from 0, -1 for none); prints each index it\n"
    "                   changed and each it could not resolve (exit status 1)\n"
    "  eval [--degrees] FILE CURVE TIME...\n"
    "                   print the value of CURVE (a name, or #N for the curve at\n"
    "                   position N) at each TIME, one line each, as the curve graph\n"
    "                   draws it; before the first and after the last keyframe the\n"
    "                   end keyframe's value; --degrees: rotation curves in degrees\n"
    "  retime IN OUT [--fps N --keep-duration|--keep-frames | --scale F] [--offset T]\n"
    "                [--resample]\n"
    "                   set the frame rate to N keeping either the times\n"
    "                   (--keep-duration) or each key's frame number (--keep-frames:\n"
    "                   the times are multiplied by the old rate / N, so the clip\n"
    "                   plays longer or shorter), or multiply every keyframe and\n"
    "                   marker time by F; add T; turn the tangents to keep each\n"
    "                   curve's shape; --resample: then one key on every frame, on\n"
    "                   the curve\n"
    "  simplify IN OUT --tolerance E [--degrees] [--curve NAME]...\n"
    "                  [--forward-tangents | --smooth-tangents | --keep-tangents]\n"
    "                  [--verbose]\n"
    "                   remove keyframes while each curve stays within E of itself\n"
    "                   at every keyframe time and turning point, keeping few; E in\n"
    "                   stored units (radians for rotation curves; --degrees: in\n"
    "                   degrees for them); each segment keeps its keys' tangents\n"
    "                   where they hold, else fits new ones (--forward-tangents:\n"
    "                   the editor's forward slopes; --smooth-tangents: the slope\n"
    "                   between both neighbours; --keep-tangents: their own);\n"
    "                   prints the largest error with its unit\n"
    "\n"
    "A FILE, JSON or IN of - is read from standard input; an OUT of - writes the\n"
    "MAD file to standard output (not to a terminal), and the report goes to\n"
    "standard error.\n"
    "\n"
    "The names given to mirror (--swap, --negate), rename --exact and --map, eval\n"
    "and simplify --curve must each match something in the file: one that does\n"
    "not is wrong usage, told with the file's names that are close to it, and\n"
    "nothing is written.\n"
    "\n"
    "Options:\n"
    "  -h, --help       show this help and exit\n"
    "  --quiet          show no progress: a job that runs longer than a second\n"
    "                   shows how far it came on standard error, when that is a\n"
    "                   terminal\n"
    "  --version        show the version and exit\n"
    "\n"
    "Exit status: 0 success, 1 a file was refused or could not be read or\n"
    "written (standard output too), 2 wrong usage (a name that matches nothing\n"
    "too). diff and lint exit as diff(1) does: 0 no difference or no finding,\n"
    "1 differences or findings, 2 wrong usage or a file that cannot be read or\n"
    "a failed write to standard output.\n"
    "With several files, check, lint and dump go on after a file that fails\n"
    "and exit with the worst status.\n";

using tool::ForTerminal;
using tool::NoticesTo;

// A number as text, whatever the locale of the streams.
std::string Text(std::int64_t number) {
  // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run out
  // of room and its error code need not be looked at. No terminator is written; the string is
  // built from the start and the end pointer.
  char text[24];
  const auto result = std::to_chars(text, text + sizeof text, number);
  return std::string(text, result.ptr);
}

// The stored totals of INFO beside what the lists hold.
struct ListTotals {
  // Kept in 64 bits because counts from many entries are added up here.
  std::int64_t jointMaps = 0;
  std::int64_t indices = 0;
  std::int64_t keyframes = 0;
};

// Adds up the counts stored with each marker, joint map and curve, so two markers with JointCount
// 2 and 3 give 5 joint maps. Build and Check compare the first two totals with those of the
// document; the keyframe total serves only the line Check prints.
ListTotals CountLists(const MadDocument& doc) {
  ListTotals totals;
  for (const MadMarker& marker : doc.Markers) {
    totals.jointMaps += marker.JointCount;
    for (const MadJointMap& jointMap : marker.JointMaps) totals.indices += jointMap.IndexCount;
  }
  for (const MadCurve& curve : doc.Curves) totals.keyframes += curve.KeyframeCount;
  return totals;
}

// An operand that stands for an option: a dash and more ("-" alone is
// standard input).
bool IsOption(std::string_view operand) { return operand.size() >= 2 && operand[0] == '-'; }

// Serves one command line. The streams are held by reference and must outlive the object.
class MadTool {
 public:
  // The lambda in io_ captures this, so that commands outside the class report wrong usage through
  // the same Usage method. A copy of the object would carry a lambda that still points at the
  // first one, so the tool is to be used where it was built.
  MadTool(std::ostream& out, std::ostream& err)
      : out_(out),
        err_(err),
        io_{out, err, [this](const std::string& problem) { return Usage(problem); }, tool::IsTerminal(out)} {}

  // Returns the status of the command, raised if the output could not be written. Given "check
  // --quiet a.mad", the command sees just "check a.mad".
  int Run(std::span<const std::string> all) {
    // --quiet, anywhere before a "--", keeps the progress of long jobs off
    // standard error; the rest goes to the command.
    std::vector<std::string> args;
    bool quiet = false;
    bool ended = false;
    for (const std::string& arg : all) {
      // Updated before the test below, so the "--" itself and all that follows stay in the
      // arguments. A file named --quiet can thus be given after it, and the command still finds
      // the "--" it needs to end its own options.
      ended = ended || arg == "--";
      if (!ended && arg == "--quiet") {
        quiet = true;
        continue;
      }
      args.push_back(arg);
    }
    // The condition covers both tests: a null pointer is passed under --quiet and also when the
    // error stream is no terminal, so redirected messages stay free of progress.
    tool::ShowProgressOn(!quiet && tool::IsErrorTerminal(err_) ? &err_ : nullptr);
    const int status = Dispatch(args);
    tool::ShowProgressOn(nullptr);
    // A failed write to standard output fails the command, however far it got.
    const bool diffLike = !args.empty() && (args[0] == "diff" || args[0] == "lint");
    // The maximum keeps a worse status the command already had. A diff that found differences goes
    // from 1 to 2 here, since 1 would claim that its report is complete. Because --quiet is
    // already gone from args, args[0] is the command even if that flag came first.
    if (tool::OutputFailed(io_)) return std::max(status, diffLike ? 2 : static_cast<int>(kExitFileFailed));
    return status;
  }

 private:
  // Expects the command in args[0], with --quiet already removed. Each branch returns the status
  // of its command, and a name that matches none ends as wrong usage.
  int Dispatch(std::span<const std::string> args) {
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
    // A view into the vector built in Run, which lives until the command returns. The empty case
    // has to be refused above, as there would be no first element to skip.
    const auto operands = args.subspan(1);
    // A help request wins over whatever else is wrong, because this loop runs before the command
    // name is looked up: "nosuch --help" prints the help and succeeds. After "--" the same word is
    // an ordinary operand.
    for (const std::string& operand : operands) {
      if (operand == "--") break;  // what follows is a file or a name
      if (operand == "-h" || operand == "--help") {
        out_ << kUsage;
        return kExitOk;
      }
    }
    if (command == "dump") return Dump(operands);
    if (command == "build") return Build(operands);
    if (command == "resave") return Resave(operands);
    if (command == "check") return CheckFiles(operands);
    if (command == "diff") return tool::RunDiffCommand(operands, io_);
    if (command == "lint") return tool::RunLintCommand(operands, io_);
    if (command == "rename") return tool::RunRenameCommand(operands, io_);
    if (command == "merge") return tool::RunMergeCommand(operands, io_);
    if (command == "mirror") return tool::RunMirrorCommand(operands, io_);
    if (command == "relink") return tool::RunRelinkCommand(operands, io_);
    if (command == "eval") return tool::RunEvalCommand(operands, io_);
    if (command == "retime") return tool::RunRetimeCommand(operands, io_);
    if (command == "simplify") return tool::RunSimplifyCommand(operands, io_);
    return Usage(std::string("unknown command '").append(command).append("'"));
  }

  // Returns the status so that callers can report and leave in one statement. The problem often
  // quotes what the user typed, which is why it passes through ForTerminal first.
  int Usage(const std::string& problem) {
    err_ << "madtool: " << ForTerminal(problem) << "\n" << kUsage;
    return kExitUsage;
  }

  // For failures that are not the user's syntax: the message alone, without the usage text that
  // would bury it.
  int Failed(const std::string& message) {
    err_ << "madtool: " << ForTerminal(message) << '\n';
    return kExitFileFailed;
  }

  // The operands of a command without options of its own: one that looks like
  // an option is an unknown one, wherever it stands, unless it follows --.
  // False once the problem is reported.
  bool Operands(std::string_view command, std::span<const std::string> operands, std::vector<std::string>& files) {
    bool optionsEnd = false;
    for (const std::string& operand : operands) {
      // IsOption is true for "--" as well, so the next branch has to pick it out before the
      // unknown-option case. Once it has been seen, "-x.mad" and even a second "--" are taken as
      // files, and a lone "-" is one at any position.
      if (optionsEnd || !IsOption(operand)) {
        files.push_back(operand);
      } else if (operand == "--") {
        optionsEnd = true;
      } else {
        // Usage has printed the problem by now, so callers only return kExitUsage. The list may be
        // partly filled at this point and is not to be used.
        Usage(std::string(command) + " does not know the option '" + operand + "'");
        return false;
      }
    }
    return true;
  }

  // LoadDocument is given the error stream and reports a failure itself; callers just turn false
  // into an exit status and print nothing more.
  bool Load(const std::string& path, MadDocument& doc) { return tool::LoadDocument(path, doc, err_, notices_); }

  // dump [--indent N] [--by-name] FILE..., the options before or after the files.
  int Dump(std::span<const std::string> operands) {
    // Left empty when no option is given, which means one line of JSON. That differs from an
    // indent of 0, which still breaks lines.
    std::optional<int> indent;
    JsonLinks links = JsonLinks::kNumbers;
    std::vector<std::string> files;
    bool optionsEnd = false;
    for (std::size_t i = 0; i < operands.size(); ++i) {
      std::string_view operand = operands[i];
      std::string_view value;
      // Tested first, so that after "--" not even "--indent" is read as an option. The operand is
      // copied into the list, as it is only a view here.
      if (optionsEnd || !IsOption(operand)) {
        files.emplace_back(operand);
        continue;
      }
      if (operand == "--") {
        optionsEnd = true;
        continue;
      }
      if (operand == "--by-name") {
        links = JsonLinks::kByName;
        continue;
      }
      if (operand == "--indent") {
        // Keeps the step to the next operand inside the span when --indent comes last. The operand
        // after it is taken whatever it looks like, so "--indent -1" is refused by the range check
        // below and not as an unknown option.
        if (i + 1 == operands.size()) return Usage("--indent takes a number of spaces");
        value = operands[++i];
      } else if (operand.starts_with("--indent=")) {
        // Skips the 9 characters of "--indent=". If nothing follows them, the value is empty and
        // the number check refuses it.
        value = operand.substr(9);
      } else {
        return Usage("dump does not know the option '" + std::string(operand) + "'");
      }
      // A second --indent in either form is refused instead of silently replacing the first.
      // Repeating --by-name does no harm, as it sets the same value again.
      if (indent) return Usage("dump takes one --indent");
      int n = -1;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
      // The whole value must be a number. For "4x" the conversion succeeds with 4 but stops at the
      // x, so the end test refuses it; "99999999999" fails as out of range for an int, and an
      // empty value fails at once.
      if (error != std::errc() || end != value.data() + value.size() || n < 0 || n > kLargestJsonIndent)
        return Usage("--indent takes a number of spaces from 0 to " + Text(kLargestJsonIndent) + ", not '" +
                     std::string(value) + "'");
      indent = n;
    }
    if (files.empty()) return Usage("dump takes FILE");
    // With several files, DumpFiles takes over the loading and calls the lambda to write each
    // document. The lambda refers to indent and links by reference, which holds because both
    // outlive the call. A single file is printed bare, without the object that names it.
    if (files.size() > 1) {
      return tool::DumpFiles(
          files, indent, [&](const MadDocument& doc, std::ostream& out) { WriteDocumentJson(doc, out, indent, links); },
          io_);
    }
    MadDocument doc;
    if (!Load(files[0], doc)) return kExitFileFailed;
    WriteDocumentJson(doc, out_, indent, links);
    // The document is moved from here, so this has to come after its last use.
    tool::LeaveToExit(std::move(doc));
    return tool::OutputFailed(io_) ? kExitFileFailed : kExitOk;
  }

  // build JSON OUT
  int Build(std::span<const std::string> operands) {
    std::vector<std::string> files;
    // Operands has already told the user what was wrong, so a second message would only repeat it.
    if (!Operands("build", operands, files)) return kExitUsage;
    if (files.size() != 2) return Usage("build takes JSON and OUT");
    const std::string& in = files[0];
    const std::string& outPath = files[1];
    // A status other than 0 means that OUT was refused. Asking before the JSON is read spares a
    // long read whose result could not be saved.
    if (const int usage = tool::RefuseOut(outPath, io_)) return usage;
    // "-" stands for standard output and names no file, so it is kept out of the comparison;
    // "build - -" goes from standard input to standard output.
    if (outPath != "-" && tool::SameFile(in, outPath))
      return Usage("build: OUT " + QuotePath(outPath) + " is the JSON file; the MAD file would replace it");
    MadDocument doc;
    // How far the build has gone through the text.
    tool::ReadingProgress progress(in, err_);
    const MadStatus status = ReadDocumentJsonFile(in, doc, kLargestMadFormSize, progress.Told());
    // Comes before the status is examined, so that success and failure both end the progress, and
    // before anything else is written to the error stream they share.
    progress.Finish();
    if (!status) return Failed(status.message);
    // The two totals are written as given, as the editor keeps them; a
    // difference from the lists is most likely a slip in the JSON.
    const ListTotals totals = CountLists(doc);
    // A warning only: with $.jointMapCount 4 and markers that hold 5, the message appears, the
    // file is still saved, and the status depends on the save alone.
    if (totals.jointMaps != doc.JointMapCount)
      err_ << "madtool: " << ForTerminal(in) << ": warning: $.jointMapCount is " << Text(doc.JointMapCount)
           << ", the markers hold " << Text(totals.jointMaps) << " joint maps (written as given)\n";
    // Independent of the test above, so one document can draw both warnings.
    if (totals.indices != doc.IndexCount)
      err_ << "madtool: " << ForTerminal(in) << ": warning: $.indexCount is " << Text(doc.IndexCount)
           << ", the joint maps hold " << Text(totals.indices) << " channel indices (written as given)\n";
    return tool::SaveDocument(doc, outPath, io_) ? kExitOk : kExitFileFailed;
  }

  // resave IN OUT
  int Resave(std::span<const std::string> operands) {
    std::vector<std::string> files;
    if (!Operands("resave", operands, files)) return kExitUsage;
    if (files.size() != 2) return Usage("resave takes IN and OUT");
    // Checked before loading, as in build. No comparison of IN with OUT is made here; the document
    // is loaded in full before the save starts.
    if (const int usage = tool::RefuseOut(files[1], io_)) return usage;
    MadDocument doc;
    if (!Load(files[0], doc)) return kExitFileFailed;
    // The result is kept in a variable because the document is given away before the status is
    // returned.
    const bool saved = tool::SaveDocument(doc, files[1], io_);
    tool::LeaveToExit(std::move(doc));
    return saved ? kExitOk : kExitFileFailed;
  }

  // check FILE...: each file in turn; the exit status is the worst.
  int CheckFiles(std::span<const std::string> operands) {
    std::vector<std::string> files;
    if (!Operands("check", operands, files)) return kExitUsage;
    if (files.empty()) return Usage("check takes FILE");
    int status = kExitOk;
    // Check runs for each file before the maximum is taken, so a refused file does not stop the
    // ones after it. A sound, a refused and another sound file end with the status of the refused
    // one.
    for (const std::string& file : files) status = std::max(status, Check(file));
    return status;
  }

  int Check(const std::string& path) {
    // The count belongs to the object, which may check several files in one run. Without the
    // reset, a file could be reported with the unknown chunks of those before it.
    notices_ = 0;
    MadDocument doc;
    // Filled in by LoadDocument. It is separate from the return value because a load can succeed
    // and still have found no document.
    bool heldDocument = true;
    if (!tool::LoadDocument(path, doc, err_, notices_, heldDocument)) return kExitFileFailed;
    // The reader takes such a file for the empty document, as the editor
    // does; it is no MAD file all the same.
    if (!heldDocument) {
      // The parentheses around the choice between singular and plural are needed, as << binds
      // tighter than ?:.
      err_ << "madtool: " << ForTerminal(path) << ": the file holds no MAD document: no chunk of one, only "
           << Text(static_cast<std::int64_t>(notices_)) << (notices_ == 1 ? " unknown chunk\n" : " unknown chunks\n");
      return kExitFileFailed;
    }
    // Counted only once the file is known to hold a document; otherwise an empty one would pass as
    // sound with zeros throughout.
    const ListTotals totals = CountLists(doc);
    // The two totals are stored as they are; the editor keeps working with
    // them, but a file whose totals disagree with its lists deserves a word.
    if (totals.jointMaps != doc.JointMapCount)
      err_ << "madtool: " << ForTerminal(path) << ": warning: INFO counts " << Text(doc.JointMapCount)
           << " joint maps, the markers hold " << Text(totals.jointMaps) << '\n';
    if (totals.indices != doc.IndexCount)
      err_ << "madtool: " << ForTerminal(path) << ": warning: INFO counts " << Text(doc.IndexCount)
           << " channel indices, the joint maps hold " << Text(totals.indices) << '\n';
    // The joint maps and indices shown are the counted totals, not those INFO stores, so after a
    // warning this line gives what the lists hold. It goes to the output stream and the warnings
    // to the error stream, which keeps the two apart when either is redirected. A warning does not
    // change the status.
    out_ << ForTerminal(path) << ": sound MAD file: " << Text(doc.MarkerCount) << " markers, " << Text(totals.jointMaps)
         << " joint maps, " << Text(totals.indices) << " channel indices, " << Text(doc.CurveCount) << " curves, "
         << Text(totals.keyframes) << " keyframes";
    if (notices_ > 0) out_ << " (" << Text(static_cast<std::int64_t>(notices_)) << " unknown chunks skipped)";
    out_ << '\n';
    return kExitOk;
  }

  std::ostream& out_;
  std::ostream& err_;
  // Handed to each command that lives outside this class, so that they write to the same streams
  // and report wrong usage in the same way.
  const tool::CommandIo io_;
  std::uint64_t notices_ = 0;  // unknown chunks skipped
};

}  // namespace

// Turns running out of memory into a message and an exit status. The length_error counts as the
// same thing, being what a string or vector throws when asked to grow past its largest size. Both
// handlers are empty on purpose and fall through to the shared message; other exceptions pass on
// to the caller.
int RunMadTool(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  try {
    // The temporary lives until Run has returned, so the pointer to it held in io_ stays valid
    // throughout. If an exception leaves Run, the tool and the command's data are destroyed before
    // the message below is written, which gives their memory back first.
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
