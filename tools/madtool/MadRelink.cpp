// relink IN OUT --by-name NAMES.json | --map OLD=NEW...: channel indices
// repaired after curves were removed or reordered.

#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "FileSystem.h"
#include "MadDocument.h"
#include "MadJson.h"
#include "MadTool.h"
#include "MadWriter.h"
#include "ToolSupport.h"

namespace orbel::tool {

namespace {

// Positions (from 0) of a list's elements by name; -1 for a name that more
// than one element has.
template <typename Record>
std::unordered_map<std::string_view, std::int32_t> PositionsByName(const MadList<Record>& list) {
  // The keys are views of the names held in the list, so the map is usable only while that list
  // lives and its names stay unchanged.
  std::unordered_map<std::string_view, std::int32_t> positions;
  positions.reserve(static_cast<std::size_t>(list.Size()));
  for (std::int32_t p = 0; p < list.Size(); ++p) {
    // The list's call operator counts from 1, while the stored positions count from 0.
    const auto [entry, added] = positions.try_emplace(list(p + 1).Name, p);
    // A third element of the same name finds the entry already at -1 and leaves it there, so an
    // ambiguous name never regains a position.
    if (!added) entry->second = -1;
  }
  return positions;
}

// The element of `recorded` that stands for the element at `position` of the
// other list: the one of the same name where exactly one has it, else the
// one at the same position.
template <typename Record>
const Record* Counterpart(const MadList<Record>& recorded,
                          const std::unordered_map<std::string_view, std::int32_t>& byName, const Record& record,
                          std::int32_t position) {
  // A name that is missing from `recorded`, or that several of its elements share (-1), falls
  // through to the position.
  if (const auto found = byName.find(record.Name); found != byName.end() && found->second >= 0)
    return &recorded(found->second + 1);
  // Null tells the caller that nothing stands for the element: with 2 recorded elements, position
  // 2 has no counterpart.
  return position < recorded.Size() ? &recorded(position + 1) : nullptr;
}

std::string IndexPath(std::int32_t m, std::int32_t j, std::int32_t k) {
  return "$.markers[" + DecimalText(m) + "].jointMaps[" + DecimalText(j) + "].channelIndices[" + DecimalText(k) + "]";
}

// Rewrites the channel indices of one document in place, reporting each change and each failure to
// `out` as it goes. An index that cannot be resolved by name keeps its value, and the counts let
// the caller choose the exit code.
class Relinker {
 public:
  Relinker(MadDocument& doc, std::ostream& out) : doc_(doc), out_(out), curves_(PositionsByName(doc.Curves)) {}

