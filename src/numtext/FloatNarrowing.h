#pragma once

namespace orbel {

// The 32-bit float nearest to `value` (ties to even). A value whose nearest
// float would lie beyond the largest float, that is a magnitude from
// 2^128 - 2^103 upwards, becomes an infinity of its sign; infinities stay
// infinities and NaN stays NaN. Magnitudes below the smallest float become
// subnormal floats or a zero of their sign.
float NarrowToFloat(double value);

}  // namespace orbel
