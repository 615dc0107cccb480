#pragma once

#include <string_view>

namespace orbel {

// The lenient number reading of every numeric edit box.
//
// Blanks, tabs and line feeds are skipped wherever they stand, also between
// digits ("3 4" reads 34, "- 1 000" reads -1000); no other character is
// skipped. Then the longest leading part that forms a number is read:
//   [+|-] digits [. digits] [(E|e|D|d) [+|-] digits]
// with at least one digit before or after the period ("5.", ".5", "-.5"). An
// exponent letter counts only when digits follow it, so "1e" and "1e+" read 1.
// The period is always the decimal separator, whatever the process locale;
// a comma ends the number ("1,5" reads 1).
//
// A text that starts with &H or &O (either case) reads the hexadecimal or octal
// digits behind it as a non-negative integer of any length ("&HFFFFFFFF" reads
// 4294967295, not -1); no sign is taken there, and "&H" without digits reads 0.
//
// The result is the double nearest to the number read, however many digits the
// text has. A magnitude beyond the double range gives an infinity of its sign;
// a magnitude too small for a double gives 0. A text that does not start with
// a number gives 0, and every zero result is +0 ("-0" reads +0).
double ParseLeadingNumber(std::string_view text);

}  // namespace orbel
