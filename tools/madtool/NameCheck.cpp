/*
 * Tests names given to a command against the names in a document and words the refusals. Check
 * looks a name up either through CurvesPicked or in a set of texts that TextsOf builds from the
 * document on first need and keeps. When the lookup fails, it composes one line from the reason,
 * the positions there are and the suggestions of CloseMatches, which ranks the same texts by
 * Distance. Lines gather in the object until Report writes them, so a command makes its Check
 * calls first and then takes its exit status from Report.
 */
#include "NameCheck.h"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <utility>

#include "CurveJobs.h"
#include "MadTool.h"
#include "ToolSupport.h"

namespace orbel::tool {

namespace {

// Only A to Z change, whatever the locale; bytes of multi-byte characters pass through untouched.
char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualButForCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Folded(x) == Folded(y); });
}

// The edit distance of `a` and `b` (insertions, removals, changes, and swaps
// of two neighbours; letters without their case), or bound + 1 once it is
// sure to be larger than `bound`.
std::size_t Distance(std::string_view a, std::string_view b, std::size_t bound) {
  const std::size_t longer = std::max(a.size(), b.size());
  // Each insertion or removal changes the length by one, so the gap in lengths is a lower limit on
  // the distance.
  if (longer - std::min(a.size(), b.size()) > bound) return bound + 1;
  // Three rows of the table: the one two back is for the swaps.
  std::vector<std::size_t> twoBack(b.size() + 1);
  std::vector<std::size_t> back(b.size() + 1);
  std::vector<std::size_t> row(b.size() + 1);
  // Row 0: making the first j bytes of `b` out of nothing takes j insertions.
  for (std::size_t j = 0; j <= b.size(); ++j) back[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    std::size_t least = row[0];
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const bool same = Folded(a[i - 1]) == Folded(b[j - 1]);
      std::size_t d = std::min({back[j] + 1, row[j - 1] + 1, back[j - 1] + (same ? 0 : 1)});
      // A swap pairs the last two bytes of both crosswise: for "ab" and "ba" at i = j = 2 it gives
      // twoBack[0] + 1 = 1, where changes alone would give 2.
      if (i > 1 && j > 1 && Folded(a[i - 1]) == Folded(b[j - 2]) && Folded(a[i - 2]) == Folded(b[j - 1]))
        d = std::min(d, twoBack[j - 2] + 1);
      row[j] = d;
      least = std::min(least, d);
    }
    // Later rows build on this one and never fall below its least. That holds for swaps too: the
    // cell they skip on the diagonal is at most one more than twoBack[j - 2].
    if (least > bound) return bound + 1;
    // The finished row becomes `back`, the one before it `twoBack`, and the oldest is reused as
    // `row` and overwritten.
    std::swap(twoBack, back);
    std::swap(back, row);
  }
  // The last row is in `back` after the swaps. Its final cell can still exceed `bound`, as only
  // the row's least was tested, so callers compare the result.
  return back[b.size()];
}

// The parts of a name between its underscores.
template <typename Visit>
void ForEachPart(std::string_view name, Visit visit) {
  for (std::size_t start = 0;;) {
    // The min turns npos into the end of the name. Neighbouring underscores give empty parts:
    // "a__b" visits "a", "" and "b".
    const std::size_t end = std::min(name.find('_', start), name.size());
    visit(name.substr(start, end - start));
    if (end == name.size()) return;
    start = end + 1;
  }
}

// The name and each of its starts that an underscore ends: what an exact
// rename's OLD matches.
template <typename Visit>
void ForEachJointStart(std::string_view name, Visit visit) {
  // "arm_L_RotateY" visits "arm", "arm_L" and, after the loop, the whole name.
  for (std::size_t end = name.find('_'); end != std::string_view::npos; end = name.find('_', end + 1))
    visit(name.substr(0, end));
  visit(name);
}

// What a refusal says of a name of the kind.
std::string NoMatch(NameKind kind, std::string_view name) {
  const std::string shown = "'" + TerminalName(name) + "'";
  switch (kind) {
    case NameKind::kCurve:
      return "no curve is named " + shown;
    case NameKind::kChannel:
      return "no curve name ends in the channel " + shown;
    case NameKind::kPart:
      return "no curve name has the part " + shown;
    case NameKind::kJoint:
      return "no name is " + shown + " or starts with '" + TerminalName(name) + "_'";
  }
  return {};
}

// For #N that names no curve position: what positions there are.
std::string Positions(std::string_view name, std::int32_t curves) {
  if (name.size() < 2 || name[0] != '#') return {};
  std::int64_t position = -1;
  const char* end = name.data() + name.size();
  const auto [stop, error] = std::from_chars(name.data() + 1, end, position);
  // The whole rest must be a number that fits: "#1x" or one too large for 64 bits gets no remark
  // on positions.
  if (error != std::errc() || stop != end) return {};
  if (curves == 0) return ", and the file has no curves";
  if (curves == 1) return ", and the file has no curve at position " + DecimalText(position) + " (its one curve is #0)";
  return ", and the file has no curve at position " + DecimalText(position) + " (its " + Counted(curves, "curve") +
         " are #0 to #" + DecimalText(curves - 1) + ")";
}

