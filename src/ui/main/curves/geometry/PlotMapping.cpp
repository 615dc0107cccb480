/*
 * Keeps the visible range of a curve's plane usable and converts between it and pixels. Zooming
 * and shifting compute new ends and pass them through Normalised, which repairs each axis
 * separately. The PlotMapping constructor derives its scales without normalising, so its range
 * needs a non-zero span on both axes.
 */
#include "PlotMapping.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace orbel::ui {

namespace {

constexpr double kRelativeLeast = 1e-12;
constexpr double kAbsoluteLeast = 1e-200;

// Sets lo..hi from a centre and a half span, within the limits.
void SetAxis(double mid, double half, double& lo, double& hi) {
  if (!std::isfinite(mid)) mid = 0.0;
  mid = std::clamp(mid, -kPlotLimit, kPlotLimit);
  // The least half span grows with the centre so that both ends stay distinct doubles: a centre of
  // 1000 gives 1e-9.
  const double least = std::max(std::abs(mid) * kRelativeLeast, kAbsoluteLeast);
  if (!(half >= least)) half = least;  // also NaN
  half = std::min(half, kPlotLimit);
  lo = mid - half;
  hi = mid + half;
}

void NormaliseAxis(double& lo, double& hi) {
  if (!std::isfinite(lo) || !std::isfinite(hi)) {
    lo = -1.0;
    hi = 1.0;
  }
  if (hi < lo) std::swap(lo, hi);
  SetAxis(lo * 0.5 + hi * 0.5, hi * 0.5 - lo * 0.5, lo, hi);
}

}  // namespace

CurveRange Normalised(CurveRange range) {
  NormaliseAxis(range.timeMin, range.timeMax);
  NormaliseAxis(range.valueMin, range.valueMax);
  return range;
}

CurveRange ZoomedAbout(const CurveRange& range, CurvePoint anchor, double timeFactor, double valueFactor) {
  CurveRange zoomed = range;
  // Each end keeps its side of the anchor: 0 to 10 about 2 with factor 0.5 becomes 1 to 6.
  zoomed.timeMin = anchor.time + (range.timeMin - anchor.time) * timeFactor;
  zoomed.timeMax = anchor.time + (range.timeMax - anchor.time) * timeFactor;
  zoomed.valueMin = anchor.value + (range.valueMin - anchor.value) * valueFactor;
  zoomed.valueMax = anchor.value + (range.valueMax - anchor.value) * valueFactor;
  return Normalised(zoomed);
}

CurveRange Shifted(const CurveRange& range, double dt, double dv) {
  return Normalised({range.timeMin + dt, range.timeMax + dt, range.valueMin + dv, range.valueMax + dv});
}

PlotMapping::PlotMapping(const PlotRect& plot, const CurveRange& range) : plot_(plot), range_(range) {
  timeMid_ = range.timeMin * 0.5 + range.timeMax * 0.5;
  timeHalf_ = range.timeMax * 0.5 - range.timeMin * 0.5;
  valueMid_ = range.valueMin * 0.5 + range.valueMax * 0.5;
  valueHalf_ = range.valueMax * 0.5 - range.valueMin * 0.5;
  centreX_ = plot.left + 0.5 * plot.width;
  centreY_ = plot.top + 0.5 * plot.height;
  // Divides by the half span because Map halves the time difference: width 100 over 0 to 10 gives
  // 20, and time 10 lands 50 right of centre.
  scaleX_ = plot.width / timeHalf_;
  scaleY_ = plot.height / valueHalf_;
}

CurvePoint PlotMapping::Unmap(PlotPoint p) const {
  // Pixel y grows downwards, so the top edge gives valueMid_ + valueHalf_.
  return {UnmapTime(p.x), valueMid_ - 2.0 * valueHalf_ * ((p.y - plot_.top) / plot_.height - 0.5)};
}

double PlotMapping::UnmapTime(double x) const {
  return timeMid_ + 2.0 * timeHalf_ * ((x - plot_.left) / plot_.width - 0.5);
}

}  // namespace orbel::ui
