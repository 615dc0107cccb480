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

// Builds the polyline of the first `count` keyframes, joined in list order by
// their Hermite segments, in the pixels of `mapping` on a screen of
// `deviceScale` device pixels per logical pixel. Only the segments that reach
// into the plot area are built, points are kept within a margin of it, and of
// each run of points that fall into one device pixel column at most the first,
// lowest, highest and last are kept: what is drawn looks the same with a few
// points per column, however many segments share it. Segments narrower than a
// pixel keep their turning points, so the overshoot of each segment shows.
void BuildCurvePolyline(const MadKeyframe* keys, int count, bool rotation, const PlotMapping& mapping,
                        double deviceScale, CurvePolyline& out);

// The keyframe marks to draw: where the keyframes with a finite time and value
// lie within `margin` pixels of the plot area, keeping a keyframe only when no
// kept one lies within `spacing` pixels of it (in both directions), so dense
// keyframes do not paint over each other. Each mark is the keyframe's pixel
// rounded down. `cells` is scratch space the call may keep between calls.
void SpacedMarks(const MadKeyframe* keys, int count, bool rotation, const PlotMapping& mapping, double margin,
                 int spacing, std::vector<PlotPoint>& marks, std::vector<std::int32_t>& cells);

}  // namespace orbel::ui
