/*
 * Looks through a loaded MAD document for likely slips and runs the lint command over one or more
 * files. The command reads its options, then loads the files one by one and hands each document to
 * a checker that walks its totals, markers and curves. Each finding goes straight to a sink, which
 * drops ignored categories and prints the rest, so nothing is collected or sorted. The exit status
 * therefore follows from what was printed, not from the number of findings the checker counts. One
 * writer serves all the files: it opens the JSON array when it is built and closes it after the
 * last file.
 */
#include "MadLint.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "MadJson.h"
#include "ToolSupport.h"

namespace orbel {

namespace {

// A time as the findings give it: its shortest text and its unit.
template <typename Time>
std::string Seconds(Time time) {
  return JsonNumberText(time) + " s";
}

using tool::DecimalText;

// Indexed("$", "curves", 3) gives "$.curves[3]"; the index counts from 0.
std::string Indexed(const std::string& path, std::string_view key, std::int32_t index) {
  std::string text = path;
  text += '.';
  text += key;
  text += '[';
  text += DecimalText(index);
  text += ']';
  return text;
}

// The key is appended without escaping, and FindingWriter puts the finished path between quotes as
// it stands, so only plain field names may be passed here.
std::string Member(const std::string& path, std::string_view key) {
  std::string text = path;
  text += '.';
  text += key;
  return text;
}

// Only a count of exactly 1 takes the singular: "0 joint maps", "1 joint map".
std::string Plural(std::int64_t count, std::string_view one, std::string_view many) {
  return DecimalText(count) + " " + std::string(count == 1 ? one : many);
}

// Serves one document once: count_ is not reset between runs. It keeps references to the document
// and the sink, so both have to outlive it.
class Linter {
 public:
  Linter(const MadDocument& doc, const LintSink& sink) : doc_(doc), sink_(sink) {}

  // The result counts every finding handed to the sink, also those the sink then ignores.
  std::size_t Run() {
    if (doc_.DocumentName.empty()) Report("$.name", LintCategory::EmptyName, "the document name is empty");
    Totals();
    for (std::int32_t m = 0; m < doc_.Markers.Size(); ++m) Marker(m);
    // The keys are views of the curves' own names, which holds because the document does not
    // change during the walk. try_emplace keeps the first index of a name: with one name at curves
    // 0, 2 and 5, both 2 and 5 are reported against 0. Two curves with empty names count as
    // duplicates too.
    std::unordered_map<std::string_view, std::int32_t> firstCurveNamed;
    for (std::int32_t c = 0; c < doc_.Curves.Size(); ++c) {
      const MadCurve& curve = doc_.Curves.Data()[c];
      const std::string path = Indexed("$", "curves", c);
      const auto [first, isNew] = firstCurveNamed.try_emplace(curve.Name, c);
      if (!isNew)
        Report(Member(path, "name"), LintCategory::DuplicateName,
               "curve " + JsonStringText(curve.Name) + " has the name of " + Indexed("$", "curves", first->second) +
                   " as well");
      Curve(curve, path);
    }
    return count_;
  }

 private:
  // The finding is a temporary that ends when the sink returns, so a sink has to copy whatever it
  // wants to keep.
  void Report(std::string path, LintCategory category, std::string message) {
    ++count_;
    sink_(LintFinding{std::move(path), category, std::move(message)});
  }

  // Compares the stored totals with what the lists hold. The sums are 64 bits wide, so that large
  // lists cannot wrap around to a value that happens to match. A stored jointMapCount of 3 with
  // two markers of 2 joint maps each is reported as 3 against 4.
  void Totals() {
    std::int64_t jointMaps = 0;
    std::int64_t indices = 0;
    for (const MadMarker& marker : doc_.Markers) {
      jointMaps += marker.JointMaps.Size();
      for (const MadJointMap& jointMap : marker.JointMaps) indices += jointMap.ChannelIndices.Size();
    }
    if (doc_.JointMapCount != jointMaps)
      Report("$.jointMapCount", LintCategory::CountMismatch,
             "is " + DecimalText(doc_.JointMapCount) + ", but the markers hold " +
                 Plural(jointMaps, "joint map", "joint maps"));
    if (doc_.IndexCount != indices)
      Report("$.indexCount", LintCategory::CountMismatch,
             "is " + DecimalText(doc_.IndexCount) + ", but the joint maps hold " +
                 Plural(indices, "channel index", "channel indices"));
  }

