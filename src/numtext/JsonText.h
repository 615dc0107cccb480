#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace orbel {

// The texts of values in the JSON that madtool dump writes and the keyframe
// clipboard holds, independent of the process locale.

// The longest text of one number: a double's shortest form is at most 24
// characters ("-2.2250738585072014e-308"), a quoted special value 11.
inline constexpr std::size_t kLongestJsonNumber = 32;
// The longest text of one byte of a name: \u00XX.
inline constexpr std::size_t kLongestJsonNameByte = 6;

// The JSON text of one number at `at`, which has room for kLongestJsonNumber
// characters; returns its end. Finite numbers are the shortest text that
// reads back to the same float or double (std::to_chars), except that a
// negative zero is "-0.0": many JSON readers would take "-0" for the integer
// 0 and lose the sign. NaN and the infinities are the strings "NaN",
// "Infinity" and "-Infinity", in their quotes.
template <typename Number>
char* PutJsonNumber(char* at, Number value) {
  static_assert(std::is_same_v<Number, double> || std::is_same_v<Number, float> ||
                std::is_same_v<Number, std::int32_t>);
  if constexpr (std::is_floating_point_v<Number>) {
    auto put = [&](std::string_view text) {
      std::memcpy(at, text.data(), text.size());
      return at + text.size();
    };
    if (std::isnan(value)) return put("\"NaN\"");
    if (std::isinf(value)) return put(value > 0 ? "\"Infinity\"" : "\"-Infinity\"");
    if (value == 0 && std::signbit(value)) return put("-0.0");
  }
  return std::to_chars(at, at + kLongestJsonNumber, value).ptr;
}

// The JSON text of one byte of a name, decoded as Latin-1, at `at`, which has
// room for kLongestJsonNameByte characters; returns its end. Control
// characters are escaped, also DEL and the C1 controls that JSON would let
// through, so that the text is safe on a terminal; bytes above 127 become the
// UTF-8 form of their Latin-1 character.
inline char* PutJsonNameByte(char* at, char c) {
  static constexpr const char* kHex = "0123456789abcdef";
  const auto byte = static_cast<unsigned char>(c);
  auto put2 = [&](char a, char b) {
    at[0] = a;
    at[1] = b;
    return at + 2;
  };
  switch (byte) {
    case '"':
      return put2('\\', '"');
    case '\\':
      return put2('\\', '\\');
    case '\b':
      return put2('\\', 'b');
    case '\f':
      return put2('\\', 'f');
    case '\n':
      return put2('\\', 'n');
    case '\r':
      return put2('\\', 'r');
    case '\t':
      return put2('\\', 't');
    default:
      if (byte < 0x20 || (byte >= 0x7F && byte <= 0x9F)) {
        std::memcpy(at, "\\u00", 4);
        at[4] = kHex[byte >> 4];
        at[5] = kHex[byte & 15];
        return at + 6;
      }
      if (byte < 0x80) {
        *at = c;
        return at + 1;
      }
      return put2(static_cast<char>(0xC0 | (byte >> 6)), static_cast<char>(0x80 | (byte & 0x3F)));
  }
}

// The same as strings.
std::string JsonNumberText(double value);
std::string JsonNumberText(float value);
std::string JsonNumberText(std::int32_t value);
// A name in quotes, its bytes decoded as Latin-1, with JSON's escapes.
std::string JsonStringText(std::string_view bytes);

}  // namespace orbel
