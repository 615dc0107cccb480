#include "FrameTicks.h"

#include <cmath>
#include <string>

#include "NumberText.h"

namespace orbel::ui {

std::vector<AxisTick> FrameTicks(double lo, double hi, double pixels, double spacing, int framesPerSecond) {
  if (framesPerSecond <= 0) return Ticks(lo, hi, pixels, spacing);
  const double rate = framesPerSecond;
  const double first = lo * rate;
  const double last = hi * rate;
  std::vector<AxisTick> ticks;
  if (!std::isfinite(first) || !std::isfinite(last) || !(last > first) || !(pixels > 0.0) || !(spacing > 0.0)) {
    return ticks;
  }
  const double most = pixels / spacing;                            // ticks that fit
  const double least = (last * 0.5 - first * 0.5) * (2.0 / most);  // the smallest step allowed, in frames
  // Beyond a billion frames a step the steps of the ruler in seconds are whole frames too.
  if (!(least < 1e9)) {
    ticks = Ticks(first, last, pixels, spacing);
    for (AxisTick& tick : ticks) tick.value /= rate;
    return ticks;
  }
  const double step = WholeTickStep(least);
  const double from = std::ceil(first / step);
  const double to = std::floor(last / step);
  // Beyond 2^53 the frame numbers are no longer whole numbers.
  constexpr double kWhole = 9007199254740992.0;
  if (std::abs(from * step) > kWhole || std::abs(to * step) > kWhole || to - from > most + 4.0) return ticks;
  for (double i = from; i <= to; i += 1.0) {
    double frame = i * step;
    if (frame == 0.0) frame = 0.0;  // no "-0"
    ticks.push_back({frame / rate, GeneralNumberText(frame)});
  }
  return ticks;
}

std::string TimeAndFrameText(double seconds, int framesPerSecond) {
  std::string text = ShortFixedText(seconds, 4) + " s";
  if (framesPerSecond > 0) text += ", frame " + ShortFixedText(seconds * framesPerSecond, 2);
  return text;
}

}  // namespace orbel::ui
