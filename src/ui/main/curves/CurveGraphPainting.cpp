// The painters of the curve graph: the picture of the plot (axes, marker
// strip, related curves, the curve, its keyframe marks, the legend) and, over
// it at every paint, the title and the current keyframe with its handles.

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <utility>

#include "CurveGraphView.h"
#include "FrameTimes.h"
#include "ScreenText.h"

namespace orbel::ui {

using namespace graph;

namespace {

QColor Mix(const QColor& from, const QColor& to, double share) {
  const auto channel = [share](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * share)); };
  return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

}  // namespace

QRect CurveGraph::HighlightBounds(const CurveGraphInput& input, int number) const {
  const int n = DrawnCount(input);
  if (number < 1 || number > n) return {};
  const std::optional<Handles> handles =
      HandlesOf(input.curve->Keyframes.Data()[number - 1], input.rotation, LayoutFor(input).mapping);
  if (!handles) return {};
  QRectF bounds(handles->pixel - QPointF(6.0, 6.0), QSizeF(12.0, 12.0));
  for (QPointF end : {handles->inEnd, handles->outEnd}) bounds |= QRectF(end - QPointF(5.0, 5.0), QSizeF(10.0, 10.0));
  return bounds.toAlignedRect().intersected(rect());
}

void CurveGraph::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const CurveGraphInput input = Input();
  if (zoom_ && !ZoomApplies(input)) zoom_.reset();  // another curve: shown whole again
  Sync(input);
  FollowSelection(input);
  const Layout& layout = LayoutFor(input);
  const double deviceScale = painter.device()->devicePixelRatioF();
  if (!sceneValid_ || sceneScale_ != deviceScale || scene_.size() != size() * deviceScale) {
    BuildScene(input, deviceScale);
  } else if (keysChanged_) {
    // Changed since the last Refresh: what changed must be painted too.
    const QRect changed = SelectionReach(UpdateScene(input));
    if (!event->region().contains(changed)) update(changed);
  }
  for (const QRect& part : event->region()) {
    painter.drawPixmap(part, scene_,
                       QRectF(part.x() * deviceScale, part.y() * deviceScale, part.width() * deviceScale,
                              part.height() * deviceScale));
  }

  picture_.title = input.curve == nullptr
                       ? QString()
                       : ToScreenText(input.shownName) + (input.rotation ? QStringLiteral("  (degrees)") : QString());
  if (!picture_.title.isEmpty()) {
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(palette().color(QPalette::WindowText));
    const double room = snapButton_->x() - layout.plot.left() - 8.0;
    const double header = layout.strip.isEmpty() ? layout.plot.top() : layout.strip.top();
    const QRectF titleRect(layout.plot.left(), 0.0, std::max(room, 0.0), header - 2.0);
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(bold).elidedText(picture_.title, Qt::ElideRight, titleRect.width()));
    painter.setFont(font());
  }
  picture_.current = 0;
  picture_.currentPoint.reset();
  picture_.currentPixel.reset();
  picture_.inHandleEnd.reset();
  picture_.outHandleEnd.reset();
  lastHighlight_ = QRect();
  picture_.selectedDrawn = 0;
  picture_.box = QRectF();
  picture_.selectionBox = QRectF();
  picture_.hovered = 0;
  picture_.hoveredHandle = false;
  picture_.readout.clear();
  lastSelectionBox_ = QRect();
  if (DrawnCount(input) >= 2) {
    // The playhead under the keyframes and their handles.
    DrawPlayhead(painter, input, layout);
    painter.save();
    painter.setClipRect(layout.plot);
    DrawSelection(painter, input, layout, event->region().boundingRect());
    if (selection_.Count() >= 2) {
      if (const std::optional<Extent> extent = SelectionExtent(input)) {
        DrawSelectionBox(painter, BoxOf(layout, *extent), layout.plot);
      }
    }
    DrawCurrent(painter, input, layout);
    DrawHover(painter, input, layout);
    if (readout_.isEmpty() && (!hoverAt_ || !layout.plot.contains(*hoverAt_))) readout_ = PlayheadText(input);
    DrawReadout(painter, layout);
    painter.restore();
  } else {
    lastPlayhead_ = QRect();
    picture_.playheadX.reset();
  }
  if (focusFramed_ && hasFocus()) {
    // The focus: a frame of the highlight colour around the whole graph, and
    // around the time axis while the arrow keys move the playhead.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(palette().color(QPalette::Highlight));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    if (rulerFocus_ && DrawnCount(input) >= 2) {
      const QRectF axis(layout.plot.left(), layout.plot.bottom() + 1.0, layout.plot.width(),
                        std::max(height() - layout.plot.bottom() - 3.0, 1.0));
      painter.drawRect(axis.adjusted(0.5, 0.5, -0.5, -0.5));
    }
  }
  ++picture_.paints;
}