  void Marker(std::int32_t m) {
    const MadMarker& marker = doc_.Markers.Data()[m];
    const std::string path = Indexed("$", "markers", m);
    const std::string what = "marker " + JsonStringText(marker.Name);
    if (marker.Name.empty()) Report(Member(path, "name"), LintCategory::EmptyName, "the marker has an empty name");

    const std::pair<std::string_view, float> times[] = {{"startTime", marker.StartTime},
                                                        {"endTime", marker.EndTime},
                                                        {"loopStartTime", marker.LoopStartTime},
                                                        {"loopEndTime", marker.LoopEndTime}};
    for (const auto& [key, time] : times) {
      if (!std::isfinite(time))
        Report(Member(path, key), LintCategory::NonFinite,
               what + ": " + std::string(key) + " is " + JsonNumberText(time));
    }
    // One finding per marker: a reversed marker makes its loop look wrong too.
    const auto outside = [&](float time) { return time < marker.StartTime || time > marker.EndTime; };
    // A comparison with NaN is false, so a NaN time alone makes none of these branches true and is
    // left to the non-finite finding above. With a marker from 0 to 2 and a loop from 1.5 to 2.5,
    // the first two tests pass and the third reports the loop, as 2.5 is past the end. A loop that
    // touches the start or the end is inside.
    if (marker.StartTime > marker.EndTime) {
      Report(path, LintCategory::MarkerRange,
             what + ": startTime " + Seconds(marker.StartTime) + " is after endTime " + Seconds(marker.EndTime));
    } else if (marker.LoopStartTime > marker.LoopEndTime) {
      Report(path, LintCategory::MarkerRange,
             what + ": loopStartTime " + Seconds(marker.LoopStartTime) + " is after loopEndTime " +
                 Seconds(marker.LoopEndTime));
    } else if (outside(marker.LoopStartTime) || outside(marker.LoopEndTime)) {
      Report(path, LintCategory::MarkerRange,
             what + ": the loop from " + Seconds(marker.LoopStartTime) + " to " + Seconds(marker.LoopEndTime) +
                 " lies outside the marker from " + Seconds(marker.StartTime) + " to " + Seconds(marker.EndTime));
    }

    for (std::int32_t j = 0; j < marker.JointMaps.Size(); ++j) {
      const MadJointMap& jointMap = marker.JointMaps.Data()[j];
      const std::string jointPath = Indexed(path, "jointMaps", j);
      if (jointMap.Name.empty())
        Report(Member(jointPath, "name"), LintCategory::EmptyName, what + ": a joint map has an empty name");
      for (std::int32_t i = 0; i < jointMap.ChannelIndices.Size(); ++i) {
        const std::int32_t index = jointMap.ChannelIndices.Data()[i];
        // -1 stands for no curve. With 4 curves, 0 to 3 pass, while 4 and -2 are reported.
        if (index == -1 || (index >= 0 && index < doc_.Curves.Size())) continue;
        // Without curves there is no range to name; the second form would read "0 to -1".
        const std::string curves = doc_.Curves.Empty()
                                       ? std::string("the document has no curves")
                                       : "curves are 0 to " + DecimalText(doc_.Curves.Size() - 1) + ", -1 for none";
        // The path counts from 0 and the words from 1: channelIndices[0] is channel number 1.
        Report(Indexed(jointPath, "channelIndices", i), LintCategory::BrokenLink,
               what + ", joint map " + JsonStringText(jointMap.Name) + ", channel number " + DecimalText(i + 1) +
                   ": index " + DecimalText(index) + " names no curve (" + curves + ")");
      }
    }
  }

