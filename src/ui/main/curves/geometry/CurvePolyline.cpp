#include "CurvePolyline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "HermiteSegment.h"

namespace orbel::ui {

namespace {

// Points are kept within this many pixels of the plot area.
constexpr double kFar = 1e4;
// A segment is sampled about every kSampleSpacing pixels, at most kMostSamples times.
constexpr double kSampleSpacing = 3.0;
constexpr int kMostSamples = 256;

bool Finite(PlotPoint p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// floor() for the small numbers of pixel positions, without a library call.
double Floor(double v) {
  const double whole = static_cast<double>(static_cast<long long>(v));
  return whole > v ? whole - 1.0 : whole;
}

// Builds the polylines from sample points, keeping at most the first, lowest,
// highest and last point of each run of points that fall into one device
// pixel column.
class ColumnDecimator {
 public:
  ColumnDecimator(CurvePolyline& out, double deviceScale) : out_(out), scale_(deviceScale) {}
  ~ColumnDecimator() { Break(); }

  // `p` lies within kFar of the plot area.
  void Add(PlotPoint p) {
    const double column = Floor(p.x * scale_);
    if (!open_) {
      out_.runStarts.push_back(static_cast<int>(out_.points.size()));
      open_ = true;
      Start(p, column);
      return;
    }
    if (column != column_) {
      Flush();
      Start(p, column);
      return;
    }
    ++count_;
    if (p.y < low_.y) {
      low_ = p;
      lowOrder_ = count_;
    }
    if (p.y > high_.y) {
      high_ = p;
      highOrder_ = count_;
    }
    last_ = p;
  }

  // True when the points of a curve piece between xLeft and xRight, reaching
  // from yLow to yHigh, would all fall into the current column between its
  // lowest and highest point: they would change nothing but the last point.
  bool Covers(double xLeft, double xRight, double yLow, double yHigh) const {
    return open_ && Floor(xLeft * scale_) == column_ && Floor(xRight * scale_) == column_ && yLow >= low_.y &&
           yHigh <= high_.y;
  }

  // Ends the current polyline.
  void Break() {
    if (!open_) return;
    Flush();
    open_ = false;
  }

 private:
  void Start(PlotPoint p, double column) {
    column_ = column;
    low_ = high_ = last_ = p;
    count_ = lowOrder_ = highOrder_ = 0;
    out_.points.push_back(p);
  }

  void Flush() {
    if (count_ == 0) return;  // only the column's first point, already written
    std::pair<int, PlotPoint> extremes[2] = {{lowOrder_, low_}, {highOrder_, high_}};
    if (extremes[1].first < extremes[0].first) std::swap(extremes[0], extremes[1]);
    for (const auto& [order, point] : extremes) {
      if (order > 0 && order < count_) out_.points.push_back(point);
    }
    out_.points.push_back(last_);
  }

  CurvePolyline& out_;
  double scale_;
  bool open_ = false;
  double column_ = 0.0;
  PlotPoint low_, high_, last_;
  int count_ = 0;
  int lowOrder_ = 0;
  int highOrder_ = 0;
};

double DistanceToSegment(PlotPoint p, PlotPoint a, PlotPoint b) {
  const double abx = b.x - a.x, aby = b.y - a.y;
  const double length2 = abx * abx + aby * aby;
  double t = length2 == 0.0 ? 0.0 : ((p.x - a.x) * abx + (p.y - a.y) * aby) / length2;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * abx), p.y - (a.y + t * aby));
}

}  // namespace

double CurvePolyline::Length() const {
  double length = 0.0;
  for (std::size_t r = 0; r < runStarts.size(); ++r) {
    for (int i = runStarts[r] + 1; i < RunEnd(r); ++i) {
      const PlotPoint& a = points[static_cast<std::size_t>(i) - 1];
      const PlotPoint& b = points[static_cast<std::size_t>(i)];
      length += std::abs(b.x - a.x) + std::abs(b.y - a.y);
    }
  }
  return length;
}

double CurvePolyline::DistanceTo(PlotPoint p) const {
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t r = 0; r < runStarts.size(); ++r) {
    const int begin = runStarts[r];
    const int end = RunEnd(r);
    if (end - begin == 1) best = std::min(best, std::hypot(p.x - points[static_cast<std::size_t>(begin)].x,
                                                           p.y - points[static_cast<std::size_t>(begin)].y));
    for (int i = begin; i + 1 < end; ++i) {
      best = std::min(best, DistanceToSegment(p, points[static_cast<std::size_t>(i)],
                                              points[static_cast<std::size_t>(i) + 1]));
    }
  }
  return best;
}