void CurveGraph::PaintScene(const CurveGraphInput& input, double deviceScale, const QRect* band) {
  const Layout& layout = LayoutFor(input);
  Picture& picture = picture_;
  if (band == nullptr) {
    picture.points.clear();
    picture.runStarts.clear();
    picture.markers = 0;
    picture.markerBars.clear();
    picture.markerNames.clear();
  }
  const int n = DrawnCount(input);
  picture.range = layout.range;
  picture.keyframes = n >= 2 ? n : 0;

  QPainter painter(&scene_);
  const QPalette& colours = palette();
  // The window's colour around the plot, the base colour in it: each pixel once.
  const QRectF all(0, 0, width(), height());
  const QRectF& plot = layout.plot;
  if (band != nullptr) {
    // Only a band of the plot: everything that reaches into it, clipped to it.
    painter.setClipRect(*band);
  } else {
    painter.fillRect(QRectF(0, 0, all.width(), plot.top()), colours.window());
    painter.fillRect(QRectF(0, plot.bottom(), all.width(), all.height() - plot.bottom()), colours.window());
    painter.fillRect(QRectF(0, plot.top(), plot.left(), plot.height()), colours.window());
    painter.fillRect(QRectF(plot.right(), plot.top(), all.width() - plot.right(), plot.height()), colours.window());
  }
  painter.fillRect(plot, colours.base());
  const QColor border = Mix(colours.color(QPalette::Base), colours.color(QPalette::Text), 0.45);
  if (!layout.strip.isEmpty() && band == nullptr) DrawMarkerStrip(painter, layout);
  if (n < 2) {
    picture.note = input.curve == nullptr ? QStringLiteral("No curve selected")
                                          : QStringLiteral("This curve has fewer than two keyframes");
    painter.setPen(Mix(colours.color(QPalette::Base), colours.color(QPalette::Text), 0.55));
    painter.drawText(layout.plot, Qt::AlignCenter, picture.note);
    picture.related.clear();
  } else {
    picture.note.clear();
    // A band lies within the plot: the labels beside it stay as they are.
    DrawAxes(painter, layout, band == nullptr);
    painter.save();
    painter.setClipRect(layout.plot, Qt::IntersectClip);
    DrawRelated(painter, layout, deviceScale, band == nullptr);
    DrawCurve(painter, layout, deviceScale, band);
    DrawKeyframes(painter, layout, band);
    DrawLegend(painter, input, layout, band);
    painter.restore();
  }
  QPen framePen(border, 1.0);
  framePen.setCosmetic(true);
  painter.setPen(framePen);
  painter.setBrush(Qt::NoBrush);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.drawRect(layout.plot.adjusted(-1.0, -1.0, 0.0, 0.0));
}

void CurveGraph::DrawAxes(QPainter& painter, const Layout& layout, bool labels) {
  const QPalette& colours = palette();
  const QColor base = colours.color(QPalette::Base);
  const QColor text = colours.color(QPalette::Text);
  const QRectF& plot = layout.plot;
  const QFontMetricsF metrics(font());
  QPen grid(Mix(base, text, 0.12), 1.0);
  grid.setCosmetic(true);
  QPen zero(Mix(base, text, 0.4), 1.0);
  zero.setCosmetic(true);
  painter.setRenderHint(QPainter::Antialiasing, false);

  // Grid lines on whole pixels, so that they stay sharp.
  const auto onPixel = [](double v) { return std::floor(v) + 0.5; };
  for (const AxisTick& tick : layout.timeTicks) {
    const double x = onPixel(layout.mapping.MapTime(tick.value));
    if (x < plot.left() || x > plot.right()) continue;
    painter.setPen(tick.value == 0.0 ? zero : grid);
    painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
  }
  for (const AxisTick& tick : layout.valueTicks) {
    const double y = onPixel(layout.mapping.MapValue(tick.value));
    if (y < plot.top() || y > plot.bottom()) continue;
    painter.setPen(tick.value == 0.0 ? zero : grid);
    painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
  }

  if (!labels) return;
  picture_.timeLabels = layout.timeLabels;
  painter.setPen(Mix(base, text, 0.8));
  const double lineHeight = metrics.height();
  for (std::size_t i = 0; i < layout.timeTicks.size(); ++i) {
    const double x = layout.mapping.MapTime(layout.timeTicks[i].value);
    if (x < plot.left() - 0.5 || x > plot.right() + 0.5) continue;
    const QRectF box(x - 60.0, plot.bottom() + 4.0, 120.0, lineHeight);
    painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop, layout.timeLabels[i]);
  }
  for (std::size_t i = 0; i < layout.valueTicks.size(); ++i) {
    const double y = layout.mapping.MapValue(layout.valueTicks[i].value);
    if (y < plot.top() - 0.5 || y > plot.bottom() + 0.5) continue;
    const QRectF box(0.0, y - lineHeight / 2.0, plot.left() - 6.0, lineHeight);
    painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, layout.valueLabels[i]);
  }
}

