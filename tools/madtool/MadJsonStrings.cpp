/*
 * Turns the results of string scanning into words for messages: what is wrong with a string, what
 * stands at a place in the text, and names or strings quoted and cut to a bounded length. The
 * checking itself is done by ScanJsonString; StringFaultText takes its StringScan and reads the
 * bytes at `stop` again, so the scanned text must still be in memory. Utf8Sink works during the
 * scan instead, encoding the characters it is handed.
 */
#include "MadJsonStrings.h"

#include "JsonText.h"

namespace orbel::json {

namespace {

constexpr const char* kHex = "0123456789ABCDEF";

std::string ByteName(unsigned char byte) {
  std::string name = "0x";
  name += kHex[byte >> 4];
  name += kHex[byte & 15];
  return name;
}

// The bytes from `at` on, up to `count` of them, as 0xNN 0xNN ...
std::string ByteNames(const char* at, const char* end, int count) {
  std::string names;
  for (int k = 0; k < count && at + k < end; ++k) {
    if (k > 0) names += ' ';
    names += ByteName(static_cast<unsigned char>(at[k]));
  }
  return names;
}

}  // namespace

// The top bits go into a lead byte that tells the length, the others into bytes of six bits each:
// U+20AC gives 0xE2 0x82 0xAC. ScanJsonString joins surrogate pairs before it calls this, so
// surrogates are not looked for here.
void Utf8Sink::Code(char32_t code) {
  auto put = [&](unsigned value) { out_.push_back(static_cast<char>(static_cast<unsigned char>(value))); };
  if (code < 0x80) {
    put(code);
  } else if (code < 0x800) {
    put(0xC0 | (code >> 6));
    put(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    put(0xE0 | (code >> 12));
    put(0x80 | ((code >> 6) & 0x3F));
    put(0x80 | (code & 0x3F));
  } else {
    put(0xF0 | (code >> 18));
    put(0x80 | ((code >> 12) & 0x3F));
    put(0x80 | ((code >> 6) & 0x3F));
    put(0x80 | (code & 0x3F));
  }
}

std::string StringFaultText(const StringScan& scan, const char* end) {
  const char* at = scan.stop;
  switch (scan.fault) {
    case StringFault::kNone:
    case StringFault::kTooLong:
      return "";
    case StringFault::kControl:
      return "the control character " + CodePointName(static_cast<unsigned char>(*at)) + " must be escaped";
    case StringFault::kEscape:
      if (end - at < 2) return "the text ends after a backslash";
      return "a backslash must be followed by one of \"\\/bfnrtu, found " + FoundText(at + 1, end);
    case StringFault::kHexDigits:
      return "\\u must be followed by four hex digits";
    case StringFault::kLoneLowSurrogate:
      // Four bytes can be copied without a look at `end`, since the scan reports a lone surrogate
      // only after HexQuad has accepted its digits.
      return "\\u" + std::string(at + 2, 4) + " is the second half of a surrogate pair without the first";
    case StringFault::kLoneHighSurrogate:
      return "\\u" + std::string(at + 2, 4) +
             " is the first half of a surrogate pair, not followed by \\uDC00 to \\uDFFF";
    case StringFault::kUtf8: {
      char32_t code = 0;
      // The scan does not keep how many bytes are bad, so they are decoded again: 0xE2 0x28
      // returns -2 and both are named, while 0xE2 at the end of the text returns -1.
      const int count = -detail::Utf8Character(at, end, code);
      return (count == 1 ? "the byte " : "the bytes ") + ByteNames(at, end, count) + (count == 1 ? " is" : " are") +
             " not well-formed UTF-8";
    }
    case StringFault::kUnclosed:
      return "the text ends before the closing quote";
  }
  return "";
}

std::string RefusedCharacterText(char32_t code) {
  if (code == 0) return "U+0000 cannot be part of this name (a 0 byte ends a name in the string table)";
  return "the character " + CodePointName(code) + " is outside Latin-1 (U+0000 to U+00FF)";
}

std::string Quoted(std::string_view text) {
  constexpr std::size_t kLongest = 64;
  bool cut = false;
  if (text.size() > kLongest) {
    // With a two-byte character at offsets 63 and 64, `end` moves back to 63 and the character is
    // dropped whole. The limit counts bytes before escaping, so the result can be longer.
    std::size_t end = kLongest;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;  // not inside a character
    text = text.substr(0, end);
    cut = true;
  }
  static const char* hex = "0123456789abcdef";
  std::string quoted = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      quoted += "\\u00";
      quoted += hex[byte >> 4];
      quoted += hex[byte & 15];
    } else {
      quoted += c;
    }
  }
  quoted += cut ? "\"..." : "\"";
  return quoted;
}

std::string CodePointName(char32_t code) {
  std::string name = "U+";
  // At least four digits, and more only where needed: U+00E9, U+1F600, U+10FFFF.
  const int digits = code > 0xFFFF ? (code > 0xFFFFF ? 6 : 5) : 4;
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) name += kHex[(code >> shift) & 15];
  return name;
}

std::string ShownName(std::string_view bytes) {
  constexpr std::size_t kLongest = 64;
  // Latin-1 has one byte a character, so this cut cannot split one and needs no step back as in
  // Quoted.
  if (bytes.size() <= kLongest) return JsonStringText(bytes);
  return JsonStringText(bytes.substr(0, kLongest)) + "...";
}

std::string FoundText(const char* at, const char* end) {
  if (at >= end) return "the end of the text";
  const auto c = static_cast<unsigned char>(*at);
  if (c == '\'') return "\"'\"";
  // A space and 0x7F fall through to the next line and show as U+0020 and U+007F.
  if (c > 0x20 && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
  if (c < 0x80) return "the character " + CodePointName(c);
  char32_t code = 0;
  if (c >= 0xC2 && detail::Utf8Character(at, end, code) > 0) return "the character " + CodePointName(code);
  return "the byte " + ByteName(c) + " (not UTF-8)";
}

}  // namespace orbel::json
