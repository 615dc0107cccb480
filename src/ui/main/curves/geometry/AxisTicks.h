#pragma once

#include <string>
#include <vector>

namespace orbel::ui {

// One tick of an axis: where it is and its text.
struct AxisTick {
  double value = 0.0;
  std::string label;
};

// Ticks at a "nice" step (1, 2 or 5 times a power of ten) between `lo` and
// `hi`, at least `spacing` pixels apart on an axis `pixels` long. The labels
// are plain numbers with a period as the decimal separator, whatever the
// locale. Nothing for an empty or non-finite range, or when the ticks would be
// too many to list.
std::vector<AxisTick> Ticks(double lo, double hi, double pixels, double spacing);

// The smallest step of 1, 2 or 5 times a power of ten (at least 1) that is at
// least `least`: the spacing of the tick marks of a slider over whole numbers.
int WholeTickStep(double least);

}  // namespace orbel::ui
