/*
 * Builds JSON texts as strings: the header's writers fill a buffer sized for the longest case, and
 * only the written part is kept.
 */
#include "JsonText.h"

namespace orbel {

namespace {

template <typename Number>
std::string NumberText(Number value) {
  char text[kLongestJsonNumber];
  return std::string(text, PutJsonNumber(text, value));
}

}  // namespace

std::string JsonNumberText(double value) { return NumberText(value); }
std::string JsonNumberText(float value) { return NumberText(value); }
std::string JsonNumberText(std::int32_t value) { return NumberText(value); }

std::string JsonStringText(std::string_view bytes) {
  // PutJsonNameByte checks no bounds, so the worst case is reserved: 2 bytes get 2 * 6 + 2 = 14
  // characters, quotes included.
  std::string text(bytes.size() * kLongestJsonNameByte + 2, '\0');
  char* to = text.data();
  *to++ = '"';
  for (char c : bytes) to = PutJsonNameByte(to, c);
  *to++ = '"';
  text.resize(static_cast<std::size_t>(to - text.data()));
  return text;
}

}  // namespace orbel
