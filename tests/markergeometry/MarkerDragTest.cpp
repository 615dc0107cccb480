// The grips of a marker's bar under a pointer, and the times a drag of each
// grip stores: the fields it moves alone, snapped and stopped as the timeline
// (and the graph's marker strip) draw them.

#include "MarkerDrag.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace orbel::ui {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
// The bound a finite time is held to when it is stored: 1e300 becomes this value and -1e300 its
// negative, instead of an infinity.
constexpr float kLargest = std::numeric_limits<float>::max();
// A NaN with a payload of its own, which only a copy of its bits keeps.
const float kNaN = std::bit_cast<float>(std::uint32_t{0x7fc01234});

// Turns a grip into text, so that a failed comparison in the table below prints a readable name
// for both sides.
std::string Name(MarkerGrip grip) {
  switch (grip) {
    case MarkerGrip::None:
      return "None";
    case MarkerGrip::Start:
      return "Start";
    case MarkerGrip::End:
      return "End";
    case MarkerGrip::LoopStart:
      return "LoopStart";
    case MarkerGrip::LoopEnd:
      return "LoopEnd";
    case MarkerGrip::Body:
      return "Body";
  }
  // The switch has no default, so only a value outside the listed enumerators gets here.
  return "?";
}

// Compares floats by their bits. With == a NaN would differ from itself and -0.0f would equal
// 0.0f, so neither a kept NaN payload nor a kept zero sign could be checked.
std::uint32_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// Looks up the grip for a pointer time, a scale in pixels a second and whether the pointer is in
// the loop band. Loop edges count only in that band, while the bar's own edges can be taken from
// it too.
TEST(MarkerDragTest, TheGripUnderThePointer) {
  struct Case {
    const char* what;
    // The four times are in the order start, end, loop start, loop end, the same order as the
    // indices FieldOf returns.
    MarkerTimes times;
    double time;
    bool loopBand;
    MarkerGrip grip;
  };
  // 100 pixels a second: an edge takes the pointer 0.04 s either side.
  const MarkerTimes bar = {1.0f, 3.0f, 1.5f, 2.5f};
  // Both loop edges lie exactly on the bar's edges here, so the band flag alone decides between a
  // bar grip and a loop grip.
  const MarkerTimes loopIsBar = {0.0f, 1.0f, 0.0f, 1.0f};
  // At 100 pixels a second, 0.97 is 3 pixels before the start at 1.0 and takes it, while 0.95 is 5
  // pixels away and misses. Where two edges share one time, the side the pointer is on picks the
  // grip, and exactly on a bar of no length the end wins. One NaN loop time takes away the other
  // loop grip as well: at 1.5, right on the finite loop end, the result is the body.
  const Case cases[] = {
      {"on the start edge", bar, 1.0, false, MarkerGrip::Start},
      {"just outside the start edge", bar, 0.97, false, MarkerGrip::Start},
      {"beyond the reach of the start edge", bar, 0.95, false, MarkerGrip::None},
      {"just inside the start edge", bar, 1.03, false, MarkerGrip::Start},
      {"past the reach inside", bar, 1.05, false, MarkerGrip::Body},
      {"on the end edge", bar, 3.0, false, MarkerGrip::End},
      {"just outside the end edge", bar, 3.03, false, MarkerGrip::End},
      {"the middle", bar, 2.0, false, MarkerGrip::Body},
      {"a loop edge above the loop band", bar, 1.5, false, MarkerGrip::Body},
      {"the loop start in the loop band", bar, 1.52, true, MarkerGrip::LoopStart},
      {"the loop end in the loop band", bar, 2.48, true, MarkerGrip::LoopEnd},
      {"the start edge from the loop band", bar, 1.0, true, MarkerGrip::Start},
      {"the middle of the loop band", bar, 2.0, true, MarkerGrip::Body},
      {"a loop that is the bar: the start above", loopIsBar, 0.0, false, MarkerGrip::Start},
      {"a loop that is the bar: the loop start below", loopIsBar, 0.0, true, MarkerGrip::LoopStart},
      {"a loop that is the bar: outside, below", loopIsBar, -0.02, true, MarkerGrip::LoopStart},
      {"a loop that is the bar: the end above", loopIsBar, 1.0, false, MarkerGrip::End},
      {"a loop that is the bar: the loop end below", loopIsBar, 1.01, true, MarkerGrip::LoopEnd},
      {"a bar of no length, from the left", {2.0f, 2.0f, 0.0f, 0.0f}, 1.98, false, MarkerGrip::Start},
      {"a bar of no length, from the right", {2.0f, 2.0f, 0.0f, 0.0f}, 2.02, false, MarkerGrip::End},
      {"a bar of no length, on it", {2.0f, 2.0f, 0.0f, 0.0f}, 2.0, false, MarkerGrip::End},
      {"a turned bar: start at its right", {3.0f, 1.0f, 0.0f, 0.0f}, 3.02, false, MarkerGrip::Start},
      {"a turned bar: end at its left", {3.0f, 1.0f, 0.0f, 0.0f}, 0.98, false, MarkerGrip::End},
      {"a turned bar: the middle", {3.0f, 1.0f, 0.0f, 0.0f}, 2.0, false, MarkerGrip::Body},
      // Six pixels wide: the edges take two pixels inside, the middle is the body's.
      {"a narrow bar, near its start", {1.0f, 1.06f, 0.0f, 0.0f}, 1.01, false, MarkerGrip::Start},
      {"a narrow bar, its middle", {1.0f, 1.06f, 0.0f, 0.0f}, 1.03, false, MarkerGrip::Body},
      {"a narrow bar, near its end", {1.0f, 1.06f, 0.0f, 0.0f}, 1.05, false, MarkerGrip::End},
      {"a narrow bar, outside its start", {1.0f, 1.06f, 0.0f, 0.0f}, 0.97, false, MarkerGrip::Start},
      {"a loop start before the bar is not drawn", {1.0f, 2.0f, 0.5f, 1.5f}, 0.5, true, MarkerGrip::None},
      {"the loop end of that loop is", {1.0f, 2.0f, 0.5f, 1.5f}, 1.5, true, MarkerGrip::LoopEnd},
      {"a loop of no length, from the left", {1.0f, 2.0f, 1.5f, 1.5f}, 1.48, true, MarkerGrip::LoopStart},
      {"a loop of no length, from the right", {1.0f, 2.0f, 1.5f, 1.5f}, 1.52, true, MarkerGrip::LoopEnd},
      {"a NaN start: no bar", {kNaN, 2.0f, 0.0f, 0.0f}, 1.0, false, MarkerGrip::None},
      {"an infinite end: no bar", {1.0f, kInf, 0.0f, 0.0f}, 1.0, false, MarkerGrip::None},
      {"a NaN loop: the bar's grips", {1.0f, 2.0f, kNaN, 1.5f}, 1.5, true, MarkerGrip::Body},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Name(MarkerGripAt(c.times, {c.time, 100.0, c.loopBand})), Name(c.grip)) << c.what;
  }
  // A scale of 0 gives no way to turn the reach in pixels into seconds, so even the middle of the
  // bar yields no grip.
  EXPECT_EQ(MarkerGripAt(bar, {2.0, 0.0, false}), MarkerGrip::None) << "no scale";
  EXPECT_EQ(MarkerGripAt(bar, {std::nan(""), 100.0, false}), MarkerGrip::None);
  // The last argument is the reach in pixels. 0.9 lies 10 pixels before the start, outside the
  // default reach, so only the wider one finds the edge.
  EXPECT_EQ(MarkerGripAt(bar, {0.9, 100.0, false}, 10.0), MarkerGrip::Start) << "a wider reach";
}

