// mirror IN OUT --swap L,R [--negate CHANNEL,...]: the left joints get the
// motion of the right ones and the other way round, and the named channels
// change sign.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "MadDocument.h"
#include "MadJson.h"
#include "MadTool.h"
#include "MadWriter.h"
#include "NameCheck.h"
#include "ToolSupport.h"

namespace orbel::tool {

namespace {

// The parts of a name are the texts between its underscores. The mirror name
// has every part equal to `left` replaced by `right` and every part equal to
// `right` by `left`, so that the mirror of the mirror is the name again.
std::string MirrorName(std::string_view name, std::string_view left, std::string_view right) {
  std::string mirrored;
  mirrored.reserve(name.size() + 8);
  std::size_t start = 0;
  while (true) {
    const std::size_t end = std::min(name.find('_', start), name.size());
    const std::string_view part = name.substr(start, end - start);
    mirrored += part == left ? right : part == right ? left : part;
    if (end == name.size()) break;
    mirrored += '_';
    start = end + 1;
  }
  return mirrored;
}

// The text after the last underscore, or the whole name.
std::string_view LastPart(std::string_view name) {
  const std::size_t underscore = name.rfind('_');
  return underscore == std::string_view::npos ? name : name.substr(underscore + 1);
}

// Flips the sign bit only, so that a negative zero and a NaN come back as
// they were when negated twice.
template <typename T>
void Negate(T& value) {
  using Bits = std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>;
  value = std::bit_cast<T>(std::bit_cast<Bits>(value) ^ (Bits{1} << (sizeof(T) * 8 - 1)));
}

void NegateCurve(MadCurve& curve) {
  for (MadKeyframe& key : curve.Keyframes) {
    Negate(key.Value);
    Negate(key.InTangentY);
    Negate(key.OutTangentY);
  }
}

// Everything of a curve but its name: its keyframes and infinity numbers.
void SwapMotion(MadCurve& a, MadCurve& b) {
  std::swap(a.KeyframeCount, b.KeyframeCount);
  std::swap(a.Keyframes, b.Keyframes);
  std::swap(a.PreInfinity, b.PreInfinity);
  std::swap(a.PostInfinity, b.PostInfinity);
}

// Splits "a,b,c" into its items; false when one is empty.
bool SplitList(std::string_view text, std::vector<std::string>& items) {
  std::size_t start = 0;
  while (true) {
    const std::size_t end = std::min(text.find(',', start), text.size());
    if (end == start) return false;
    items.emplace_back(text.substr(start, end - start));
    if (end == text.size()) return true;
    start = end + 1;
  }
}

}  // namespace

int RunMirrorCommand(std::span<const std::string> operands, const CommandIo& io) {
  std::vector<std::string> files;
  std::vector<std::string> swap;
  std::set<std::string, std::less<>> negated;
  std::vector<std::string> negatedInOrder;  // as given, for the messages
  bool optionsEnd = false;
  for (std::size_t i = 0; i < operands.size(); ++i) {
    const std::string& operand = operands[i];
    if (optionsEnd || operand.size() < 2 || operand[0] != '-') {
      files.push_back(operand);
      continue;
    }
    if (operand == "--") {
      optionsEnd = true;
      continue;
    }
    std::string option = operand;
    std::string value;
    if (const std::size_t equals = operand.find('='); operand.starts_with("--") && equals != std::string::npos) {
      option = operand.substr(0, equals);
      value = operand.substr(equals + 1);
    } else if (operand == "--swap" || operand == "--negate") {
      if (i + 1 == operands.size())
        return io.usage(operand == "--swap" ? "--swap takes LEFT,RIGHT (for example L,R)"
                                            : "--negate takes channels (for example TranslateX,RotateY,RotateZ)");
      value = operands[++i];
    }
    if (option == "--swap") {
      if (!swap.empty()) return io.usage("mirror takes one --swap");
      if (!SplitList(value, swap) || swap.size() != 2)
        return io.usage("--swap takes LEFT,RIGHT (for example L,R), not '" + value + "'");
      if (swap[0] == swap[1]) return io.usage("--swap: LEFT and RIGHT are the same text '" + swap[0] + "'");
      for (const std::string& side : swap) {
        if (side.find('_') != std::string::npos || side.find('\0') != std::string::npos)
          return io.usage("--swap: '" + side + "' holds an underscore; LEFT and RIGHT are whole parts of a name");
      }
    } else if (option == "--negate") {
      std::vector<std::string> channels;
      if (!SplitList(value, channels))
        return io.usage("--negate takes channels separated by commas, not '" + value + "'");
      for (std::string& channel : channels) {
        if (negated.insert(channel).second) negatedInOrder.push_back(std::move(channel));
      }
    } else {
      return io.usage("mirror does not know the option '" + operand + "'");
    }
  }
  if (files.size() != 2) return io.usage("mirror takes IN and OUT");
  if (swap.empty()) return io.usage("mirror needs --swap LEFT,RIGHT (for example --swap L,R)");
  // A channel that is a side would be negated on one curve of a pair only,
  // and mirroring twice would not give the file back.
  for (const std::string& side : swap) {
    if (negated.contains(side))
      return io.usage("--negate: '" + ForTerminal(side) + "' is a side of --swap, not a channel");
  }
  if (const int usage = RefuseOut(files[1], io)) return usage;

  MadDocument doc;
  std::uint64_t notices = 0;
  if (!LoadDocument(files[0], doc, io.err, notices)) return kExitFileFailed;
  NameCheck names(doc, files[0]);
  for (const std::string& side : swap) names.Check(NameKind::kPart, side, "--swap");
  for (const std::string& channel : negatedInOrder) names.Check(NameKind::kChannel, channel, "--negate");
  if (const int usage = names.Report(io.err)) return usage;

  std::unordered_map<std::string_view, std::vector<std::int32_t>> positions;
  for (std::int32_t p = 0; p < doc.Curves.Size(); ++p) positions[doc.Curves.Data()[p].Name].push_back(p);

  // Every curve of a left or right joint needs exactly one partner.
  std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
  bool refused = false;
  for (std::int32_t p = 0; p < doc.Curves.Size(); ++p) {
    const std::string& name = doc.Curves.Data()[p].Name;
    const std::string mirrored = MirrorName(name, swap[0], swap[1]);
    if (mirrored == name) continue;
    const auto partner = positions.find(mirrored);
    if (partner == positions.end()) {
      io.err << "madtool: mirror: $.curves[" << DecimalText(p) << "]: the curve " << JsonStringText(name)
             << " has no partner " << JsonStringText(mirrored) << '\n';
      refused = true;
    } else if (partner->second.size() > 1 || positions.at(name).size() > 1) {
      if (positions.at(name).front() == p)
        io.err << "madtool: mirror: $.curves[" << DecimalText(p) << "]: the curves " << JsonStringText(name) << " and "
               << JsonStringText(mirrored) << " are not one of each\n";
      refused = true;
    } else if (p < partner->second.front()) {
      pairs.emplace_back(p, partner->second.front());
    }
  }
  if (refused) {
    io.err << "madtool: mirror: " << ForTerminal(files[0]) << " was not mirrored\n";
    return kExitFileFailed;
  }

  for (const auto& [left, right] : pairs) SwapMotion(doc.Curves.Data()[left], doc.Curves.Data()[right]);
  std::int64_t negatedCurves = 0;
  for (MadCurve& curve : doc.Curves) {
    if (negated.find(LastPart(curve.Name)) == negated.end()) continue;
    NegateCurve(curve);
    ++negatedCurves;
  }

  if (!SaveDocument(doc, files[1], io)) return kExitFileFailed;
  ReportStream(files[1], io) << DecimalText(static_cast<std::int64_t>(pairs.size()))
                             << (pairs.size() == 1 ? " pair" : " pairs") << " of curves swapped, "
                             << DecimalText(negatedCurves) << (negatedCurves == 1 ? " curve" : " curves")
                             << " negated\n";
  return kExitOk;
}

}  // namespace orbel::tool
