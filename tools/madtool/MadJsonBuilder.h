#pragma once

// The document from the JSON that `madtool build` reads, as simdjson's
// On-Demand API goes through the text: each value is checked against the
// field it is for and stored there at once, each number converted once to the
// type of its field. No tree of the JSON is built.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "MadDocument.h"
#include "MadJson.h"
#include "MadReader.h"

namespace orbel::json {

// The bytes after the end of the text that the parser may read: they need not
// hold anything in particular.
inline constexpr std::size_t kJsonPadding = 64;

// simdjson's parser, kept for more than one text: its buffers are reused.
class JsonParser {
 public:
  JsonParser();
  ~JsonParser();
  JsonParser(const JsonParser&) = delete;
  JsonParser& operator=(const JsonParser&) = delete;
  struct State;
  std::unique_ptr<State> state;
};

struct BuildOutcome {
  enum class Kind {
    kBuilt,
    kRefused,   // a fault of the document: `message`, found at the token at `offset`
    kNotJson,   // the text is not sound JSON here or before: where and why is for FirstSyntaxFault to find
    kNoMemory,  // the document or the parser's buffers did not fit in memory
  };
  Kind kind = Kind::kBuilt;
  std::string message;  // `JSONPATH: what is wrong`
  std::size_t offset = 0;
};

// A text cut where it stops being JSON (FirstSyntaxFault) and completed: the
// builder stops at the first token at or after `at`. When the fault is inside
// a string that starts at the cut, that string is read from the text before
// it was cut, `original` (up to `originalEnd`, which it does not reach
// whole): the string may be refused for its length before the fault.
struct CutText {
  std::size_t at = 0;
  bool stringAtCut = false;
  const char* original = nullptr;  // the opening quote of that string
  const char* originalEnd = nullptr;
};

// Builds `doc` (fresh from ResetDocument) from `text`, which has kJsonPadding
// readable bytes after its end and at most kLongestJsonText bytes; offsets
// are from the start of `text`. `doc` is left half built when the outcome is
// not kBuilt. `progress`, when set, is told how far into the text the build
// is: every few thousand list elements, and once built.
BuildOutcome BuildDocument(JsonParser& parser, std::string_view text, MadDocument& doc, std::int64_t largestFormSize,
                           const CutText* cut = nullptr, const MadReadProgress* progress = nullptr);

}  // namespace orbel::json