// Each row gives the times before a drag, the grip, the offset asked for in seconds, and the times
// and offset that must come out. Limits from the neighbouring edges show up as a shorter applied
// offset.
TEST(MarkerDragTest, EachGripStoresTheTimesItMovesAndNoOther) {
  struct Case {
    const char* what;
    MarkerTimes times;
    MarkerGrip grip;
    double offset;
    int rate;
    bool snap;
    MarkerTimes expected;
    double applied;  // the offset applied
  };
  const MarkerTimes bar = {1.0f, 3.0f, 1.5f, 2.5f};
  // The start is between frames at the rates used with it: 1.01 s is frame 24.24 at 24 and 10.1 at
  // 10. The NaN loop end has to come through with its payload intact.
  const MarkerTimes offFrames = {1.01f, 3.0f, 1.5f, kNaN};
  // An edge snaps its resulting time: 1.0 + 0.3 is frame 31.2 at 24, so it lands on 31 / 24. The
  // body snaps the offset instead: 0.31 s at 10 is 3.1 frames, so it moves by 0.3 s and an
  // off-frame start stays off-frame. Snapping can go against the drag, as when 1.01 + 0.001 is
  // frame 24.264 and goes back to 1.0.
  const Case cases[] = {
      {"the start, freely", bar, MarkerGrip::Start, 0.3, 24, false, {1.3f, 3.0f, 1.5f, 2.5f}, 1.3f - 1.0},
      {"the start onto a frame",
       bar,
       MarkerGrip::Start,
       0.3,
       24,
       true,
       {float(31.0 / 24), 3.0f, 1.5f, 2.5f},
       double(float(31.0 / 24)) - 1.0},
      {"the end onto a frame", bar, MarkerGrip::End, -0.51, 30, true, {1.0f, 2.5f, 1.5f, 2.5f}, -0.5},
      {"the loop start", bar, MarkerGrip::LoopStart, 0.25, 24, false, {1.0f, 3.0f, 1.75f, 2.5f}, 0.25},
      {"the loop end", bar, MarkerGrip::LoopEnd, -0.125, 0, true, {1.0f, 3.0f, 1.5f, 2.375f}, -0.125},
      {"an off-frame start nudged onto the nearest frame",
       offFrames,
       MarkerGrip::Start,
       0.001,
       24,
       true,
       {1.0f, 3.0f, 1.5f, kNaN},
       1.0 - double(1.01f)},
      {"at a rate of 0 nothing snaps", bar, MarkerGrip::Start, 0.3, 0, true, {1.3f, 3.0f, 1.5f, 2.5f}, 1.3f - 1.0},
      {"the start stops at the end", bar, MarkerGrip::Start, 5.0, 24, false, {3.0f, 3.0f, 1.5f, 2.5f}, 2.0},
      {"the end stops at the start", bar, MarkerGrip::End, -5.0, 24, true, {1.0f, 1.0f, 1.5f, 2.5f}, -2.0},
      {"a turned bar's start stops at its end",
       {3.0f, 1.0f, 0.0f, 0.0f},
       MarkerGrip::Start,
       -5.0,
       24,
       false,
       {1.0f, 1.0f, 0.0f, 0.0f},
       -2.0},
      {"the loop start stops at the loop end",
       bar,
       MarkerGrip::LoopStart,
       5.0,
       24,
       false,
       {1.0f, 3.0f, 2.5f, 2.5f},
       1.0},
      {"the loop start stops at the bar's start",
       bar,
       MarkerGrip::LoopStart,
       -5.0,
       24,
       false,
       {1.0f, 3.0f, 1.0f, 2.5f},
       -0.5},
      {"the loop end stops at the bar's end", bar, MarkerGrip::LoopEnd, 5.0, 24, false, {1.0f, 3.0f, 1.5f, 3.0f}, 0.5},
      {"an infinite start does not move",
       {-kInf, 3.0f, 1.5f, 2.5f},
       MarkerGrip::Start,
       1.0,
       24,
       false,
       {-kInf, 3.0f, 1.5f, 2.5f},
       0.0},
      {"the body, freely", bar, MarkerGrip::Body, 0.25, 24, false, {1.25f, 3.25f, 1.75f, 2.75f}, 0.25},
      {"the body by whole frames, keeping its place between frames",
       offFrames,
       MarkerGrip::Body,
       0.31,
       10,
       true,
       {float(double(1.01f) + 0.3), 3.3f, 1.8f, kNaN},
       0.3},
      {"the body, less than half a frame: nothing", bar, MarkerGrip::Body, 0.01, 24, true, bar, 0.0},
      {"the body keeps infinite and NaN times",
       {-kInf, kInf, kNaN, 2.5f},
       MarkerGrip::Body,
       -1.0,
       24,
       false,
       {-kInf, kInf, kNaN, 1.5f},
       -1.0},
      {"the body near the largest float stays finite",
       {3e38f, kLargest, 0.0f, 1.0f},
       MarkerGrip::Body,
       1e38,
       0,
       false,
       {kLargest, kLargest, 1e38f, 1e38f},
       1e38},
      {"an offset of 0", bar, MarkerGrip::Start, 0.0, 24, true, bar, 0.0},
      {"a NaN offset", bar, MarkerGrip::Body, std::nan(""), 24, false, bar, 0.0},
      {"no grip", bar, MarkerGrip::None, 1.0, 24, false, bar, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MarkerDragResult result = DragMarkerGrip(c.times, c.grip, c.offset, c.rate, c.snap);
    for (std::size_t i = 0; i < 4; ++i) {
      // Bits rather than values, so that the rows with NaN times can pass and an untouched field
      // must be the very same float.
      EXPECT_EQ(Bits(result.times[i]), Bits(c.expected[i])) << "field " << i << ": " << result.times[i];
      // A field counts as changed only if its stored bits differ, not because its grip was
      // dragged: the body moved by less than half a frame reports no change.
      EXPECT_EQ(result.changed[i], Bits(c.expected[i]) != Bits(c.times[i])) << "field " << i;
    }
    bool any = false;
    for (std::size_t i = 0; i < 4; ++i) any = any || Bits(c.expected[i]) != Bits(c.times[i]);
    EXPECT_EQ(result.AnyChanged(), any);
    // The applied offset is measured from the stored float. Dragging 1.0 by 0.3 stores 1.3f, which
    // is about 5e-8 below 1.3, far more than this tolerance, so the table expects 1.3f - 1.0 and
    // not 0.3.
    EXPECT_NEAR(result.offset, c.applied, 1e-12);
  }
}

// However far and wherever a grip is dragged, with or without frames, the
// drag stores no NaN and no infinity, moves an edge's time alone, and the
// body by one offset.
TEST(MarkerDragTest, NoDragStoresNaNOrAnInfinityOrMovesATimeItDoesNotDrag) {
  // Besides plain bars there is one with its end before its start, one close to the limits of
  // float, and one with subnormal times and a negative zero, whose sign a careless rewrite of the
  // field would lose.
  const MarkerTimes markers[] = {{0.0f, 1.0f, 0.0f, 1.0f},
                                 {-3.5f, 12.25f, 2.0f, 4.0f},
                                 {5.0f, 2.0f, 3.0f, 4.0f},
                                 {-3e38f, 3e38f, -1e38f, 1e38f},
                                 {1e-40f, 2e-40f, 0.0f, -0.0f}};
  const MarkerGrip grips[] = {MarkerGrip::Start, MarkerGrip::End, MarkerGrip::LoopStart, MarkerGrip::LoopEnd,
                              MarkerGrip::Body};
  for (const MarkerTimes& times : markers) {
    for (const MarkerGrip grip : grips) {
      // The offsets run from less than the smallest positive float to far beyond the largest, in
      // both directions, so the sums have to be limited before they are stored as floats.
      for (double offset : {-1e300, -7e38, -1.0 / 3, -1e-45, 1e-7, 0.7, 2.0e38, 1e300}) {
        // The largest int as a rate makes frame numbers of the big times far too large for any
        // integer type, so snapping has to cope with them as doubles.
        for (int rate : {0, 24, 2147483647}) {
          for (bool snap : {false, true}) {
            const MarkerDragResult result = DragMarkerGrip(times, grip, offset, rate, snap);
            for (std::size_t i = 0; i < 4; ++i) {
              EXPECT_TRUE(std::isfinite(result.times[i])) << result.times[i];
              // FieldOf gives -1 for the body, which moves all four fields, so that grip needs its
              // own test. The cast keeps the comparison signed; against an unsigned index, -1
              // would turn into a huge number.
              const bool moves = grip == MarkerGrip::Body || static_cast<int>(i) == FieldOf(grip);
              if (!moves) {
                EXPECT_EQ(Bits(result.times[i]), Bits(times[i]));
              }
            }
          }
        }
      }
    }
  }
}

// The indices are those of the fields in MarkerTimes, and -1 stands for a grip without a single
// field of its own. The drag test above relies on both.
TEST(MarkerDragTest, TheFieldsOfTheGrips) {
  EXPECT_EQ(FieldOf(MarkerGrip::Start), 0);
  EXPECT_EQ(FieldOf(MarkerGrip::End), 1);
  EXPECT_EQ(FieldOf(MarkerGrip::LoopStart), 2);
  EXPECT_EQ(FieldOf(MarkerGrip::LoopEnd), 3);
  EXPECT_EQ(FieldOf(MarkerGrip::Body), -1);
  EXPECT_EQ(FieldOf(MarkerGrip::None), -1);
  // Too large a time stops at the largest finite float, unlike a plain rounding to float, which
  // would give an infinity. A time within range is simply rounded, as 0.1 to 0.1f.
  EXPECT_EQ(Bits(StoredMarkerTime(1e300)), Bits(kLargest));
  EXPECT_EQ(Bits(StoredMarkerTime(-1e300)), Bits(-kLargest));
  EXPECT_EQ(StoredMarkerTime(0.1), 0.1f);
}

}  // namespace
}  // namespace orbel::ui