  // From the document NAMES.json describes: each index takes the position in
  // `doc_` of the curve its recorded index pointed at, found by name.
  void ByName(const MadDocument& recorded) {
    const auto recordedCurves = PositionsByName(recorded.Curves);
    const auto recordedMarkers = PositionsByName(recorded.Markers);
    for (std::int32_t m = 0; m < doc_.Markers.Size(); ++m) {
      MadMarker& marker = doc_.Markers(m + 1);
      const MadMarker* oldMarker = Counterpart(recorded.Markers, recordedMarkers, marker, m);
      // Joint map names are looked up within the matched marker only, so equal names under
      // different markers do not clash. Without a marker the empty map goes unused, since
      // `oldJointMap` is then null.
      const auto oldJointMaps =
          oldMarker ? PositionsByName(oldMarker->JointMaps) : std::unordered_map<std::string_view, std::int32_t>();
      for (std::int32_t j = 0; j < marker.JointMaps.Size(); ++j) {
        MadJointMap& jointMap = marker.JointMaps(j + 1);
        const MadJointMap* oldJointMap =
            oldMarker ? Counterpart(oldMarker->JointMaps, oldJointMaps, jointMap, j) : nullptr;
        for (std::int32_t k = 0; k < jointMap.ChannelIndices.Size(); ++k) {
          std::int32_t& index = jointMap.ChannelIndices(k + 1);
          const std::string path = IndexPath(m, j, k);
          if (oldJointMap == nullptr) {
            Unresolved(path, index,
                       oldMarker ? "NAMES.json has no joint map that matches"
                                 : "NAMES.json has no marker that matches");
            continue;
          }
          // Channel indices have no names of their own, so they are paired by their place `k` in
          // the joint map.
          if (k >= oldJointMap->ChannelIndices.Size()) {
            Unresolved(path, index, "NAMES.json records no channel index at this position");
            continue;
          }
          const std::int32_t old = oldJointMap->ChannelIndices(k + 1);
          // -1 stands for no curve and has no name to look up, so it is carried over as it is.
          if (old == -1) {
            Set(path, index, -1);
            continue;
          }
          // The range test must come first, because the recorded index comes from the JSON file
          // and may lie outside its curves. After it, `at` cannot throw, as each recorded curve's
          // name is a key. A name that several recorded curves share gives -1 and counts as not
          // named.
          const bool named =
              old >= 0 && old < recorded.Curves.Size() && recordedCurves.at(recorded.Curves(old + 1).Name) >= 0;
          if (!named) {
            Unresolved(path, index, "NAMES.json records it as " + DecimalText(old) + ", not as a curve's name");
            continue;
          }
          const std::string& name = recorded.Curves(old + 1).Name;
          // If the recorded index is 5 and recorded curve 5 now stands at position 3 of `doc_`,
          // the index becomes 3, whatever it held before.
          const auto found = curves_.find(name);
          if (found == curves_.end()) {
            Unresolved(path, index, "no curve is named " + JsonStringText(name));
          } else if (found->second < 0) {
            Unresolved(path, index, JsonStringText(name) + " names more than one curve");
          } else {
            Set(path, index, found->second);
          }
        }
      }
    }
  }

  // Each index equal to an OLD of the map becomes its NEW; an index that
  // then points at no curve is reported.
  void ByMap(const std::map<std::int32_t, std::int32_t>& map) {
    // Each index is looked up once, with the value it had on input, so 3=4 together with 4=3 swaps
    // the two instead of chaining.
    ForEachIndex([&](const std::string& path, std::int32_t& index) {
      if (const auto found = map.find(index); found != map.end()) Set(path, index, found->second);
      // `index` is a reference, so this tests the value after the mapping, and also indices the
      // map does not mention. With 10 curves, 2=12 is written, counted as changed and then counted
      // as unresolved too.
      if (index != -1 && (index < 0 || index >= doc_.Curves.Size()))
        Unresolved(path, index, "it points at no curve (" + DecimalText(doc_.Curves.Size()) + " curves)");
    });
  }

  int changed() const { return changed_; }
  int unresolved() const { return unresolved_; }

 private:
  template <typename Visit>
  void ForEachIndex(Visit visit) {
    for (std::int32_t m = 0; m < doc_.Markers.Size(); ++m) {
      MadMarker& marker = doc_.Markers(m + 1);
      for (std::int32_t j = 0; j < marker.JointMaps.Size(); ++j) {
        MadJointMap& jointMap = marker.JointMaps(j + 1);
        for (std::int32_t k = 0; k < jointMap.ChannelIndices.Size(); ++k)
          visit(IndexPath(m, j, k), jointMap.ChannelIndices(k + 1));
      }
    }
  }

  // The text shown after a new index; a map may give any number, so the range is tested before the
  // curve is read.
  std::string Target(std::int32_t index) const {
    if (index == -1) return "(no curve)";
    if (index < 0 || index >= doc_.Curves.Size()) return "(no such curve)";
    return JsonStringText(doc_.Curves(index + 1).Name);
  }

  void Set(const std::string& path, std::int32_t& index, std::int32_t value) {
    // An index that is right already is neither reported nor counted.
    if (index == value) return;
    // Printed before the assignment, while `index` still holds the old value.
    out_ << path << ": " << DecimalText(index) << " -> " << DecimalText(value) << ' ' << Target(value) << '\n';
    index = value;
    ++changed_;
  }
  void Unresolved(const std::string& path, std::int32_t index, const std::string& why) {
    out_ << path << ": " << DecimalText(index) << " not resolved: " << ForTerminal(why) << '\n';
    ++unresolved_;
  }

