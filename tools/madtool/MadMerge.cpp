// merge A B OUT [--prefer a|b]: B's curves and markers after A's, with B's
// channel indices renumbered to where B's curves land.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "MadDocument.h"
#include "MadJson.h"
#include "MadTool.h"
#include "MadWriter.h"
#include "ToolSupport.h"

namespace orbel::tool {

namespace {

// Whose curve, joint map or marker times stay where A and B have the same name. With None such a
// clash refuses the merge, except that a marker with the same times in both joins without a
// choice.
enum class Prefer { None, A, B };

// IndexPath(0, 2, 5) gives "$.markers[0].jointMaps[2].channelIndices[5]", all counted from 0.
std::string IndexPath(std::int32_t m, std::int32_t j, std::int32_t i) {
  return "$.markers[" + DecimalText(m) + "].jointMaps[" + DecimalText(j) + "].channelIndices[" + DecimalText(i) + "]";
}

// Channel indices that name no curve of their own file: after the merge they
// would name a curve they never meant (one of B's for a high index of A, one of
// A's or another of B's for one of B), so the merge refuses them.
bool ReportBrokenLinks(const MadDocument& doc, const std::string& path, std::ostream& err) {
  // The walk goes on after the first bad index, so that one run lists them all.
  bool broken = false;
  const std::int32_t curves = doc.Curves.Size();
  for (std::int32_t m = 0; m < doc.Markers.Size(); ++m) {
    const MadMarker& marker = doc.Markers.Data()[m];
    for (std::int32_t j = 0; j < marker.JointMaps.Size(); ++j) {
      const MadJointMap& jointMap = marker.JointMaps.Data()[j];
      for (std::int32_t i = 0; i < jointMap.ChannelIndices.Size(); ++i) {
        const std::int32_t index = jointMap.ChannelIndices.Data()[i];
        // -1 means no curve and is kept through the merge. Renumbered later uses every other index
        // of B as a subscript of target_ without a check of its own, so this test is also what
        // keeps that look-up in range.
        if (index == -1 || (index >= 0 && index < curves)) continue;
        err << "madtool: " << ForTerminal(path) << ": " << IndexPath(m, j, i) << ": index " << DecimalText(index)
            << " names no curve of this file\n";
        broken = true;
      }
    }
  }
  return broken;
}

// The positions of each name, in order.
template <typename T>
std::unordered_map<std::string_view, std::vector<std::int32_t>> PositionsByName(const MadList<T>& list) {
  // Names x, y, x give x the positions {0, 2} and y {1}. The keys are views of the names in the
  // list, so the map must not be used once the list or its names change.
  std::unordered_map<std::string_view, std::vector<std::int32_t>> positions;
  for (std::int32_t p = 0; p < list.Size(); ++p) positions[list.Data()[p].Name].push_back(p);
  return positions;
}

// Compares bits rather than values: a NaN equals the same NaN, which == would deny, while 0 and -0
// count as different.
bool SameTimes(const MadMarker& a, const MadMarker& b) {
  const auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
  return bits(a.StartTime) == bits(b.StartTime) && bits(a.EndTime) == bits(b.EndTime) &&
         bits(a.LoopStartTime) == bits(b.LoopStartTime) && bits(a.LoopEndTime) == bits(b.LoopEndTime);
}

std::string Times(const MadMarker& m) {
  return JsonNumberText(m.StartTime) + " to " + JsonNumberText(m.EndTime) + ", loop " +
         JsonNumberText(m.LoopStartTime) + " to " + JsonNumberText(m.LoopEndTime);
}

std::string Plural(std::int64_t n, std::string_view one, std::string_view many) {
  return DecimalText(n) + " " + std::string(n == 1 ? one : many);
}

// Merges B into A in two stages. The plans only read the documents and fill the members below; the
// apply steps then change a_ in place, which makes it the result. A refused merge thus leaves a_
// as it was. Run is meant for one call, and Summary has its numbers only after Run has returned
// true.
class Merger {
 public:
  Merger(MadDocument& a, const MadDocument& b, Prefer prefer, std::ostream& err)
      : a_(a), b_(b), prefer_(prefer), err_(err) {}

