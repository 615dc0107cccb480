/*
 * Finds the first place where a text breaks the grammar of JSON, and describes it so that the text
 * before it can still be built. Scanner goes through the text once, token by token; `expect_` says
 * what may come next and `stack_` holds the open objects and arrays, so nesting uses no recursion.
 * Each token either moves both on or ends the run in Fault, which derives the path, the cut and
 * the completion from them. ReadText joins the text up to the cut with the completion and runs the
 * builder on it again.
 */
#include "MadJsonSyntax.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "MadJsonNumbers.h"
#include "MadJsonStrings.h"

namespace orbel::json {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Made for a single Run, which uses up its state. Offsets count from the start of `text`, not from
// `start`, so places in messages include a byte order mark that was passed over, and ReadText
// subtracts `start` from the cut.
class Scanner {
 public:
  Scanner(std::string_view text, std::size_t start, std::size_t stopAt)
      : begin_(text.data()), end_(text.data() + text.size()), at_(begin_ + start), stopAt_(stopAt) {}

  std::optional<SyntaxFault> Run() {
    for (;;) {
      while (at_ < end_ && IsSpace(*at_)) ++at_;
      // Looked at only between tokens: a token that begins before `stopAt_` is checked whole, even
      // where it reaches past it. With npos the scan goes on to a fault or to the end of the
      // document.
      if (Offset(at_) >= stopAt_) return std::nullopt;
      switch (expect_) {
        case Expect::kEnd:
          if (at_ == end_) return std::nullopt;
          return Fault(at_, "expected the end of the text after the document, found " + Found(), at_);
        case Expect::kValue:
        case Expect::kElementOrClose:
          // A close is taken here only straight after '['. After a comma the state is kValue, so
          // "[1,]" is refused at the ']'. Objects do the same with kKeyOrClose and kKey.
          if (expect_ == Expect::kElementOrClose && at_ < end_ && *at_ == ']') {
            Close();
            break;
          }
          if (auto fault = Value()) return fault;
          break;
        case Expect::kKeyOrClose:
        case Expect::kKey:
          if (expect_ == Expect::kKeyOrClose && at_ < end_ && *at_ == '}') {
            Close();
            break;
          }
          if (auto fault = Key()) return fault;
          break;
        case Expect::kColon:
          if (at_ == end_ || *at_ != ':') return Fault(at_, "expected ':' after the key, found " + Found(), at_);
          ++at_;
          expect_ = Expect::kValue;
          break;
        case Expect::kCommaOrClose: {
          // There is a frame to look at, since AfterValue sets this state only while the stack is
          // not empty. Close pops that frame, so `frame` must not be used after it.
          Frame& frame = stack_.back();
          if (at_ < end_ && *at_ == ',') {
            ++at_;
            if (frame.object) {
              expect_ = Expect::kKey;
            } else {
              // The index moves on at the comma, before the element is read, so a fault in the 2
              // of "[1,2" has the path $[1].
              ++frame.index;
              frame.inMember = true;
              expect_ = Expect::kValue;
            }
          } else if (at_ < end_ && *at_ == (frame.object ? '}' : ']')) {
            Close();
          } else {
            return Fault(at_,
                         std::string(frame.object ? "expected ',' or '}'" : "expected ',' or ']'") + ", found " +
                             Found(),
                         at_);
          }
          break;
        }
      }
    }
  }

 private:
  // What may come next.
  enum class Expect {
    kValue,           // the document, a member's value, an element after a comma
    kElementOrClose,  // after '['
    kKeyOrClose,      // after '{'
    kKey,             // after a comma in an object
    kColon,           // after a key
    kCommaOrClose,    // after a member or an element
    kEnd,             // after the document
  };
  // One open object or array. Only the innermost frame can have `inMember` false, because a
  // container opens as the value of its parent's current member or element; Fault relies on this
  // when it ends the path at the first such frame.
  struct Frame {
    bool object = false;
    bool inMember = false;      // a member's key was read and its value not yet, or an element is due or being read
    std::int64_t index = 0;     // an array's: of the element due or being read
    // Points into the text and is decoded only if a fault needs the path, which spares a copy for
    // each key.
    const char* key = nullptr;  // an object's: the text of the last key, after its quote
  };

