#pragma once

// The numbers of the JSON that `madtool build` reads: the grammar of a number's
// text, and its value in the type of its field, converted once from that text.

#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace orbel::json {

// How the text of a number ends (RFC 8259: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?).
enum class NumberGrammar : std::uint8_t {
  kSound,            // a whole number, maybe followed by something else
  kNoDigit,          // no digit at the start or after the minus sign
  kLeadingZero,      // a digit after a leading 0
  kNoFractionDigit,  // no digit after the decimal point
  kNoExponentDigit,  // no digit in the exponent
};

struct NumberExtent {
  std::size_t length = 0;  // of the number when sound, else where the grammar broke
  NumberGrammar grammar = NumberGrammar::kSound;
};

// The number at the start of `text`.
NumberExtent ScanJsonNumber(std::string_view text);

// What the description of a broken number says after "invalid number: ".
const char* NumberGrammarText(NumberGrammar grammar);

enum class NumberFault : std::uint8_t { kNone, kOutOfRange, kNotAnInteger };

// `number` is a sound JSON number (ScanJsonNumber), all of it.
//
// A float or double field takes the value nearest to the decimal text, rounded
// once; one too small for the type is a zero of its sign, one that would round
// to an infinity is out of range.
NumberFault ToFloat(std::string_view number, float& value);
NumberFault ToFloat(std::string_view number, double& value);
// An integer field takes an integral value in signed 32 bits, in any notation
// (1.0, 1e2, 100e-2).
NumberFault ToInt32(std::string_view number, std::int32_t& value);

// The strings a float or double field takes besides numbers: "Infinity",
// "-Infinity" and "NaN" (the standard quiet NaN).
inline constexpr std::int64_t kLongestSpecialValue = 9;  // "-Infinity"
template <typename Float>
std::optional<Float> SpecialValue(std::string_view text) {
  if (text == "Infinity") return std::numeric_limits<Float>::infinity();
  if (text == "-Infinity") return -std::numeric_limits<Float>::infinity();
  if (text == "NaN") return std::numeric_limits<Float>::quiet_NaN();
  return std::nullopt;
}

// The quick reading of the usual numbers, tried before the rules above. A
// number token runs from its first byte to white space or the end; each gives
// false where the token needs ScanJsonNumber and ToInt32 or ToFloat (a fault,
// a fraction or an exponent in an integer, a value out of range).
//
// A plain integer of up to 10 digits.
inline bool QuickInteger(std::string_view token, std::int64_t& value) {
  const char* at = token.data();
  const char* const end = at + token.size();
  const bool negative = *at == '-';
  at += negative ? 1 : 0;
  const char* const digits = at;
  std::int64_t magnitude = 0;
  while (at < end && static_cast<unsigned char>(*at - '0') < 10 && at - digits < 10) {
    magnitude = magnitude * 10 + (*at - '0');
    ++at;
  }
  if (at == digits || (*digits == '0' && at - digits > 1)) return false;
  if (at < end && *at != ' ' && *at != '\n' && *at != '\r' && *at != '\t') return false;
  value = negative ? -magnitude : magnitude;
  return true;
}
// The float or double of a number without a fault, in range: what from_chars
// takes whole, less what it takes and JSON does not (no digit first, a
// leading 0 followed by digits, a decimal point without a digit after it; a
// second point, or an exponent without digits, it does not take whole).
template <typename Float>
bool QuickFloat(std::string_view token, Float& value) {
  while (!token.empty() &&
         (token.back() == ' ' || token.back() == '\n' || token.back() == '\r' || token.back() == '\t'))
    token.remove_suffix(1);
  const char* const end = token.data() + token.size();
  const char* at = token.data() + (!token.empty() && token.front() == '-' ? 1 : 0);
  auto digit = [](char c) { return static_cast<unsigned char>(c - '0') < 10; };
  if (at == end || !digit(*at) || (*at == '0' && at + 1 < end && digit(at[1]))) return false;
  while (at < end && digit(*at)) ++at;
  if (at < end && *at == '.' && (at + 1 == end || !digit(at[1]))) return false;
  const auto [stop, error] = std::from_chars(token.data(), end, value);
  return error == std::errc() && stop == end;
}

// The float nearest to a decimal number, given the double nearest to it: that
// double rounded to a float. Two roundings give the float of one except where
// the double is exactly halfway between two floats: every such halfway point
// is a double, so none lies strictly between the number and its nearest
// double. False there (from_chars reads the text itself), and outside the
// normal floats.
inline bool NearestFloatOf(double nearest, float& value) {
  const double size = nearest < 0 ? -nearest : nearest;
  if (!(size >= static_cast<double>(std::numeric_limits<float>::min()) &&
        size <= static_cast<double>(std::numeric_limits<float>::max())))
    return false;
  // Of a double in the range of normal floats, the 29 bits below a float's
  // precision: a 1 and 28 zeros is halfway between two floats.
  constexpr std::uint64_t kBelowFloat = (std::uint64_t{1} << 29) - 1;
  if ((std::bit_cast<std::uint64_t>(nearest) & kBelowFloat) == std::uint64_t{1} << 28) return false;
  value = static_cast<float>(nearest);
  return true;
}

// A number's text for a message, cut short when long.
std::string ShownNumber(std::string_view number);

// A whole number as decimal text.
std::string IntegerText(std::int64_t value);

}  // namespace orbel::json
