#include "MarkerDrag.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "FloatNarrowing.h"

namespace orbel::ui {

namespace {

bool Finite(double value) { return std::isfinite(value); }

// `time` on the nearest whole frame, or as it is where the frame number
// would not be finite.
double OnFrame(double time, int framesPerSecond) {
  const double frame = std::round(time * framesPerSecond);
  return Finite(frame) ? frame / framesPerSecond : time;
}

// An edge the pointer may take, and the span (of the bar or of the loop) it bounds.
struct Edge {
  MarkerGrip grip = MarkerGrip::None;
  double time = 0.0;
  double spanLo = 0.0;
  double spanHi = 0.0;
  bool lowerEnd = false;  // the edge at the lower end of its span
};

// The edge of `edges` that takes the pointer, or None.
MarkerGrip NearestEdge(const Edge* edges, int count, const MarkerPointer& pointer, double reach) {
  MarkerGrip best = MarkerGrip::None;
  double bestDistance = std::numeric_limits<double>::infinity();
  bool bestPreferred = false;
  for (int i = 0; i < count; ++i) {
    const Edge& edge = edges[i];
    const bool inside = pointer.time >= edge.spanLo && pointer.time <= edge.spanHi;
    const double width = (edge.spanHi - edge.spanLo) * pointer.pixelsPerSecond;
    const double within = inside ? std::min(reach, width / 3.0) : reach;
    const double distance = std::abs(pointer.time - edge.time) * pointer.pixelsPerSecond;
    if (!(distance <= within)) continue;
    // Of two edges at the same time, the pointer left of them takes the one
    // at the lower end, at or right of them the one at the higher end.
    const bool preferred = edge.lowerEnd == (pointer.time < edge.time);
    if (distance < bestDistance || (distance == bestDistance && preferred && !bestPreferred)) {
      best = edge.grip;
      bestDistance = distance;
      bestPreferred = preferred;
    }
  }
  return best;
}

}  // namespace

float StoredMarkerTime(double seconds) {
  constexpr double kLargest = std::numeric_limits<float>::max();
  return NarrowToFloat(std::clamp(seconds, -kLargest, kLargest));
}

int FieldOf(MarkerGrip grip) {
  switch (grip) {
    case MarkerGrip::Start:
      return kStartField;
    case MarkerGrip::End:
      return kEndField;
    case MarkerGrip::LoopStart:
      return kLoopStartField;
    case MarkerGrip::LoopEnd:
      return kLoopEndField;
    case MarkerGrip::None:
    case MarkerGrip::Body:
      break;
  }
  return -1;
}

MarkerGrip MarkerGripAt(const MarkerTimes& times, const MarkerPointer& pointer, double reach) {
  const double start = times[kStartField];
  const double end = times[kEndField];
  const double lo = std::min(start, end);
  const double hi = std::max(start, end);
  if (!Finite(start) || !Finite(end) || !Finite(pointer.time) || !(pointer.pixelsPerSecond > 0.0) ||
      !Finite(pointer.pixelsPerSecond)) {
    return MarkerGrip::None;
  }
  if (pointer.inLoopBand) {
    const double loopStart = times[kLoopStartField];
    const double loopEnd = times[kLoopEndField];
    if (Finite(loopStart) && Finite(loopEnd)) {
      const double loopLo = std::min(loopStart, loopEnd);
      const double loopHi = std::max(loopStart, loopEnd);
      Edge loops[2];
      int count = 0;
      if (loopStart >= lo && loopStart <= hi) {
        loops[count++] = {MarkerGrip::LoopStart, loopStart, loopLo, loopHi, loopStart <= loopEnd};
      }
      if (loopEnd >= lo && loopEnd <= hi) {
        loops[count++] = {MarkerGrip::LoopEnd, loopEnd, loopLo, loopHi, loopEnd < loopStart};
      }
      const MarkerGrip loop = NearestEdge(loops, count, pointer, reach);
      if (loop != MarkerGrip::None) return loop;
    }
  }
  const Edge bar[2] = {{MarkerGrip::Start, start, lo, hi, start <= end}, {MarkerGrip::End, end, lo, hi, end < start}};
  const MarkerGrip edge = NearestEdge(bar, 2, pointer, reach);
  if (edge != MarkerGrip::None) return edge;
  return pointer.time >= lo && pointer.time <= hi ? MarkerGrip::Body : MarkerGrip::None;
}

MarkerDragResult DragMarkerGrip(const MarkerTimes& times, MarkerGrip grip, double offset, int framesPerSecond,
                                bool snap) {
  MarkerDragResult result;
  result.times = times;
  if (grip == MarkerGrip::None || !Finite(offset) || offset == 0.0) return result;
  const bool frames = snap && framesPerSecond > 0;
  if (grip == MarkerGrip::Body) {
    const double by = frames ? OnFrame(offset, framesPerSecond) : offset;
    if (!Finite(by) || by == 0.0) return result;
    for (std::size_t i = 0; i < 4; ++i) {
      if (Finite(times[i])) result.times[i] = StoredMarkerTime(static_cast<double>(times[i]) + by);
    }
    result.offset = by;
  } else {
    const int field = FieldOf(grip);
    const double from = times[static_cast<std::size_t>(field)];
    if (!Finite(from)) return result;
    double to = from + offset;
    if (frames) to = OnFrame(to, framesPerSecond);
    // The edge stops at the opposite one, on the side it started on.
    const double opposite = times[static_cast<std::size_t>(field ^ 1)];
    if (Finite(opposite)) to = from <= opposite ? std::min(to, opposite) : std::max(to, opposite);
    // A loop edge stays on the bar it is drawn on.
    if (field >= kLoopStartField) {
      const double start = times[kStartField];
      const double end = times[kEndField];
      const double lo = std::min(start, end);
      const double hi = std::max(start, end);
      if (Finite(lo) && Finite(hi) && from >= lo && from <= hi) to = std::clamp(to, lo, hi);
    }
    const float stored = StoredMarkerTime(to);
    result.times[static_cast<std::size_t>(field)] = stored;
    result.offset = static_cast<double>(stored) - from;
  }
  for (std::size_t i = 0; i < 4; ++i) {
    result.changed[i] = std::bit_cast<std::uint32_t>(result.times[i]) != std::bit_cast<std::uint32_t>(times[i]);
  }
  return result;
}

}  // namespace orbel::ui
