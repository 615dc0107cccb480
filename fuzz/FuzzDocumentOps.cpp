// libFuzzer target for the operations on a document: madtool's lint, diff,
// rename, mirror, merge, retime, simplify, eval and relink, and the list
// edits of MadEdit.h with their undo and redo.
//
// Each input is read as a MAD file (ReadMadBytes); when the reader refuses
// it, the bytes describe a document instead (DocumentBytes.h). Documents
// larger than a quick check allows are cut to the bounds below. The choices
// of the checks (the fields a changed copy changes, the names renamed, the
// tolerance, the edits) are read from the input's last byte backwards.
//
// Every property runs on copies of the document; a broken one aborts with a
// note on stderr, which libFuzzer saves as a crash:
//
//  1. lint: every finding has a path of the document, of the kind of node its
//     category is about, a known category and a message.
//  2. diff: a document against itself has no difference; against a copy
//     with some fields changed (and some lists longer or shorter at their
//     end) the differences, applied to either document's dump, give the
//     other's, and each holds (its values are those of the dumps, an added
//     or removed entry is that entry); the two documents saved and compared
//     as files read in place give the same differences.
//  3. rename: the plain rename gives each name ReplaceAll of it, and the
//     string table too, and renaming back restores every name that did not
//     hold the new text (for a new text that cannot overlap itself); undo
//     and redo of it restore the names. The exact and the map renames (as
//     the commands run them on files) rename the names their rule picks and
//     renaming back restores every name that did not hold a new name before;
//     nothing but names changes. An OLD that matches no name is refused as
//     wrong usage, and nothing is written.
//  4. mirror twice with the same swap and negated channels gives the file
//     back byte for byte; it is refused as wrong usage exactly when a side
//     or a channel matches nothing in the file, otherwise a refusal
//     comes exactly when a left or right curve lacks its one partner, and
//     neither refusal writes anything.
//  5. merge with an empty document gives the document with its INFO totals
//     counted from its lists, both ways round; merge with a changed copy is
//     refused exactly when the documented rules refuse it, and otherwise its
//     curves, markers, joint maps and indices add up, its markers and joint
//     maps are A's and B's in the documented order, and every channel index
//     names a curve of the name it named in its own file.
//  6. retime by factor 1 and offset 0 gives the same bytes.
//  7. simplify keeps both end keys and a subsequence of the keys, and the
//     simplified curve stays within the tolerance at the time of every key
//     it removed.
//  8. eval gives each key's value at its time, on the original and on the
//     simplified curves: every key that
//     is the last of its time, where it and the next key have finite values.
//  9. relink --by-name with the document's own names and links changes
//     nothing.
// 10. Runs of list edits (the keyframe removals, insertions and pastes of
//     many keyframes at once among them) keep every count in step with its
//     list and move the INFO totals by exactly what their lists gained or
//     lost; the many-keyframe edits are refused exactly when their rules
//     refuse them, change nothing then, and otherwise leave the keyframes
//     where they say; a run recorded
//     into a MadChangeSet undoes to the saved bytes before it and redoes to
//     those after it; the result saves and reads back to the same bytes.
//
// The commands that exist only as commands (mirror, merge, relink, the
// exact and map renames) run in the process, through their command
// functions, on files in a scratch folder of their own under
// $ORBEL_FUZZ_SCRATCH (or the temporary folder), removed at the end of each
// input. They cost far more than the rest, so each input runs one of them.
//
// The same entry point is called by ops_corpus_replay, built with the normal
// compiler, so the corpus and the saved regressions run in the test suite.

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "CurveJobs.h"
#include "DocumentBytes.h"
#include "HermiteCurve.h"
#include "MadChanges.h"
#include "MadDiff.h"
#include "MadDocument.h"
#include "MadEdit.h"
#include "MadJson.h"
#include "MadLint.h"
#include "MadReader.h"
#include "MadRetime.h"
#include "MadSimplify.h"
#include "MadTool.h"
#include "MadWriter.h"
#include "ToolSupport.h"

#include <nlohmann/json.hpp>

