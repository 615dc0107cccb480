#include "MadJsonNumbers.h"

#include <charconv>
#include <optional>
#include <system_error>

namespace orbel::json {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A sound JSON number's text taken apart: -?int(.frac)?([eE][+-]?exp)?.
class DecimalText {
 public:
  explicit DecimalText(std::string_view text) {
    if (!text.empty() && text.front() == '-') text.remove_prefix(1);
    const std::size_t e = text.find_first_of("eE");
    if (e != std::string_view::npos) {
      exponent_ = ReadExponent(text.substr(e + 1));
      text = text.substr(0, e);
    }
    const std::size_t point = text.find('.');
    integer_ = text.substr(0, point);
    if (point != std::string_view::npos) fraction_ = text.substr(point + 1);
  }

  bool IsZero() const {
    return integer_.find_first_not_of('0') == std::string_view::npos &&
           fraction_.find_first_not_of('0') == std::string_view::npos;
  }
  // The power of ten of the first nonzero digit (0 for 1 up to 9.99..., -1 for
  // 0.1 up to 0.99...). Not for zero.
  std::int64_t LeadingPower() const {
    if (const std::size_t i = integer_.find_first_not_of('0'); i != std::string_view::npos) return IntegerPower(i);
    return FractionPower(fraction_.find_first_not_of('0'));
  }
  // The power of ten of the last nonzero digit: the value is an integer when
  // it is at least 0. Not for zero.
  std::int64_t TrailingPower() const {
    if (const std::size_t j = fraction_.find_last_not_of('0'); j != std::string_view::npos) return FractionPower(j);
    return IntegerPower(integer_.find_last_not_of('0'));
  }

 private:
  // Exponents are kept within ±10^15: far beyond any double, and the digit
  // positions added to them cannot overflow.
  static constexpr std::int64_t kExponentBound = 1'000'000'000'000'000;

  static std::int64_t ReadExponent(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
      negative = text.front() == '-';
      text.remove_prefix(1);
    }
    std::int64_t value = 0;
    for (char c : text) {
      value = value * 10 + (c - '0');
      if (value >= kExponentBound) {
        value = kExponentBound;
        break;
      }
    }
    return negative ? -value : value;
  }
  std::int64_t IntegerPower(std::size_t i) const {
    return static_cast<std::int64_t>(integer_.size() - 1 - i) + exponent_;
  }
  std::int64_t FractionPower(std::size_t j) const { return exponent_ - 1 - static_cast<std::int64_t>(j); }

  std::string_view integer_;
  std::string_view fraction_;
  std::int64_t exponent_ = 0;
};

// The float or double nearest to the decimal text, rounded once.
template <typename Float>
NumberFault NearestFloat(std::string_view text, Float& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc() && end == text.data() + text.size()) return NumberFault::kNone;
  // from_chars refuses a result that rounds to zero as well as one that rounds
  // to an infinity. A number below 1 in size cannot be the second kind: its
  // nearest value is the zero of its sign.
  if (error == std::errc::result_out_of_range && DecimalText(text).LeadingPower() < 0) {
    value = text.front() == '-' ? -Float(0) : Float(0);
    return NumberFault::kNone;
  }
  return NumberFault::kOutOfRange;
}

NumberFault InInt32(std::int64_t number, std::int32_t& value) {
  if (number < std::numeric_limits<std::int32_t>::min() || number > std::numeric_limits<std::int32_t>::max())
    return NumberFault::kOutOfRange;
  value = static_cast<std::int32_t>(number);
  return NumberFault::kNone;
}

}  // namespace

NumberExtent ScanJsonNumber(std::string_view text) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* at = begin;
  auto broken = [&](NumberGrammar grammar) { return NumberExtent{static_cast<std::size_t>(at - begin), grammar}; };
  if (at < end && *at == '-') ++at;
  if (at == end || !IsDigit(*at)) return broken(NumberGrammar::kNoDigit);
  if (*at == '0') {
    ++at;
    if (at < end && IsDigit(*at)) return broken(NumberGrammar::kLeadingZero);
  } else {
    while (at < end && IsDigit(*at)) ++at;
  }
  if (at < end && *at == '.') {
    ++at;
    if (at == end || !IsDigit(*at)) return broken(NumberGrammar::kNoFractionDigit);
    while (at < end && IsDigit(*at)) ++at;
  }
  if (at < end && (*at == 'e' || *at == 'E')) {
    ++at;
    if (at < end && (*at == '+' || *at == '-')) ++at;
    if (at == end || !IsDigit(*at)) return broken(NumberGrammar::kNoExponentDigit);
    while (at < end && IsDigit(*at)) ++at;
  }
  return broken(NumberGrammar::kSound);
}

const char* NumberGrammarText(NumberGrammar grammar) {
  switch (grammar) {
    case NumberGrammar::kSound:
      return "";
    case NumberGrammar::kNoDigit:
      return "expected a digit";
    case NumberGrammar::kLeadingZero:
      return "expected '.', 'e' or the end of the number after a leading 0";
    case NumberGrammar::kNoFractionDigit:
      return "expected a digit after the decimal point";
    case NumberGrammar::kNoExponentDigit:
      return "expected a digit in the exponent";
  }
  return "";
}

NumberFault ToFloat(std::string_view number, float& value) { return NearestFloat(number, value); }
NumberFault ToFloat(std::string_view number, double& value) { return NearestFloat(number, value); }

NumberFault ToInt32(std::string_view number, std::int32_t& value) {
  // Plain integers of up to 10 digits, the usual kind, fit an int64 as they are.
  const bool negative = number.front() == '-';
  const std::string_view digits = number.substr(negative ? 1 : 0);
  if (digits.size() <= 10) {
    std::int64_t magnitude = 0;
    std::size_t i = 0;
    for (; i < digits.size() && IsDigit(digits[i]); ++i) magnitude = magnitude * 10 + (digits[i] - '0');
    if (i == digits.size()) return InInt32(negative ? -magnitude : magnitude, value);
  }
  // A fraction or an exponent, or many digits: the value decides.
  const DecimalText decimal(number);
  if (decimal.IsZero()) {
    value = 0;
    return NumberFault::kNone;
  }
  if (decimal.TrailingPower() < 0) return NumberFault::kNotAnInteger;
  if (decimal.LeadingPower() > 9) return NumberFault::kOutOfRange;
  // An integer below 10^10: the nearest double is the integer itself.
  double nearest = 0;
  std::from_chars(number.data(), number.data() + number.size(), nearest);
  return InInt32(static_cast<std::int64_t>(nearest), value);
}

std::string ShownNumber(std::string_view number) {
  constexpr std::size_t kLongest = 40;
  return number.size() <= kLongest ? std::string(number) : std::string(number.substr(0, kLongest)) + "...";
}

std::string IntegerText(std::int64_t value) {
  char text[24];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

}  // namespace orbel::json