  MadDocument& doc_;
  std::ostream& out_;
  // Keyed by views of the curve names in `doc_`; relinking writes only channel indices, so the
  // views stay valid throughout.
  std::unordered_map<std::string_view, std::int32_t> curves_;
  int changed_ = 0;
  int unresolved_ = 0;
};

// The whole text must be one decimal number that fits 32 bits: "-1" is taken, while "", "+3", "
// 3", "3x" and "3000000000" give nullopt.
std::optional<std::int32_t> Int32Of(std::string_view text) {
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

int RunRelinkCommand(std::span<const std::string> operands, const CommandIo& io) {
  std::vector<std::string> files;
  std::optional<std::string> namesPath;
  std::map<std::int32_t, std::int32_t> map;
  bool optionsEnd = false;
  for (std::size_t i = 0; i < operands.size(); ++i) {
    const std::string& operand = operands[i];
    // A lone "-" is shorter than 2 characters and so counts as a file operand, not as an option.
    if (optionsEnd || operand.size() < 2 || operand[0] != '-') {
      files.push_back(operand);
    } else if (operand == "--") {
      optionsEnd = true;
    } else if (operand == "--by-name") {
      if (i + 1 == operands.size()) return io.usage("--by-name takes the NAMES.json that dump --by-name wrote");
      if (namesPath) return io.usage("relink takes one --by-name NAMES.json");
      namesPath = operands[++i];
    } else if (operand == "--map") {
      if (i + 1 == operands.size()) return io.usage("--map takes OLD=NEW");
      const std::string_view pair = operands[++i];
      const std::size_t equals = pair.find('=');
      const auto from = Int32Of(pair.substr(0, equals));
      // Without an equals sign, `equals + 1` would wrap to 0 and the whole text would be read as
      // NEW as well, so "7" would pass as 7=7.
      const auto to = equals == std::string_view::npos ? std::nullopt : Int32Of(pair.substr(equals + 1));
      if (!from || !to)
        return io.usage("--map takes OLD=NEW, two channel indices (curve positions from 0, -1 for none), not '" +
                        std::string(pair) + "'");
      // `emplace` keeps the first entry, so a repeated OLD is refused even when its NEW is the
      // same.
      if (!map.emplace(*from, *to).second) return io.usage("--map gives " + DecimalText(*from) + " more than once");
    } else {
      return io.usage("relink does not know the option '" + operand + "'");
    }
  }
  if (files.size() != 2) return io.usage("relink takes IN and OUT");
  // The two sides are equal when both options were given or neither was.
  if (namesPath.has_value() == !map.empty())
    return io.usage("relink takes either --by-name NAMES.json or --map OLD=NEW");
  const std::string& outPath = files[1];
  if (const int usage = RefuseOut(outPath, io)) return usage;
  if (namesPath && outPath != "-" && SameFile(*namesPath, outPath))
    return io.usage("relink: OUT " + QuotePath(outPath) + " is NAMES.json; the MAD file would replace it");

  MadDocument doc;
  std::uint64_t notices = 0;
  if (!LoadDocument(files[0], doc, io.err, notices)) return kExitFileFailed;
  MadDocument recorded;
  if (namesPath) {
    if (MadStatus status = ReadDocumentJsonFile(*namesPath, recorded); !status) {
      io.err << "madtool: " << ForTerminal(status.message) << '\n';
      return kExitFileFailed;
    }
  }

  // The change lines go to this stream while the relinker runs, so they appear before the save and
  // even when the save fails.
  std::ostream& report = ReportStream(outPath, io);
  Relinker relinker(doc, report);
  if (namesPath) {
    relinker.ByName(recorded);
  } else {
    relinker.ByMap(map);
  }
  // Unresolved indices do not stop the save: OUT is written with what could be repaired.
  if (!SaveDocument(doc, outPath, io)) return kExitFileFailed;
  auto indices = [](int n) { return DecimalText(n) + (n == 1 ? " channel index" : " channel indices"); };
  report << indices(relinker.changed()) << " changed, " << DecimalText(relinker.unresolved()) << " not resolved\n";
  // A script sees a failure while any index is unresolved, although OUT exists by then.
  return relinker.unresolved() == 0 ? kExitOk : kExitFileFailed;
}

}  // namespace orbel::tool
