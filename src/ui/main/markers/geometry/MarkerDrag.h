#pragma once

#include <array>

namespace orbel::ui {

// The four times of a marker in the order of its fields (the `field` of
// SetMarkerTime): start, end, loop start, loop end.
using MarkerTimes = std::array<float, 4>;
inline constexpr int kStartField = 0;
inline constexpr int kEndField = 1;
inline constexpr int kLoopStartField = 2;
inline constexpr int kLoopEndField = 3;

// The float a time in seconds is stored as: the nearest, held within the
// finite floats (never an infinity, never NaN but for NaN).
float StoredMarkerTime(double seconds);

// The grips of a marker's bar that a press takes. Each edge moves one time;
// the body moves all four.
enum class MarkerGrip { None, Start, End, LoopStart, LoopEnd, Body };

// The field an edge moves (0 to 3); -1 for the body and for none.
int FieldOf(MarkerGrip grip);

// A point over a marker's bar: its time on the axis the bar is drawn on,
// the scale of that axis and whether the point is in the band where the
// loop is drawn (the timeline draws it in the lower half of the bar). The
// caller has found the point inside the bar's height.
struct MarkerPointer {
  double time = 0.0;             // seconds
  double pixelsPerSecond = 1.0;  // how far apart times are drawn, for the reach of an edge
  bool inLoopBand = false;
};

// How near an edge (in pixels) a press takes it.
inline constexpr double kMarkerEdgeReach = 4.0;

// The grip of the bar under the pointer. The bar runs from the lower to the
// higher of start and end, the loop band from the lower to the higher loop
// time, drawn where it overlaps the bar. Non-finite times have no edge.
//
// An edge takes the pointer `reach` pixels either side of it; inside a bar
// (or a loop) narrower than three reaches, only a third of its width, so the
// middle stays the body's. In the loop band a loop edge within reach comes
// before the bar's edges; a loop edge outside the bar is not drawn and is not
// taken. Of two edges within reach the nearer wins; of two at the same time
// (a bar or loop of no length, a loop that ends where the bar ends) the one
// whose bar or loop lies on the other side of the pointer wins, so that the
// pointer pulls it open: left of them, the one at the lower end.
MarkerGrip MarkerGripAt(const MarkerTimes& times, const MarkerPointer& pointer, double reach = kMarkerEdgeReach);

// What a drag of one grip makes of the four times.
struct MarkerDragResult {
  MarkerTimes times{};            // all four, those not moved as given, bit for bit
  std::array<bool, 4> changed{};  // which differ from those given, bit for bit
  double offset = 0.0;            // the time offset applied, in seconds, after snapping and stops

  bool AnyChanged() const { return changed[0] || changed[1] || changed[2] || changed[3]; }
};

// `grip` of a marker with `times` dragged `offset` seconds along the time
// axis. Computed in double and stored as the float nearest: a moved time is
// never NaN and never beyond the largest float.
//
// - An edge moves its own time alone. With `snap` and a rate above 0 the
//   edge's new time lands on a whole frame (a multiple of 1 / rate). The
//   edge stops at the opposite edge (start at end, loop start at loop end):
//   a bar or loop can shrink to no length but does not turn over; a loop
//   edge also stops at the ends of the bar. An edge that is not finite does
//   not move.
// - The body moves all four times by the same offset; with `snap` the offset
//   is whole frames, so the bar keeps its shape and its place between frames.
//   A time that is not finite stays.
//
// An offset of 0 (or not finite), and `None`, change nothing.
MarkerDragResult DragMarkerGrip(const MarkerTimes& times, MarkerGrip grip, double offset, int framesPerSecond,
                                bool snap);

}  // namespace orbel::ui
