#include "CurvePolyline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "HermiteCurve.h"
#include "SegmentTree.h"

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

  // True when `x` falls into the column of the open polyline's last point.
  bool InColumn(double x) const { return open_ && Floor(x * scale_) == column_; }
  // The last x of the open column.
  double ColumnEnd() const { return (column_ + 1.0) / scale_; }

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
    if (end - begin == 1)
      best = std::min(best, std::hypot(p.x - points[static_cast<std::size_t>(begin)].x,
                                       p.y - points[static_cast<std::size_t>(begin)].y));
    for (int i = begin; i + 1 < end; ++i) {
      best = std::min(best, DistanceToSegment(p, points[static_cast<std::size_t>(i)],
                                              points[static_cast<std::size_t>(i) + 1]));
    }
  }
  return best;
}

bool SegmentExtremes::Leaf(const MadKeyframe* keys, int i, bool rotation, Extreme& e) {
  const MadKeyframe& a = keys[i];
  const MadKeyframe& b = keys[i + 1];
  const double span = b.Time - a.Time;
  const HermiteSegment segment = SegmentBetween(a, b, rotation);
  if (!std::isfinite(segment.y0) || !std::isfinite(segment.y1) || !std::isfinite(segment.t0) ||
      !std::isfinite(segment.t1)) {
    return false;
  }
  e = segment.y0 <= segment.y1 ? Extreme{a.Time, segment.y0, b.Time, segment.y1}
                               : Extreme{b.Time, segment.y1, a.Time, segment.y0};
  if (!segment.Monotonic()) {
    std::array<double, 2> turns{};
    const int turning = segment.TurningPoints(turns);
    for (int k = 0; k < turning; ++k) {
      const double s = turns[static_cast<std::size_t>(k)];
      const double value = segment.At(s);
      const double time = a.Time + s * span;
      if (value < e.lowValue) e = {time, value, e.highTime, e.highValue};
      if (value > e.highValue) e = {e.lowTime, e.lowValue, time, value};
    }
  }
  return true;
}

SegmentExtremes::Extreme SegmentExtremes::Combined(const Extreme& x, const Extreme& y) {
  Extreme e = x;
  if (y.lowValue < e.lowValue) {
    e.lowValue = y.lowValue;
    e.lowTime = y.lowTime;
  }
  if (y.highValue > e.highValue) {
    e.highValue = y.highValue;
    e.highTime = y.highTime;
  }
  return e;
}

namespace {

// Keyframe i has a finite time and value, and its time does not go back from the one before.
bool Ordered(const MadKeyframe* keys, int i) {
  return std::isfinite(keys[i].Time) && std::isfinite(keys[i].Value) && (i == 0 || keys[i].Time >= keys[i - 1].Time);
}

}  // namespace

void SegmentExtremes::Build(const MadKeyframe* keys, int count, bool rotation) {
  usable_ = false;
  segments_ = std::max(count - 1, 0);
  times_.resize(static_cast<std::size_t>(std::max(count, 0)));
  tree_.resize(2 * static_cast<std::size_t>(segments_));
  if (segments_ < 1) return;
  for (int i = 0; i < count; ++i) {
    times_[static_cast<std::size_t>(i)] = keys[i].Time;
    if (!Ordered(keys, i)) return;
  }
  for (int i = 0; i < segments_; ++i) {
    if (!Leaf(keys, i, rotation, tree_[static_cast<std::size_t>(segments_ + i)])) return;
  }
  for (int n = segments_ - 1; n >= 1; --n) {
    tree_[static_cast<std::size_t>(n)] =
        Combined(tree_[2 * static_cast<std::size_t>(n)], tree_[2 * static_cast<std::size_t>(n) + 1]);
  }
  usable_ = true;
}

void SegmentExtremes::Update(const MadKeyframe* keys, int count, bool rotation, int first, int last) {
  // Only a usable tree can be patched: an unusable one may have become usable.
  if (!usable_ || count - 1 != segments_ || first < 0 || last >= count || first > last) {
    Build(keys, count, rotation);
    return;
  }
  // Unusable now exactly when a changed keyframe, the order after it, or a
  // segment at a changed keyframe is at fault: the rest was fine before.
  for (int i = first; i <= last; ++i) times_[static_cast<std::size_t>(i)] = keys[i].Time;
  for (int i = first; i <= std::min(last + 1, count - 1); ++i) {
    if (!Ordered(keys, i)) {
      usable_ = false;
      return;
    }
  }
  const int firstSegment = std::max(first - 1, 0);
  const int lastSegment = std::min(last, segments_ - 1);
  for (int i = firstSegment; i <= lastSegment; ++i) {
    if (!Leaf(keys, i, rotation, tree_[static_cast<std::size_t>(segments_ + i)])) {
      usable_ = false;
      return;
    }
  }
  RecombineAbove(static_cast<std::size_t>(segments_), static_cast<std::size_t>(firstSegment),
                 static_cast<std::size_t>(lastSegment),
                 [this](std::size_t n) { tree_[n] = Combined(tree_[2 * n], tree_[2 * n + 1]); });
}

