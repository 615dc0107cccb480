#include "LeadingNumber.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

namespace orbel {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Walks the text character by character, passing over the characters that the
// reading skips wherever they stand.
class SkippingCursor {
 public:
  explicit SkippingCursor(std::string_view text) : text_(text) { SkipBlanks(); }

  // The current character, or '\0' at the end of the text.
  char Peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  void Advance() {
    ++pos_;
    SkipBlanks();
  }
  std::size_t Position() const { return pos_; }
  void Rewind(std::size_t position) { pos_ = position; }

 private:
  static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
  void SkipBlanks() {
    while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }
bool IsOctalDigit(char c) { return c >= '0' && c <= '7'; }
bool IsHexDigit(char c) { return IsDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Exponent digits beyond this magnitude change nothing: no text is long enough
// for its digits to bring such a power of ten back into the double range.
constexpr int64_t kExponentCeiling = 1'000'000'000'000'000;

// Decimal exponents of the leading digit beyond which the result is certain:
// 10^309 exceeds the largest double, and anything below 10^-325 is less than
// half the smallest subnormal double.
constexpr int64_t kOverflowExponent = 309;
constexpr int64_t kUnderflowExponent = -326;

double ReadDecimal(SkippingCursor& cursor) {
  bool negative = false;
  if (cursor.Peek() == '+' || cursor.Peek() == '-') {
    negative = cursor.Peek() == '-';
    cursor.Advance();
  }

  // The number is kept as significant digits (no leading or trailing zeros)
  // times a power of ten.
  std::string digits;
  int64_t exponent = 0;
  bool anyDigit = false;
  while (IsDecimalDigit(cursor.Peek())) {
    anyDigit = true;
    if (!digits.empty() || cursor.Peek() != '0') digits.push_back(cursor.Peek());
    cursor.Advance();
  }
  if (cursor.Peek() == '.') {
    cursor.Advance();
    while (IsDecimalDigit(cursor.Peek())) {
      anyDigit = true;
      if (!digits.empty() || cursor.Peek() != '0') digits.push_back(cursor.Peek());
      --exponent;
      cursor.Advance();
    }
  }
  if (!anyDigit) return 0.0;

  const char letter = cursor.Peek();
  if (letter == 'e' || letter == 'E' || letter == 'd' || letter == 'D') {
    const std::size_t beforeLetter = cursor.Position();
    cursor.Advance();
    bool negativeExponent = false;
    if (cursor.Peek() == '+' || cursor.Peek() == '-') {
      negativeExponent = cursor.Peek() == '-';
      cursor.Advance();
    }
    if (IsDecimalDigit(cursor.Peek())) {
      int64_t written = 0;
      while (IsDecimalDigit(cursor.Peek())) {
        if (written < kExponentCeiling) written = written * 10 + (cursor.Peek() - '0');
        cursor.Advance();
      }
      exponent += negativeExponent ? -written : written;
    } else {
      cursor.Rewind(beforeLetter);  // "1e", "1e+": the letter is not part of the number
    }
  }

  std::size_t significant = digits.size();
  while (significant > 0 && digits[significant - 1] == '0') --significant;
  if (significant == 0) return 0.0;
  exponent += static_cast<int64_t>(digits.size() - significant);
  digits.resize(significant);

  const int64_t leadingExponent = exponent + static_cast<int64_t>(significant) - 1;
  double magnitude = 0.0;
  if (leadingExponent >= kOverflowExponent) {
    magnitude = kInfinity;
  } else if (leadingExponent <= kUnderflowExponent) {
    return 0.0;
  } else {
    // Digits and exponent are plain ASCII here, so the conversion cannot see
    // anything of the locale, and it rounds correctly for any number of digits.
    digits.push_back('e');
    char exponentText[24];
    const auto written = std::to_chars(exponentText, exponentText + sizeof exponentText, exponent);
    digits.append(exponentText, written.ptr);
    const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (parsed.ec == std::errc::result_out_of_range) {
      if (leadingExponent < 0) return 0.0;
      magnitude = kInfinity;
    }
  }
  return negative ? -magnitude : magnitude;
}

// Rewrites octal digits (no leading zeros) as hexadecimal digits of the same
// integer.
std::string OctalToHex(const std::string& octal) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(octal.size() * 3 / 4 + 1);
  const std::size_t bits = octal.size() * 3;
  unsigned pending = 0;                                               // bits not yet written out
  unsigned pendingCount = static_cast<unsigned>((4 - bits % 4) % 4);  // leading zero bits
  for (const char c : octal) {
    pending = (pending << 3) | static_cast<unsigned>(c - '0');
    pendingCount += 3;
    while (pendingCount >= 4) {
      pendingCount -= 4;
      hex.push_back(kHexDigits[(pending >> pendingCount) & 0xFu]);
    }
    pending &= (1u << pendingCount) - 1u;
  }
  // The leading zero bits that pad the first group may make a 0 digit.
  if (hex.size() > 1 && hex.front() == '0') hex.erase(0, 1);
  return hex;
}

// An integer of any length, written in base 16 or 8 after &H or &O.
double ReadPrefixedInteger(SkippingCursor& cursor, bool hexadecimal) {
  std::string digits;
  for (char c = cursor.Peek(); hexadecimal ? IsHexDigit(c) : IsOctalDigit(c); c = cursor.Peek()) {
    if (!digits.empty() || c != '0') digits.push_back(c);
    cursor.Advance();
  }
  if (digits.empty()) return 0.0;
  if (!hexadecimal) digits = OctalToHex(digits);
  // 257 significant hexadecimal digits make at least 2^1024.
  if (digits.size() > 256) return kInfinity;
  double value = 0.0;
  const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::hex);
  if (parsed.ec == std::errc::result_out_of_range) return kInfinity;
  return value;
}

}  // namespace

double ParseLeadingNumber(std::string_view text) {
  SkippingCursor cursor(text);
  if (cursor.Peek() == '&') {
    cursor.Advance();
    const char base = cursor.Peek();
    if (base != 'H' && base != 'h' && base != 'O' && base != 'o') return 0.0;  // "&", "&12", "&B1"
    cursor.Advance();
    return ReadPrefixedInteger(cursor, base == 'H' || base == 'h');
  }
  return ReadDecimal(cursor);
}

}  // namespace orbel
