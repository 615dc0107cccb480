/*
 * Matches curve names by their final axis letter, whose case is ignored, and the stem before it,
 * whose case counts.
 */
#include "CurveNames.h"

namespace orbel::ui {

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

char AxisLetter(std::string_view name) {
  if (name.empty()) return 0;
  const char last = name.back();
  const char lower = Lower(last);
  return lower == 'x' || lower == 'y' || lower == 'z' ? last : 0;
}

bool AreAxisSiblings(std::string_view a, std::string_view b) {
  // Bare "X" and "Y" have no stem to share.
  if (a.size() != b.size() || a.size() < 2) return false;
  const char x = AxisLetter(a);
  const char y = AxisLetter(b);
  // AxisLetter keeps the case, so fold it here: RotateX and Rotatex are the same axis.
  if (x == 0 || y == 0 || Lower(x) == Lower(y)) return false;
  return a.substr(0, a.size() - 1) == b.substr(0, b.size() - 1);
}

}  // namespace orbel::ui