  // False, with the reasons on err, when the merge is refused.
  bool Run() {
    // Both plans run before either result is looked at, so that unclear names among curves and
    // among markers are reported together.
    const bool curvesClear = PlanCurves();
    const bool markersClear = PlanMarkers();
    if (!curvesClear || !markersClear) return false;
    // These are the clashes that a preference settles; they are collected only when none was
    // given. Names that occur more than once on a side cannot be settled that way, so they have
    // already refused the merge above.
    if (!conflicts_.empty()) {
      for (const std::string& conflict : conflicts_) err_ << "madtool: merge: " << conflict << '\n';
      err_ << "madtool: merge: give --prefer a or --prefer b to keep one of each\n";
      return false;
    }
    ApplyCurves();
    ApplyMarkers();
    return true;
  }

  // With 3 curves in A, 3 in B, one name shared and A preferred, the text begins "out.mad: 5
  // curves (3 of A, 2 of B; 1 name in both, kept from A)".
  std::string Summary(const std::string& out) const {
    std::string text = out + ": " + Plural(a_.Curves.Size(), "curve", "curves") + " (" + DecimalText(aCurves_) +
                       " of A, " + DecimalText(appendedCurves_) + " of B";
    // A shared name gets past Run only with a preference, so anything other than A is B here. The
    // curves "of A" include those whose content B replaced.
    if (sameCurves_ > 0)
      text += "; " + Plural(sameCurves_, "name", "names") + " in both, kept from " + (prefer_ == Prefer::A ? "A" : "B");
    text += "), " + Plural(a_.Markers.Size(), "marker", "markers") + " (" + DecimalText(aMarkers_) + " of A, " +
            DecimalText(appendedMarkers_) + " of B";
    if (joinedMarkers_ > 0) text += "; " + DecimalText(joinedMarkers_) + " joined";
    text += ")\n";
    return text;
  }

 private:
  // Where each of B's curves goes; a curve of a name A has too goes to A's curve.
  bool PlanCurves() {
    const auto inA = PositionsByName(a_.Curves);
    const auto inB = PositionsByName(b_.Curves);
    bool ok = true;
    // The position the next appended curve will get. With x, y, z in A and p, y, q in B, target_
    // becomes {3, 1, 4}: p and q follow A's curves and y goes to A's y.
    std::int32_t next = a_.Curves.Size();
    target_.resize(static_cast<std::size_t>(b_.Curves.Size()));
    std::vector<std::string> same;
    for (std::int32_t p = 0; p < b_.Curves.Size(); ++p) {
      const std::string& name = b_.Curves.Data()[p].Name;
      const auto a = inA.find(name);
      // A name that A lacks is simply appended, even if B has it twice: each of the two gets a
      // position of its own.
      if (a == inA.end()) {
        target_[static_cast<std::size_t>(p)] = next++;
        continue;
      }
      const std::vector<std::int32_t>& bPositions = inB.at(name);
      if (a->second.size() > 1 || bPositions.size() > 1) {
        // Each of B's curves of this name comes through here; only the first one writes the
        // message. Their entries in target_ stay unset, which does no harm because the merge is
        // refused.
        if (bPositions.front() == p)
          err_ << "madtool: merge: " << DecimalText(static_cast<std::int64_t>(a->second.size())) << " curves of A and "
               << DecimalText(static_cast<std::int64_t>(bPositions.size())) << " of B are named "
               << JsonStringText(name) << "; which to keep is not clear\n";
        ok = false;
        continue;
      }
      target_[static_cast<std::size_t>(p)] = a->second.front();
      replaced_.push_back(p);
      same.push_back(JsonStringText(name));
    }
    // Kept with a preference too, as Summary gives the number.
    sameCurves_ = static_cast<std::int64_t>(same.size());
    if (!same.empty() && prefer_ == Prefer::None) {
      std::string list;
      for (const std::string& name : same) list += (list.empty() ? "" : ", ") + name;
      conflicts_.push_back("A and B both have the " + Plural(sameCurves_, "curve", "curves") + " " + list);
    }
    return ok;
  }