namespace {

using namespace orbel;
using fuzz::FuzzBytes;
using tool::DecimalText;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The bounds of a quick check; larger documents are cut to them.
constexpr std::int32_t kMostCurves = 16;
constexpr std::int32_t kMostKeyframes = 64;  // per curve
constexpr std::int64_t kMostKeyframesInAll = 160;
constexpr std::int32_t kMostMarkers = 12;
constexpr std::int32_t kMostJointMaps = 12;  // per marker
constexpr std::int32_t kMostIndices = 12;    // per joint map
constexpr std::size_t kLongestName = 48;

std::string g_scratch;  // the scratch folder of the input being checked

[[noreturn]] void Violated(const char* property, const std::string& detail = {}) {
  std::fprintf(stderr, "document operations property violated: %s\n", property);
  if (!detail.empty()) std::fprintf(stderr, "  %.4000s\n", detail.c_str());
  std::fflush(stderr);
  if (!g_scratch.empty()) {
    std::error_code ignored;
    fs::remove_all(g_scratch, ignored);
  }
  std::abort();
}

// ---- documents ----------------------------------------------------------

MadDocument NewDocument() {
  MadDocument doc;
  ResetDocument(doc);
  return doc;
}

// The editor's save path, in memory, on a copy.
Bytes Save(MadDocument doc) {
  RebuildStringTable(doc);
  if (const MadStatus sizes = ComputeChunkSizes(doc); !sizes)
    Violated("a small document cannot be saved", sizes.message);
  return WriteMadBytes(doc);
}

MadDocument ReadBack(const Bytes& bytes, const char* what) {
  MadDocument doc = NewDocument();
  const MadStatus status = ReadMadBytes(doc, bytes);
  if (!status) Violated("saved bytes do not read back", std::string(what) + ": " + status.message);
  return doc;
}

// The bytes from `from`, at most 48 of them, in hex.
std::string Hex(const Bytes& bytes, std::size_t from) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = from; i < bytes.size() && i < from + 48; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

void ExpectSameBytes(const Bytes& expected, const Bytes& got, const std::string& property) {
  if (got == expected) return;
  std::size_t at = 0;
  while (at < expected.size() && at < got.size() && expected[at] == got[at]) ++at;
  const std::size_t from = at < 16 ? 0 : at - 16;
  Violated(property.c_str(), "the bytes differ first at byte " + DecimalText(static_cast<std::int64_t>(at)) + " (of " +
                                 DecimalText(static_cast<std::int64_t>(expected.size())) + " and " +
                                 DecimalText(static_cast<std::int64_t>(got.size())) + "); from byte " +
                                 DecimalText(static_cast<std::int64_t>(from)) + ":\n  expected " + Hex(expected, from) +
                                 "\n  got      " + Hex(got, from));
}

template <typename T>
auto Bits(T value) {
  if constexpr (sizeof(T) == 8) {
    return std::bit_cast<std::uint64_t>(value);
  } else {
    return std::bit_cast<std::uint32_t>(value);
  }
}

template <typename T>
bool SameBits(T a, T b) {
  return Bits(a) == Bits(b);
}

// Calls `visit` with every marker, joint-map and curve name, in document
// order: the names the renames work on.
template <typename Document, typename Visit>
void ForEachName(Document& doc, Visit visit) {
  for (auto& marker : doc.Markers) {
    visit(marker.Name);
    for (auto& jointMap : marker.JointMaps) visit(jointMap.Name);
  }
  for (auto& curve : doc.Curves) visit(curve.Name);
}

std::vector<std::string> NamesOf(const MadDocument& doc) {
  std::vector<std::string> names;
  ForEachName(doc, [&](const std::string& name) { names.push_back(name); });
  return names;
}

// Everything but the record names, as saved bytes.
Bytes SavedWithoutNames(MadDocument doc) {
  ForEachName(doc, [](std::string& name) { name.clear(); });
  return Save(std::move(doc));
}

struct Totals {
  std::int64_t jointMaps = 0;
  std::int64_t indices = 0;
};

Totals SumsOf(const MadDocument& doc) {
  Totals sums;
  for (const MadMarker& marker : doc.Markers) {
    sums.jointMaps += marker.JointMaps.Size();
    for (const MadJointMap& jointMap : marker.JointMaps) sums.indices += jointMap.ChannelIndices.Size();
  }
  return sums;
}

bool TotalsInStep(const MadDocument& doc) {
  const Totals sums = SumsOf(doc);
  return doc.JointMapCount == sums.jointMaps && doc.IndexCount == sums.indices;
}

// Where a count beside its list differs from it, or empty.
std::string CountOutOfStep(const MadDocument& doc) {
  if (doc.MarkerCount != doc.Markers.Size()) return "markerCount";
  if (doc.CurveCount != doc.Curves.Size()) return "curveCount";
  for (std::int32_t m = 0; m < doc.Markers.Size(); ++m) {
    const MadMarker& marker = doc.Markers.Data()[m];
    if (marker.JointCount != marker.JointMaps.Size()) return "the joint count of marker " + DecimalText(m);
    for (std::int32_t j = 0; j < marker.JointMaps.Size(); ++j) {
      if (marker.JointMaps.Data()[j].IndexCount != marker.JointMaps.Data()[j].ChannelIndices.Size())
        return "the index count of joint map " + DecimalText(j) + " of marker " + DecimalText(m);
    }
  }
  for (std::int32_t c = 0; c < doc.Curves.Size(); ++c) {
    if (doc.Curves.Data()[c].KeyframeCount != doc.Curves.Data()[c].Keyframes.Size())
      return "the keyframe count of curve " + DecimalText(c);
  }
  return {};
}

std::int32_t Clamped(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// Cuts `doc` to the bounds; the INFO totals lose what was cut. True when it
// had to.
bool Bound(MadDocument& doc) {
  bool cut = false;
  const auto name = [&](std::string& text) {
    if (text.size() > kLongestName) {
      text.resize(kLongestName);
      cut = true;
    }
  };
  name(doc.DocumentName);
  std::int64_t jointMapsCut = 0;
  std::int64_t indicesCut = 0;
  const auto countIndices = [](const MadJointMap& jointMap) { return std::int64_t{jointMap.ChannelIndices.Size()}; };
  if (doc.Markers.Size() > kMostMarkers) {
    for (std::int32_t m = kMostMarkers; m < doc.Markers.Size(); ++m) {
      const MadMarker& marker = doc.Markers.Data()[m];
      jointMapsCut += marker.JointMaps.Size();
      for (const MadJointMap& jointMap : marker.JointMaps) indicesCut += countIndices(jointMap);
    }
    doc.Markers.Resize(kMostMarkers);
    doc.MarkerCount = kMostMarkers;
    cut = true;
  }
  for (MadMarker& marker : doc.Markers) {
    name(marker.Name);
    if (marker.JointMaps.Size() > kMostJointMaps) {
      for (std::int32_t j = kMostJointMaps; j < marker.JointMaps.Size(); ++j)
        indicesCut += countIndices(marker.JointMaps.Data()[j]);
      jointMapsCut += marker.JointMaps.Size() - kMostJointMaps;
      marker.JointMaps.Resize(kMostJointMaps);
      marker.JointCount = kMostJointMaps;
      cut = true;
    }
    for (MadJointMap& jointMap : marker.JointMaps) {
      name(jointMap.Name);
      if (jointMap.ChannelIndices.Size() > kMostIndices) {
        indicesCut += jointMap.ChannelIndices.Size() - kMostIndices;
        jointMap.ChannelIndices.Resize(kMostIndices);
        jointMap.IndexCount = kMostIndices;
        cut = true;
      }
    }
  }
  doc.JointMapCount = Clamped(std::int64_t{doc.JointMapCount} - jointMapsCut);
  doc.IndexCount = Clamped(std::int64_t{doc.IndexCount} - indicesCut);
  if (doc.Curves.Size() > kMostCurves) {
    doc.Curves.Resize(kMostCurves);
    doc.CurveCount = kMostCurves;
    cut = true;
  }
  std::int64_t keyframes = 0;
  for (MadCurve& curve : doc.Curves) {
    name(curve.Name);
    const std::int64_t room = std::max<std::int64_t>(0, kMostKeyframesInAll - keyframes);
    const auto most = static_cast<std::int32_t>(std::min<std::int64_t>(kMostKeyframes, room));
    if (curve.Keyframes.Size() > most) {
      curve.Keyframes.Resize(most);
      curve.KeyframeCount = most;
      cut = true;
    }
    keyframes += curve.Keyframes.Size();
  }
  return cut;
}

// The document an input stands for, cut to the bounds, as it reads back from
// its saved bytes; `cut` tells whether it had to be cut. Choices come from
// the input's end.
MadDocument DocumentOf(std::span<const std::uint8_t> input, bool& cut) {
  MadDocument doc = NewDocument();
  if (!ReadMadBytes(doc, input)) doc = fuzz::DocumentFromBytes(input);
  cut = Bound(doc);
  if (cut) doc = ReadBack(Save(doc), "the document cut to the bounds");
  return doc;
}

// ---- paths of the dump --------------------------------------------------

// What a JSON path of the dump's shape names in a document: a field or a
// list of a record (owner "curve", key "name" or "keyframes"; owner "doc" for
// the document's own), or a record ("marker", "keyframe", "channelIndex",
// with no key), with the length of a list and the value of a channel index.
struct Node {
  std::string_view owner = "doc";
  std::string_view key;
  std::int64_t length = -1;
  std::int64_t index = 0;
};

std::optional<Node> Resolve(const MadDocument& doc, std::string_view path) {
  if (path.empty() || path[0] != '$') return std::nullopt;
  enum class At { Doc, Marker, JointMap, Curve, Keyframe, Index, Markers, JointMaps, Indices, Curves, Keyframes };
  At at = At::Doc;
  const MadMarker* marker = nullptr;
  const MadJointMap* jointMap = nullptr;
  const MadCurve* curve = nullptr;
  Node node;
  std::size_t i = 1;
  while (i < path.size()) {
    if (path[i] == '.') {
      const std::size_t start = ++i;
      while (i < path.size() && ((path[i] >= 'a' && path[i] <= 'z') || (path[i] >= 'A' && path[i] <= 'Z'))) ++i;
      const std::string_view key = path.substr(start, i - start);
      const auto field = [&](std::initializer_list<std::string_view> keys) {
        if (std::find(keys.begin(), keys.end(), key) == keys.end() || i != path.size()) return false;
        node.key = key;
        return true;
      };
      const auto list = [&](std::string_view listKey, std::int32_t length, At next) {
        if (key != listKey) return false;
        node.key = key;
        node.length = length;
        at = next;
        return true;
      };
      bool known = false;
      switch (at) {
        case At::Doc:
          known = field({"name", "version", "framesPerSecond", "markerCount", "curveCount", "jointMapCount",
                         "indexCount"}) ||
                  list("markers", doc.Markers.Size(), At::Markers) || list("curves", doc.Curves.Size(), At::Curves);
          break;
        case At::Marker:
          known = field({"name", "startTime", "endTime", "loopStartTime", "loopEndTime"}) ||
                  list("jointMaps", marker->JointMaps.Size(), At::JointMaps);
          break;
        case At::JointMap:
          known = field({"name"}) || list("channelIndices", jointMap->ChannelIndices.Size(), At::Indices);
          break;
        case At::Curve:
          known = field({"name", "preInfinity", "postInfinity"}) ||
                  list("keyframes", curve->Keyframes.Size(), At::Keyframes);
          break;
        case At::Keyframe:
          known = field({"time", "value", "inTangentX", "inTangentY", "outTangentX", "outTangentY"});
          break;
        default:
          break;
      }
      if (!known) return std::nullopt;
    } else if (path[i] == '[') {
      const std::size_t start = ++i;
      std::int64_t n = 0;
      while (i < path.size() && path[i] >= '0' && path[i] <= '9' && n < (std::int64_t{1} << 40))
        n = n * 10 + (path[i++] - '0');
      if (i == start || i == path.size() || path[i] != ']' || n >= node.length) return std::nullopt;
      ++i;
      const auto p = static_cast<std::size_t>(n);
      node.length = -1;
      node.key = {};
      switch (at) {
        case At::Markers:
          marker = &doc.Markers.Data()[p];
          at = At::Marker;
          node.owner = "marker";
          break;
        case At::JointMaps:
          jointMap = &marker->JointMaps.Data()[p];
          at = At::JointMap;
          node.owner = "jointMap";
          break;
        case At::Indices:
          node.index = jointMap->ChannelIndices.Data()[p];
          at = At::Index;
          node.owner = "channelIndex";
          break;
        case At::Curves:
          curve = &doc.Curves.Data()[p];
          at = At::Curve;
          node.owner = "curve";
          break;
        case At::Keyframes:
          at = At::Keyframe;
          node.owner = "keyframe";
          break;
        default:
          return std::nullopt;
      }
    } else {
      return std::nullopt;
    }
  }
  return node;
}

// ---- lint ---------------------------------------------------------------

struct NodeKind {
  std::string_view owner;
  std::string_view key;
};

// The nodes each category reports on, in the order of the enum.
const std::vector<std::vector<NodeKind>>& NodesOfCategories() {
  static const std::vector<std::vector<NodeKind>> nodes = {
      {{"channelIndex", ""}},                             // broken-link
      {{"doc", "jointMapCount"}, {"doc", "indexCount"}},  // count-mismatch
      {{"keyframe", "time"}},                             // time-order
      {{"curve", "keyframes"}},                           // few-keyframes
      {{"keyframe", "time"},
       {"keyframe", "value"},
       {"keyframe", "inTangentX"},
       {"keyframe", "inTangentY"},
       {"keyframe", "outTangentX"},
       {"keyframe", "outTangentY"},
       {"marker", "startTime"},
       {"marker", "endTime"},
       {"marker", "loopStartTime"},
       {"marker", "loopEndTime"}},                                                     // non-finite
      {{"keyframe", "inTangentX"}, {"keyframe", "outTangentX"}},                       // tangent-length
      {{"marker", ""}},                                                                // marker-range
      {{"curve", "name"}},                                                             // duplicate-name
      {{"doc", "name"}, {"marker", "name"}, {"jointMap", "name"}, {"curve", "name"}},  // empty-name
  };
  return nodes;
}

void CheckLint(const MadDocument& doc) {
  std::size_t heard = 0;
  const std::size_t count = LintDocument(doc, [&](const LintFinding& finding) {
    ++heard;
    const auto category = static_cast<std::size_t>(finding.category);
    if (category >= kLintCategoryNames.size()) Violated("a lint finding has an unknown category", finding.path);
    const std::optional<Node> node = Resolve(doc, finding.path);
    if (!node) Violated("a lint finding's path names nothing in the document", finding.path);
    const std::vector<NodeKind>& kinds = NodesOfCategories()[category];
    if (std::none_of(kinds.begin(), kinds.end(),
                     [&](const NodeKind& kind) { return kind.owner == node->owner && kind.key == node->key; }))
      Violated("a lint finding's path is not of the kind its category reports on",
               std::string(NameOf(finding.category)) + " at " + finding.path);
    if (finding.category == LintCategory::BrokenLink && node->index >= -1 && node->index < doc.Curves.Size())
      Violated("a broken-link finding names a channel index that names a curve", finding.path);
    if (finding.message.empty()) Violated("a lint finding has no message", finding.path);
  });
  if (count != heard)
    Violated("lint counts other findings than it reports",
             DecimalText(static_cast<std::int64_t>(count)) + " vs " + DecimalText(static_cast<std::int64_t>(heard)));
}

// ---- diff ---------------------------------------------------------------

std::string Indexed(const std::string& path, std::string_view key, std::int64_t index) {
  return path + "." + std::string(key) + "[" + DecimalText(index) + "]";
}

// A copy of a document with fields changed and lists made longer or shorter
// at their end, and the paths it changed. A field inside a list whose length
// changed is not changed, nor a list inside a changed element.
class ChangedCopy {
 public:
  ChangedCopy(const MadDocument& doc, FuzzBytes& choices) : doc_(doc), choices_(choices) {}

  MadDocument& doc() { return doc_; }
  const std::map<std::string, bool>& expected() const { return expected_; }

  void ChangeSome() {
    const int changes = static_cast<int>(choices_.Below(7));
    for (int i = 0; i < changes; ++i) ChangeOne();
  }

 private:
  template <typename T>
  void Flip(T& value) {
    auto bits = Bits(value);
    bits ^= decltype(bits){1} << choices_.Below(sizeof(T) * 8);
    value = std::bit_cast<T>(bits);
  }
  void FlipInt(std::int32_t& value) {
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) ^ (1u << choices_.Below(32)));
  }
  void Rename(std::string& name) {
    if (!name.empty() && choices_.Bit()) {
      name.pop_back();
    } else {
      name += static_cast<char>('a' + choices_.Below(26));
    }
  }

  bool MayChangeField(const std::string& path) const {
    if (expected_.count(path) != 0) return false;
    for (const auto& [other, lengths] : expected_) {
      if (lengths && path.starts_with(other + "[")) return false;
    }
    return true;
  }
  bool MayChangeLength(const std::string& path) const {
    if (expected_.count(path) != 0) return false;
    for (const auto& [other, lengths] : expected_) {
      if (other.starts_with(path + "[")) return false;
      if (lengths && path.starts_with(other + "[")) return false;
    }
    return true;
  }
  // Changes the field at `path` with `change` when it may.
  template <typename Change>
  void Field(const std::string& path, Change change) {
    if (!MayChangeField(path)) return;
    change();
    expected_[path] = false;
  }

  template <typename T>
  void Length(const std::string& path, MadList<T>& list, T added) {
    if (!MayChangeLength(path)) return;
    if (!list.Empty() && choices_.Bit()) {
      list.Remove(list.Size());
    } else {
      list.Append(std::move(added));
    }
    expected_[path] = true;
  }

