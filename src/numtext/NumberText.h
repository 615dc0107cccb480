#pragma once

#include <cstdint>
#include <string>

namespace orbel {

// Significant digits kept by the general number text.
inline constexpr int kDoubleTextDigits = 15;
inline constexpr int kFloatTextDigits = 7;

// General number text, the way a float is written into an edit box.
//
// The value is rounded to kDoubleTextDigits (for a double) or kFloatTextDigits
// (for a float) significant digits, ties to even on the exact binary value,
// and trailing zeros are dropped: 1, 0.5, -2.25, 0.7071068. Let X be the
// decimal exponent of the rounded value (the power of ten of its first digit).
// For -5 <= X < digit limit the text is plain: digits, a period only when a
// fraction remains, a 0 before the period for magnitudes below 1 (0.00001,
// 123456789012345, 1234567). Otherwise it takes the exponent form: the digits
// with a period after the first, a capital E, the exponent's sign and at
// least two exponent digits (1E-06, -4.371139E-08, 1E+15, 1.234568E+07,
// 4.94065645841247E-324).
//
// Always a period as separator, never a plus sign before the number, no
// grouping, no blanks, independent of the process locale. Zero of either sign
// is "0". An infinity is written as the smallest power of ten that reads back
// as that infinity: "1E+309" / "-1E+309" for a double, "1E+39" / "-1E+39" for
// a float (once narrowed to a float), so showing a value and reading the box
// back keeps it. NaN is "NaN", which reads back as 0.
std::string GeneralNumberText(double value);
std::string GeneralNumberText(float value);

// Text of at most `decimals` decimals (0 to 17) for a readout: the value
// rounded to that many (to_chars' fixed form), trailing zeros and a trailing
// period dropped, no minus sign on a value that rounds to zero (0.4167, 12.5,
// 3, 0, -2). Infinities are "inf" and "-inf", NaN is "nan".
std::string ShortFixedText(double value, int decimals);

// Fixed text with exactly three decimals: the exact value rounded to the
// nearest thousandth, exact ties away from zero (0.0625 gives 0.063), with a
// 0 before the period below 1 and every integer digit written out (0.000,
// 0.500, -1.500, 90.000, 1e20 gives 100000000000000000000.000). A value that
// rounds to zero is "0.000" without a minus sign. Infinities and NaN are
// written as by the general number text of a double.
std::string ThreeDecimalText(double value);

// The shortest decimal text that reads back (with std::from_chars) as the same
// double: 0.1, -2.5, 1e+20, 5e-324; a negative zero is "-0". Infinities are
// "inf" and "-inf", NaN is "nan". Independent of the process locale. For
// output that other programs read, where the edit boxes' 15 digits would lose
// bits.
std::string RoundTripText(double value);

// Decimal text of a whole number: digits, a leading minus sign when negative,
// no grouping, no leading zeros (0, 42, -2147483648).
std::string DecimalText(int32_t value);

}  // namespace orbel
