#pragma once

// What eval, retime and simplify share: numbers and curves named on the
// command line, names in messages, and the end of their output.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MadDocument.h"
#include "ToolSupport.h"

namespace orbel::tool {

// A finite decimal number as the whole of `text` (123, -0.5, 1e-3; the period
// is the separator whatever the locale), or nothing.
std::optional<double> ReadNumberArgument(std::string_view text);

// True when `text` is a decimal number as a whole, finite or not (-0.5, -1e999,
// -inf): an argument that starts with '-' and is a number is no option.
bool IsNumberText(std::string_view text);

// A name (of a curve, a marker, a file, an argument) as a message shows it on
// one line: tabs and line breaks in it are written as \x09 and \x0A, and
// everything else as ForTerminal writes it, so nothing of it reaches the
// terminal as a control.
std::string TerminalName(std::string_view name);

// The curves (0-based positions) that `name` picks: every curve of that exact
// name; when none has it, a text #N picks the curve at position N, as in
// dump's $.curves[N] and the channel indices.
std::vector<std::int32_t> CurvesPicked(const MadDocument& doc, std::string_view name);

// The first `KeyframeCount` keyframes of a curve, never more than it holds.
std::int32_t KeyframesOf(const MadCurve& curve);

// "1 curve", "2 curves": a count and its noun, made plural with an s.
std::string Counted(std::int64_t count, std::string_view noun);

// "keyframe N" of the first keyframe (1-based, as in the editor's slider)
// whose time is not finite or lies before the one ahead of it; empty when
// the times never go back.
std::string TimesGoBackAt(const MadCurve& curve);

}  // namespace orbel::tool