  void ChangeOne() {
    const std::uint32_t kind = choices_.Below(10);
    MadList<MadMarker>& markers = doc_.Markers;
    MadList<MadCurve>& curves = doc_.Curves;
    switch (kind) {
      case 0:
        Field("$.name", [&] { Rename(doc_.DocumentName); });
        return;
      case 1:
        Field("$.version", [&] { FlipInt(doc_.Version); });
        return;
      case 2:
        Field("$.framesPerSecond", [&] { FlipInt(doc_.FramesPerSecond); });
        return;
      case 3: {
        std::int32_t* const counts[] = {&doc_.MarkerCount, &doc_.CurveCount, &doc_.JointMapCount, &doc_.IndexCount};
        const char* const keys[] = {"markerCount", "curveCount", "jointMapCount", "indexCount"};
        const std::uint32_t which = choices_.Below(4);
        Field(std::string("$.") + keys[which], [&] { FlipInt(*counts[which]); });
        return;
      }
      default:
        break;
    }
    if (kind == 9) return ChangeLength();
    if (kind <= 6) {
      if (markers.Empty()) return;
      const std::int32_t m = static_cast<std::int32_t>(choices_.Below(static_cast<std::uint32_t>(markers.Size())));
      MadMarker& marker = markers.Data()[m];
      const std::string path = Indexed("$", "markers", m);
      if (kind == 4) {
        float* const times[] = {&marker.StartTime, &marker.EndTime, &marker.LoopStartTime, &marker.LoopEndTime};
        const char* const keys[] = {"startTime", "endTime", "loopStartTime", "loopEndTime"};
        const std::uint32_t which = choices_.Below(5);
        if (which == 4) return Field(path + ".name", [&] { Rename(marker.Name); });
        return Field(path + "." + keys[which], [&] { Flip(*times[which]); });
      }
      if (marker.JointMaps.Empty()) return;
      const std::int32_t j =
          static_cast<std::int32_t>(choices_.Below(static_cast<std::uint32_t>(marker.JointMaps.Size())));
      MadJointMap& jointMap = marker.JointMaps.Data()[j];
      const std::string jointPath = Indexed(path, "jointMaps", j);
      if (kind == 5) return Field(jointPath + ".name", [&] { Rename(jointMap.Name); });
      if (jointMap.ChannelIndices.Empty()) return;
      const std::int32_t k =
          static_cast<std::int32_t>(choices_.Below(static_cast<std::uint32_t>(jointMap.ChannelIndices.Size())));
      return Field(Indexed(jointPath, "channelIndices", k), [&] { FlipInt(jointMap.ChannelIndices.Data()[k]); });
    }
    if (curves.Empty()) return;
    const std::int32_t c = static_cast<std::int32_t>(choices_.Below(static_cast<std::uint32_t>(curves.Size())));
    MadCurve& curve = curves.Data()[c];
    const std::string path = Indexed("$", "curves", c);
    if (kind == 7) {
      const std::uint32_t which = choices_.Below(3);
      if (which == 0) return Field(path + ".name", [&] { Rename(curve.Name); });
      if (which == 1) return Field(path + ".preInfinity", [&] { FlipInt(curve.PreInfinity); });
      return Field(path + ".postInfinity", [&] { FlipInt(curve.PostInfinity); });
    }
    if (curve.Keyframes.Empty()) return;
    const std::int32_t k =
        static_cast<std::int32_t>(choices_.Below(static_cast<std::uint32_t>(curve.Keyframes.Size())));
    MadKeyframe& key = curve.Keyframes.Data()[k];
    const std::string keyPath = Indexed(path, "keyframes", k);
    switch (choices_.Below(6)) {
      case 0:
        return Field(keyPath + ".time", [&] { Flip(key.Time); });
      case 1:
        return Field(keyPath + ".value", [&] { Flip(key.Value); });
      case 2:
        return Field(keyPath + ".inTangentX", [&] { Flip(key.InTangentX); });
      case 3:
        return Field(keyPath + ".inTangentY", [&] { Flip(key.InTangentY); });
      case 4:
        return Field(keyPath + ".outTangentX", [&] { Flip(key.OutTangentX); });
      default:
        return Field(keyPath + ".outTangentY", [&] { Flip(key.OutTangentY); });
    }
  }

  // A list one longer or shorter; the counts beside the records follow,
  // which are no fields of the dump, while the INFO counts stay.
  void ChangeLength() {
    switch (choices_.Below(5)) {
      case 0: {
        MadMarker added;
        added.Name = "Added";
        return Length("$.markers", doc_.Markers, std::move(added));
      }
      case 1: {
        MadCurve added;
        added.Name = "Added";
        return Length("$.curves", doc_.Curves, std::move(added));
      }
      default:
        break;
    }
    const std::uint32_t which = choices_.Below(3);
    if (which == 2) {
      if (doc_.Curves.Empty()) return;
      const std::int32_t c = static_cast<std::int32_t>(choices_.Below(static_cast<std::uint32_t>(doc_.Curves.Size())));
      MadCurve& curve = doc_.Curves.Data()[c];
      Length(Indexed("$", "curves", c) + ".keyframes", curve.Keyframes, MadKeyframe{});
      curve.KeyframeCount = curve.Keyframes.Size();
      return;
    }
    if (doc_.Markers.Empty()) return;
    const std::int32_t m = static_cast<std::int32_t>(choices_.Below(static_cast<std::uint32_t>(doc_.Markers.Size())));
    MadMarker& marker = doc_.Markers.Data()[m];
    const std::string path = Indexed("$", "markers", m);
    if (which == 0 || marker.JointMaps.Empty()) {
      MadJointMap added;
      added.Name = "Added";
      Length(path + ".jointMaps", marker.JointMaps, std::move(added));
      marker.JointCount = marker.JointMaps.Size();
      return;
    }
    const std::int32_t j =
        static_cast<std::int32_t>(choices_.Below(static_cast<std::uint32_t>(marker.JointMaps.Size())));
    MadJointMap& jointMap = marker.JointMaps.Data()[j];
    Length(Indexed(path, "jointMaps", j) + ".channelIndices", jointMap.ChannelIndices, std::int32_t{0});
    jointMap.IndexCount = jointMap.ChannelIndices.Size();
  }

  MadDocument doc_;
  FuzzBytes& choices_;
  std::map<std::string, bool> expected_;  // path, and whether its list's length changed
};

std::vector<MadDifference> Differences(const MadDocument& a, const MadDocument& b) {
  std::vector<MadDifference> found;
  const std::size_t count = DiffDocuments(a, b, [&](const MadDifference& difference) { found.push_back(difference); });
  if (count != found.size()) Violated("diff counts other differences than it reports");
  return found;
}

std::string DifferenceText(const MadDifference& d) {
  static constexpr const char* kKinds[] = {"value", "length", "added", "removed"};
  return std::string(kKinds[static_cast<int>(d.kind)]) + " " + d.path + (d.pathB.empty() ? "" : " (" + d.pathB + ")") +
         ": " + d.a + " -> " + d.b + (d.note.empty() ? "" : " (" + d.note + ")");
}

nlohmann::json DumpOf(const MadDocument& doc) {
  std::ostringstream text;
  WriteDocumentJson(doc, text);
  return nlohmann::json::parse(text.str());
}

// Applies the differences of A and B to A's dump, which must give B's: every
// difference holds in A and B, and none is missing. Removed entries go, added
// ones come at their places in B, and the entries left are the rest of B's
// in their order, their fields changed where a value difference says so.
class Patch {
 public:
  explicit Patch(const std::vector<MadDifference>& differences) {
    for (const MadDifference& d : differences) {
      if (!d.pathB.empty() && d.pathB == d.path) Violated("a difference gives the same path for B", DifferenceText(d));
      std::map<std::string, const MadDifference*>& index = d.kind == MadDifferenceKind::kAdded     ? added_
                                                           : d.kind == MadDifferenceKind::kRemoved ? removed_
                                                           : d.kind == MadDifferenceKind::kLength  ? lengths_
                                                                                                   : values_;
      // Lengths and removed entries by their path in A, the rest by their path in B.
      const bool inA = d.kind == MadDifferenceKind::kRemoved || d.kind == MadDifferenceKind::kLength;
      const std::string& key = inA || d.pathB.empty() ? d.path : d.pathB;
      if (!index.emplace(key, &d).second) Violated("diff reports a path twice", DifferenceText(d));
    }
  }

  nlohmann::json Apply(const nlohmann::json& a) {
    nlohmann::json b = Tree(a, "$", "$");
    for (const auto* index : {&added_, &removed_, &lengths_, &values_}) {
      for (const auto& [path, d] : *index) {
        if (used_.count(d) == 0) Violated("a difference names nothing of the document", DifferenceText(*d));
      }
    }
    return b;
  }

 private:
  static nlohmann::json Parsed(const std::string& text, const MadDifference& d) {
    nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded()) Violated("a difference holds a text that is not JSON", DifferenceText(d));
    return value;
  }
  const MadDifference* Take(std::map<std::string, const MadDifference*>& index, const std::string& path) {
    const auto found = index.find(path);
    if (found == index.end()) return nullptr;
    used_.insert(found->second);
    return found->second;
  }

  nlohmann::json Tree(const nlohmann::json& a, const std::string& pathA, const std::string& pathB) {
    if (a.is_object()) {
      nlohmann::json b = nlohmann::json::object();
      for (const auto& [key, value] : a.items()) b[key] = Tree(value, pathA + "." + key, pathB + "." + key);
      return b;
    }
    if (a.is_array()) return List(a, pathA, pathB);
    const MadDifference* d = Take(values_, pathB);
    if (d == nullptr) return a;
    if ((d->pathB.empty() ? pathA != pathB : d->path != pathA) || Parsed(d->a, *d) != a)
      Violated("a value difference does not hold in A", DifferenceText(*d));
    if (d->a == d->b && d->note.empty()) Violated("a difference shows two equal texts and no note", DifferenceText(*d));
    if (d->a != d->b && !d->note.empty()) Violated("a difference of two texts has a note", DifferenceText(*d));
    return Parsed(d->b, *d);
  }

  nlohmann::json List(const nlohmann::json& a, const std::string& pathA, const std::string& pathB) {
    const auto at = [](const std::string& path, std::size_t i) {
      return path + "[" + DecimalText(std::int64_t(i)) + "]";
    };
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < a.size(); ++i) {
      const MadDifference* d = Take(removed_, at(pathA, i));
      if (d == nullptr) {
        kept.push_back(i);
      } else if (Parsed(d->a, *d) != a[i]) {
        Violated("a removed entry is not A's", DifferenceText(*d));
      }
    }
    std::size_t length = a.size();
    if (const MadDifference* d = Take(lengths_, pathA)) {
      if (d->pathB != (pathA == pathB ? "" : pathB) || d->a != DecimalText(std::int64_t(a.size())))
        Violated("a length difference does not give A's length", DifferenceText(*d));
      const auto [end, error] = std::from_chars(d->b.data(), d->b.data() + d->b.size(), length);
      if (error != std::errc() || end != d->b.data() + d->b.size())
        Violated("a length difference does not give B's length as a number", DifferenceText(*d));
      if (length == a.size()) Violated("a length difference of equal lengths", DifferenceText(*d));
    }
    nlohmann::json b = nlohmann::json::array();
    std::size_t next = 0;
    for (std::size_t j = 0; j < length; ++j) {
      if (const MadDifference* d = Take(added_, at(pathB, j))) {
        b.push_back(Parsed(d->b, *d));
      } else if (next < kept.size()) {
        b.push_back(Tree(a[kept[next]], at(pathA, kept[next]), at(pathB, j)));
        ++next;
      } else {
        Violated("the entries of a list do not add up to its length in B", pathB);
      }
    }
    if (next != kept.size()) Violated("the entries of a list do not add up to its length in B", pathB);
    return b;
  }

  std::map<std::string, const MadDifference*> added_;
  std::map<std::string, const MadDifference*> removed_;
  std::map<std::string, const MadDifference*> lengths_;
  std::map<std::string, const MadDifference*> values_;
  std::set<const MadDifference*> used_;
};

void CheckPatch(const MadDocument& a, const MadDocument& b, const std::vector<MadDifference>& differences) {
  if (Patch(differences).Apply(DumpOf(a)) != DumpOf(b)) {
    std::string listed;
    for (const MadDifference& d : differences) listed += "\n  " + DifferenceText(d);
    Violated("the differences applied to A do not give B", listed);
  }
}