std::string Suggested(const std::vector<std::string_view>& matches) {
  if (matches.empty()) return {};
  std::string text = "; did you mean ";
  for (std::size_t i = 0; i < matches.size(); ++i) {
    if (i > 0) text += i + 1 == matches.size() ? " or " : ", ";
    text += "'" + TerminalName(matches[i]) + "'";
  }
  return text + "?";
}

}  // namespace

std::vector<std::string_view> CloseMatches(std::string_view name, std::span<const std::string_view> candidates) {
  std::vector<std::string_view> matches;
  for (std::string_view candidate : candidates) {
    if (candidate != name && EqualButForCase(candidate, name)) {
      matches.push_back(candidate);
      if (matches.size() == kMostCloseMatches) break;
    }
  }
  if (!matches.empty()) return matches;
  const std::size_t bound = std::min<std::size_t>(3, (name.size() + 1) / 4);
  // A bound of 0 would admit only names equal but for case, and the loop above found none.
  if (bound == 0) return matches;
  std::vector<std::pair<std::size_t, std::string_view>> near;
  for (std::string_view candidate : candidates) {
    if (candidate == name) continue;
    const std::size_t distance = Distance(name, candidate, bound);
    if (distance <= bound) near.emplace_back(distance, candidate);
  }
  // Stable, so that equally near candidates keep their given order.
  std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < near.size() && i < kMostCloseMatches; ++i) matches.push_back(near[i].second);
  return matches;
}

NameCheck::NameCheck(const MadDocument& doc, std::string file) : doc_(doc), file_(std::move(file)) {}

const NameCheck::Texts& NameCheck::TextsOf(NameKind kind) {
  // Indexed by the kind's value, so a new NameKind needs a larger texts_. The entries are views,
  // good only while the document's names stay in place.
  Texts& texts = texts_[static_cast<int>(kind)];
  if (texts.built) return texts;
  texts.built = true;
  const auto add = [&](std::string_view text) {
    // Empty texts are left out, so an empty name matches nothing here; the set drops repeats while
    // `ordered` keeps first appearances.
    if (!text.empty() && texts.set.insert(text).second) texts.ordered.push_back(text);
  };
  if (kind == NameKind::kJoint) {
    for (const MadMarker& marker : doc_.Markers) {
      ForEachJointStart(marker.Name, add);
      for (const MadJointMap& jointMap : marker.JointMaps) ForEachJointStart(jointMap.Name, add);
    }
  }
  for (const MadCurve& curve : doc_.Curves) {
    const std::string_view name = curve.Name;
    switch (kind) {
      case NameKind::kCurve:
        add(name);
        break;
      case NameKind::kChannel: {
        const std::size_t underscore = name.rfind('_');
        // A name without an underscore is its own channel.
        add(underscore == std::string_view::npos ? name : name.substr(underscore + 1));
        break;
      }
      case NameKind::kPart:
        ForEachPart(name, add);
        break;
      case NameKind::kJoint:
        ForEachJointStart(name, add);
        break;
    }
  }
  return texts;
}

bool NameCheck::Check(NameKind kind, std::string_view name, std::string_view where) {
  // Curves go through CurvesPicked since #N is not a text of the file; their texts are built only
  // once a refusal needs suggestions.
  if (kind == NameKind::kCurve ? !CurvesPicked(doc_, name).empty() : TextsOf(kind).set.contains(name)) return true;
  // Further refusals are only counted, which spares them the search for close matches.
  if (++refused_ > kMostShown) return false;
  std::string line = "madtool: " + TerminalName(file_) + ": ";
  if (!where.empty()) line += TerminalName(where) + ": ";
  line += NoMatch(kind, name);
  if (kind == NameKind::kCurve) line += Positions(name, doc_.Curves.Size());
  // No option takes a pattern; a name with the characters of one is taken
  // as it is, which is worth a word when it matches nothing.
  if (name.find_first_of("*?") != std::string_view::npos) line += " (names are taken as they are, not as patterns)";
  line += Suggested(CloseMatches(name, TextsOf(kind).ordered));
  lines_.push_back(std::move(line));
  return false;
}

int NameCheck::Report(std::ostream& err) const {
  if (refused_ == 0) return kExitOk;
  for (const std::string& line : lines_) err << line << '\n';
  // With 12 refusals, ten lines are followed by a count of 2.
  if (refused_ > kMostShown)
    err << "madtool: " << TerminalName(file_) << ": and " << DecimalText(refused_ - kMostShown)
        << " more names that match nothing\n";
  return kExitUsage;
}

}  // namespace orbel::tool
