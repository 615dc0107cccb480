#include "NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string_view>

namespace orbel {

namespace {

// Decimal exponents below this take the exponent form.
constexpr int kSmallestPlainExponent = -5;

std::string NonFiniteText(double value, std::string_view overflowText) {
  if (std::isnan(value)) return "NaN";
  std::string text;
  if (value < 0) text.push_back('-');
  text.append(overflowText);
  return text;
}

// Shared by both general texts: `value` is finite and nonzero, `digitLimit`
// is the number of significant digits kept.
std::string FiniteGeneralText(double value, int digitLimit) {
  // "-d.ddddddde-XXX" at most; the conversion never uses the locale.
  char buffer[64];
  const auto written =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, digitLimit - 1);
  const std::string_view scientific(buffer, static_cast<std::size_t>(written.ptr - buffer));

  const bool negative = scientific.front() == '-';
  const std::size_t ePos = scientific.find('e');
  std::string digits;
  for (const char c : scientific.substr(negative ? 1 : 0, ePos - (negative ? 1 : 0))) {
    if (c != '.') digits.push_back(c);
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  int exponent = 0;
  std::string_view exponentText = scientific.substr(ePos + 1);
  if (exponentText.front() == '+') exponentText.remove_prefix(1);
  std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);

  std::string text;
  if (negative) text.push_back('-');
  if (exponent < kSmallestPlainExponent || exponent >= digitLimit) {
    text.push_back(digits.front());
    if (digits.size() > 1) {
      text.push_back('.');
      text.append(digits, 1);
    }
    text.push_back('E');
    text.push_back(exponent < 0 ? '-' : '+');
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) text.push_back('0');
    char exponentDigits[8];
    const auto end = std::to_chars(exponentDigits, exponentDigits + sizeof exponentDigits, magnitude);
    text.append(exponentDigits, end.ptr);
  } else if (exponent < 0) {
    text.append("0.");
    text.append(static_cast<std::size_t>(-exponent - 1), '0');
    text.append(digits);
  } else {
    const auto integerDigits = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= integerDigits) {
      text.append(digits);
      text.append(integerDigits - digits.size(), '0');
    } else {
      text.append(digits, 0, integerDigits);
      text.push_back('.');
      text.append(digits, integerDigits);
    }
  }
  return text;
}

// Is `value` exactly halfway between two thousandths? Such a value has four
// decimals ending in 5, and since 10^4 = 16 * 625 a binary value can only be
// that when 16 * value is an odd integer.
bool IsThousandthTie(double value) {
  if (!(std::fabs(value) < 0x1p49)) return false;  // from 2^49 on, 16 * value is even or fractionless
  const double sixteenths = value * 16.0;          // exact: a power-of-two scaling
  return sixteenths == std::trunc(sixteenths) && std::fmod(sixteenths, 2.0) != 0.0;
}

}  // namespace

std::string GeneralNumberText(double value) {
  if (!std::isfinite(value)) return NonFiniteText(value, "1E+309");
  if (value == 0) return "0";
  return FiniteGeneralText(value, kDoubleTextDigits);
}

std::string GeneralNumberText(float value) {
  if (!std::isfinite(value)) return NonFiniteText(static_cast<double>(value), "1E+39");
  if (value == 0) return "0";
  // Widening is exact, so the digits are those of the float itself.
  return FiniteGeneralText(static_cast<double>(value), kFloatTextDigits);
}

std::string ShortFixedText(double value, int decimals) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // The longest fixed text of a double: 309 integer digits, a sign, a period
  // and the decimals.
  char buffer[340];
  const auto written =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, std::clamp(decimals, 0, 17));
  std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
  if (text.find('.') != std::string_view::npos) {
    while (text.back() == '0') text.remove_suffix(1);
    if (text.back() == '.') text.remove_suffix(1);
  }
  if (text == "-0") text = "0";
  return std::string(text);
}

std::string ThreeDecimalText(double value) {
  if (!std::isfinite(value)) return NonFiniteText(value, "1E+309");
  // On an exact tie, the neighbouring double away from zero lies just past
  // the tie and rounds the same way as halves away from zero.
  if (IsThousandthTie(value))
    value = std::nextafter(value, std::copysign(std::numeric_limits<double>::infinity(), value));
  // 309 integer digits, a sign, a period and three decimals at most.
  char buffer[328];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
  std::string text(buffer, written.ptr);
  if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  return text;
}

std::string RoundTripText(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buffer[32];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, written.ptr);
}

std::string DecimalText(int32_t value) {
  char buffer[16];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, written.ptr);
}

}  // namespace orbel