void CurveGraph::DrawMarkerStrip(QPainter& painter, const Layout& layout) {
  const QPalette& colours = palette();
  const QRectF& strip = layout.strip;
  painter.fillRect(strip, Mix(colours.color(QPalette::Window), colours.color(QPalette::Base), 0.5));
  painter.save();
  painter.setClipRect(strip, Qt::IntersectClip);
  painter.setRenderHint(QPainter::Antialiasing, false);
  const QColor barColour = Mix(QColor(kMarkerColour), colours.color(QPalette::Base), 0.45);
  const QColor loopColour(kMarkerColour);
  const QColor textColour = colours.color(QPalette::Text);
  const QFontMetricsF metrics(font());
  std::vector<double> nameEnds(static_cast<std::size_t>(std::max(markerLanes_, 1)), -1e300);  // in pixels
  // The bars, then the loops over them, then the names. A document may hold
  // tens of thousands of markers, most of them a pixel or less wide at this
  // zoom: what they cover is gathered per row of the strip in whole pixel
  // columns and filled as runs, the pixel before each bar left open so that
  // bars that touch stay apart.
  const int lanes = std::max(markerLanes_, 1);
  const int columnOrigin = static_cast<int>(std::floor(strip.left())) - 1;
  const int columns = static_cast<int>(std::ceil(strip.width())) + 3;
  // Per row: how many bars and loops start minus end at each column (summed
  // up afterwards), and the columns left open.
  const std::size_t cells = static_cast<std::size_t>(lanes) * static_cast<std::size_t>(columns + 1);
  std::vector<int> barSteps(cells, 0);
  std::vector<int> loopSteps(cells, 0);
  std::vector<std::uint8_t> gaps(cells, 0);
  // Whole pixels of coordinates within a pixel or two of the strip: a
  // conversion and a comparison, where std::floor and std::ceil take a dozen
  // instructions each on a processor of the baseline, four times per marker.
  const auto floorOf = [](double x) {
    const int i = static_cast<int>(x);
    return i - (x < i ? 1 : 0);
  };
  const auto ceilOf = [](double x) {
    const int i = static_cast<int>(x);
    return i + (x > i ? 1 : 0);
  };
  const auto column = [&](double x) { return std::clamp(floorOf(x) - columnOrigin, 0, columns); };
  const auto mark = [&](std::vector<int>& steps, std::size_t lane, double from, double to) {
    const int first = std::min(column(from), columns - 1);
    const int last = std::max(std::min(ceilOf(to) - columnOrigin, columns), first + 1);
    const std::size_t row = lane * static_cast<std::size_t>(columns + 1);
    ++steps[row + static_cast<std::size_t>(first)];
    --steps[row + static_cast<std::size_t>(last)];
  };
  picture_.markerBars.reserve(picture_.markerBars.size() + markersShown_.size());
  const std::size_t firstBar = picture_.markerBars.size();
  for (std::size_t m = 0; m < markersShown_.size(); ++m) {
    const MarkerCopy& marker = markersShown_[m];
    const double lo = std::min(marker.start, marker.end);
    const double hi = std::max(marker.start, marker.end);
    const auto lane = static_cast<std::size_t>(marker.lane);
    if (!Finite(lo) || !Finite(hi)) continue;
    double left = layout.mapping.MapTime(lo);
    double right = layout.mapping.MapTime(hi);
    if (right < strip.left() || left > strip.right()) continue;
    left = std::max(left, strip.left() - 1.0);
    right = std::min(right, strip.right() + 1.0);
    const double top = strip.top() + 2.0 + static_cast<double>(lane) * layout.laneHeight;
    const QRectF bar(left + 1.0, top, std::max(right - left - 1.0, 1.0), layout.laneHeight - 2.0);
    gaps[lane * static_cast<std::size_t>(columns + 1) + static_cast<std::size_t>(column(left))] = 1;
    const double leftPixel = floorOf(left);
    mark(barSteps, lane, leftPixel + 1.0, std::max(right, leftPixel + 2.0));
    MarkerBar drawn{static_cast<int>(m), static_cast<float>(bar.left()), static_cast<float>(bar.top()),
                    static_cast<float>(bar.width()), static_cast<float>(bar.height())};
    const double loopLo = std::min(marker.loopStart, marker.loopEnd);
    const double loopHi = std::max(marker.loopStart, marker.loopEnd);
    if (Finite(loopLo) && Finite(loopHi)) {
      const double a = std::max(layout.mapping.MapTime(loopLo), bar.left());
      const double b = std::min(layout.mapping.MapTime(loopHi), bar.right());
      if (b > a) {
        drawn.loopLeft = static_cast<float>(a);
        drawn.loopWidth = static_cast<float>(b - a);
        mark(loopSteps, lane, a, b);
      }
    }
    // The name inside its bar, when there is room and no other name there.
    const double nameLeft = std::max(bar.left(), strip.left()) + 3.0;
    const double room = std::min(bar.right(), strip.right()) - 3.0 - nameLeft;
    if (room >= kLeastNameWidth && nameLeft >= nameEnds[lane]) {
      drawn.name = static_cast<int>(picture_.markerNames.size());
      picture_.markerNames.push_back(metrics.elidedText(ToScreenText(marker.name), Qt::ElideRight, room));
      nameEnds[lane] = nameLeft + room;
    }
    picture_.markerBars.push_back(drawn);
  }
  std::vector<QRect> bars;
  std::vector<QRect> loops;
  for (int lane = 0; lane < lanes; ++lane) {
    const std::size_t row = static_cast<std::size_t>(lane) * static_cast<std::size_t>(columns + 1);
    const int top = static_cast<int>(std::lround(strip.top() + 2.0 + lane * layout.laneHeight));
    const int height = static_cast<int>(std::lround(layout.laneHeight - 2.0));
    for (const auto& [steps, into, y, h] :
         {std::tuple{&barSteps, &bars, top, height}, std::tuple{&loopSteps, &loops, top + height - 3, 3}}) {
      int depth = 0;
      int runStart = -1;
      for (int c = 0; c <= columns; ++c) {
        if (c < columns) depth += (*steps)[row + static_cast<std::size_t>(c)];
        const bool covered = c < columns && depth > 0 && gaps[row + static_cast<std::size_t>(c)] == 0;
        if (covered && runStart < 0) runStart = c;
        if (!covered && runStart >= 0) {
          into->emplace_back(columnOrigin + runStart, y, c - runStart, h);
          runStart = -1;
        }
      }
    }
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(barColour);
  painter.drawRects(bars.data(), static_cast<int>(bars.size()));
  painter.setBrush(loopColour);
  painter.drawRects(loops.data(), static_cast<int>(loops.size()));
  painter.setPen(textColour);
  for (std::size_t i = firstBar; i < picture_.markerBars.size(); ++i) {
    const MarkerBar& drawn = picture_.markerBars[i];
    const QString name = picture_.NameOf(drawn);
    if (name.isEmpty()) continue;
    const QRectF bar = drawn.Bar();
    const double nameLeft = std::max(bar.left(), strip.left()) + 3.0;
    const double room = std::min(bar.right(), strip.right()) - 3.0 - nameLeft;
    painter.drawText(QRectF(nameLeft, bar.top(), room, bar.height() - 2.0), Qt::AlignLeft | Qt::AlignVCenter, name);
  }
  painter.restore();
}

void CurveGraph::DrawRelated(QPainter& painter, const Layout& layout, double deviceScale, bool rebuild) {
  relatedPolylines_.resize(related_.size());
  std::vector<QPointF> points;
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setBrush(Qt::NoBrush);
  for (std::size_t r = 0; r < related_.size(); ++r) {
    const CurveCopy& copy = relatedShown_[r];
    CurvePolyline& polyline = relatedPolylines_[r];
    if (rebuild) {
      BuildCurvePolyline(copy.keys.data(), static_cast<int>(copy.keys.size()), copy.rotation, layout.mapping,
                         deviceScale, polyline);
    }
    QColor colour(related_[r].colour);
    colour.setAlpha(kRelatedAlpha);
    QPen pen(colour);
    pen.setCosmetic(true);
    pen.setWidthF(kRelatedWidth * deviceScale);
    painter.setPen(pen);
    points.clear();
    for (PlotPoint p : polyline.points) points.push_back(ToQt(p));
    for (std::size_t run = 0; run < polyline.runStarts.size(); ++run) {
      const int count = polyline.RunEnd(run) - polyline.runStarts[run];
      if (count >= 2) painter.drawPolyline(points.data() + polyline.runStarts[run], count);
    }
  }
}

void CurveGraph::DrawCurve(QPainter& painter, const Layout& /*layout*/, double deviceScale, const QRect* band) {
  std::vector<QPointF>& points = picture_.points;
  points.clear();
  points.reserve(polyline_.points.size());
  for (PlotPoint p : polyline_.points) points.push_back(ToQt(p));
  const std::vector<int>& starts = picture_.runStarts = polyline_.runStarts;

  painter.setBrush(Qt::NoBrush);
  painter.setRenderHint(QPainter::Antialiasing, true);
  QPen pen{QColor(kCurveColour)};
  pen.setCosmetic(true);
  if (!widePen_) {
    // So long a line is a dense band: a line of one device pixel without
    // smoothing shows it as well, and takes the painter's fastest path. Its
    // pixels do not depend on the clip, so a band draws the whole line.
    pen.setWidthF(1.0);
    painter.setPen(pen);
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (std::size_t r = 0; r < starts.size(); ++r) {
      const int end = polyline_.RunEnd(r);
      if (band == nullptr) {
        if (end - starts[r] >= 2) painter.drawPolyline(points.data() + starts[r], end - starts[r]);
        continue;
      }
      // Each line of one opaque pixel is drawn the same alone or within its
      // polyline, except that a polyline's ends get a cap of half a pixel:
      // for a band, the stretches of lines that come within kThinReach
      // pixels of it, whose ends lie farther out.
      constexpr double kThinReach = 3.0;
      const double lo = band->left() - kThinReach;
      const double hi = band->right() + 1.0 + kThinReach;
      int stretch = -1;  // where the current stretch starts
      for (int i = starts[r]; i + 1 < end; ++i) {
        const double a = points[static_cast<std::size_t>(i)].x();
        const double b = points[static_cast<std::size_t>(i) + 1].x();
        const bool near = std::max(a, b) >= lo && std::min(a, b) <= hi;
        if (near && stretch < 0) stretch = i;
        if (!near && stretch >= 0) {
          painter.drawPolyline(points.data() + stretch, i - stretch + 1);
          stretch = -1;
        }
      }
      if (stretch >= 0) painter.drawPolyline(points.data() + stretch, end - stretch);
    }
    return;
  }
  // A wide line, the same width in logical pixels on every screen, stroked in
  // short pieces: the stroker's work grows faster than the length of one line.
  // For a band, the pieces that reach into it, as a full picture strokes them.
  pen.setWidthF(kCurveWidth * deviceScale);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::BevelJoin);
  painter.setPen(pen);
  const double reach = kCurveWidth + 2.0;
  for (std::size_t r = 0; r < starts.size(); ++r) {
    const int end = polyline_.RunEnd(r);
    for (int begin = starts[r]; begin + 1 < end; begin += kStrokePiece) {
      const int count = std::min(kStrokePiece + 1, end - begin);
      if (band != nullptr) {
        double lo = points[static_cast<std::size_t>(begin)].x();
        double hi = lo;
        for (int i = begin + 1; i < begin + count; ++i) {
          lo = std::min(lo, points[static_cast<std::size_t>(i)].x());
          hi = std::max(hi, points[static_cast<std::size_t>(i)].x());
        }
        if (hi + reach < band->left() || lo - reach > band->right() + 1) continue;
      }
      painter.drawPolyline(points.data() + begin, count);
    }
  }
}

