#pragma once

// Where a text that `madtool build` refuses first stops being JSON (RFC 8259):
// found byte by byte, with what was expected there and the JSON path of the
// place. The reader's own parse (simdjson) tells that a text is not JSON, but
// not exactly where nor why; only refused texts are scanned here.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orbel::json {

struct SyntaxFault {
  std::size_t offset = 0;   // of the first byte at fault; the size of the text at its end
  std::string description;  // "expected ',' or '}', found '\"'"
  std::string path;         // of the value the fault is in, or of the object or array between its values
  // Where the reader's builder is to stop to find what it refuses before the
  // fault: at `cut`, the start of the token the fault is in (of the fault
  // itself between tokens). `completion` makes text[start, cut) a whole
  // document: a stand-in for the token at the cut (a string where a value or
  // a key stands, after a comma or a colon where needed) and the closing
  // brackets.
  std::size_t cut = 0;
  bool stringAtCut = false;  // the fault is inside the string that starts at `cut`
  std::string completion;
};

// The first fault of the JSON in `text` from `start` on (after a byte order
// mark). The scan ends without a fault where a token starts at or after
// `stopAt`.
std::optional<SyntaxFault> FirstSyntaxFault(std::string_view text, std::size_t start,
                                            std::size_t stopAt = std::string_view::npos);

// "byte 154 (line 1, column 154)": the byte at `offset` counted from 1, its line
// and its column in bytes, both from 1.
std::string PlaceText(std::string_view text, std::size_t offset);

}  // namespace orbel::json
