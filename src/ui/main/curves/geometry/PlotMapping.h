#pragma once

namespace orbel::ui {

// A point of the pixel plane of a widget, in logical pixels; y grows downwards.
struct PlotPoint {
  double x = 0.0;
  double y = 0.0;

  bool operator==(const PlotPoint&) const = default;
};

// A rectangle of the pixel plane.
struct PlotRect {
  double left = 0.0;
  double top = 0.0;
  double width = 1.0;
  double height = 1.0;

  double Right() const { return left + width; }
  double Bottom() const { return top + height; }
  bool Contains(PlotPoint p) const { return p.x >= left && p.x <= Right() && p.y >= top && p.y <= Bottom(); }
  PlotRect Grown(double by) const { return {left - by, top - by, width + 2.0 * by, height + 2.0 * by}; }
  bool operator==(const PlotRect&) const = default;
};

// A point of a curve's plane: a time and a plotted value (degrees for
// rotation curves).
struct CurvePoint {
  double time = 0.0;
  double value = 0.0;
};

// The part of the curve's plane that a plot area shows.
struct CurveRange {
  double timeMin = 0.0;
  double timeMax = 1.0;
  double valueMin = -1.0;
  double valueMax = 1.0;

  bool operator==(const CurveRange&) const = default;
};

// Ranges are kept within +-kPlotLimit so that their ends, spans and centres
// stay finite, and never narrower than a representable zoom.
inline constexpr double kPlotLimit = 1e300;

// The range with both axes finite, ordered and within the limits; an axis
// that is not finite becomes -1..1.
CurveRange Normalised(CurveRange range);
// The range zoomed by `timeFactor` and `valueFactor` (below 1 zooms in) about
// `anchor`, which stays where it is.
CurveRange ZoomedAbout(const CurveRange& range, CurvePoint anchor, double timeFactor, double valueFactor);
// The range moved by `dt` and `dv`.
CurveRange Shifted(const CurveRange& range, double dt, double dv);

// How a range of the curve's plane maps onto a plot area and back. The
// mapping works on halves, so no difference of two finite values overflows.
class PlotMapping {
 public:
  PlotMapping() = default;
  PlotMapping(const PlotRect& plot, const CurveRange& range);

  const PlotRect& Plot() const { return plot_; }
  const CurveRange& Range() const { return range_; }

  PlotPoint Map(double time, double value) const {
    return {centreX_ + (0.5 * time - 0.5 * timeMid_) * scaleX_, centreY_ - (0.5 * value - 0.5 * valueMid_) * scaleY_};
  }
  double MapTime(double time) const { return centreX_ + (0.5 * time - 0.5 * timeMid_) * scaleX_; }
  double MapValue(double value) const { return centreY_ - (0.5 * value - 0.5 * valueMid_) * scaleY_; }
  CurvePoint Unmap(PlotPoint p) const;
  double UnmapTime(double x) const;
  double PixelsPerTime() const { return plot_.width / (2.0 * timeHalf_); }
  double PixelsPerValue() const { return plot_.height / (2.0 * valueHalf_); }
  double TimeMid() const { return timeMid_; }
  double ValueMid() const { return valueMid_; }

  bool operator==(const PlotMapping& other) const { return plot_ == other.plot_ && range_ == other.range_; }

 private:
  PlotRect plot_;
  CurveRange range_;
  double timeMid_ = 0.5, timeHalf_ = 0.5, valueMid_ = 0.0, valueHalf_ = 1.0;
  // Map(t, v) = (centreX + (t / 2 - timeMid / 2) * scaleX, centreY - (v / 2 - valueMid / 2) * scaleY)
  double centreX_ = 0.5, centreY_ = 0.5, scaleX_ = 1.0, scaleY_ = 0.5;
};

}  // namespace orbel::ui
