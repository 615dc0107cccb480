/*
 * Maps document bytes to screen characters and back through one shared table, kHighControls, so
 * that both directions agree. Bytes outside 0x80 to 0x9F bypass the table and keep their code.
 */
#include "ScreenText.h"

#include <array>
#include <cstdint>

namespace orbel::ui {

namespace {

// The characters of the bytes 0x80 to 0x9F; an undefined byte keeps its own code.
constexpr std::array<char16_t, 32> kHighControls = {
    u'\u20AC', u'\u0081', u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\u008D', u'\u017D', u'\u008F',
    u'\u0090', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', u'\u009D', u'\u017E', u'\u0178',
};

// The search undoes the table lookup of ToScreenText: U+20AC at index 0 gives 0x80, U+2122 at
// index 25 gives 0x99. U+0080 is in neither range nor table and becomes '?'.
char ByteOf(char32_t character) {
  if (character < 0x80 || (character >= 0xA0 && character <= 0xFF)) return static_cast<char>(character);
  for (std::size_t i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] == character) return static_cast<char>(0x80 + i);
  }
  return '?';
}

}  // namespace

QString ToScreenText(std::string_view bytes) {
  // One character per byte, so the loop fills the whole uninitialized string.
  QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  QChar* out = text.data();
  for (char byte : bytes) {
    // Where char is signed, byte 0x80 is negative and would miss the range test without this cast.
    const auto code = static_cast<std::uint8_t>(byte);
    *out++ = (code >= 0x80 && code < 0xA0) ? QChar(kHighControls[code - 0x80]) : QChar(static_cast<char16_t>(code));
  }
  return text;
}

std::string FromScreenText(const QString& text) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(text.size()));
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    // A character beyond the basic plane is one character, and one '?'.
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      bytes.push_back('?');
      ++i;
      continue;
    }
    // An unpaired surrogate gets here too and becomes '?'.
    bytes.push_back(ByteOf(c.unicode()));
  }
  return bytes;
}

}  // namespace orbel::ui