// The documents saved and read in place, as the command compares them:
// exactly the differences of the documents. (A copy whose INFO counts are
// out of step with its lists saves a file the reader refuses.)
void CheckHeldFiles(const MadDocument& a, const MadDocument& b, const std::vector<MadDifference>& differences) {
  const auto held = [](MadDocument doc, MadHeldFile& file) {
    RebuildStringTable(doc);
    return ComputeChunkSizes(doc) && HoldMadBytes(WriteMadBytes(doc), file);
  };
  MadHeldFile x;
  MadHeldFile y;
  if (!held(a, x) || !held(b, y)) return;
  std::vector<MadDifference> files;
  DiffHeldFiles(x, y, [&](const MadDifference& d) { files.push_back(d); });
  bool same = files.size() == differences.size();
  for (std::size_t i = 0; same && i < files.size(); ++i) {
    same = DifferenceText(files[i]) == DifferenceText(differences[i]);
  }
  if (!same) {
    std::string listed;
    for (const MadDifference& d : differences) listed += "\n  documents: " + DifferenceText(d);
    for (const MadDifference& d : files) listed += "\n  files:     " + DifferenceText(d);
    Violated("diff of the saved files differs from diff of the documents", listed);
  }
}

void CheckDiff(const MadDocument& doc, FuzzBytes& choices) {
  if (const std::vector<MadDifference> self = Differences(doc, doc); !self.empty())
    Violated("diff finds a difference between a document and itself", self.front().path);

  ChangedCopy changed(doc, choices);
  changed.ChangeSome();
  const std::vector<MadDifference> forth = Differences(doc, changed.doc());
  const std::vector<MadDifference> back = Differences(changed.doc(), doc);
  if (forth.empty() != changed.expected().empty())
    Violated("diff finds no difference of a changed copy, or one of an equal copy");
  CheckPatch(doc, changed.doc(), forth);
  CheckPatch(changed.doc(), doc, back);
  CheckHeldFiles(doc, changed.doc(), forth);
}

// ---- the plain rename ---------------------------------------------------

// True when no proper prefix of `text` is also its suffix: then no two
// occurrences overlap, and none can form across an inserted copy.
bool CannotOverlapItself(std::string_view text) {
  for (std::size_t n = 1; n < text.size(); ++n) {
    if (text.substr(0, n) == text.substr(text.size() - n)) return false;
  }
  return true;
}

// A text to rename: part of one of the document's names, or a name part of
// the table, or a few letters.
std::string RenameText(const MadDocument& doc, FuzzBytes& choices) {
  const std::vector<std::string> names = NamesOf(doc);
  switch (choices.Below(3)) {
    case 0:
      if (!names.empty()) {
        const std::string& name = names[choices.Below(static_cast<std::uint32_t>(names.size()))];
        const std::size_t start = name.empty() ? 0 : choices.Below(static_cast<std::uint32_t>(name.size()));
        return name.substr(start, 1 + choices.Below(8));
      }
      break;
    case 1: {
      const std::vector<std::string>& parts = fuzz::NameParts();
      return parts[choices.Below(static_cast<std::uint32_t>(parts.size()))];
    }
    default:
      break;
  }
  std::string text;
  for (std::uint32_t n = 1 + choices.Below(4); n > 0; --n) text += static_cast<char>('A' + choices.Below(8));
  return text;
}

void CheckPlainRename(const MadDocument& doc, FuzzBytes& choices) {
  const std::string oldText = RenameText(doc, choices);
  const std::string newText = RenameText(doc, choices);
  const std::vector<std::string> before = NamesOf(doc);
  const Bytes structure = SavedWithoutNames(doc);

  MadDocument renamed = doc;
  MadChangeSet changes;
  const bool recorded = choices.Bit();
  RenameEverywhere(renamed, oldText, newText, recorded ? &changes : nullptr);
  const std::vector<std::string> after = NamesOf(renamed);
  if (after.size() != before.size()) Violated("a rename changes the number of names");
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (after[i] != ReplaceAll(before[i], oldText, newText))
      Violated("a rename gives a name other than ReplaceAll of it", before[i] + " -> " + after[i]);
  }
  if (renamed.DocumentName != doc.DocumentName) Violated("a rename changes the document name");
  if (oldText.find('\0') == std::string::npos && renamed.StringTable != ReplaceAll(doc.StringTable, oldText, newText))
    Violated("a rename gives a string table other than ReplaceAll of it");
  ExpectSameBytes(structure, SavedWithoutNames(renamed), "a rename changes something other than names");

  if (recorded) {
    MadDocument undone = renamed;
    changes.Undo(undone);
    if (NamesOf(undone) != before || undone.StringTable != doc.StringTable)
      Violated("undo of a rename does not give the names back", oldText + " -> " + newText);
    changes.Redo(undone);
    if (NamesOf(undone) != after || undone.StringTable != renamed.StringTable)
      Violated("redo of a rename does not give the renamed names", oldText + " -> " + newText);
  }

  RenameEverywhere(renamed, newText, oldText);
  const std::vector<std::string> back = NamesOf(renamed);
  const bool checkable = !oldText.empty() && !newText.empty() && CannotOverlapItself(newText);
  for (std::size_t i = 0; checkable && i < before.size(); ++i) {
    if (before[i].find(newText) == std::string::npos && back[i] != before[i])
      Violated("renaming back does not give a name again",
               before[i] + " -> " + after[i] + " -> " + back[i] + " (" + oldText + " <-> " + newText + ")");
  }
  ExpectSameBytes(structure, SavedWithoutNames(renamed), "renaming back changes something other than names");
}

// ---- retime, simplify, eval ---------------------------------------------

void CheckRetimeIdentity(const MadDocument& doc, const Bytes& saved) {
  std::int64_t keyframes = 0;
  std::int64_t curvesWithKeys = 0;
  for (const MadCurve& curve : doc.Curves) {
    keyframes += tool::KeyframesOf(curve);
    if (tool::KeyframesOf(curve) > 0) ++curvesWithKeys;
  }
  tool::RetimeOptions options;
  options.scale = 1.0;
  MadDocument retimed = doc;
  tool::RetimeReport report;
  if (const MadStatus status = tool::RetimeDocument(retimed, options, report); !status)
    Violated("retime by factor 1 and offset 0 is refused", status.message);
  if (report.markers != doc.Markers.Size() || report.keyframesBefore != keyframes ||
      report.keyframesAfter != keyframes || report.curves != curvesWithKeys || !report.notes.empty())
    Violated("retime by factor 1 reports other numbers than the document holds");
  ExpectSameBytes(saved, Save(retimed), "retime by factor 1 and offset 0 does not give the same bytes");
}

// Each key that is the last of its time, where it and the next key have
// finite values as plotted, has its value at its time.
void CheckEvalAtKeys(const MadCurve& curve, const char* which) {
  const std::int32_t n = tool::KeyframesOf(curve);
  const MadKeyframe* keys = curve.Keyframes.Data();
  const bool never = TimesNeverGoBack(keys, n);
  if (never != tool::TimesGoBackAt(curve).empty()) Violated("TimesGoBackAt and TimesNeverGoBack disagree", curve.Name);
  if (n == 0 || !never) return;
  for (std::int32_t i = 0; i < n; ++i) {
    if (i + 1 < n && keys[i + 1].Time == keys[i].Time) continue;
    for (const bool rotation : {false, true}) {
      const double expected = PlottedValue(keys[i].Value, rotation);
      if (!std::isfinite(expected) || (i + 1 < n && !std::isfinite(PlottedValue(keys[i + 1].Value, rotation))))
        continue;
      const double got = CurveValueAt(keys, n, keys[i].Time, rotation);
      if (!(got == expected))
        Violated("eval at a key's time does not give its value",
                 std::string(which) + " curve " + JsonStringText(curve.Name) + ", keyframe " + DecimalText(i + 1) +
                     " at " + JsonNumberText(keys[i].Time) + ": " + JsonNumberText(got) + " instead of " +
                     JsonNumberText(expected) + (rotation ? " (degrees)" : ""));
    }
  }
}

bool SameCurveBits(const MadCurve& a, const MadCurve& b) {
  return a.Name == b.Name && a.KeyframeCount == b.KeyframeCount && a.PreInfinity == b.PreInfinity &&
         a.PostInfinity == b.PostInfinity && a.Keyframes.Size() == b.Keyframes.Size() &&
         (a.Keyframes.Empty() ||
          std::memcmp(a.Keyframes.Data(), b.Keyframes.Data(), sizeof(MadKeyframe) * a.Keyframes.Size()) == 0);
}

double ToleranceOf(FuzzBytes& choices) {
  static constexpr double kTolerances[] = {0.0, 1e-12, 1e-6, 1e-3, 0.01, 0.1, 0.5, 1.0, 10.0, 1e300};
  const std::uint32_t choice = choices.Below(12);
  if (choice < std::size(kTolerances)) return kTolerances[choice];
  const double raw = std::abs(std::bit_cast<double>(choices.U64()));
  return std::isfinite(raw) ? raw : 0.25;
}

void CheckSimplify(const MadDocument& doc, FuzzBytes& choices) {
  const double tolerance = ToleranceOf(choices);
  const tool::KeptTangents tangents = static_cast<tool::KeptTangents>(choices.Below(4));
  for (const MadCurve& original : doc.Curves) {
    CheckEvalAtKeys(original, "original");
    const std::int32_t n = tool::KeyframesOf(original);
    MadCurve curve = original;
    tool::SimplifyResult result;
    if (!tool::SimplifyCurve(curve, tolerance, tangents, result))
      Violated("simplify refuses a tolerance that is a number of at least 0", "tolerance " + JsonNumberText(tolerance));
    const std::int32_t m = tool::KeyframesOf(curve);
    const std::string what = "curve " + JsonStringText(original.Name) + ", tolerance " + JsonNumberText(tolerance);
    if (result.keyframesBefore != n || result.keyframesAfter != m)
      Violated("simplify reports other keyframe counts than the curve holds", what);
    if (n < 3 || !result.leftAlone.empty()) {
      if (!SameCurveBits(curve, original)) Violated("simplify changes a curve it leaves alone", what);
      continue;
    }
    if (m < 2 || m > n || curve.KeyframeCount != curve.Keyframes.Size())
      Violated("simplify leaves fewer than two keys, adds keys or a count out of step", what);
    const MadKeyframe* before = original.Keyframes.Data();
    const MadKeyframe* after = curve.Keyframes.Data();
    const auto same = [](const MadKeyframe& a, const MadKeyframe& b) {
      return SameBits(a.Time, b.Time) && SameBits(a.Value, b.Value);
    };
    if (!same(after[0], before[0]) || !same(after[m - 1], before[n - 1]))
      Violated("simplify does not keep both end keys", what);
    // The kept keys in order, and which of the original ones they are.
    std::vector<char> kept(static_cast<std::size_t>(n), 0);
    for (std::int32_t i = 0, k = 0; k < m; ++i) {
      if (i == n) Violated("simplify's keys are not a subsequence of the original's", what);
      if (same(after[k], before[i])) {
        kept[static_cast<std::size_t>(i)] = 1;
        ++k;
      }
    }
    if (!(result.largestError <= tolerance)) Violated("simplify reports an error beyond its tolerance", what);
    for (std::int32_t i = 0; i < n; ++i) {
      if (kept[static_cast<std::size_t>(i)] != 0) continue;
      const double reference = CurveValueAt(before, n, before[i].Time, false);
      if (std::isnan(reference)) continue;
      const double got = CurveValueAt(after, m, before[i].Time, false);
      if (!(std::abs(got - reference) <= tolerance))
        Violated("simplify strays beyond its tolerance at a removed key",
                 what + ", keyframe " + DecimalText(i + 1) + " at " + JsonNumberText(before[i].Time) + ": " +
                     JsonNumberText(got) + " instead of " + JsonNumberText(reference));
    }
    CheckEvalAtKeys(curve, "simplified");
  }
}