void CurveGraph::DrawKeyframes(QPainter& painter, const Layout& layout, const QRect* band) {
  picture_.markers = static_cast<int>(marks_.size());
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(Qt::NoPen);
  // Whole-pixel squares: the painter fills them without rasterizing. For a
  // band, those that reach into it.
  std::vector<QRect>& rects = rects_;
  const auto squares = [&](int size) {
    const int half = size / 2;
    rects.clear();
    for (PlotPoint mark : marks_) {
      const QRect square(static_cast<int>(mark.x) - half, static_cast<int>(mark.y) - half, size, size);
      if (band == nullptr || square.intersects(*band)) rects.push_back(square);
    }
    painter.drawRects(rects.data(), static_cast<int>(rects.size()));
  };
  if (picture_.markers <= layout.plot.width() / 2.0) {
    // Each point with a rim of the background, which sets it off the line.
    painter.setBrush(palette().base());
    squares(kMarkerSize + 2);
    painter.setBrush(QColor(kKeyframeColour));
    squares(kMarkerSize);
    if (layout.rate > 0) {
      // A keyframe between two frames is drawn hollow.
      rects.clear();
      for (std::size_t m = 0; m < marks_.size() && m < markKeys_.size(); ++m) {
        const auto key = static_cast<std::size_t>(markKeys_[m]);
        if (key >= shown_.keys.size() || WholeFrameOf(shown_.keys[key].Time, layout.rate)) continue;
        const QRect hole(static_cast<int>(marks_[m].x) - 1, static_cast<int>(marks_[m].y) - 1, 3, 3);
        if (band == nullptr || hole.intersects(*band)) rects.push_back(hole);
      }
      painter.setBrush(palette().base());
      painter.drawRects(rects.data(), static_cast<int>(rects.size()));
    }
  } else {
    // More than one point per two pixel columns: small dots, so that the
    // line among them still shows.
    painter.setBrush(QColor(kKeyframeColour));
    squares(kDenseMarkerSize);
  }
}

