#pragma once

#include <cstdint>
#include <vector>

#include "MadKeyframe.h"
#include "PlotMapping.h"

namespace orbel::ui {

// The curve as drawn: polylines one after another in `points`, each starting
// at its entry of `runStarts`. A curve breaks where a keyframe or a tangent is
// not finite, and where it leaves the plot area.
struct CurvePolyline {
  std::vector<PlotPoint> points;
  std::vector<int> runStarts;

  void Clear() {
    points.clear();
    runStarts.clear();
  }
  int RunEnd(std::size_t run) const {
    return run + 1 < runStarts.size() ? runStarts[run + 1] : static_cast<int>(points.size());
  }
  // Length of all polylines in pixels, along x and y.
  double Length() const;
  // The distance from `p` to the nearest drawn segment (or lone point).
  double DistanceTo(PlotPoint p) const;
};

// The highest and lowest points of the segments between the keyframes of a
// curve, for any run of consecutive segments at once, when the keyframes'
// times never go back and all keyframes and tangents are finite. Where many
// segments share a pixel column, the polyline takes the column's extremes
// from here instead of working through every segment. Built once for each
// change of the keyframes.
class SegmentExtremes {
 public:
  struct Extreme {
    double lowTime = 0.0, lowValue = 0.0;  // plotted
    double highTime = 0.0, highValue = 0.0;
  };

  void Build(const MadKeyframe* keys, int count, bool rotation);
  // Keyframes first..last (0-based) of the same `count` changed: the same
  // result as Build, in a few steps up the tree.
  void Update(const MadKeyframe* keys, int count, bool rotation, int first, int last);
  bool Usable() const { return usable_; }
  // Over the segments that join keyframes first..last (0-based, first < last).
  Extreme Over(int first, int last) const;
  // The last keyframe, from `from` on, whose time is at most `time`.
  int LastAtOrBefore(int from, double time) const;

 private:
  // The extremes of segment i into `e`; false where the tree is not usable.
  static bool Leaf(const MadKeyframe* keys, int i, bool rotation, Extreme& e);
  static Extreme Combined(const Extreme& x, const Extreme& y);

  bool usable_ = false;
  int segments_ = 0;
  std::vector<double> times_;
  std::vector<Extreme> tree_;  // leaves at segments_ + i
};

// Builds the polyline of the first `count` keyframes, joined in list order by
// their Hermite segments, in the pixels of `mapping` on a screen of
// `deviceScale` device pixels per logical pixel. Only the segments that reach
// into the plot area are built, points are kept within a margin of it, and of
// each run of points that fall into one device pixel column at most the first,
// lowest, highest and last are kept: what is drawn looks the same with a few
// points per column, however many segments share it. Segments narrower than a
// pixel keep their turning points, so the overshoot of each segment shows.
// `extremes`, built from the same keyframes, speeds up columns of many segments.
void BuildCurvePolyline(const MadKeyframe* keys, int count, bool rotation, const PlotMapping& mapping,
                        double deviceScale, CurvePolyline& out, const SegmentExtremes* extremes = nullptr);

// The keyframe marks to draw: where the keyframes with a finite time and value
// lie within `margin` pixels of the plot area, keeping a keyframe only when no
// kept one lies within `spacing` pixels of it (in both directions), so dense
// keyframes do not paint over each other. Each mark is the keyframe's pixel
// rounded down. `scratch` is space the call may keep between calls.
void SpacedMarks(const MadKeyframe* keys, int count, bool rotation, const PlotMapping& mapping, double margin,
                 int spacing, std::vector<PlotPoint>& marks, std::vector<std::uint8_t>& scratch);

// The same marks, with the keyframe (0-based) of each in `markKeys`. When
// `from` > 0, `marks` and `markKeys` hold what a call with the same mapping,
// margin, spacing and count gave for keyframes that are still the same up to
// keyframe from - 1: the marks of those are kept as they are (a keyframe's
// mark depends only on the keyframes before it), the rest found anew.
void SpacedMarks(const MadKeyframe* keys, int count, bool rotation, const PlotMapping& mapping, double margin,
                 int spacing, std::vector<PlotPoint>& marks, std::vector<int>& markKeys,
                 std::vector<std::uint8_t>& scratch, int from);

}  // namespace orbel::ui