  // Which of B's markers join one of A's (same name), and which of their
  // joint maps meet one of the same name.
  bool PlanMarkers() {
    const auto inA = PositionsByName(a_.Markers);
    const auto inB = PositionsByName(b_.Markers);
    bool ok = true;
    // -1 marks a marker without a namesake in A, which ApplyMarkers appends; any other value is a
    // position in a_.Markers.
    markerTarget_.assign(static_cast<std::size_t>(b_.Markers.Size()), -1);
    for (std::int32_t p = 0; p < b_.Markers.Size(); ++p) {
      const MadMarker& marker = b_.Markers.Data()[p];
      const auto a = inA.find(marker.Name);
      if (a == inA.end()) continue;
      const std::vector<std::int32_t>& bPositions = inB.at(marker.Name);
      if (a->second.size() > 1 || bPositions.size() > 1) {
        if (bPositions.front() == p)
          err_ << "madtool: merge: " << DecimalText(static_cast<std::int64_t>(a->second.size())) << " markers of A and "
               << DecimalText(static_cast<std::int64_t>(bPositions.size())) << " of B are named "
               << JsonStringText(marker.Name) << "; which to join is not clear\n";
        ok = false;
        continue;
      }
      // The name is unique on both sides from here on, so front() is the one marker to join.
      const MadMarker& into = a_.Markers.Data()[a->second.front()];
      markerTarget_[static_cast<std::size_t>(p)] = a->second.front();
      // Different times need a choice only without a preference; with one, ApplyMarkers keeps or
      // overwrites all four together.
      if (!SameTimes(into, marker) && prefer_ == Prefer::None)
        conflicts_.push_back("the marker " + JsonStringText(marker.Name) + " runs from " + Times(into) +
                             " in A, from " + Times(marker) + " in B");
      const auto jointsInA = PositionsByName(into.JointMaps);
      const auto jointsInB = PositionsByName(marker.JointMaps);
      for (const MadJointMap& jointMap : marker.JointMaps) {
        const auto ja = jointsInA.find(jointMap.Name);
        // A joint map that only B has will be appended, so it needs no choice, even if its name
        // occurs twice in B.
        if (ja == jointsInA.end()) continue;
        if (ja->second.size() > 1 || jointsInB.at(jointMap.Name).size() > 1) {
          err_ << "madtool: merge: the marker " << JsonStringText(marker.Name) << " has more than one joint map "
               << JsonStringText(jointMap.Name) << " in A or B; which one to keep is not clear\n";
          ok = false;
        } else if (prefer_ == Prefer::None) {
          conflicts_.push_back("the marker " + JsonStringText(marker.Name) + " has a joint map " +
                               JsonStringText(jointMap.Name) + " in A and in B");
        }
      }
    }
    return ok;
  }

  void ApplyCurves() {
    // Taken before anything is appended, because the loop below tells A's positions from new ones
    // by it.
    aCurves_ = a_.Curves.Size();
    if (prefer_ == Prefer::B) {
      // B's curve takes the place of A's, so A's own channel indices stay right without
      // renumbering.
      for (std::int32_t p : replaced_) a_.Curves.Data()[target_[static_cast<std::size_t>(p)]] = b_.Curves.Data()[p];
    }
    a_.Curves.Reserve(static_cast<std::size_t>(a_.Curves.Size() + b_.Curves.Size()));
    for (std::int32_t p = 0; p < b_.Curves.Size(); ++p) {
      // A position below aCurves_ belongs to a curve of A, replaced above or kept. The rest are
      // appended in the same order in which PlanCurves numbered them, and so land exactly where
      // target_ says. Changing the order of one loop without the other would make the renumbered
      // indices name the wrong curves.
      if (target_[static_cast<std::size_t>(p)] < aCurves_) continue;
      a_.Curves.Append(b_.Curves.Data()[p]);
      ++appendedCurves_;
    }
    a_.CurveCount = a_.Curves.Size();
  }