void CurveGraph::DrawLegend(QPainter& painter, const CurveGraphInput& input, const Layout& layout, const QRect* band) {
  picture_.related.clear();
  if (related_.empty()) return;
  const QFontMetricsF metrics(font());
  const double line = std::ceil(metrics.height() + 2.0);
  const double swatch = 16.0;
  std::vector<std::pair<QString, QRgb>> entries = {{ToScreenText(input.shownName), kCurveColour}};
  for (const Related& related : related_) entries.emplace_back(related.name, related.colour);
  double textWidth = 0.0;
  for (const auto& entry : entries) textWidth = std::max(textWidth, metrics.horizontalAdvance(entry.first));
  textWidth = std::min(textWidth, layout.plot.width() / 2.0);
  const double boxWidth = swatch + 14.0 + textWidth;
  const QRectF box(layout.plot.right() - boxWidth - 6.0, layout.plot.top() + 6.0, boxWidth,
                   line * static_cast<double>(entries.size()) + 4.0);
  // The legend's box is drawn with a pen of one pixel around it.
  const bool paint = band == nullptr || box.adjusted(-1.0, -1.0, 1.0, 1.0).intersects(*band);
  QColor back = palette().color(QPalette::Base);
  back.setAlpha(220);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(Mix(palette().color(QPalette::Base), palette().color(QPalette::Text), 0.3));
  painter.setBrush(back);
  if (paint) painter.drawRect(box);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const QRectF row(box.left(), box.top() + 2.0 + line * static_cast<double>(i), box.width(), line);
    if (i > 0) {
      Related related = related_[i - 1];
      related.legendRect = row;
      picture_.related.push_back(related);
    }
    if (!paint) continue;
    QPen pen{QColor(entries[i].second)};
    pen.setWidthF(i == 0 ? kCurveWidth : 2.0);
    painter.setPen(pen);
    painter.drawLine(QPointF(row.left() + 5.0, row.center().y()), QPointF(row.left() + 5.0 + swatch, row.center().y()));
    painter.setPen(palette().color(QPalette::Text));
    const QRectF text(row.left() + swatch + 10.0, row.top(), textWidth, row.height());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(entries[i].first, Qt::ElideRight, textWidth));
  }
}

