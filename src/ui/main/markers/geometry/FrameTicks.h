#pragma once

#include <string>
#include <vector>

#include "AxisTicks.h"

namespace orbel::ui {

// The ticks of a time ruler over `lo`..`hi` seconds, at least `spacing`
// pixels apart on a ruler `pixels` long. With a rate above 0 they are on
// whole frames, at a step of 1, 2 or 5 times a power of ten frames (never
// less than one frame, however far the ruler is zoomed in), each labelled
// with its frame number; their values stay in seconds (frame / rate). At a
// rate of 0 or less they are the ruler's ticks in seconds (Ticks).
std::vector<AxisTick> FrameTicks(double lo, double hi, double pixels, double spacing, int framesPerSecond);

// The text of a time for a readout or a tooltip: seconds with up to four
// decimals, and with a rate above 0 the frame (up to two decimals):
// "1.25 s, frame 30" or "1.25 s".
std::string TimeAndFrameText(double seconds, int framesPerSecond);

}  // namespace orbel::ui