  std::size_t Offset(const char* at) const { return static_cast<std::size_t>(at - begin_); }
  std::string Found() const { return FoundText(at_, end_); }

  std::optional<SyntaxFault> Value() {
    const char* token = at_;
    if (at_ == end_) return Fault(at_, Expected() + ", found the end of the text", token);
    switch (*at_) {
      case '{':
        ++at_;
        stack_.push_back(Frame{true});
        expect_ = Expect::kKeyOrClose;
        return std::nullopt;
      case '[':
        ++at_;
        // Element 0 counts as due at once, so a fault right after '[' has a path ending in [0]. An
        // object starts with `inMember` false, and a fault at its first key names the object
        // itself.
        stack_.push_back(Frame{false, true});
        expect_ = Expect::kElementOrClose;
        return std::nullopt;
      case '"': {
        DiscardSink sink;
        const StringScan scan = ScanJsonString(at_ + 1, end_, kAnyLength, sink);
        if (scan.fault != StringFault::kNone) return InString(scan, token);
        at_ = scan.stop;
        return AfterValue();
      }
      case 't':
        return Literal("true");
      case 'f':
        return Literal("false");
      case 'n':
        return Literal("null");
      default:
        break;
    }
    if (*at_ == '-' || (*at_ >= '0' && *at_ <= '9')) {
      const NumberExtent number = ScanJsonNumber(std::string_view(at_, static_cast<std::size_t>(end_ - at_)));
      if (number.grammar != NumberGrammar::kSound) {
        // The fault lies where the number stops being sound, but the cut is at the number's start,
        // so no half number is left in the kept text.
        const char* at = at_ + number.length;
        return Fault(at,
                     std::string("invalid number: ") + NumberGrammarText(number.grammar) + ", found " +
                         FoundText(at, end_),
                     token);
      }
      at_ += number.length;
      return AfterValue();
    }
    return Fault(at_, Expected() + ", found " + Found(), token);
  }

  std::string Expected() const {
    return expect_ == Expect::kElementOrClose ? "expected a value or ']'" : "expected a value";
  }

  std::optional<SyntaxFault> Literal(std::string_view word) {
    // The length is compared first, so memcmp stays inside the text. Only the word itself is
    // matched: in "truex" the 'x' is met by the next state, which refuses it.
    if (static_cast<std::size_t>(end_ - at_) < word.size() || std::memcmp(at_, word.data(), word.size()) != 0)
      return Fault(at_, "invalid literal, expected " + std::string(word), at_);
    at_ += word.size();
    return AfterValue();
  }

  std::optional<SyntaxFault> Key() {
    const char* token = at_;
    if (at_ == end_ || *at_ != '"') {
      return Fault(at_,
                   std::string(expect_ == Expect::kKeyOrClose ? "expected a key (a string) or '}'"
                                                              : "expected a key (a string)") +
                       ", found " + Found(),
                   token);
    }
    DiscardSink sink;
    const StringScan scan = ScanJsonString(at_ + 1, end_, kAnyLength, sink);
    if (scan.fault != StringFault::kNone) return InString(scan, token);
    Frame& frame = stack_.back();
    // Set only once the key has been scanned without a fault, so Fault can decode it again and
    // stop at its closing quote. Until then `expect_` also stays as it was, and a fault in the key
    // is completed as a key.
    frame.key = token + 1;
    frame.inMember = true;
    at_ = scan.stop;
    expect_ = Expect::kColon;
    return std::nullopt;
  }