void BuildCurvePolyline(const MadKeyframe* keys, int count, bool rotation, const PlotMapping& mapping,
                        double deviceScale, CurvePolyline& out) {
  out.Clear();
  const PlotRect& plot = mapping.Plot();
  const double pixelsPerValue = mapping.PixelsPerValue();
  // Segments entirely outside these bounds are not drawn; points are kept within kFar of the plot.
  const double visibleLeft = plot.left - 2.0, visibleRight = plot.Right() + 2.0;
  const double visibleTop = plot.top - 2.0, visibleBottom = plot.Bottom() + 2.0;
  const auto keptNear = [&](PlotPoint p) {
    return PlotPoint{std::clamp(p.x, plot.left - kFar, plot.Right() + kFar),
                     std::clamp(p.y, plot.top - kFar, plot.Bottom() + kFar)};
  };
  // A keyframe as the segments on either side of it need it.
  struct Node {
    PlotPoint pixel;
    double inSlope = 0.0;
    double outSlope = 0.0;
  };
  const auto node = [&](const MadKeyframe& key) {
    return Node{mapping.Map(key.Time, PlottedValue(key.Value, rotation)),
                PlottedSlope(key.InTangentX, key.InTangentY, rotation),
                PlottedSlope(key.OutTangentX, key.OutTangentY, rotation)};
  };
  ColumnDecimator polyline(out, deviceScale);
  bool open = false;  // the previous segment was drawn and ends where this one starts
  Node b = count > 0 ? node(keys[0]) : Node{};
  for (int i = 0; i + 1 < count; ++i) {
    const Node a = b;
    b = node(keys[i + 1]);
    const PlotPoint pa = a.pixel;
    const PlotPoint pb = b.pixel;
    // The tangent terms of the segment, in pixels (y grows downwards).
    const double span = keys[i + 1].Time - keys[i].Time;
    const HermiteSegment segment{pa.y, pb.y, -(span * a.outSlope) * pixelsPerValue,
                                 -(span * b.inSlope) * pixelsPerValue};
    if (!Finite(pa) || !Finite(pb) || !std::isfinite(segment.t0) || !std::isfinite(segment.t1)) {
      polyline.Break();
      open = false;
      continue;
    }
    const double bulge = segment.Bulge();
    const double left = std::min(pa.x, pb.x);
    const double right = std::max(pa.x, pb.x);
    const double upper = std::min(pa.y, pb.y) - bulge;
    const double lower = std::max(pa.y, pb.y) + bulge;
    if (right < visibleLeft || left > visibleRight || lower < visibleTop || upper > visibleBottom) {
      polyline.Break();
      open = false;
      continue;
    }
    if (open && polyline.Covers(left, right, upper, lower)) {
      polyline.Add(pb);  // within what its column shows already
      continue;
    }
    const auto at = [&](double s) { return PlotPoint{pa.x + s * (pb.x - pa.x), segment.At(s)}; };
    if (!open) polyline.Add(keptNear(pa));
    if ((right - left) * deviceScale < 1.0) {
      // Narrower than a pixel: only how far up and down it reaches shows,
      // that is its turning points (when it can turn beyond its ends) and its end.
      if (!segment.Monotonic() && bulge * deviceScale >= 0.25) {
        std::array<double, 2> turns{};
        const int turning = segment.TurningPoints(turns);
        for (int k = 0; k < turning; ++k) polyline.Add(keptNear(at(turns[static_cast<std::size_t>(k)])));
      }
    } else {
      const double extent = std::max(right - left, lower - upper);
      const int samples =
          static_cast<int>(std::min(std::ceil(extent / kSampleSpacing), static_cast<double>(kMostSamples)));
      for (int k = 1; k < samples; ++k) polyline.Add(keptNear(at(static_cast<double>(k) / samples)));
    }
    polyline.Add(keptNear(pb));
    open = true;
  }
}

void SpacedMarks(const MadKeyframe* keys, int count, bool rotation, const PlotMapping& mapping, double margin,
                 int spacing, std::vector<PlotPoint>& marks, std::vector<std::int32_t>& cells) {
  marks.clear();
  spacing = std::max(spacing, 1);
  const PlotRect inside = mapping.Plot().Grown(margin);
  // A grid of cells `spacing` pixels wide: a kept mark within `spacing` of a
  // new one lies in its cell or in one of the eight around it.
  const int columns = static_cast<int>(inside.width) / spacing + 3;
  const int rows = static_cast<int>(inside.height) / spacing + 3;
  cells.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), -1);
  const double step = static_cast<double>(spacing);
  for (int i = 0; i < count; ++i) {
    const PlotPoint p = mapping.Map(keys[i].Time, PlottedValue(keys[i].Value, rotation));
    if (!inside.Contains(p)) continue;  // also NaN
    const PlotPoint mark{Floor(p.x), Floor(p.y)};
    const int column = std::clamp(static_cast<int>((mark.x - inside.left) / step) + 1, 1, columns - 2);
    const int row = std::clamp(static_cast<int>((mark.y - inside.top) / step) + 1, 1, rows - 2);
    // A mark in the same cell is near: the common case of dense keyframes.
    if (cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(column)] >= 0) {
      continue;
    }
    bool crowded = false;
    for (int r = row - 1; r <= row + 1 && !crowded; ++r) {
      for (int c = column - 1; c <= column + 1 && !crowded; ++c) {
        const std::int32_t kept = cells[static_cast<std::size_t>(r) * static_cast<std::size_t>(columns) +
                                        static_cast<std::size_t>(c)];
        if (kept < 0) continue;
        const PlotPoint& other = marks[static_cast<std::size_t>(kept)];
        crowded = std::abs(other.x - mark.x) < step && std::abs(other.y - mark.y) < step;
      }
    }
    if (crowded) continue;
    // The cell is free: a mark in it would lie within `spacing` of this one.
    cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(column)] =
        static_cast<std::int32_t>(marks.size());
    marks.push_back(mark);
  }
}

}  // namespace orbel::ui