// ---- list edits, undo and redo ------------------------------------------

// A position in a list of `size` elements, now and then one it does not hold.
std::int32_t PositionIn(FuzzBytes& choices, std::int32_t size) {
  return static_cast<std::int32_t>(choices.Below(static_cast<std::uint32_t>(size) + 2));
}

MadKeyframe KeyframeOf(FuzzBytes& choices) {
  const std::vector<double>& doubles = fuzz::OddDoubles();
  const std::vector<float>& floats = fuzz::OddFloats();
  const auto d = [&] { return doubles[choices.Below(static_cast<std::uint32_t>(doubles.size()))]; };
  const auto f = [&] { return floats[choices.Below(static_cast<std::uint32_t>(floats.size()))]; };
  MadKeyframe key;
  key.Time = d();
  key.Value = d();
  key.InTangentX = f();
  key.InTangentY = f();
  key.OutTangentX = f();
  key.OutTangentY = f();
  return key;
}

// The channel indices of every joint map, in order.
std::vector<std::int32_t> IndicesOf(const MadDocument& doc) {
  std::vector<std::int32_t> indices;
  for (const MadMarker& marker : doc.Markers)
    for (const MadJointMap& jointMap : marker.JointMaps)
      indices.insert(indices.end(), jointMap.ChannelIndices.begin(), jointMap.ChannelIndices.end());
  return indices;
}

// Positions from 0 to size + 1, rising, each taken or not by the choices.
std::vector<std::int32_t> RisingPositions(FuzzBytes& choices, std::int32_t size) {
  std::vector<std::int32_t> positions;
  for (std::int32_t p = 0; p <= size + 1; ++p) {
    if (choices.Below(4) == 0) positions.push_back(p);
  }
  return positions;
}

// Many keyframes at once: removed, inserted or pasted, with their checks.
void EditManyKeyframes(MadDocument& doc, FuzzBytes& choices, std::uint32_t op, std::int32_t c, MadChangeSet* changes) {
  const bool held = c >= 1 && c <= doc.Curves.Size();
  const std::int32_t size = held ? doc.Curves(c).Keyframes.Size() : 0;
  const std::vector<MadKeyframe> keysBefore =
      held ? std::vector<MadKeyframe>(doc.Curves(c).Keyframes.begin(), doc.Curves(c).Keyframes.end())
           : std::vector<MadKeyframe>{};
  const std::int32_t countBefore = held ? doc.Curves(c).KeyframeCount : 0;
  const auto keysNow = [&] {
    return std::vector<MadKeyframe>(doc.Curves(c).Keyframes.begin(), doc.Curves(c).Keyframes.end());
  };
  const auto sameKeys = [](const std::vector<MadKeyframe>& a, const std::vector<MadKeyframe>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(MadKeyframe)) == 0);
  };
  const auto unchanged = [&](const char* property) {
    if (held && (doc.Curves(c).KeyframeCount != countBefore || !sameKeys(keysNow(), keysBefore))) Violated(property);
  };
  if (op == 0) {
    std::vector<std::int32_t> positions = RisingPositions(choices, size);
    if (choices.Below(8) == 0 && positions.size() >= 2) std::swap(positions.front(), positions.back());
    const bool rising =
        std::adjacent_find(positions.begin(), positions.end(), std::greater_equal<>()) == positions.end();
    const auto removing =
        std::count_if(positions.begin(), positions.end(), [&](std::int32_t p) { return p >= 1 && p <= size; });
    const MadStatus status = RemoveKeyframes(doc, c, positions, changes);
    const bool refused = held && (!rising || (removing > 0 && countBefore - removing < 2));
    if (status.ok == refused) Violated("removing keyframes is refused other than by its rules");
    if (!status.ok || !held) {
      unchanged("a refused removal of keyframes changes the curve");
      return;
    }
    std::vector<MadKeyframe> expected;
    for (std::int32_t p = 1; p <= size; ++p) {
      if (!std::binary_search(positions.begin(), positions.end(), p)) expected.push_back(keysBefore[p - 1]);
    }
    if (!sameKeys(keysNow(), expected)) Violated("removing keyframes leaves other keyframes than the others");
  } else if (op == 1) {
    const auto adding = static_cast<std::int32_t>(choices.Below(4));
    std::vector<std::pair<std::int32_t, MadKeyframe>> entries;
    std::int32_t position = 0;
    for (std::int32_t i = 0; i < adding; ++i) {
      position += 1 + static_cast<std::int32_t>(choices.Below(3));
      entries.emplace_back(position, KeyframeOf(choices));
    }
    if (choices.Below(8) == 0 && entries.size() >= 2) std::swap(entries.front().first, entries.back().first);
    bool fits = true;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].first < 1 || entries[i].first > size + adding ||
          (i > 0 && entries[i].first <= entries[i - 1].first))
        fits = false;
    }
    const MadStatus status = InsertKeyframes(doc, c, entries, changes);
    if (status.ok != (!held || fits)) Violated("inserting keyframes is refused other than by its rules");
    if (!status.ok || !held) {
      unchanged("a refused insertion of keyframes changes the curve");
      return;
    }
    std::vector<MadKeyframe> expected = keysBefore;
    for (const auto& [at, key] : entries) expected.insert(expected.begin() + (at - 1), key);
    if (!sameKeys(keysNow(), expected)) Violated("inserted keyframes are not where their positions say");
  } else {
    // Now and then at the time of a keyframe of the curve, to replace it.
    std::vector<MadKeyframe> keys;
    for (std::uint32_t n = choices.Below(4); n > 0; --n) {
      MadKeyframe key = KeyframeOf(choices);
      if (size > 0 && choices.Bit()) key.Time = keysBefore[choices.Below(static_cast<std::uint32_t>(size))].Time;
      keys.push_back(key);
    }
    const bool finite =
        std::all_of(keys.begin(), keys.end(), [](const MadKeyframe& k) { return std::isfinite(k.Time); });
    const MadPasteResult result = PasteKeyframes(doc, c, keys, changes);
    if (result.status.ok != (!held || finite)) Violated("pasting keyframes is refused other than by its rules");
    if (!result.status.ok || !held) {
      unchanged("a refused paste of keyframes changes the curve");
      return;
    }
    // One position per pasted time, each holding the last key pasted at it.
    std::vector<double> times;
    for (const MadKeyframe& key : keys) {
      if (std::none_of(times.begin(), times.end(), [&](double t) { return t == key.Time; })) times.push_back(key.Time);
    }
    const std::vector<MadKeyframe> now = keysNow();
    if (result.positions.size() != times.size() || std::adjacent_find(result.positions.begin(), result.positions.end(),
                                                                      std::greater_equal<>()) != result.positions.end())
      Violated("a paste gives other positions than one per pasted time, rising");
    for (const std::int32_t p : result.positions) {
      if (p < 1 || p > static_cast<std::int32_t>(now.size())) Violated("a paste gives a position past the curve");
      const MadKeyframe& got = now[static_cast<std::size_t>(p - 1)];
      const auto last =
          std::find_if(keys.rbegin(), keys.rend(), [&](const MadKeyframe& k) { return k.Time == got.Time; });
      if (last == keys.rend() || std::memcmp(&*last, &got, sizeof got) != 0)
        Violated("a paste position does not hold the last keyframe pasted at its time");
    }
    if (doc.Curves(c).KeyframeCount - countBefore != static_cast<std::int32_t>(now.size() - keysBefore.size()))
      Violated("a paste moves the keyframe count by other than the keyframes it added");
  }
}

// One edit picked by the choices, with its own checks.
void EditOnce(MadDocument& doc, FuzzBytes& choices, MadChangeSet* changes) {
  const auto marker = [&] { return PositionIn(choices, doc.Markers.Size()); };
  const auto jointMapOf = [&](std::int32_t m) {
    return PositionIn(choices, m >= 1 && m <= doc.Markers.Size() ? doc.Markers(m).JointMaps.Size() : 0);
  };
  const auto curve = [&] { return PositionIn(choices, doc.Curves.Size()); };
  const std::uint32_t op = choices.Below(20);
  switch (op) {
    case 0:
      AppendCurve(doc, changes);
      break;
    case 1: {
      const std::int32_t position = curve();
      const std::int32_t curves = doc.Curves.Size();
      const std::vector<std::int32_t> indicesBefore = IndicesOf(doc);
      const MadCurveRemoval removal = RemoveCurve(doc, position, changes);
      const std::vector<std::int32_t> indicesAfter = IndicesOf(doc);
      const bool held = position >= 1 && position <= curves;
      std::int64_t unlinked = 0;
      for (std::size_t i = 0; i < indicesBefore.size(); ++i) {
        const std::int32_t was = indicesBefore[i];
        std::int32_t expected = was;
        if (held && was == position - 1) {
          expected = -1;
          ++unlinked;
        } else if (held && was > position - 1 && was < curves) {
          expected = was - 1;
        }
        if (indicesAfter[i] != expected)
          Violated("removing a curve moves a channel index to another curve than the one it named",
                   "index " + DecimalText(was) + " became " + DecimalText(indicesAfter[i]) + " after removing curve " +
                       DecimalText(position));
      }
      if (removal.unlinkedIndices != unlinked) Violated("removing a curve counts other unlinked indices");
      break;
    }
    case 2:
      AppendKeyframe(doc, curve(), changes);
      break;
    case 3: {
      const std::int32_t c = curve();
      const bool held = c >= 1 && c <= doc.Curves.Size();
      const bool few = held && doc.Curves(c).KeyframeCount < 3;
      const MadStatus status =
          RemoveKeyframe(doc, c, PositionIn(choices, held ? doc.Curves(c).Keyframes.Size() : 0), changes);
      if (status.ok == few) Violated("removing a keyframe is refused other than below three keyframes");
      break;
    }
    case 4:
      AppendMarker(doc, changes);
      break;
    case 5:
      RemoveMarker(doc, marker(), changes);
      break;
    case 6:
      AppendJointMap(doc, marker(), changes);
      break;
    case 7: {
      const std::int32_t m = marker();
      RemoveJointMap(doc, m, jointMapOf(m), changes);
      break;
    }
    case 8: {
      const std::int32_t m = marker();
      AppendChannelIndex(doc, m, jointMapOf(m), changes);
      break;
    }
    case 9:
    case 10: {
      const std::int32_t m = marker();
      const std::int32_t j = jointMapOf(m);
      const bool held = m >= 1 && m <= doc.Markers.Size() && j >= 1 && j <= doc.Markers(m).JointMaps.Size();
      const std::int32_t k = PositionIn(choices, held ? doc.Markers(m).JointMaps(j).ChannelIndices.Size() : 0);
      if (op == 9) {
        RemoveChannelIndex(doc, m, j, k, changes);
      } else {
        SetChannelIndex(doc, m, j, k, static_cast<std::int32_t>(choices.Below(doc.Curves.Size() + 3u)) - 2, changes);
      }
      break;
    }
    case 11: {
      const std::int32_t c = curve();
      const std::int32_t keys = c >= 1 && c <= doc.Curves.Size() ? doc.Curves(c).Keyframes.Size() : 0;
      const std::int32_t k = PositionIn(choices, keys);
      SetKeyframe(doc, c, k, KeyframeOf(choices), changes);
      break;
    }
    case 12: {
      const std::vector<float>& floats = fuzz::OddFloats();
      const std::int32_t m = marker();
      const int field = static_cast<int>(choices.Below(4));
      SetMarkerTime(doc, m, field, floats[choices.Below(static_cast<std::uint32_t>(floats.size()))], changes);
      break;
    }
    case 13: {
      const std::int32_t c = curve();
      const auto pre = static_cast<std::int32_t>(choices.U32());
      SetInfinities(doc, c, pre, static_cast<std::int32_t>(choices.Below(6)), changes);
      break;
    }
    case 14:
      SetDocumentName(doc, doc.DocumentName + static_cast<char>(choices.Byte()), changes);
      break;
    case 15:
      if (choices.Bit()) {
        SetVersion(doc, static_cast<std::int32_t>(choices.U32()), changes);
      } else {
        SetFramesPerSecond(doc, static_cast<std::int32_t>(choices.Below(61)), changes);
      }
      break;
    case 17:
    case 18:
    case 19:
      EditManyKeyframes(doc, choices, op - 17, curve(), changes);
      break;
    default: {
      const std::string oldText = RenameText(doc, choices);
      RenameEverywhere(doc, oldText, RenameText(doc, choices), changes);
      break;
    }
  }
}