SegmentExtremes::Extreme SegmentExtremes::Over(int first, int last) const {
  // The segments first..last - 1, bottom up through the tree.
  std::size_t l = static_cast<std::size_t>(first + segments_);
  std::size_t r = static_cast<std::size_t>(last + segments_);
  Extreme e = tree_[l];
  const auto take = [&](const Extreme& x) { e = Combined(e, x); };
  for (; l < r; l >>= 1, r >>= 1) {
    if (l & 1) take(tree_[l++]);
    if (r & 1) take(tree_[--r]);
  }
  return e;
}

int SegmentExtremes::LastAtOrBefore(int from, double time) const {
  const auto begin = times_.begin() + from;
  const auto after = std::upper_bound(begin, times_.end(), time);
  return static_cast<int>(after - times_.begin()) - 1;
}

void BuildCurvePolyline(const MadKeyframe* keys, int count, bool rotation, const PlotMapping& mapping,
                        double deviceScale, CurvePolyline& out, const SegmentExtremes* extremes) {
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
  const bool fast = extremes != nullptr && extremes->Usable();
  for (int i = 0; i + 1 < count; ++i) {
    const Node a = b;
    if (fast && open && polyline.InColumn(a.pixel.x)) {
      // The keyframes from here on that fall into the same pixel column: their
      // segments add only their highest and lowest points and the last end.
      const int last = extremes->LastAtOrBefore(i, mapping.UnmapTime(polyline.ColumnEnd()));
      int j = std::min(last, count - 1);
      while (j > i + 1 && !polyline.InColumn(mapping.MapTime(keys[j].Time))) --j;  // rounding at the column's edge
      if (j >= i + 2) {
        const SegmentExtremes::Extreme e = extremes->Over(i, j);
        const PlotPoint low = keptNear(mapping.Map(e.lowTime, e.lowValue));
        const PlotPoint high = keptNear(mapping.Map(e.highTime, e.highValue));
        if (std::min(low.y, high.y) <= visibleBottom && std::max(low.y, high.y) >= visibleTop) {
          if (e.lowTime <= e.highTime) {
            polyline.Add(low);
            polyline.Add(high);
          } else {
            polyline.Add(high);
            polyline.Add(low);
          }
          b = node(keys[j]);
          polyline.Add(keptNear(b.pixel));
          i = j - 1;
          continue;
        }
      }
    }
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

namespace {

// Spaced marks, keeping the keyframe of each in `markKeys` when given.
void FindSpacedMarks(const MadKeyframe* keys, int count, bool rotation, const PlotMapping& mapping, double margin,
                     int spacing, std::vector<PlotPoint>& marks, std::vector<int>* markKeys,
                     std::vector<std::uint8_t>& blocked, int from) {
  spacing = std::max(spacing, 1);
  const PlotRect inside = mapping.Plot().Grown(margin);
  // One byte per pixel of the area: set where a new mark would lie within
  // `spacing` of a kept one. Keeping a mark blocks the square around it, so
  // testing a keyframe is a single look-up.
  const int columns = static_cast<int>(Floor(inside.width)) + 2 * spacing + 2;
  const int rows = static_cast<int>(Floor(inside.height)) + 2 * spacing + 2;
  blocked.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), 0);
  const double left = Floor(inside.left) - spacing;
  const double top = Floor(inside.top) - spacing;
  const auto block = [&](PlotPoint mark) {
    const int x = static_cast<int>(mark.x - left);
    const int y = static_cast<int>(mark.y - top);
    for (int r = y - spacing + 1; r <= y + spacing - 1; ++r) {
      std::uint8_t* line = blocked.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(columns);
      std::memset(line + x - spacing + 1, 1, static_cast<std::size_t>(2 * spacing - 1));
    }
  };
  if (from > 0 && markKeys != nullptr) {
    // The marks of the keyframes before `from` stay, and block as they did.
    const auto kept =
        static_cast<std::size_t>(std::lower_bound(markKeys->begin(), markKeys->end(), from) - markKeys->begin());
    marks.resize(kept);
    markKeys->resize(kept);
    for (PlotPoint mark : marks) block(mark);
  } else {
    from = 0;
    marks.clear();
    if (markKeys != nullptr) markKeys->clear();
  }
  for (int i = from; i < count; ++i) {
    const PlotPoint p = mapping.Map(keys[i].Time, PlottedValue(keys[i].Value, rotation));
    if (!inside.Contains(p)) continue;  // also NaN
    const PlotPoint mark{Floor(p.x), Floor(p.y)};
    const int x = static_cast<int>(mark.x - left);
    const int y = static_cast<int>(mark.y - top);
    if (blocked[static_cast<std::size_t>(y) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(x)] != 0) {
      continue;
    }
    marks.push_back(mark);
    if (markKeys != nullptr) markKeys->push_back(i);
    block(mark);
  }
}

}  // namespace

void SpacedMarks(const MadKeyframe* keys, int count, bool rotation, const PlotMapping& mapping, double margin,
                 int spacing, std::vector<PlotPoint>& marks, std::vector<std::uint8_t>& scratch) {
  FindSpacedMarks(keys, count, rotation, mapping, margin, spacing, marks, nullptr, scratch, 0);
}

void SpacedMarks(const MadKeyframe* keys, int count, bool rotation, const PlotMapping& mapping, double margin,
                 int spacing, std::vector<PlotPoint>& marks, std::vector<int>& markKeys,
                 std::vector<std::uint8_t>& scratch, int from) {
  FindSpacedMarks(keys, count, rotation, mapping, margin, spacing, marks, &markKeys, scratch, from);
}

}  // namespace orbel::ui
