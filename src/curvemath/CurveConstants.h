#pragma once

namespace orbel {

// Pi as a single-precision float. The curve routines widen this one value
// wherever they need pi; none of them uses a double-precision pi.
inline constexpr float kPi = 3.14159265358979323846f;  // 3.1415927410125732 widened

// The angle of a vertical tangent, computed in double from the float pi:
// 1.5707963705062866.
inline constexpr double kQuarterTurnRadians = static_cast<double>(kPi) / 2.0;

// One full turn in radians as a single-precision float: 6.2831854820251465
// widened, exactly twice kPi.
inline constexpr float kFullTurnRadians = 6.28318530717958647692f;

inline constexpr double kFullTurnDegrees = 360.0;
inline constexpr double kDegreesPerHalfTurn = 180.0;

}  // namespace orbel
