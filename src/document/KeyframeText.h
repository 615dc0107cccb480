#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "MadKeyframe.h"

namespace orbel {

// The texts of keyframes on the clipboard, for Copy and Paste in the curve
// graph: JSON in the form of madtool dump's keyframes, and a plain table for
// spreadsheets and text editors. Numbers are written as the shortest text that
// reads back to the same double (time, value) or float (the tangents), and
// read back from their text into the field's own type, whatever the process
// locale.

// The largest text ReadKeyframeText reads, and the most keyframes it takes.
inline constexpr std::size_t kLargestKeyframeText = std::size_t{64} << 20;
inline constexpr std::size_t kMostKeyframesInText = 10'000'000;

// The keyframes as JSON, times relative to the first keyframe's
// (key.Time - keys[0].Time):
//
//   {
//     "curve": "Arm_RotateX",
//     "rotation": true,
//     "keyframes": [
//       {
//         "time": 0,
//         "value": 0.5,
//         "inTangentX": 1,
//         ...
//       }
//     ]
//   }
//
// with the keys "time", "value", "inTangentX", "inTangentY", "outTangentX" and
// "outTangentY" in each keyframe, and a new line at the end. The name's bytes
// are decoded as Latin-1 and escaped as in madtool dump; numbers as there
// (JsonNumberText): -0.0 for a negative zero, "NaN", "Infinity", "-Infinity".
std::string KeyframesJson(const std::vector<MadKeyframe>& keys, std::string_view curveName, bool rotation);

// The keyframes as a table, times relative as above: the header line
// "Time\tValue\tIn-Tangent X\tIn-Tangent Y\tOut-Tangent X\tOut-Tangent Y", then
// a line of the six numbers per keyframe, separated by tabs, each line ending
// in "\n". The numbers are those of the JSON, except NaN, inf and -inf.
std::string KeyframesTable(const std::vector<MadKeyframe>& keys);

// What ReadKeyframeText read: the keyframes, or a message for the user that
// says what is wrong and where.
struct KeyframeTextRead {
  std::vector<MadKeyframe> keys;
  std::string error;  // empty when the keyframes were read
  bool ok() const { return error.empty(); }
};

// Reads keyframes from clipboard text, in either form; times as written (the
// caller adds the time it pastes at).
//
// JSON (a text whose first character, after blanks, is `{` or `[`): an object
// with a "keyframes" list (its other keys are ignored), or the list itself. A
// keyframe is an object with "time" and "value"; the tangents may be left out
// (1 for an X, 0 for a Y); other keys are ignored. A number is read from its
// text, to the nearest double or float (a magnitude too small for the type
// gives a zero of its sign, one too large is refused); the strings "NaN",
// "Infinity" and "-Infinity" stand for those values.
//
// A table otherwise: a keyframe per line, 2 numbers (time and value, flat
// tangents) or 6 (the tangents as in the JSON). A line with a tab is split at
// its tabs; one without, at its semicolons if it has any, else at its commas,
// else at runs of blanks. In fields split at tabs or semicolons a comma is
// the decimal separator when the field has no '.' (as a spreadsheet with a
// decimal comma writes them). Blanks around a field, empty fields at the end
// of a line and blank lines are skipped, and so is a first line that is not
// all numbers (a header). NaN, nan, inf, -inf, Infinity and -Infinity are
// numbers too.
//
// Refused: a text larger than kLargestKeyframeText, more than
// kMostKeyframesInText keyframes (found out as they are read, never held),
// and a text without keyframes.
KeyframeTextRead ReadKeyframeText(std::string_view text);

}  // namespace orbel