  void Curve(const MadCurve& curve, const std::string& path) {
    const std::string what = "curve " + JsonStringText(curve.Name);
    if (curve.Name.empty()) Report(Member(path, "name"), LintCategory::EmptyName, "the curve has an empty name");
    const std::int32_t keys = curve.Keyframes.Size();
    // Only 0 or 1 can get here, hence the two fixed wordings. A single keyframe is still checked
    // by the loop below.
    if (keys < 2)
      Report(Member(path, "keyframes"), LintCategory::FewKeyframes,
             what + " has " + (keys == 0 ? std::string("no keyframes") : std::string("1 keyframe")) +
                 "; a curve needs at least 2");

    const MadKeyframe* key = curve.Keyframes.Data();
    for (std::int32_t k = 0; k < keys; ++k) {
      const MadKeyframe& kf = key[k];
      const bool finite = std::isfinite(kf.Time) && std::isfinite(kf.Value) && std::isfinite(kf.InTangentX) &&
                          std::isfinite(kf.InTangentY) && std::isfinite(kf.OutTangentX) &&
                          std::isfinite(kf.OutTangentY);
      // Times must rise strictly, and each is compared only with its direct neighbour: 0, 5, 1, 2
      // gives one finding, at the 1, since 2 is after 1 again. Two equal times are a finding. A
      // NaN on either side counts as ordered, because it is reported as non-finite instead.
      const bool ordered = k == 0 || std::isnan(kf.Time) || std::isnan(key[k - 1].Time) || kf.Time > key[k - 1].Time;
      if (finite && ordered && UnitLength(kf.InTangentX, kf.InTangentY) && UnitLength(kf.OutTangentX, kf.OutTangentY))
        continue;  // the common case, without building a path

      const std::string keyPath = Indexed(path, "keyframes", k);
      const std::string at = what + ", keyframe " + DecimalText(k + 1);
      if (!finite) {
        // Each component that is not finite gets a finding of its own; the finite ones pass
        // silently.
        const auto check = [&](std::string_view name, auto value) {
          if (!std::isfinite(value))
            Report(Member(keyPath, name), LintCategory::NonFinite,
                   at + ": " + std::string(name) + " is " + JsonNumberText(value));
        };
        check("time", kf.Time);
        check("value", kf.Value);
        check("inTangentX", kf.InTangentX);
        check("inTangentY", kf.InTangentY);
        check("outTangentX", kf.OutTangentX);
        check("outTangentY", kf.OutTangentY);
      }
      // The first keyframe is ordered by definition, so key[k - 1] exists here.
      if (!ordered)
        Report(Member(keyPath, "time"), LintCategory::TimeOrder,
               at + ": time " + Seconds(kf.Time) + " is not after " + Seconds(key[k - 1].Time) +
                   ", the time of the keyframe before");
      // Both sides are tested whatever was found above; a tangent that is in order, or not finite,
      // adds nothing.
      Tangent(keyPath, at, "in", kf.InTangentX, kf.InTangentY);
      Tangent(keyPath, at, "out", kf.OutTangentX, kf.OutTangentY);
    }
  }

  // True also for a tangent with a component that is not finite: that is a
  // finding of its own.
  static bool UnitLength(float x, float y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return true;
    // (0.6, 0.8) has length 1 and passes; (1, 0.05) has about 1.00125 and is reported, and so is
    // (0, 0), whose length is 0.
    return std::abs(Length(x, y) - 1.0) <= kTangentLengthTolerance;
  }

  // Widened to double, so that the rounding of the sum stays far below the tolerance.
  static double Length(float x, float y) { return std::hypot(static_cast<double>(x), static_cast<double>(y)); }

  void Tangent(const std::string& keyPath, const std::string& at, std::string_view side, float x, float y) {
    if (UnitLength(x, y)) return;
    const std::string prefix(side);
    // `side` is "in" or "out" and makes both the key, "inTangentX", and the words, "in-tangent".
    // The path names the X component, though the finding is about the pair.
    Report(Member(keyPath, prefix + "TangentX"), LintCategory::TangentLength,
           at + ": the " + prefix + "-tangent (" + JsonNumberText(x) + ", " + JsonNumberText(y) + ") has length " +
               JsonNumberText(static_cast<float>(Length(x, y))) + ", not 1");
  }

  const MadDocument& doc_;
  const LintSink& sink_;
  std::size_t count_ = 0;
};

}  // namespace

std::size_t LintDocument(const MadDocument& doc, const LintSink& sink) { return Linter(doc, sink).Run(); }

namespace tool {

namespace {

// The values rise with severity, because RunLintCommand takes the maximum over the files as its
// exit status.
constexpr int kClean = 0;
constexpr int kFindings = 1;
constexpr int kTrouble = 2;

std::string CategoryList() {
  std::string text;
  for (std::string_view name : kLintCategoryNames) {
    if (!text.empty()) text += ", ";
    text += name;
  }
  return text;
}

// Writes each finding the moment a check makes it, so that the output takes
// no memory however many findings a file has: lines of text, or the objects
// of one JSON array over all the files.
class FindingWriter {
 public:
  // The bracket is written at once, so a writer is to be built only when no usage error can
  // follow, and Finish has to come after the last finding. `ignored` holds one flag per category
  // in the order of the enum and is kept by reference.
  FindingWriter(std::ostream& out, bool json, const std::vector<bool>& ignored)
      : out_(out), json_(json), ignored_(ignored) {
    if (json_) out_ << '[';
  }

  // What goes before each finding of the next file: its name, or nothing.
  void StartFile(const std::string& path, bool named) {
    // Built once per file and repeated before each of its findings: `"file": "a.mad", ` inside a
    // JSON object, `a.mad: ` before a line of text.
    if (!named) {
      file_.clear();
    } else {
      file_ = json_ ? "\"file\": " + FileNameJson(path) + ", " : ForTerminal(path) + ": ";
    }
  }

