#include "AngleConversion.h"

#include <cmath>

#include "CurveConstants.h"

namespace orbel {

namespace {

constexpr double kPiWidened = static_cast<double>(kPi);
constexpr double kFullTurnRadiansWidened = static_cast<double>(kFullTurnRadians);

// Brings a far value to within two turns of the range, landing on the same
// number the one-turn steps would pass through: the remainder of a division
// is exact, and adding one turn back on the side of the original value
// leaves the last step (and its rounding) to the ordinary stepping.
double NearTurn(double remainder, double original, double turn) { return remainder + (original > 0 ? turn : -turn); }

double StepDegrees(double d) {
  for (;;) {
    if (d > kFullTurnDegrees) {
      d -= kFullTurnDegrees;
    } else if (d < 0) {
      d += kFullTurnDegrees;
    } else {
      return d;
    }
  }
}

double StepRadians(double r) {
  for (;;) {
    if (static_cast<float>(r) > kFullTurnRadians) {
      r -= kFullTurnRadiansWidened;
    } else if (r < 0) {
      r += kFullTurnRadiansWidened;
    } else {
      return r;
    }
  }
}

}  // namespace

double DegreesOf(double radians) { return radians / kPiWidened * kDegreesPerHalfTurn; }

double RadiansOf(double degrees) { return degrees / kDegreesPerHalfTurn * kPiWidened; }

double RadToDeg(double radians) {
  if (!std::isfinite(radians)) return radians;
  double d = radians / kPiWidened * kDegreesPerHalfTurn;
  if (!(std::fabs(d) <= kDirectStepTurns * kFullTurnDegrees)) {
    const double remainder = std::isfinite(d)
                                 ? std::fmod(d, kFullTurnDegrees)
                                 : std::fmod(radians / kPiWidened, 2.0) * kDegreesPerHalfTurn;  // degrees overflow
    d = NearTurn(remainder, radians, kFullTurnDegrees);
  }
  return StepDegrees(d);
}

double DegToRad(double degrees) {
  if (!std::isfinite(degrees)) return degrees;
  double r = degrees / kDegreesPerHalfTurn * kPiWidened;
  if (!(std::fabs(r) <= kDirectStepTurns * kFullTurnRadiansWidened)) {
    r = NearTurn(std::fmod(r, kFullTurnRadiansWidened), degrees, kFullTurnRadiansWidened);
  }
  return StepRadians(r);
}

}  // namespace orbel