// An edit, with the counts checked around it.
void EditAndCheck(MadDocument& doc, FuzzBytes& choices, MadChangeSet* changes) {
  const Totals sumsBefore = SumsOf(doc);
  const std::int32_t jointMapsBefore = doc.JointMapCount;
  const std::int32_t indicesBefore = doc.IndexCount;
  EditOnce(doc, choices, changes);
  if (const std::string where = CountOutOfStep(doc); !where.empty())
    Violated("an edit leaves a count out of step with its list", where);
  const Totals sums = SumsOf(doc);
  if (doc.JointMapCount != Clamped(std::int64_t{jointMapsBefore} + sums.jointMaps - sumsBefore.jointMaps) ||
      doc.IndexCount != Clamped(std::int64_t{indicesBefore} + sums.indices - sumsBefore.indices))
    Violated("an edit moves an INFO total by other than what its lists gained or lost",
             "jointMapCount " + DecimalText(jointMapsBefore) + " -> " + DecimalText(doc.JointMapCount) + " for " +
                 DecimalText(sumsBefore.jointMaps) + " -> " + DecimalText(sums.jointMaps) + " joint maps, indexCount " +
                 DecimalText(indicesBefore) + " -> " + DecimalText(doc.IndexCount) + " for " +
                 DecimalText(sumsBefore.indices) + " -> " + DecimalText(sums.indices) + " indices");
}

void CheckEdits(const MadDocument& doc, FuzzBytes& choices) {
  MadDocument work = doc;
  const bool totalsInStep = TotalsInStep(doc);
  for (int runs = static_cast<int>(choices.Below(5)); runs > 0; --runs) {
    const int length = 1 + static_cast<int>(choices.Below(6));
    if (!choices.Bit()) {
      for (int i = 0; i < length; ++i) EditAndCheck(work, choices, nullptr);
      continue;
    }
    // A recorded run, in one set or in two of which the first may absorb the second.
    const Bytes before = Save(work);
    MadChangeSet first;
    MadChangeSet second;
    const int split = static_cast<int>(choices.Below(static_cast<std::uint32_t>(length) + 1));
    for (int i = 0; i < length; ++i) EditAndCheck(work, choices, i < split ? &first : &second);
    const Bytes after = Save(work);
    const bool absorb = choices.Bit();
    if (absorb) first.Absorb(std::move(second));
    if (choices.Bit()) first.Finish();
    MadDocument undone = work;
    if (!absorb) second.Undo(undone);
    first.Undo(undone);
    ExpectSameBytes(before, Save(undone), "undo of a run of edits does not give the bytes before it");
    if (const std::string where = CountOutOfStep(undone); !where.empty())
      Violated("undo leaves a count out of step with its list", where);
    first.Redo(undone);
    if (!absorb) second.Redo(undone);
    ExpectSameBytes(after, Save(undone), "redo of a run of edits does not give the bytes after it");
    work = std::move(undone);
  }
  if (totalsInStep && !TotalsInStep(work)) Violated("edits put the INFO totals out of step with their lists");
  const Bytes saved = Save(work);
  ExpectSameBytes(saved, Save(ReadBack(saved, "after the edits")), "an edited document does not read back the same");
}

// ---- the commands on files ----------------------------------------------

class Scratch {
 public:
  Scratch() {
    const char* base = std::getenv("ORBEL_FUZZ_SCRATCH");
    std::error_code error;
    const fs::path folder = base != nullptr && *base != '\0' ? fs::path(base) : fs::temp_directory_path(error);
    static std::mt19937_64 names{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
      fs::path candidate = folder / ("orbel-fuzz-ops-" + DecimalText(static_cast<std::int64_t>(names() >> 2)));
      if (fs::create_directory(candidate, error)) {
        path_ = candidate.string();
        g_scratch = path_;
        return;
      }
    }
    Violated("no scratch folder can be made", folder.string() + ": " + error.message());
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
    g_scratch.clear();
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  std::string Path(std::string_view name) const { return (fs::path(path_) / name).string(); }

  std::string Write(std::string_view name, std::string_view bytes) const {
    const std::string path = Path(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) Violated("a scratch file cannot be written", path);
    return path;
  }
  std::string Write(std::string_view name, const Bytes& bytes) const {
    return Write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }

  // The file's bytes, or nothing when it is not there.
  std::optional<Bytes> Read(const std::string& path) const {
    std::error_code error;
    if (!fs::exists(path, error)) return std::nullopt;
    const std::uintmax_t size = fs::file_size(path, error);
    std::ifstream in(path, std::ios::binary);
    Bytes bytes(static_cast<std::size_t>(error ? 0 : size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (error || !in || in.peek() != std::char_traits<char>::eof()) Violated("a scratch file cannot be read", path);
    return bytes;
  }
  void Remove(const std::string& path) const {
    std::error_code ignored;
    fs::remove(path, ignored);
  }

 private:
  std::string path_;
};

using Command = int (*)(std::span<const std::string>, const tool::CommandIo&);

struct Run {
  int status = 0;
  std::string out;
  std::string err;
};

// Runs a command's function as madtool runs it; wrong usage breaks the
// property, since every argument here is meant to be sound, except, with
// `unmatchedNames`, the refusal of names that match nothing in the file,
// which the caller checks.
Run RunCommand(Command command, std::vector<std::string> operands, const char* what, bool unmatchedNames = false) {
  std::ostringstream out;
  std::ostringstream err;
  std::string problem;
  const tool::CommandIo io{out, err, [&](const std::string& text) {
                             problem = text;
                             return int{kExitUsage};
                           }};
  Run run;
  run.status = command(operands, io);
  run.out = out.str();
  run.err = err.str();
  if (run.status == kExitUsage && !(unmatchedNames && problem.empty()))
    Violated("a command takes its arguments for wrong usage", std::string(what) + ": " + problem + run.err);
  if (run.status != kExitOk && run.status != kExitFileFailed && run.status != kExitUsage)
    Violated("a command exits with an unknown status", std::string(what) + ": " + DecimalText(run.status));
  return run;
}

Bytes Expect(const Scratch& scratch, const std::string& path, const Run& run, const char* what) {
  std::optional<Bytes> bytes = scratch.Read(path);
  if (!bytes) Violated("a command did not write its output", std::string(what) + ": " + run.err);
  return *bytes;
}

// The parts of a name between its underscores.
std::vector<std::string> PartsOf(const std::string& name) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = std::min(name.find('_', start), name.size());
    parts.push_back(name.substr(start, end - start));
    if (end == name.size()) return parts;
    start = end + 1;
  }
}

// A word the commands take as a whole argument and a map file as a word:
// not empty, no blank, tab, line break, comma, 0 byte or underscore.
bool PlainWord(std::string_view word) {
  return !word.empty() && word.find_first_of(std::string_view(" \t\r\n,_\0", 8)) == std::string_view::npos;
}

// -- mirror

std::string MirrorName(const std::string& name, const std::string& left, const std::string& right) {
  std::string mirrored;
  const std::vector<std::string> parts = PartsOf(name);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) mirrored += '_';
    mirrored += parts[i] == left ? right : parts[i] == right ? left : parts[i];
  }
  return mirrored;
}

void CheckMirror(const MadDocument& doc, const Scratch& scratch, const std::string& in, const Bytes& saved,
                 FuzzBytes& choices) {
  std::string left = "L";
  std::string right = "R";
  switch (choices.Below(4)) {
    case 1:
      left = "Left";
      right = "Right";
      break;
    case 2:
      std::swap(left, right);
      break;
    case 3:
      // Two parts of the document's curve names.
      if (!doc.Curves.Empty()) {
        const auto pick = [&] {
          const std::vector<std::string> parts =
              PartsOf(doc.Curves.Data()[choices.Below(static_cast<std::uint32_t>(doc.Curves.Size()))].Name);
          return parts[choices.Below(static_cast<std::uint32_t>(parts.size()))];
        };
        const std::string a = pick();
        const std::string b = pick();
        if (PlainWord(a) && PlainWord(b) && a != b) {
          left = a;
          right = b;
        }
      }
      break;
    default:
      break;
  }
  // Each side has to be a part of a curve name and each channel the last
  // part of one; the channels are mostly those the file has.
  std::set<std::string> parts;
  std::set<std::string> lastParts;
  for (const MadCurve& curve : doc.Curves) {
    const std::vector<std::string> partsOfName = PartsOf(curve.Name);
    parts.insert(partsOfName.begin(), partsOfName.end());
    lastParts.insert(partsOfName.back());
  }
  std::vector<std::string> options = {"--swap", left + "," + right};
  std::set<std::string> negated;
  if (choices.Bit()) {
    std::string channels;
    const bool anyChannel = choices.Bit();
    for (const char* channel : {"TranslateX", "RotateY", "RotateZ"}) {
      if (choices.Bit() && left != channel && right != channel && (anyChannel || lastParts.count(channel) != 0))
        channels += (channels.empty() ? "" : ",") + std::string(channel);
    }
    if (!doc.Curves.Empty()) {
      const std::string last =
          PartsOf(doc.Curves.Data()[choices.Below(static_cast<std::uint32_t>(doc.Curves.Size()))].Name).back();
      // A side is no channel: mirror refuses to negate it.
      if (PlainWord(last) && last != left && last != right) channels += (channels.empty() ? "" : ",") + last;
    }
    if (!channels.empty()) options.insert(options.end(), {"--negate", channels});
    for (std::size_t start = 0; start < channels.size();) {
      const std::size_t end = std::min(channels.find(',', start), channels.size());
      negated.insert(channels.substr(start, end - start));
      start = end + 1;
    }
  }

  bool unmatched = parts.count(left) == 0 || parts.count(right) == 0;
  for (const std::string& channel : negated) unmatched = unmatched || lastParts.count(channel) == 0;

  // Refused exactly when a left or right curve has not one partner of one name.
  std::map<std::string, int> named;
  for (const MadCurve& curve : doc.Curves) ++named[curve.Name];
  bool refusable = false;
  for (const MadCurve& curve : doc.Curves) {
    const std::string mirrored = MirrorName(curve.Name, left, right);
    if (mirrored == curve.Name) continue;
    const auto partner = named.find(mirrored);
    if (partner == named.end() || partner->second != 1 || named[curve.Name] != 1) refusable = true;
  }

  const std::string once = scratch.Path("mirrored.mad");
  const std::string twice = scratch.Path("mirrored-twice.mad");
  std::vector<std::string> first = {in, once};
  first.insert(first.end(), options.begin(), options.end());
  const Run run = RunCommand(tool::RunMirrorCommand, first, "mirror", unmatched);
  std::string args;
  for (const std::string& option : options) args += (args.empty() ? "" : " ") + option;
  if (unmatched) {
    if (run.status != kExitUsage) Violated("mirror takes a side or a channel that matches nothing", args);
    if (scratch.Read(once)) Violated("a mirror refused for its names writes its output", args);
    return;
  }
  if (refusable != (run.status == kExitFileFailed))
    Violated(refusable ? "mirror swaps a curve that lacks its one partner" : "mirror refuses curves that all pair up",
             args + ": " + run.err);
  if (refusable) {
    if (scratch.Read(once)) Violated("a refused mirror writes its output", args);
    return;
  }
  const MadDocument mirrored = ReadBack(Expect(scratch, once, run, "mirror"), "the mirrored file");
  if (NamesOf(mirrored) != NamesOf(doc) || mirrored.Markers.Size() != doc.Markers.Size())
    Violated("mirror changes names or markers", args);
  std::vector<std::string> second = {once, twice};
  second.insert(second.end(), options.begin(), options.end());
  const Run again = RunCommand(tool::RunMirrorCommand, second, "mirror again");
  if (again.status != kExitOk) Violated("mirror refuses its own output", args + ": " + again.err);
  ExpectSameBytes(saved, Expect(scratch, twice, again, "mirror again"),
                  "mirror twice with the same swap does not give the file back (" + args + ")");
  scratch.Remove(once);
  scratch.Remove(twice);
}