void CurveGraph::DrawCurrent(QPainter& painter, const CurveGraphInput& input, const Layout& layout) {
  const int n = DrawnCount(input);
  if (input.current < 1 || input.current > n) return;
  picture_.current = input.current;
  const std::optional<Handles> handles =
      HandlesOf(input.curve->Keyframes.Data()[input.current - 1], input.rotation, layout.mapping);
  if (!handles) return;
  const QPointF p = handles->pixel;
  picture_.currentPoint = handles->point;
  picture_.currentPixel = p;
  picture_.inHandleEnd = handles->inEnd;
  picture_.outHandleEnd = handles->outEnd;
  lastHighlight_ = HighlightBounds(input, input.current);

  const QColor highlight(kHighlightColour);
  painter.setRenderHint(QPainter::Antialiasing, true);
  QPen handlePen(highlight, 1.5);
  handlePen.setCosmetic(true);
  painter.setPen(handlePen);
  painter.drawLine(handles->inEnd, handles->outEnd);
  painter.setBrush(palette().base());
  painter.drawEllipse(handles->inEnd, 3.0, 3.0);
  painter.setBrush(highlight);
  painter.drawEllipse(handles->outEnd, 3.0, 3.0);

  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(Qt::NoPen);
  const double x = std::floor(p.x());
  const double y = std::floor(p.y());
  painter.setBrush(QColor(kKeyframeColour));
  painter.drawRect(QRectF(x - 5.0, y - 5.0, 11.0, 11.0));
  painter.setBrush(highlight);
  painter.drawRect(QRectF(x - 4.0, y - 4.0, 9.0, 9.0));
}