  std::optional<SyntaxFault> InString(const StringScan& scan, const char* token) {
    std::string text = "invalid string: " + StringFaultText(scan, end_);
    if (scan.fault == StringFault::kUnclosed)
      text += " (the string starts at " + PlaceText(Text(), Offset(token)) + ")";
    // The fault is placed at the bad character and the cut before the opening quote, so the
    // completion puts a whole string there. Fault always returns a value, so it can be
    // dereferenced.
    SyntaxFault fault = *Fault(scan.stop, std::move(text), token);
    fault.stringAtCut = true;
    return fault;
  }

  std::optional<SyntaxFault> AfterValue() {
    if (stack_.empty()) {
      expect_ = Expect::kEnd;
    } else {
      // The value is done, so a fault at the missing comma or close names the container, not the
      // last member.
      stack_.back().inMember = false;
      expect_ = Expect::kCommaOrClose;
    }
    return std::nullopt;
  }

  void Close() {
    ++at_;
    // Popped before AfterValue, which must mark the value as done in the parent's frame, or expect
    // the end when the outermost container closes.
    stack_.pop_back();
    AfterValue();
  }

  std::string_view Text() const { return std::string_view(begin_, static_cast<std::size_t>(end_ - begin_)); }

  // The fault at `at`, in the token that starts at `token`.
  std::optional<SyntaxFault> Fault(const char* at, std::string description, const char* token) const {
    // In {"a":[1 2]} the 2 at offset 8 comes where a comma or ']' is due. The path is $.a, as the
    // array is between elements; the cut is 8, and the completion is ,""]} so that the joined text
    // is {"a":[1 ,""]}.
    SyntaxFault fault;
    fault.offset = Offset(at);
    fault.description = std::move(description);
    fault.path = "$";
    for (const Frame& frame : stack_) {
      if (!frame.inMember) break;
      if (frame.object) {
        fault.path += '.';
        std::string key;
        Utf8Sink sink(key);
        ScanJsonString(frame.key, end_, kAnyLength, sink);
        fault.path += key;
      } else {
        fault.path += '[' + IntegerText(frame.index) + ']';
      }
    }
    fault.cut = Offset(token);
    // The completion supplies what the current state still lacks, so `expect_` must not have moved
    // on when a fault is made.
    switch (expect_) {
      case Expect::kValue:
      case Expect::kElementOrClose:
        fault.completion = "\"\"";
        break;
      case Expect::kKeyOrClose:
      case Expect::kKey:
        fault.completion = "\"\":0";
        break;
      case Expect::kColon:
        fault.completion = ":\"\"";
        break;
      case Expect::kCommaOrClose:
        fault.completion = stack_.back().object ? ",\"\":0" : ",\"\"";
        break;
      case Expect::kEnd:
        break;
    }
    // From the innermost frame outwards, the order in which the brackets must close.
    for (auto frame = stack_.rbegin(); frame != stack_.rend(); ++frame) fault.completion += frame->object ? '}' : ']';
    return fault;
  }

  const char* begin_;
  const char* end_;
  const char* at_;
  std::size_t stopAt_;
  Expect expect_ = Expect::kValue;
  std::vector<Frame> stack_;
};

}  // namespace

std::optional<SyntaxFault> FirstSyntaxFault(std::string_view text, std::size_t start, std::size_t stopAt) {
  return Scanner(text, start, stopAt).Run();
}

std::string PlaceText(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  const std::string_view before = text.substr(0, offset);
  const auto lines = std::count(before.begin(), before.end(), '\n');
  const std::size_t lineStart = before.rfind('\n');
  const std::size_t column = lineStart == std::string_view::npos ? offset + 1 : offset - lineStart;
  return "byte " + IntegerText(static_cast<std::int64_t>(offset) + 1) + " (line " + IntegerText(lines + 1) +
         ", column " + IntegerText(static_cast<std::int64_t>(column)) + ")";
}

}  // namespace orbel::json
