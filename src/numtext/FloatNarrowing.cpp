#include "FloatNarrowing.h"

#include <cmath>
#include <limits>

namespace orbel {

namespace {

constexpr double kLargestFloat = static_cast<double>(std::numeric_limits<float>::max());
// Halfway between the largest float and 2^128; from here on the nearest value
// is an infinity (at the halfway point itself ties-to-even picks the infinity,
// since the largest float has an odd significand).
constexpr double kFloatOverflowLimit = 0x1p128 - 0x1p103;

}  // namespace

float NarrowToFloat(double value) {
  if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
  const double magnitude = std::fabs(value);
  if (magnitude >= kFloatOverflowLimit) {
    return std::signbit(value) ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
  }
  if (magnitude > kLargestFloat) {
    return std::signbit(value) ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
  }
  return static_cast<float>(value);
}

}  // namespace orbel