// -- merge

bool HasBrokenLinks(const MadDocument& doc) {
  for (std::int32_t index : IndicesOf(doc)) {
    if (index != -1 && (index < 0 || index >= doc.Curves.Size())) return true;
  }
  return false;
}

MadDocument WithTotalsCounted(MadDocument doc) {
  const Totals sums = SumsOf(doc);
  doc.JointMapCount = static_cast<std::int32_t>(sums.jointMaps);
  doc.IndexCount = static_cast<std::int32_t>(sums.indices);
  return doc;
}

void CheckMergeWithEmpty(const MadDocument& doc, const Scratch& scratch, const std::string& in, const Bytes& saved) {
  MadDocument empty = NewDocument();
  empty.DocumentName = "empty";
  empty.Version = 7;
  empty.FramesPerSecond = doc.FramesPerSecond;
  const std::string emptyPath = scratch.Write("empty.mad", Save(empty));
  const std::string out = scratch.Path("merged-empty.mad");
  const bool broken = HasBrokenLinks(doc);
  for (const bool docFirst : {true, false}) {
    const Run run = RunCommand(tool::RunMergeCommand, {docFirst ? in : emptyPath, docFirst ? emptyPath : in, out},
                               "merge with an empty document");
    if (broken != (run.status == kExitFileFailed))
      Violated(broken ? "merge takes a document with broken links" : "merge with an empty document is refused",
               run.err);
    if (broken) {
      if (scratch.Read(out)) Violated("a refused merge writes its output");
      continue;
    }
    MadDocument expected = WithTotalsCounted(doc);
    if (!docFirst) {
      expected.DocumentName = empty.DocumentName;
      expected.Version = empty.Version;
    }
    const Bytes merged = Expect(scratch, out, run, "merge with an empty document");
    ExpectSameBytes(Save(expected), merged, "merge with an empty document does not give the document");
    if (docFirst && TotalsInStep(doc)) ExpectSameBytes(saved, merged, "merge with an empty document changes the file");
    scratch.Remove(out);
  }
}

// How many records of each name a list holds.
template <typename T>
std::map<std::string, int> NameCounts(const MadList<T>& list) {
  std::map<std::string, int> counts;
  for (const T& record : list) ++counts[record.Name];
  return counts;
}

int CountOf(const std::map<std::string, int>& counts, const std::string& name) {
  const auto found = counts.find(name);
  return found == counts.end() ? 0 : found->second;
}

bool SameMarkerTimes(const MadMarker& a, const MadMarker& b) {
  return SameBits(a.StartTime, b.StartTime) && SameBits(a.EndTime, b.EndTime) &&
         SameBits(a.LoopStartTime, b.LoopStartTime) && SameBits(a.LoopEndTime, b.LoopEndTime);
}

// A copy of the document changed by the editing operations: curves renamed,
// removed and added, markers renamed, moved in time and added, joint maps
// renamed and added.
MadDocument ChangedCopyForMerge(const MadDocument& doc, FuzzBytes& choices) {
  MadDocument copy = doc;
  for (int changes = static_cast<int>(choices.Below(8)); changes > 0; --changes) {
    const auto curve = [&] { return 1 + static_cast<std::int32_t>(choices.Below(copy.Curves.Size())); };
    const auto marker = [&] { return 1 + static_cast<std::int32_t>(choices.Below(copy.Markers.Size())); };
    switch (choices.Below(8)) {
      case 0:
        if (!copy.Curves.Empty()) copy.Curves(curve()).Name += "_b";
        break;
      case 1:
        if (!copy.Curves.Empty()) RemoveCurve(copy, curve());
        break;
      case 2:
        AppendCurve(copy);
        break;
      case 3:
        if (!copy.Markers.Empty()) copy.Markers(marker()).Name += "_b";
        break;
      case 4:
        if (!copy.Markers.Empty()) copy.Markers(marker()).EndTime += 1.0f;
        break;
      case 5:
        AppendMarker(copy);
        break;
      case 6:
        if (!copy.Markers.Empty()) {
          MadMarker& m = copy.Markers(marker());
          if (!m.JointMaps.Empty())
            m.JointMaps(1 + static_cast<std::int32_t>(choices.Below(m.JointMaps.Size()))).Name += "_b";
        }
        break;
      default:
        if (!copy.Markers.Empty()) {
          const std::int32_t m = marker();
          AppendJointMap(copy, m);
          if (!copy.Curves.Empty()) AppendChannelIndex(copy, m, copy.Markers(m).JointMaps.Size());
        }
        break;
    }
  }
  return copy;
}

// Whether merge must refuse A and B under `prefer` ('a', 'b' or 0), by the
// rules of the documentation.
bool MergeRefuses(const MadDocument& a, const MadDocument& b, char prefer) {
  if (a.FramesPerSecond != b.FramesPerSecond || HasBrokenLinks(a) || HasBrokenLinks(b)) return true;
  const auto curvesA = NameCounts(a.Curves);
  const auto curvesB = NameCounts(b.Curves);
  for (const auto& [name, count] : curvesB) {
    const int inA = CountOf(curvesA, name);
    if (inA > 0 && (inA > 1 || count > 1 || prefer == 0)) return true;
  }
  const auto markersA = NameCounts(a.Markers);
  const auto markersB = NameCounts(b.Markers);
  for (const MadMarker& marker : b.Markers) {
    const int inA = CountOf(markersA, marker.Name);
    if (inA == 0) continue;
    if (inA > 1 || CountOf(markersB, marker.Name) > 1) return true;
    const MadMarker& into =
        *std::find_if(a.Markers.begin(), a.Markers.end(), [&](const MadMarker& m) { return m.Name == marker.Name; });
    if (prefer == 0 && !SameMarkerTimes(into, marker)) return true;
    const auto jointsA = NameCounts(into.JointMaps);
    const auto jointsB = NameCounts(marker.JointMaps);
    for (const auto& [name, count] : jointsB) {
      const int joint = CountOf(jointsA, name);
      if (joint > 0 && (joint > 1 || count > 1 || prefer == 0)) return true;
    }
  }
  return false;
}

void CheckMergeWithChangedCopy(const MadDocument& doc, const Scratch& scratch, const std::string& in,
                               FuzzBytes& choices) {
  const MadDocument b = ChangedCopyForMerge(doc, choices);
  const char prefer = "\0ab"[choices.Below(3)];
  const std::string bPath = scratch.Write("changed.mad", Save(b));
  const std::string out = scratch.Path("merged.mad");
  std::vector<std::string> operands = {in, bPath, out};
  if (prefer != 0) operands.push_back(std::string("--prefer=") + prefer);
  const Run run = RunCommand(tool::RunMergeCommand, operands, "merge with a changed copy");
  const bool refuses = MergeRefuses(doc, b, prefer);
  if (refuses != (run.status == kExitFileFailed))
    Violated(refuses ? "merge takes what its rules refuse" : "merge refuses what its rules take", run.err);
  if (refuses) {
    if (scratch.Read(out)) Violated("a refused merge writes its output");
    return;
  }
  const MadDocument merged = ReadBack(Expect(scratch, out, run, "merge"), "the merged file");

  // What adds up: B's curves and markers of names A lacks come after A's, and
  // the joint maps of a joined marker are A's, those B's replaces, and B's new ones.
  const auto curvesA = NameCounts(doc.Curves);
  std::int64_t curves = doc.Curves.Size();
  for (const MadCurve& curve : b.Curves) curves += CountOf(curvesA, curve.Name) == 0 ? 1 : 0;
  const auto markersA = NameCounts(doc.Markers);
  std::int64_t markers = doc.Markers.Size();
  const Totals sumsA = SumsOf(doc);
  std::int64_t jointMaps = sumsA.jointMaps;
  std::int64_t indices = sumsA.indices;
  for (const MadMarker& marker : b.Markers) {
    if (CountOf(markersA, marker.Name) == 0) {
      ++markers;
      jointMaps += marker.JointMaps.Size();
      for (const MadJointMap& jointMap : marker.JointMaps) indices += jointMap.ChannelIndices.Size();
      continue;
    }
    const MadMarker& into = *std::find_if(doc.Markers.begin(), doc.Markers.end(),
                                          [&](const MadMarker& m) { return m.Name == marker.Name; });
    const auto jointsA = NameCounts(into.JointMaps);
    for (const MadJointMap& jointMap : marker.JointMaps) {
      if (CountOf(jointsA, jointMap.Name) == 0) {
        ++jointMaps;
        indices += jointMap.ChannelIndices.Size();
      } else if (prefer == 'b') {
        const MadJointMap& replaced = *std::find_if(into.JointMaps.begin(), into.JointMaps.end(),
                                                    [&](const MadJointMap& j) { return j.Name == jointMap.Name; });
        indices += jointMap.ChannelIndices.Size() - replaced.ChannelIndices.Size();
      }
    }
  }
  const Totals sums = SumsOf(merged);
  if (merged.Curves.Size() != curves || merged.Markers.Size() != markers || sums.jointMaps != jointMaps ||
      sums.indices != indices)
    Violated("merge gives other numbers of curves, markers, joint maps or indices than its inputs add up to",
             DecimalText(merged.Curves.Size()) + " curves for " + DecimalText(curves) + ", " +
                 DecimalText(merged.Markers.Size()) + " markers for " + DecimalText(markers) + ", " +
                 DecimalText(sums.jointMaps) + " joint maps for " + DecimalText(jointMaps) + ", " +
                 DecimalText(sums.indices) + " indices for " + DecimalText(indices));
  if (!CountOutOfStep(merged).empty() || !TotalsInStep(merged) || merged.CurveCount != merged.Curves.Size() ||
      merged.MarkerCount != merged.Markers.Size())
    Violated("merge leaves a count out of step with its list");
  if (HasBrokenLinks(merged)) Violated("merge leaves a channel index that names no curve");
  // Every joint map of the result comes from A or B, in the documented order,
  // and each of its channel indices names a curve of the name it named there.
  const auto linksFollow = [&](const MadJointMap& from, const MadDocument& source, const MadJointMap& to) {
    if (from.Name != to.Name || from.ChannelIndices.Size() != to.ChannelIndices.Size())
      Violated("a joint map of the merge is not the one of A or B it stands for", from.Name + " / " + to.Name);
    for (std::int32_t i = 0; i < from.ChannelIndices.Size(); ++i) {
      const std::int32_t was = from.ChannelIndices.Data()[i];
      const std::int32_t now = to.ChannelIndices.Data()[i];
      if ((was == -1) != (now == -1) || (was != -1 && source.Curves.Data()[was].Name != merged.Curves.Data()[now].Name))
        Violated("a channel index names a curve of another name after the merge",
                 to.Name + ": " + DecimalText(was) + " -> " + DecimalText(now));
    }
  };
  const auto markerOfB = [&](const std::string& name) -> const MadMarker* {
    for (const MadMarker& marker : b.Markers)
      if (marker.Name == name) return &marker;
    return nullptr;
  };
  const auto jointMapOf = [](const MadMarker* marker, const std::string& name) -> const MadJointMap* {
    if (marker == nullptr) return nullptr;
    for (const MadJointMap& jointMap : marker->JointMaps)
      if (jointMap.Name == name) return &jointMap;
    return nullptr;
  };
  for (std::int32_t p = 0; p < doc.Markers.Size(); ++p) {
    const MadMarker& fromA = doc.Markers.Data()[p];
    const MadMarker& to = merged.Markers.Data()[p];
    const MadMarker* fromB = markerOfB(fromA.Name);
    const MadMarker& timesFrom = prefer == 'b' && fromB != nullptr ? *fromB : fromA;
    std::int32_t maps = fromA.JointMaps.Size();
    for (const MadJointMap& jointMap : fromB != nullptr ? fromB->JointMaps : fromA.JointMaps)
      maps += fromB != nullptr && jointMapOf(&fromA, jointMap.Name) == nullptr ? 1 : 0;
    if (to.Name != fromA.Name || !SameMarkerTimes(to, timesFrom) || to.JointMaps.Size() != maps)
      Violated("a marker of A has another name, other times or other joint maps after the merge", fromA.Name);
    std::int32_t q = 0;
    for (const MadJointMap& jointMap : fromA.JointMaps) {
      const MadJointMap* replacing = prefer == 'b' ? jointMapOf(fromB, jointMap.Name) : nullptr;
      linksFollow(replacing != nullptr ? *replacing : jointMap, replacing != nullptr ? b : doc,
                  to.JointMaps.Data()[q++]);
    }
    if (fromB == nullptr) continue;
    for (const MadJointMap& jointMap : fromB->JointMaps) {
      if (jointMapOf(&fromA, jointMap.Name) == nullptr) linksFollow(jointMap, b, to.JointMaps.Data()[q++]);
    }
  }
  std::int32_t p = doc.Markers.Size();
  for (const MadMarker& fromB : b.Markers) {
    if (CountOf(markersA, fromB.Name) != 0) continue;
    const MadMarker& to = merged.Markers.Data()[p++];
    if (to.Name != fromB.Name || !SameMarkerTimes(to, fromB) || to.JointMaps.Size() != fromB.JointMaps.Size())
      Violated("a marker of B is not added after A's in its order", fromB.Name + " / " + to.Name);
    for (std::int32_t j = 0; j < fromB.JointMaps.Size(); ++j)
      linksFollow(fromB.JointMaps.Data()[j], b, to.JointMaps.Data()[j]);
  }
  scratch.Remove(out);
}

