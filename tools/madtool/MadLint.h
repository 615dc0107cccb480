#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "MadDocument.h"

namespace orbel {

// What the reader accepts but is most likely a slip, by kind.
enum class LintCategory {
  BrokenLink,     // a channel index that names no curve: below -1, or at or past the curve count
  CountMismatch,  // jointMapCount or indexCount other than what the lists hold
  TimeOrder,      // a keyframe time not after the one before it on its curve
  FewKeyframes,   // a curve with fewer than 2 keyframes
  NonFinite,      // a NaN or infinite time, value or tangent
  TangentLength,  // a tangent that is not a unit vector (by more than kTangentLengthTolerance)
  MarkerRange,    // a marker's start after its end, or its loop range outside start to end
  DuplicateName,  // two curves with the same name
  EmptyName,      // an empty document, marker, joint-map or curve name
  NoContent,      // a file with no chunk of a MAD file at all, only unknown ones (a file of zeros)
};

// The names the command line and the output use, in the order of the enum.
inline constexpr std::array<std::string_view, 10> kLintCategoryNames = {
    "broken-link",    "count-mismatch", "time-order",     "few-keyframes", "non-finite",
    "tangent-length", "marker-range",   "duplicate-name", "empty-name",    "no-content",
};

inline std::string_view NameOf(LintCategory category) { return kLintCategoryNames[static_cast<std::size_t>(category)]; }

// How far the length of a tangent may be from 1.
inline constexpr double kTangentLengthTolerance = 1e-3;

// One finding: where (a JSON path of the shape `dump` prints, indices from
// 0), what kind, and a short explanation whose values and names are written
// as `dump` writes them.
struct LintFinding {
  std::string path;
  LintCategory category;
  std::string message;
};

using LintSink = std::function<void(const LintFinding&)>;

// Runs every check over the document and hands the findings to `sink` in the
// order of the fields in `dump`. Returns the number of findings. (NoContent is
// a finding of the file, not of a document: `lint` reports it from the read.)
std::size_t LintDocument(const MadDocument& doc, const LintSink& sink);

}  // namespace orbel
