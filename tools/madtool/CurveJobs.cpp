/*
 * Reads numbers and curve choices from command-line text, and words names, counts and misplaced
 * keyframes for messages. The functions share no state and can be called in any order. Text that
 * fits nothing gives an empty or false result, and the wording of the complaint is left to the
 * caller.
 */
#include "CurveJobs.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "ToolSupport.h"

namespace orbel::tool {

std::optional<double> ReadNumberArgument(std::string_view text) {
  double value = 0.0;
  const char* end = text.data() + text.size();
  const char* begin = text.data();
  if (begin != end && *begin == '+') ++begin;  // from_chars takes no plus sign
  const auto [stop, error] = std::from_chars(begin, end, value);
  // from_chars also takes inf and nan, hence the finite test; comparing stop with end refuses a
  // tail, as in 12x.
  if (error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

bool IsNumberText(std::string_view text) {
  double value = 0.0;
  const char* end = text.data() + text.size();
  const char* begin = text.data();
  if (begin != end && *begin == '+') ++begin;
  const auto [stop, error] = std::from_chars(begin, end, value);
  // Text such as 1e999 is read to its end but fits no double, so out of range still counts as a
  // number.
  return stop == end && begin != end && (error == std::errc() || error == std::errc::result_out_of_range);
}

std::string TerminalName(std::string_view name) {
  std::string oneLine;
  oneLine.reserve(name.size());
  for (char c : name) {
    if (c == '\n') {
      oneLine += "\\x0A";
    } else if (c == '\t') {
      oneLine += "\\x09";
    } else {
      oneLine += c;
    }
  }
  return ForTerminal(oneLine);
}

std::vector<std::int32_t> CurvesPicked(const MadDocument& doc, std::string_view name) {
  std::vector<std::int32_t> picked;
  for (std::int32_t i = 0; i < doc.Curves.Size(); ++i) {
    if (doc.Curves(i + 1).Name == name) picked.push_back(i);
  }
  // An exact name wins: a curve really called #2 is picked by that name, and position 2 is not
  // tried.
  if (!picked.empty() || name.size() < 2 || name[0] != '#') return picked;
  std::int32_t position = -1;
  const char* end = name.data() + name.size();
  const auto [stop, error] = std::from_chars(name.data() + 1, end, position);
  if (error == std::errc() && stop == end && position >= 0 && position < doc.Curves.Size()) picked.push_back(position);
  return picked;
}

std::int32_t KeyframesOf(const MadCurve& curve) {
  // The stored count may disagree with the list: 5 with 3 keyframes held gives 3, and a negative
  // count gives 0.
  const std::int32_t n = curve.KeyframeCount < curve.Keyframes.Size() ? curve.KeyframeCount : curve.Keyframes.Size();
  return n > 0 ? n : 0;
}

std::string Counted(std::int64_t count, std::string_view noun) {
  std::string text = DecimalText(count) + " ";
  text += noun;
  if (count != 1) text += 's';
  return text;
}

std::string TimesGoBackAt(const MadCurve& curve) {
  const std::int32_t n = KeyframesOf(curve);
  const MadKeyframe* keys = curve.Keyframes.Data();
  for (std::int32_t i = 0; i < n; ++i) {
    // NaN compares false with everything, so it needs the finite test to be caught. Equal times
    // pass; times 0, 2, 1 give "keyframe 3".
    if (!std::isfinite(keys[i].Time) || (i > 0 && keys[i].Time < keys[i - 1].Time))
      return "keyframe " + DecimalText(i + 1);
  }
  return {};
}

}  // namespace orbel::tool