  // With target_ {3, 1, 4}, B's indices 0, -1, 2, 1 become 3, -1, 4, 1. Works on a copy, as B
  // stays unchanged.
  MadJointMap Renumbered(const MadJointMap& jointMap) const {
    MadJointMap copy = jointMap;
    for (std::int32_t& index : copy.ChannelIndices) {
      if (index != -1) index = target_[static_cast<std::size_t>(index)];
    }
    return copy;
  }

  void ApplyMarkers() {
    aMarkers_ = a_.Markers.Size();
    for (std::int32_t p = 0; p < b_.Markers.Size(); ++p) {
      const MadMarker& marker = b_.Markers.Data()[p];
      const std::int32_t target = markerTarget_[static_cast<std::size_t>(p)];
      if (target < 0) {
        // Copied field by field because the joint maps go through Renumbered one at a time; a
        // field added to MadMarker has to be copied here as well.
        MadMarker copy;
        copy.Name = marker.Name;
        copy.StartTime = marker.StartTime;
        copy.EndTime = marker.EndTime;
        copy.LoopStartTime = marker.LoopStartTime;
        copy.LoopEndTime = marker.LoopEndTime;
        for (const MadJointMap& jointMap : marker.JointMaps) copy.JointMaps.Append(Renumbered(jointMap));
        copy.JointCount = copy.JointMaps.Size();
        a_.Markers.Append(std::move(copy));
        ++appendedMarkers_;
        continue;
      }
      // Looked up afresh for each marker, since an append in an earlier round may have moved the
      // list's storage. The position itself stays valid, as new markers only go to the end.
      MadMarker& into = a_.Markers.Data()[target];
      ++joinedMarkers_;
      if (prefer_ == Prefer::B) {
        into.StartTime = marker.StartTime;
        into.EndTime = marker.EndTime;
        into.LoopStartTime = marker.LoopStartTime;
        into.LoopEndTime = marker.LoopEndTime;
      }
      // A's joint maps change only after the look-up, which refers to their names.
      std::vector<std::pair<std::int32_t, MadJointMap>> replacements;
      std::vector<MadJointMap> appended;
      {
        const auto jointsInA = PositionsByName(into.JointMaps);
        for (const MadJointMap& jointMap : marker.JointMaps) {
          // Three cases: a name A lacks is appended, a shared one replaces A's when B is
          // preferred, and otherwise B's joint map is dropped. The last happens only with A
          // preferred, because Run refuses a shared joint map without a preference.
          const auto ja = jointsInA.find(jointMap.Name);
          if (ja == jointsInA.end()) {
            appended.push_back(Renumbered(jointMap));
          } else if (prefer_ == Prefer::B) {
            replacements.emplace_back(ja->second.front(), Renumbered(jointMap));
          }
        }
      }
      // A replacement keeps the place of A's joint map; the new ones follow in B's order.
      for (auto& [position, jointMap] : replacements) into.JointMaps.Data()[position] = std::move(jointMap);
      for (MadJointMap& jointMap : appended) into.JointMaps.Append(std::move(jointMap));
      into.JointCount = into.JointMaps.Size();
    }
    a_.MarkerCount = a_.Markers.Size();
    // The totals of the merged lists, whatever the two files stored.
    std::int64_t jointMaps = 0;
    std::int64_t indices = 0;
    // Covers A's own markers as well, so each stored IndexCount matches its list even where A's
    // file said otherwise.
    for (MadMarker& marker : a_.Markers) {
      jointMaps += marker.JointMaps.Size();
      for (MadJointMap& jointMap : marker.JointMaps) {
        jointMap.IndexCount = jointMap.ChannelIndices.Size();
        indices += jointMap.IndexCount;
      }
    }
    a_.JointMapCount = static_cast<std::int32_t>(jointMaps);
    a_.IndexCount = static_cast<std::int32_t>(indices);
  }

