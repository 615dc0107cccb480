#include "AxisTicks.h"

#include <array>
#include <cmath>
#include <limits>

#include "NumberText.h"

namespace orbel::ui {

namespace {

// 10^exponent for the tick values: exact up to 10^22.
double PowerOfTen(int exponent) {
  static constexpr std::array<double, 23> kExact = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (exponent >= 0 && exponent < 23) return kExact[static_cast<std::size_t>(exponent)];
  return std::pow(10.0, exponent);
}

// whole * 10^exponent, the nearest double to the decimal number it stands for
// while the exponent is within the exact powers.
double ScaledByPowerOfTen(double whole, int exponent) {
  if (exponent < 0 && exponent > -23) return whole / PowerOfTen(-exponent);
  return whole * PowerOfTen(exponent);
}

// The smallest mantissa (1, 2 or 5) and exponent with mantissa * 10^exponent >= least.
void NiceStep(double least, double& mantissa, int& exponent) {
  exponent = static_cast<int>(std::floor(std::log10(least)));
  mantissa = 10.0;
  for (double m : {1.0, 2.0, 5.0}) {
    if (ScaledByPowerOfTen(m, exponent) >= least * (1.0 - 1e-12)) {
      mantissa = m;
      break;
    }
  }
  if (mantissa == 10.0) {
    mantissa = 1.0;
    ++exponent;
  }
}

}  // namespace

std::vector<AxisTick> Ticks(double lo, double hi, double pixels, double spacing) {
  std::vector<AxisTick> ticks;
  if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo) || !(pixels > 0.0) || !(spacing > 0.0)) return ticks;
  const double most = pixels / spacing;                       // ticks that fit
  const double least = (hi * 0.5 - lo * 0.5) * (2.0 / most);  // the smallest step allowed
  if (!std::isfinite(least) || !(least > 0.0)) return ticks;
  double mantissa = 1.0;
  int exponent = 0;
  NiceStep(least, mantissa, exponent);
  const double step = ScaledByPowerOfTen(mantissa, exponent);
  const double first = std::ceil(lo / step);
  const double last = std::floor(hi / step);
  // Beyond 2^52 steps from zero the tick numbers are no longer whole numbers.
  constexpr double kWhole = 4503599627370496.0;
  if (!std::isfinite(first) || !std::isfinite(last) || std::abs(first) > kWhole || std::abs(last) > kWhole ||
      last - first > std::min(most + 4.0, 10000.0)) {
    return ticks;
  }
  for (double i = first; i <= last; i += 1.0) {
    double value = ScaledByPowerOfTen(i * mantissa, exponent);
    if (value == 0.0) value = 0.0;  // no "-0"
    ticks.push_back({value, GeneralNumberText(value)});
  }
  return ticks;
}

int WholeTickStep(double least) {
  if (!(least > 1.0)) return 1;
  if (!(least < 1e9)) return 1000000000;
  double mantissa = 1.0;
  int exponent = 0;
  NiceStep(least, mantissa, exponent);
  return static_cast<int>(std::lround(ScaledByPowerOfTen(mantissa, exponent)));
}

}  // namespace orbel::ui
