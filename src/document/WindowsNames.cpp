#include "WindowsNames.h"

#include <algorithm>
#include <cctype>

namespace orbel {

namespace {

bool SameLetters(std::string_view text, std::string_view upper) {
  return std::equal(text.begin(), text.end(), upper.begin(), upper.end(), [](char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
  });
}

}  // namespace

bool IsWindowsDeviceName(std::string_view name) {
  // Windows looks at the name up to its first dot (or the colon of a stream),
  // without the spaces before that.
  std::string_view stem = name.substr(0, std::min(name.find_first_of(".:"), name.size()));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  for (std::string_view device : {"NUL", "CON", "PRN", "AUX"}) {
    if (SameLetters(stem, device)) return true;
  }
  if (stem.size() < 4 || !(SameLetters(stem.substr(0, 3), "COM") || SameLetters(stem.substr(0, 3), "LPT")))
    return false;
  const std::string_view number = stem.substr(3);
  if (number.size() == 1) return number[0] >= '1' && number[0] <= '9';
  // The superscript digits 1, 2 and 3 (U+00B9, U+00B2, U+00B3) count too.
  return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

}  // namespace orbel