void CurveGraph::DrawSelectionBox(QPainter& painter, const QRectF& box, const QRectF& plot) {
  picture_.selectionBox = box;
  const QRectF reach = box.adjusted(-kScaleHandleSize, -kScaleHandleSize, kScaleHandleSize, kScaleHandleSize);
  lastSelectionBox_ = reach.toAlignedRect().adjusted(-1, -1, 1, 1);
  if (!reach.intersects(plot)) return;
  const QColor colour(kSelectedColour);
  painter.setRenderHint(QPainter::Antialiasing, false);
  QPen pen(colour, 1.0, Qt::DashLine);
  pen.setCosmetic(true);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(box);
  // A handle at the middle of each edge that scales: those with room along their axis.
  painter.setPen(QPen(colour, 1.0));
  painter.setBrush(palette().base());
  const double half = kScaleHandleSize / 2.0;
  const auto square = [&](QPointF centre) {
    painter.drawRect(QRectF(std::floor(centre.x() - half) + 0.5, std::floor(centre.y() - half) + 0.5,
                            kScaleHandleSize - 1.0, kScaleHandleSize - 1.0));
  };
  if (box.width() >= 1.0) {
    square({box.left(), box.center().y()});
    square({box.right(), box.center().y()});
  }
  if (box.height() >= 1.0) {
    square({box.center().x(), box.top()});
    square({box.center().x(), box.bottom()});
  }
}

void CurveGraph::DrawHover(QPainter& painter, const CurveGraphInput& input, const Layout& layout) {
  const int n = DrawnCount(input);
  if (hoverKey_ < 1 || hoverKey_ > n || gestures_.Running()) return;
  const std::optional<Handles> handles =
      HandlesOf(input.curve->Keyframes.Data()[hoverKey_ - 1], input.rotation, layout.mapping);
  if (!handles) return;
  // A handle under the pointer belongs to the current or a selected keyframe, whose handles are drawn.
  const QPointF centre = !hoverHandle_ ? handles->pixel : hoverOut_ ? handles->outEnd : handles->inEnd;
  picture_.hovered = hoverKey_;
  picture_.hoveredHandle = hoverHandle_;
  painter.setRenderHint(QPainter::Antialiasing, true);
  QPen ring(QColor(kHighlightColour), 1.5);
  painter.setPen(ring);
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(centre, hoverHandle_ ? 5.5 : 8.0, hoverHandle_ ? 5.5 : 8.0);
}

void CurveGraph::DrawPlayhead(QPainter& painter, const CurveGraphInput& input, const Layout& layout) {
  lastPlayhead_ = PlayheadBounds(input, layout);
  picture_.playheadX.reset();
  if (lastPlayhead_.isEmpty()) return;
  const double x = layout.mapping.MapTime(input.currentTime);
  picture_.playheadX = x;
  const double top = layout.strip.isEmpty() ? layout.plot.top() : layout.strip.top();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(QColor(kPlayheadColour), 1.0));
  const double column = std::floor(x) + 0.5;
  painter.drawLine(QPointF(column, top), QPointF(column, layout.plot.bottom() + 6.0));
  // A small mark on the time axis, where the ruler is.
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(kPlayheadColour));
  const QPointF tip[3] = {{column, layout.plot.bottom() + 1.0},
                          {column - 2.5, layout.plot.bottom() + 6.0},
                          {column + 2.5, layout.plot.bottom() + 6.0}};
  painter.drawPolygon(tip, 3);
  painter.restore();
}