  // Input and result at once: holds A until the apply steps, the merged document after them.
  MadDocument& a_;
  const MadDocument& b_;
  Prefer prefer_;
  std::ostream& err_;
  std::vector<std::string> conflicts_;
  std::vector<std::int32_t> target_;    // per curve of B: its 0-based position in the result
  std::vector<std::int32_t> replaced_;  // B's curves of a name A has too
  // Per marker of B: the position of A's marker it joins, or -1.
  std::vector<std::int32_t> markerTarget_;
  std::int64_t sameCurves_ = 0;
  std::int64_t aCurves_ = 0;
  std::int64_t appendedCurves_ = 0;
  std::int64_t aMarkers_ = 0;
  std::int64_t appendedMarkers_ = 0;
  std::int64_t joinedMarkers_ = 0;
};

}  // namespace

int RunMergeCommand(std::span<const std::string> operands, const CommandIo& io) {
  std::vector<std::string> files;
  Prefer prefer = Prefer::None;
  bool optionsEnd = false;
  for (std::size_t i = 0; i < operands.size(); ++i) {
    const std::string& operand = operands[i];
    // An empty operand and a lone "-" count as files, and so does everything after "--".
    if (optionsEnd || operand.size() < 2 || operand[0] != '-') {
      files.push_back(operand);
      continue;
    }
    if (operand == "--") {
      optionsEnd = true;
      continue;
    }
    std::string value;
    if (operand == "--prefer") {
      if (i + 1 == operands.size()) return io.usage("--prefer takes a or b");
      value = operands[++i];
    } else if (operand.starts_with("--prefer=")) {
      // 9 is the length of "--prefer="; with nothing after it the value is empty and refused
      // below.
      value = operand.substr(9);
    } else {
      return io.usage("merge does not know the option '" + operand + "'");
    }
    if (value != "a" && value != "b") return io.usage("--prefer takes a or b, not '" + value + "'");
    // A second --prefer is refused even when it repeats the first.
    if (prefer != Prefer::None) return io.usage("merge takes one --prefer");
    prefer = value == "a" ? Prefer::A : Prefer::B;
  }
  if (files.size() != 3) return io.usage("merge takes A, B and OUT");
  // Asked before any input is read; a result other than 0 becomes the exit status.
  if (const int usage = RefuseOut(files[2], io)) return usage;

  MadDocument a;
  MadDocument b;
  std::uint64_t notices = 0;
  // B is not loaded when A fails.
  if (!LoadDocument(files[0], a, io.err, notices) || !LoadDocument(files[1], b, io.err, notices))
    return kExitFileFailed;
  // The rates must be equal; nothing is converted here.
  if (a.FramesPerSecond != b.FramesPerSecond) {
    io.err << "madtool: merge: " << ForTerminal(files[0]) << " runs at " << DecimalText(a.FramesPerSecond)
           << " frames per second, " << ForTerminal(files[1]) << " at " << DecimalText(b.FramesPerSecond)
           << "; retime one of them first\n";
    return kExitFileFailed;
  }
  // Both files are checked before either result counts, so that the bad indices of both are listed
  // in one run.
  const bool brokenInA = ReportBrokenLinks(a, files[0], io.err);
  const bool brokenInB = ReportBrokenLinks(b, files[1], io.err);
  if (brokenInA || brokenInB) {
    io.err << "madtool: merge: repair the channel indices above first (madtool lint lists them as broken-link)\n";
    return kExitFileFailed;
  }

  Merger merger(a, b, prefer, io.err);
  if (!merger.Run()) return kExitFileFailed;
  // Reached only after a merge that succeeded, so a refused one writes nothing to OUT; the summary
  // follows only once the document is saved.
  if (!SaveDocument(a, files[2], io)) return kExitFileFailed;
  ReportStream(files[2], io) << ForTerminal(merger.Summary(files[2]));
  return kExitOk;
}

}  // namespace orbel::tool