// -- relink

// NAMES.json is the by-name dump of the document's names and links: without
// its keyframes, which relink does not look at, so that it reads quickly.
void CheckRelink(const MadDocument& doc, const Scratch& scratch, const std::string& in, const Bytes& saved) {
  MadDocument names = doc;
  for (MadCurve& curve : names.Curves) {
    curve.Keyframes.Clear();
    curve.KeyframeCount = 0;
  }
  std::ostringstream json;
  WriteDocumentJson(names, json, std::nullopt, JsonLinks::kByName);
  const std::string namesPath = scratch.Write("names.json", json.str());
  const std::string out = scratch.Path("relinked.mad");
  const Run run = RunCommand(tool::RunRelinkCommand, {in, out, "--by-name", namesPath}, "relink --by-name");
  ExpectSameBytes(saved, Expect(scratch, out, run, "relink"),
                  "relink by the document's own names changes the document");
  scratch.Remove(out);
}

// -- exact and map renames

// The rule of the exact renames: the pair with the longest OLD that is the
// name or its part before an underscore gives NEW and the rest of the name.
std::string RenamedExactly(const std::string& name, const std::map<std::string, std::string>& pairs) {
  for (std::size_t end = name.size();;) {
    if (const auto pair = pairs.find(name.substr(0, end)); pair != pairs.end()) return pair->second + name.substr(end);
    if (end == 0) return name;
    end = name.rfind('_', end - 1);
    if (end == std::string::npos) return name;
  }
}

// Runs the rename with `pairs`, as --exact OLD NEW for a single pair when
// `single`, else as --map.
Run RunRename(const Scratch& scratch, const std::string& in, const std::string& out,
              const std::map<std::string, std::string>& pairs, bool single, bool unmatchedNames) {
  std::vector<std::string> operands;
  if (single) {
    operands = {"--exact", in, "-o", out, "--", pairs.begin()->first, pairs.begin()->second};
  } else {
    std::string map = "# renames\n";
    for (const auto& [from, to] : pairs) map += from + "\t" + to + "\n";
    operands = {"--map", scratch.Write("renames.txt", map), in, "-o", out};
  }
  return RunCommand(tool::RunRenameCommand, operands, single ? "rename --exact" : "rename --map", unmatchedNames);
}

// The pairs whose OLD matches one of `names` (is the name, or its start
// before an underscore). When some do not, the rename with all of them is
// refused as wrong usage and writes nothing. The pairs left rename as all of
// them would: an OLD that matches no name renames none.
std::map<std::string, std::string> MatchingPairs(const Scratch& scratch, const std::string& in, const std::string& out,
                                                 const std::vector<std::string>& names,
                                                 const std::map<std::string, std::string>& pairs, bool single) {
  std::map<std::string, std::string> matching;
  for (const auto& [from, to] : pairs) {
    for (const std::string& name : names) {
      if (name.starts_with(from) && (name.size() == from.size() || name[from.size()] == '_')) {
        matching.emplace(from, to);
        break;
      }
    }
  }
  if (matching.size() == pairs.size()) return matching;
  scratch.Remove(out);
  const Run run = RunRename(scratch, in, out, pairs, single, true);
  if (run.status != kExitUsage) Violated("an exact rename takes an OLD that matches no name", run.err);
  if (scratch.Read(out)) Violated("an exact rename refused for its names writes its output");
  return matching;
}

// Runs the rename with `pairs`; returns the document written.
MadDocument RenameFile(const Scratch& scratch, const std::string& in, const std::string& out,
                       const std::map<std::string, std::string>& pairs, bool single) {
  const Run run = RunRename(scratch, in, out, pairs, single, false);
  if (run.status != kExitOk) Violated("an exact rename is refused", run.err);
  return ReadBack(Expect(scratch, out, run, "rename"), "the renamed file");
}

void CheckExactRenames(const MadDocument& doc, const Scratch& scratch, const std::string& in, FuzzBytes& choices) {
  const std::vector<std::string> names = NamesOf(doc);
  const bool single = choices.Bit();
  // OLD: the first parts of a name of the document, or a name part; NEW: a
  // plain word, so that renaming back finds it as the first part.
  std::map<std::string, std::string> pairs;
  std::set<std::string> news;
  for (int n = single ? 1 : 1 + static_cast<int>(choices.Below(3)); n > 0; --n) {
    std::string from;
    if (!names.empty() && choices.Bit()) {
      const std::vector<std::string> parts = PartsOf(names[choices.Below(static_cast<std::uint32_t>(names.size()))]);
      for (std::uint32_t k = 1 + choices.Below(static_cast<std::uint32_t>(parts.size())), i = 0; i < k; ++i)
        from += (i > 0 ? "_" : "") + parts[i];
    } else {
      from = fuzz::NameParts()[choices.Below(static_cast<std::uint32_t>(fuzz::NameParts().size()))];
    }
    std::string to = "N" + DecimalText(choices.Below(4));
    if (choices.Bit() && PlainWord(from)) to = from + "x";
    const bool word = from.find_first_of(std::string_view(" \t\r\n\0", 5)) == std::string::npos && !from.empty() &&
                      (single || from[0] != '#');
    if (!word || pairs.count(from) != 0 || news.count(to) != 0) continue;
    pairs[from] = to;
    news.insert(to);
  }
  const std::string once = scratch.Path("renamed.mad");
  const std::string twice = scratch.Path("renamed-back.mad");
  if (pairs.empty()) return;
  pairs = MatchingPairs(scratch, in, once, names, pairs, single);
  if (pairs.empty()) return;

  const Bytes structure = SavedWithoutNames(doc);
  const MadDocument renamed = RenameFile(scratch, in, once, pairs, single);
  const std::vector<std::string> after = NamesOf(renamed);
  std::map<std::string, std::string> back;
  for (const auto& [from, to] : pairs) back[to] = from;
  back = MatchingPairs(scratch, once, twice, after, back, single);
  if (after.size() != names.size()) Violated("an exact rename changes the number of names");
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (after[i] != RenamedExactly(names[i], pairs))
      Violated("an exact rename gives a name other than its rule", names[i] + " -> " + after[i]);
  }
  ExpectSameBytes(structure, SavedWithoutNames(renamed), "an exact rename changes something other than names");

  if (back.empty()) {
    scratch.Remove(once);
    return;
  }
  const MadDocument restored = RenameFile(scratch, once, twice, back, single);
  const std::vector<std::string> again = NamesOf(restored);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (RenamedExactly(names[i], back) == names[i] && again[i] != names[i])
      Violated("renaming back exactly does not give a name again", names[i] + " -> " + after[i] + " -> " + again[i]);
  }
  ExpectSameBytes(structure, SavedWithoutNames(restored), "renaming back changes something other than names");
  scratch.Remove(once);
  scratch.Remove(twice);
}

// ---- the whole check ----------------------------------------------------

void CheckDocument(std::span<const std::uint8_t> input) {
  bool cut = false;
  const MadDocument doc = DocumentOf(input, cut);
  const Bytes saved = Save(doc);
  FuzzBytes choices(input, /*backwards=*/true);

  CheckLint(doc);
  CheckDiff(doc, choices);
  CheckPlainRename(doc, choices);
  CheckRetimeIdentity(doc, saved);
  CheckSimplify(doc, choices);
  CheckEdits(doc, choices);

  // The commands that work on files cost far more than the rest: each input
  // runs one of them, picked by its choices.
  const Scratch scratch;
  const std::string in = scratch.Write("in.mad", saved);
  switch (choices.Below(5)) {
    case 0:
      CheckMirror(doc, scratch, in, saved, choices);
      break;
    case 1:
      CheckMergeWithEmpty(doc, scratch, in, saved);
      break;
    case 2:
      CheckMergeWithChangedCopy(doc, scratch, in, choices);
      break;
    case 3:
      CheckRelink(doc, scratch, in, saved);
      break;
    default:
      CheckExactRenames(doc, scratch, in, choices);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckDocument(std::span<const std::uint8_t>(data, size));
  return 0;
}

// For ops_corpus_replay --expect-valid: a seed gives a document within the
// bounds, which the checks take whole.
bool FuzzInputIsValid(const std::uint8_t* data, std::size_t size, std::string& why) {
  bool cut = false;
  DocumentOf(std::span<const std::uint8_t>(data, size), cut);
  if (cut) why = "the document is larger than the bounds of a quick check, so the checks cut it";
  return !cut;
}