void CurveGraph::DrawReadout(QPainter& painter, const Layout& layout) {
  if (readout_.isEmpty()) return;
  picture_.readout = readout_;
  readoutRect_ = ReadoutRect(layout, readout_);
  const QRectF box(readoutRect_);
  QColor back = palette().color(QPalette::Base);
  back.setAlpha(225);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(Mix(palette().color(QPalette::Base), palette().color(QPalette::Text), 0.3));
  painter.setBrush(back);
  painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
  painter.setPen(palette().color(QPalette::Text));
  const QFontMetricsF metrics(font());
  painter.drawText(box.adjusted(6.0, 0.0, -6.0, 0.0), Qt::AlignLeft | Qt::AlignVCenter,
                   metrics.elidedText(readout_, Qt::ElideRight, box.width() - 12.0));
}

QRect CurveGraph::SelectionReach(const QRect& band) const {
  if (band.isEmpty() || selection_.Empty()) return band;
  const int reach = static_cast<int>(std::ceil(kHandleLength)) + 4;
  return band.adjusted(-reach, 0, reach, 0).intersected(rect());
}

void CurveGraph::DrawSelection(QPainter& painter, const CurveGraphInput& input, const Layout& layout,
                               const QRect& bounds) {
  if (gestures_.Current() == CurveGestures::State::Box && !box_.isEmpty()) {
    picture_.box = box_;
    QColor fill(kSelectedColour);
    fill.setAlpha(40);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor(kSelectedColour), 1.0));
    painter.setBrush(fill);
    painter.drawRect(box_);
  }
  if (selection_.Empty()) return;
  const int n = DrawnCount(input);
  const MadKeyframe* keys = input.curve->Keyframes.Data();
  // The selected keyframes that are drawn: each one while there are fewer of
  // them than keyframe marks, else those of the marks.
  std::vector<int>& drawn = selectedDrawn_;
  drawn.clear();
  if (static_cast<std::size_t>(selection_.Count()) <= marks_.size()) {
    for (int number : selection_.Numbers()) {
      if (number <= n) drawn.push_back(number - 1);
    }
  } else {
    for (int key : markKeys_) {
      if (selection_.Contains(key + 1)) drawn.push_back(key);
    }
  }
  // The handles and squares that reach into the painted part of the plot.
  const QRectF area =
      QRectF(bounds)
          .intersected(layout.plot)
          .adjusted(-kHandleLength - 4.0, -kHandleLength - 4.0, kHandleLength + 4.0, kHandleLength + 4.0);
  std::vector<Handles>& shown = selectedHandles_;
  shown.clear();
  for (int i : drawn) {
    const std::optional<Handles> handles = HandlesOf(keys[i], input.rotation, layout.mapping);
    if (handles && area.contains(handles->pixel)) shown.push_back(*handles);
  }
  picture_.selectedDrawn = static_cast<int>(shown.size());
  if (shown.empty()) return;
  const QColor colour(kSelectedColour);
  // Few handles smoothed; many, as they come when a whole stretch of the
  // curve is selected, drawn plainly and at once.
  const std::size_t kSmoothHandles = kGrippedHandles;
  painter.setRenderHint(QPainter::Antialiasing, shown.size() <= kSmoothHandles);
  QPen handlePen(colour, 1.0);
  handlePen.setCosmetic(true);
  painter.setPen(handlePen);
  std::vector<QLineF> lines;
  lines.reserve(shown.size());
  for (const Handles& handles : shown) lines.emplace_back(handles.inEnd, handles.outEnd);
  painter.drawLines(lines.data(), static_cast<int>(lines.size()));
  painter.setBrush(colour);
  if (shown.size() <= kSmoothHandles) {
    for (const Handles& handles : shown) {
      painter.drawEllipse(handles.inEnd, 2.5, 2.5);
      painter.drawEllipse(handles.outEnd, 2.5, 2.5);
    }
  }
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(Qt::NoPen);
  std::vector<QRect>& squares = rects_;
  squares.clear();
  for (const Handles& handles : shown) {
    const int x = static_cast<int>(std::floor(handles.pixel.x()));
    const int y = static_cast<int>(std::floor(handles.pixel.y()));
    // Where a keyframe mark and its rim lie: the curve shows as much as beside any mark.
    squares.emplace_back(x - kMarkerSize / 2 - 1, y - kMarkerSize / 2 - 1, kMarkerSize + 2, kMarkerSize + 2);
  }
  painter.setBrush(colour);
  painter.drawRects(squares.data(), static_cast<int>(squares.size()));
}

}  // namespace orbel::ui
