#pragma once

// The strings of the JSON that `madtool build` reads: a string's characters
// read from its text with every rule of JSON checked, names decoded to Latin-1
// on the way, and the texts of strings and characters in messages.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace orbel::json {

enum class StringFault : std::uint8_t {
  kNone,
  kTooLong,            // a character beyond the most the string may have starts
  kControl,            // a control character, which must be escaped
  kEscape,             // a backslash not followed by one of "\/bfnrtu
  kHexDigits,          // \u not followed by four hex digits
  kLoneLowSurrogate,   // \uDC00 to \uDFFF with no \uD800 to \uDBFF before it
  kLoneHighSurrogate,  // \uD800 to \uDBFF not followed by \uDC00 to \uDFFF
  kUtf8,               // bytes that are not well-formed UTF-8
  kUnclosed,           // the text ends inside the string
};

struct StringScan {
  // Past the closing quote when the string is whole; else the first byte of
  // the character at fault, or of the one that would be too many, or the end
  // of the text.
  const char* stop = nullptr;
  StringFault fault = StringFault::kNone;
  std::int64_t characters = 0;  // before `stop`
};

inline constexpr std::int64_t kAnyLength = std::numeric_limits<std::int64_t>::max();

// Reads the string whose text starts at `at`, just after its opening quote,
// and goes on at most to `end`, taking at most `longest` characters (an escape
// is one, a UTF-8 sequence is one, a surrogate pair is one). Each character
// goes to `sink`: runs of those that stand for themselves (U+0020 to U+007F
// but the quote and the backslash) as sink.Run(bytes, count), every other one
// as sink.Code(code point).
template <typename Sink>
StringScan ScanJsonString(const char* at, const char* end, std::int64_t longest, Sink& sink);

// What a description of the fault at `scan.stop` says after "invalid string: ".
std::string StringFaultText(const StringScan& scan, const char* end);

// Takes the characters and keeps none: for strings that are only checked.
class DiscardSink {
 public:
  void Run(const char*, std::size_t) {}
  void Code(char32_t) {}
};

// A name, each character U+0000 to U+00FF stored as its byte (U+0000 only
// where `zeroAllowed`); the first character it cannot hold is kept in
// `refused` and ends what is stored.
class Latin1Sink {
 public:
  Latin1Sink(std::string& out, bool zeroAllowed) : out_(out), zeroAllowed_(zeroAllowed) {}
  void Run(const char* bytes, std::size_t count) {
    if (!refused) out_.append(bytes, count);
  }
  void Code(char32_t code) {
    if (refused) return;
    if (code > 0xFF || (code == 0 && !zeroAllowed_)) {
      refused = code;
      return;
    }
    out_.push_back(static_cast<char>(static_cast<unsigned char>(code)));
  }
  std::optional<char32_t> refused;

 private:
  std::string& out_;
  bool zeroAllowed_;
};

// The characters as UTF-8, for short strings that are compared or shown.
class Utf8Sink {
 public:
  explicit Utf8Sink(std::string& out) : out_(out) {}
  void Run(const char* bytes, std::size_t count) { out_.append(bytes, count); }
  void Code(char32_t code);

 private:
  std::string& out_;
};

// The refusal of a name's character outside Latin-1, or of U+0000 where a
// name may not hold it.
std::string RefusedCharacterText(char32_t code);

// `text` (UTF-8) in quotes with JSON's escapes, cut short when long.
std::string Quoted(std::string_view text);
// "U+20AC".
std::string CodePointName(char32_t code);
// A name (Latin-1 bytes) for a message: as dump writes it, cut short when long.
std::string ShownName(std::string_view bytes);
// What stands at `at`, for a message: 'x', the character U+00E9, the byte 0xFF
// (not UTF-8), or the end of the text.
std::string FoundText(const char* at, const char* end);

// ------------------------------------------------------------------ inline

namespace detail {

inline int HexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hex digits at `at`, or -1.
inline int HexQuad(const char* at, const char* end) {
  if (end - at < 4) return -1;
  int value = 0;
  for (int k = 0; k < 4; ++k) {
    const int digit = HexDigit(static_cast<unsigned char>(at[k]));
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// The character of more than one byte at `at` (well-formed UTF-8 without
// surrogates, up to U+10FFFF): its length; or, when the bytes are not one,
// minus the count of them up to and with the first that does not fit (or up
// to the end).
inline int Utf8Character(const char* at, const char* end, char32_t& code) {
  const auto lead = static_cast<unsigned char>(*at);
  int more = 0;
  unsigned low = 0x80;
  unsigned high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return -1;
  }
  code = lead & (0x3Fu >> more);
  for (int k = 1; k <= more; ++k) {
    if (at + k == end) return -k;
    const auto c = static_cast<unsigned char>(at[k]);
    if (c < low || c > high) return -(k + 1);
    code = (code << 6) | (c & 0x3Fu);
    low = 0x80;
    high = 0xBF;
  }
  return more + 1;
}

}  // namespace detail

template <typename Sink>
StringScan ScanJsonString(const char* at, const char* end, std::int64_t longest, Sink& sink) {
  std::int64_t count = 0;
  for (;;) {
    const char* run = at;
    const std::int64_t room = longest - count;
    const char* const runEnd = end - at > room ? at + room : end;
    while (run < runEnd) {
      const auto c = static_cast<unsigned char>(*run);
      if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
      ++run;
    }
    if (run != at) {
      sink.Run(at, static_cast<std::size_t>(run - at));
      count += run - at;
      at = run;
    }
    if (at == end) return {at, StringFault::kUnclosed, count};
    const auto c = static_cast<unsigned char>(*at);
    if (c == '"') return {at + 1, StringFault::kNone, count};
    if (count >= longest) return {at, StringFault::kTooLong, count};
    char32_t code = 0;
    if (c == '\\') {
      if (end - at < 2) return {at, StringFault::kEscape, count};
      int length = 2;
      switch (at[1]) {
        case '"':
        case '\\':
        case '/':
          code = static_cast<unsigned char>(at[1]);
          break;
        case 'b':
          code = '\b';
          break;
        case 'f':
          code = '\f';
          break;
        case 'n':
          code = '\n';
          break;
        case 'r':
          code = '\r';
          break;
        case 't':
          code = '\t';
          break;
        case 'u': {
          const int first = detail::HexQuad(at + 2, end);
          if (first < 0) return {at, StringFault::kHexDigits, count};
          length = 6;
          code = static_cast<char32_t>(first);
          if (first >= 0xDC00 && first <= 0xDFFF) return {at, StringFault::kLoneLowSurrogate, count};
          if (first >= 0xD800 && first <= 0xDBFF) {
            if (end - at < 8 || at[6] != '\\' || at[7] != 'u') return {at, StringFault::kLoneHighSurrogate, count};
            const int second = detail::HexQuad(at + 8, end);
            if (second < 0) return {at + 6, StringFault::kHexDigits, count};
            if (second < 0xDC00 || second > 0xDFFF) return {at, StringFault::kLoneHighSurrogate, count};
            code = static_cast<char32_t>(0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00));
            length = 12;
          }
          break;
        }
        default:
          return {at, StringFault::kEscape, count};
      }
      at += length;
    } else if (c < 0x20) {
      return {at, StringFault::kControl, count};
    } else {
      const int length = detail::Utf8Character(at, end, code);
      if (length < 0) return {at, StringFault::kUtf8, count};
      at += length;
    }
    sink.Code(code);
    ++count;
  }
}

}  // namespace orbel::json
