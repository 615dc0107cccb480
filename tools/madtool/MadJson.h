#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "JsonText.h"
#include "MadDocument.h"
#include "MadReader.h"
#include "MadStatus.h"

namespace orbel {

// The widest indent WriteDocumentJson takes.
inline constexpr int kLargestJsonIndent = 16;

// Writes the document as JSON. Names are decoded byte for byte as Latin-1;
// finite numbers are the shortest decimal text that reads back to the same
// float or double, except that a negative zero is `-0.0`; infinities and NaN
// are the strings "Infinity", "-Infinity" and "NaN".
//
// Without an indent the document is one line. With one (0 to
// kLargestJsonIndent) every member and element gets a line of its own,
// indented by that many spaces per level (0: new lines only), and a colon is
// followed by a space; an empty array stays `[]`. The text always ends with a
// new line.
//
// With JsonLinks::kByName each channel index is written as the name of the
// curve it points at (its position in the curve list, from 0), `null` for
// -1, and as the number itself where no curve has that position or where
// more than one curve has that curve's name (the name would not say which);
// markerCount, curveCount, jointMapCount and indexCount are left out where
// they equal what the lists hold, so that a script may change the lists
// without them. ReadDocumentJson reads both forms back to the same document.
enum class JsonLinks { kNumbers, kByName };
void WriteDocumentJson(const MadDocument& doc, std::ostream& out, std::optional<int> indent = std::nullopt,
                       JsonLinks links = JsonLinks::kNumbers);

// The texts it gives one value are JsonNumberText and JsonStringText (JsonText.h).

// How WriteDocumentJson shares the formatting among threads: long keyframe
// lists, and the marker records with their joint maps and channel indices,
// are formatted in runs on other threads while the calling thread writes the
// text in order. The text is the same however it is shared; the defaults
// suit large documents, and tests make the runs small.
struct JsonRuns {
  std::size_t keyframes = 0;          // keyframes per run; 0: 8192
  std::size_t markerValues = 0;       // values of marker records per run, about one per index; 0: about 1 MiB of text
  std::optional<std::size_t> atOnce;  // runs formatted at the same time (0: none, all on the calling thread);
                                      // none: up to 8, one core less than the machine has
  std::size_t* started = nullptr;     // where given, counts the runs handed to other threads
};
void WriteDocumentJson(const MadDocument& doc, std::ostream& out, std::optional<int> indent, JsonLinks links,
                       const JsonRuns& runs);

// The largest FORM size a MAD file can declare: the limit of ComputeChunkSizes.
inline constexpr std::int64_t kLargestMadFormSize = std::numeric_limits<std::int32_t>::max();

// Reads JSON of the shape WriteDocumentJson writes into `doc`, which changes
// only on success (it then holds a document fresh from ResetDocument with
// every field set from the JSON; FileName stays).
//
// Every key must be there, once, and no other, except that markerCount,
// curveCount, jointMapCount and indexCount may be left out: they are then the
// totals of the lists. The members may come in any order. Numbers go to the nearest value of their field, converted
// once from their decimal text: a float field to the nearest 32-bit float, a double field to the nearest 64-bit double
// (too small a number gives a zero of its sign; one that would round to an infinity is refused), and the strings
// "Infinity", "-Infinity" and "NaN" give those values (the standard quiet
// NaN). Integer fields take integral values in signed 32 bits, also when
// written as 1.0 or 1e2. Names take characters U+0000 to U+00FF, each stored as
// its byte; only the document name may hold U+0000. markerCount and
// curveCount, when given, must equal the lengths of their lists;
// jointMapCount and indexCount are taken as given. The per-record counts of
// the model are set from the lists. A channel index is an integer, null (-1)
// or the name of a curve, which becomes that curve's position in the curve
// list (from 0); a name that no curve has, or more than one, is refused once
// the whole document is read.
//
// A document whose MAD file would declare a FORM size above `largestFormSize`
// is refused as soon as the reading passes it, so that no input makes the
// reader hold a larger document than can be saved; a name longer than the
// file could still hold is refused before it is copied.
//
// A byte order mark before the text is passed over. A text longer than
// kLongestJsonText bytes is refused before it is read.
//
// On failure the message is `JSONPATH: what is wrong`, with paths such as
// `$.curves[3].keyframes[0].time` (indices from 0). Invalid JSON is reported
// as `JSONPATH: invalid JSON at byte B (line L, column C): what was expected
// and what was found`, at the first byte at fault (counted from 1; the line
// and the column from 1, the column in bytes), the path being that of the
// value the fault is in, or of the object or array between its values. Of
// two faults the first in the text is reported, as a reader that went from
// the start would meet it; a value refused for its kind or its length is
// refused where it starts.
MadStatus ReadDocumentJson(std::string_view json, MadDocument& doc, std::int64_t largestFormSize = kLargestMadFormSize);

// The longest JSON text the reader takes: 4 GiB less one byte, the limit of
// its parser (simdjson), whose positions are 32-bit numbers.
inline constexpr std::uint64_t kLongestJsonText = 0xFFFFFFFF;

// The same for the file at `path` ("-" for standard input), read whole into
// memory first. A fault in the JSON gives `PATH: JSONPATH: what is wrong`; a
// file that cannot be opened or read says so. `progress`, when set, is told
// how many bytes of the text the build has gone through, of all of them.
MadStatus ReadDocumentJsonFile(const std::string& path, MadDocument& doc,
                               std::int64_t largestFormSize = kLargestMadFormSize,
                               const MadReadProgress& progress = MadReadProgress());

}  // namespace orbel
