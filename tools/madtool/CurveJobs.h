#pragma once

// What eval, retime and simplify share: numbers and curves named on the
// command line.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MadDocument.h"

namespace orbel::tool {

// A finite decimal number as the whole of `text` (123, -0.5, 1e-3; the period
// is the separator whatever the locale), or nothing.
std::optional<double> ReadNumberArgument(std::string_view text);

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
