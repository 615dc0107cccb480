#pragma once

// What the files of the curve graph share and no one else needs: the sizes
// of what it draws, the layout of the plot, and where the handles of a
// keyframe lie. Included by the CurveGraph*.cpp files only.

#include <QFontMetricsF>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <cmath>
#include <optional>
#include <vector>

#include "AxisTicks.h"
#include "CurveGraph.h"
#include "PlotMapping.h"

namespace orbel::ui {

namespace graph {

// The curve's line: kCurveWidth logical pixels wide, stroked kStrokePiece
// segments at a time, unless it is longer than kWidePenLength device pixels.
inline constexpr double kCurveWidth = 1.6;
inline constexpr int kStrokePiece = 8;
inline constexpr double kWidePenLength = 8000.0;
inline constexpr double kRelatedWidth = 1.2;
inline constexpr int kRelatedAlpha = 120;
inline constexpr int kMostRelated = 4;
// Keyframe marks kMarkerSize pixels wide, or kDenseMarkerSize where they crowd.
inline constexpr int kMarkerSize = 5;
inline constexpr int kDenseMarkerSize = 2;
inline constexpr double kTimeTickSpacing = 90.0;
inline constexpr double kWheelStepsPerHalving = 4.0;  // wheel notches that halve the range
inline constexpr double kWheelScrollShare = 0.1;      // of the time in view, a notch of Shift+wheel
// The marker strip: at most kMostLanes rows of bars, names from kLeastNameWidth pixels.
inline constexpr int kMostLanes = 3;
inline constexpr double kLeastNameWidth = 24.0;

inline bool Finite(double value) { return std::isfinite(value); }
inline bool Finite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }
inline QPointF ToQt(PlotPoint p) { return {p.x, p.y}; }
inline PlotPoint FromQt(QPointF p) { return {p.x(), p.y()}; }

// A keyframe's point and the ends of its handles, in pixels.
struct Handles {
  CurvePoint point;
  QPointF pixel;
  QPointF inEnd;
  QPointF outEnd;
};

// Nothing when the keyframe's time or value is not finite.
std::optional<Handles> HandlesOf(const MadKeyframe& key, bool rotation, const PlotMapping& mapping);

// Number texts of the readout (ShortFixedText); SignedText with a sign
// before any but zero (+0.0333, -2.5, 0).
QString FixedText(double value, int decimals);
QString SignedText(double value, int decimals);

// The handles of selected keyframes end in a dot, which a press takes, while
// at most this many are selected; more are drawn as lines alone, and only
// the current keyframe's handles take a press.
inline constexpr std::size_t kGrippedHandles = 64;

// The handles of the selection's box: squares this wide at the middle of its edges.
inline constexpr double kScaleHandleSize = 7.0;
// A press this near an edge of the box (in pixels) takes the edge.
inline constexpr double kEdgeReach = 4.0;

}  // namespace graph

// Where the parts of the graph lie and how the curve's plane maps onto the plot.
struct CurveGraph::Layout {
  // What it was made for.
  QSize size;
  QString fontKey;
  CurveRange range;
  int lanes = 0;
  bool shown = false;
  int rate = 0;  // the document's frames per second: the time axis in frames when above 0

  QRectF plot;
  QRectF strip;  // the marker strip, empty without markers
  double laneHeight = 0.0;
  PlotMapping mapping;
  std::vector<AxisTick> timeTicks;
  std::vector<AxisTick> valueTicks;
  std::vector<QString> timeLabels;
  std::vector<QString> valueLabels;

  QPointF Map(double time, double value) const { return graph::ToQt(mapping.Map(time, value)); }
  CurvePoint Unmap(QPointF p) const { return mapping.Unmap(graph::FromQt(p)); }
};

}  // namespace orbel::ui
