#pragma once

namespace orbel {

// Radians to degrees for the Value box of rotation curves: x / pi * 180 in
// double with the float pi widened, then whole turns of 360 taken off or
// added one at a time until the result lies in 0..360. Both ends are kept:
// exactly 360 (720, ...) stays 360, and -360 becomes 0.
//
// Bounds: infinities and NaN come back unchanged. A value more than
// kDirectStepTurns turns away from the range is first brought near it with
// an exact floating-point remainder, which gives exactly what stepping
// would give wherever every step is exact (below 2^56 degrees) and ends at
// once where stepping would take too long or never end. Radians so large
// that the degrees overflow are reduced in half turns first.
double RadToDeg(double radians);

// Degrees to radians for the Value box of rotation curves: x / 180 * pi in
// double with the float pi widened, then the widened float full turn
// 6.2831854820251465 taken off while the result rounded to a float exceeds
// the float full turn 6.2831855, or added while the result is negative. A
// result whose float is 6.2831855 stays, so 360 and 720 degrees both give
// 6.2831854820251465; the result lies in 0..6.2831855 (its float).
//
// Bounds: infinities and NaN come back unchanged; far values are reduced with
// a remainder as in RadToDeg (exactly the stepped result below 2^32 radians),
// so that the float comparison is never made outside the float range.
double DegToRad(double degrees);

// The angle in degrees that the Value box shows and the graph draws for the
// radians a rotation curve stores, and the radians a typed or dragged angle in
// degrees is stored as: the first steps of RadToDeg and DegToRad (x / pi *
// 180 and x / 180 * pi in double, with the float pi widened), without their
// reduction by whole turns, so -30 degrees is stored as -0.5235988 and a
// stored -0.5 is shown as -28.648. Infinities and NaN pass through.
double DegreesOf(double radians);
double RadiansOf(double degrees);

// Values within this many turns of the range are reduced one turn at a time.
inline constexpr double kDirectStepTurns = 1000.0;

}  // namespace orbel