  // Returns whether the finding was written (false for an ignored category).
  bool Write(const LintFinding& finding) {
    if (ignored_[static_cast<std::size_t>(finding.category)]) return false;
    if (json_) {
      // The comma goes before an object rather than after it, since no finding knows whether it is
      // the last. The message can hold names from the file, so it is escaped by the JSON library;
      // path and category are made of fixed keys, digits and category names.
      out_ << (written_ == 0 ? "\n  " : ",\n  ") << '{' << file_ << "\"path\": \"" << finding.path
           << "\", \"category\": \"" << NameOf(finding.category)
           << "\", \"message\": " << nlohmann::json(finding.message).dump() << '}';
    } else {
      out_ << file_ << finding.path << ": " << NameOf(finding.category) << ": " << finding.message << '\n';
    }
    ++written_;
    return true;
  }

  void Finish() {
    // Without findings the array is "[]" on one line; otherwise the bracket closes on a line of
    // its own.
    if (json_) out_ << (written_ == 0 ? "]\n" : "\n]\n");
  }

 private:
  std::ostream& out_;
  const bool json_;
  const std::vector<bool>& ignored_;
  std::string file_;
  // Counted over all the files, so that the comma is also right between the last finding of one
  // file and the first of the next.
  std::uint64_t written_ = 0;
};

// Lints one file into `writer` and returns its exit status; the reader's
// messages go to `err`, before the file's findings.
int LintFile(const std::string& path, bool named, FindingWriter& writer, std::ostream& err) {
  MadDocument doc;
  std::uint64_t notices = 0;
  bool heldDocument = true;
  // A file that does not load leaves the writer untouched, and the files after it are still
  // linted.
  if (!LoadDocument(path, doc, err, notices, heldDocument)) return kTrouble;
  writer.StartFile(path, named);
  bool found = false;
  const LintSink report = [&](const LintFinding& finding) {
    // Only a finding that was written counts: a file whose findings are all of ignored categories
    // ends as kClean.
    if (writer.Write(finding)) found = true;
  };
  // The reader takes a file of unknown chunks only for the empty document,
  // which has nothing else to find.
  if (!heldDocument) {
    report({"$", LintCategory::NoContent,
            "the file holds no MAD document: no chunk of one, only " +
                Plural(static_cast<std::int64_t>(notices), "unknown chunk", "unknown chunks")});
  }
  LintDocument(doc, report);
  return found ? kFindings : kClean;
}

}  // namespace

int RunLintCommand(std::span<const std::string> operands, const CommandIo& io) {
  bool json = false;
  std::vector<bool> ignored(kLintCategoryNames.size(), false);
  std::vector<std::string> files;
  bool optionsEnd = false;
  for (std::size_t i = 0; i < operands.size(); ++i) {
    const std::string& operand = operands[i];
    // An empty operand and a lone "-" are taken as files, as is everything after "--". Options may
    // stand between or after the files.
    if (optionsEnd || operand.size() < 2 || operand[0] != '-') {
      files.push_back(operand);
      continue;
    }
    if (operand == "--") {
      optionsEnd = true;
      continue;
    }
    if (operand == "--json") {
      json = true;
      continue;
    }
    std::string category;
    if (operand == "--ignore") {
      // The next operand is taken as the category whatever it looks like, so `--ignore --json` is
      // refused as an unknown category.
      if (i + 1 == operands.size()) return io.usage("--ignore takes a category: " + CategoryList());
      category = operands[++i];
    } else if (operand.starts_with("--ignore=")) {
      // 9 is the length of "--ignore="; with nothing after it the category is empty, matches no
      // name and is refused below.
      category = operand.substr(9);
    } else {
      return io.usage("lint does not know the option '" + operand + "'");
    }
    bool known = false;
    for (std::size_t c = 0; c < kLintCategoryNames.size(); ++c) {
      // Sets the flag of the category and `known` together. Several --ignore options add up, and a
      // repeated one changes nothing.
      if (kLintCategoryNames[c] == category) ignored[c] = known = true;
    }
    if (!known) return io.usage("unknown lint category '" + category + "'; the categories are " + CategoryList());
  }
  if (files.empty()) return io.usage("lint takes FILE");

  // One file after the other; with several, each finding names its file.
  const bool named = files.size() > 1;
  // Built after the last usage error, so that a refused command line prints no opening bracket.
  FindingWriter writer(io.out, json, ignored);
  int status = kClean;
  // Each file is linted even after one has failed; statuses of 0, 2 and 1 give 2.
  for (const std::string& path : files) status = std::max(status, LintFile(path, named, writer, io.err));
  writer.Finish();
  // Asked after Finish, so that the closing bracket is covered too; lost output outweighs whatever
  // was found.
  if (OutputFailed(io)) return kTrouble;
  return status;
}

}  // namespace tool

}  // namespace orbel
