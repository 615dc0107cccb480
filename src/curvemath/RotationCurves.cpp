/*
 * Recognises rotation curves by a substring search on the name, folding only ASCII capitals.
 */
#include "RotationCurves.h"

namespace orbel {

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool IsRotationCurveName(std::string_view shownName) {
  constexpr std::string_view kRotate = "rotate";
  // Adding to i, not subtracting from the size, avoids unsigned wraparound for names shorter than
  // the word.
  for (std::size_t i = 0; i + kRotate.size() <= shownName.size(); ++i) {
    std::size_t k = 0;
    while (k < kRotate.size() && Lower(shownName[i + k]) == kRotate[k]) ++k;
    if (k == kRotate.size()) return true;
  }
  return false;
}

}  // namespace orbel
