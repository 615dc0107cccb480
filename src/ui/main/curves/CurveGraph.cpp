#include "CurveGraph.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSlider>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "AxisTicks.h"
#include "CurveFraming.h"
#include "CurveNames.h"
#include "HermiteCurve.h"
#include "ScreenText.h"

namespace orbel::ui {

namespace {

// The curve's line: kCurveWidth logical pixels wide, stroked kStrokePiece
// segments at a time, unless it is longer than kWidePenLength device pixels.
constexpr double kCurveWidth = 1.6;
constexpr int kStrokePiece = 8;
constexpr double kWidePenLength = 8000.0;
constexpr double kRelatedWidth = 1.2;
constexpr int kRelatedAlpha = 120;
constexpr int kMostRelated = 4;
// Keyframe marks kMarkerSize pixels wide, or kDenseMarkerSize where they crowd.
constexpr int kMarkerSize = 5;
constexpr int kDenseMarkerSize = 2;
constexpr double kTimeTickSpacing = 90.0;
constexpr double kWheelStepsPerHalving = 4.0;  // wheel notches that halve the range
constexpr double kDragThreshold = 3.0;
// The marker strip: at most kMostLanes rows of bars, names from kLeastNameWidth pixels.
constexpr int kMostLanes = 3;
constexpr double kLeastNameWidth = 24.0;

bool Finite(double value) { return std::isfinite(value); }
bool Finite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }
QPointF ToQt(PlotPoint p) { return {p.x, p.y}; }
PlotPoint FromQt(QPointF p) { return {p.x(), p.y()}; }

QColor Mix(const QColor& from, const QColor& to, double share) {
  const auto channel = [share](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * share)); };
  return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

QRgb AxisColour(char letter) {
  switch (letter) {
    case 'x':
    case 'X':
      return CurveGraph::kAxisColours[0];
    case 'y':
    case 'Y':
      return CurveGraph::kAxisColours[1];
    default:
      return CurveGraph::kAxisColours[2];
  }
}

// The current keyframe's point and the ends of its handles, in pixels.
struct Handles {
  CurvePoint point;
  QPointF pixel;
  QPointF inEnd;
  QPointF outEnd;
};

std::optional<Handles> HandlesOf(const MadKeyframe& key, bool rotation, const PlotMapping& mapping) {
  const CurvePoint point{key.Time, PlottedValue(key.Value, rotation)};
  if (!Finite(point.time) || !Finite(point.value)) return std::nullopt;
  const QPointF p = ToQt(mapping.Map(point.time, point.value));
  if (!Finite(p)) return std::nullopt;
  // The handles point along the tangents as they look on screen.
  const double pixelsPerTime = mapping.PixelsPerTime();
  const double pixelsPerValue = mapping.PixelsPerValue();
  const auto direction = [&](float x, float y) {
    const double angle = std::atan2(-PlottedSlope(x, y, rotation) * pixelsPerValue, pixelsPerTime);
    return QPointF(std::cos(angle), std::sin(angle)) * CurveGraph::kHandleLength;
  };
  return Handles{point, p, p - direction(key.InTangentX, key.InTangentY),
                 p + direction(key.OutTangentX, key.OutTangentY)};
}

}  // namespace

// Where the parts of the graph lie and how the curve's plane maps onto the plot.
struct CurveGraph::Layout {
  // What it was made for.
  QSize size;
  QString fontKey;
  CurveRange range;
  int lanes = 0;
  bool shown = false;

  QRectF plot;
  QRectF strip;  // the marker strip, empty without markers
  double laneHeight = 0.0;
  PlotMapping mapping;
  std::vector<AxisTick> timeTicks;
  std::vector<AxisTick> valueTicks;
  std::vector<QString> timeLabels;
  std::vector<QString> valueLabels;

  QPointF Map(double time, double value) const { return ToQt(mapping.Map(time, value)); }
  CurvePoint Unmap(QPointF p) const { return mapping.Unmap(FromQt(p)); }
};

bool CurveGraph::CurveCopy::Matches(const MadCurve* other, bool otherRotation) const {
  if (other != curve || otherRotation != rotation) return false;
  if (other == nullptr) return true;
  const int n = std::max(0, std::min(other->KeyframeCount, other->Keyframes.Size()));
  if (static_cast<std::size_t>(n) != keys.size()) return false;
  return n == 0 || std::memcmp(keys.data(), other->Keyframes.Data(), keys.size() * sizeof(MadKeyframe)) == 0;
}

void CurveGraph::CurveCopy::Take(const MadCurve* other, bool otherRotation) {
  curve = other;
  rotation = otherRotation;
  keys.clear();
  if (other == nullptr) return;
  const int n = std::max(0, std::min(other->KeyframeCount, other->Keyframes.Size()));
  keys.assign(other->Keyframes.Data(), other->Keyframes.Data() + n);
}

bool CurveGraph::CurveCopy::TakeChanged(const MadCurve* other, bool otherRotation, int& first, int& last) {
  if (other == nullptr || other != curve || otherRotation != rotation) return false;
  const int n = std::max(0, std::min(other->KeyframeCount, other->Keyframes.Size()));
  if (static_cast<std::size_t>(n) != keys.size()) return false;
  const MadKeyframe* now = other->Keyframes.Data();
  const auto same = [&](int from, int count) {
    return count <= 0 ||
           std::memcmp(keys.data() + from, now + from, static_cast<std::size_t>(count) * sizeof(MadKeyframe)) == 0;
  };
  // Blocks of keyframes from either end, then keyframe by keyframe.
  constexpr int kBlock = 64;
  first = 0;
  while (first + kBlock <= n && same(first, kBlock)) first += kBlock;
  while (first < n && same(first, 1)) ++first;
  last = n - 1;
  if (first > last) return true;
  while (last - kBlock >= first && same(last - kBlock + 1, kBlock)) last -= kBlock;
  while (last > first && same(last, 1)) --last;
  std::memcpy(keys.data() + first, now + first, static_cast<std::size_t>(last - first + 1) * sizeof(MadKeyframe));
  return true;
}

CurveGraph::CurveGraph(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("picCURVGraph"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::ClickFocus);  // for Escape during a drag
  frameButton_ = new QToolButton(this);
  frameButton_->setObjectName(QStringLiteral("cmdCURVGraphFrame"));
  frameButton_->setText(QStringLiteral("Frame All"));
  frameButton_->setToolTip(QStringLiteral("Show the whole curve (or double-click the graph)"));
  frameButton_->setAutoRaise(true);
  // An opaque button: pressing and releasing it repaints the button, not the plot below it.
  frameButton_->setAutoFillBackground(true);
  connect(frameButton_, &QToolButton::clicked, this, [this] { FrameAll(); });
}

CurveGraph::~CurveGraph() = default;

void CurveGraph::SetSource(Source source) {
  source_ = std::move(source);
  relatedKnown_ = false;
  update();
}

void CurveGraph::SetActions(CurveGraphActions actions) { actions_ = std::move(actions); }

void CurveGraph::SetActionRunner(ActionRunner runner) { runner_ = std::move(runner); }

void CurveGraph::RunAction(const std::function<void()>& body) {
  if (runner_) {
    runner_(body);
  } else {
    body();
  }
}

void CurveGraph::SetKeyframeSlider(QSlider* slider) { slider_ = slider; }

void CurveGraph::Refresh() {
  relatedKnown_ = false;  // names may have changed
  // A hidden graph (another tab is in front) compares nothing now: its next
  // paint does.
  if (!isVisible()) return;
  const CurveGraphInput input = Input();
  if (zoom_ && !ZoomApplies(input)) zoom_.reset();  // another curve: shown whole again
  Sync(input);
  LayoutFor(input);
  QRegion region;
  if (keysChanged_ && sceneValid_ && !scene_.isNull()) region += UpdateScene(input);
  if (!sceneValid_ || scene_.isNull()) {
    update();
    return;
  }
  // The picture shows the plot: only what UpdateScene drew, the highlight
  // and the title may move.
  region += lastHighlight_;
  region += HighlightBounds(input, input.current);
  region += QRect(0, 0, width(), static_cast<int>(std::ceil(layout_->plot.top())));
  update(region);
}

CurveGraphInput CurveGraph::Input() const { return source_ ? source_() : CurveGraphInput{}; }

int CurveGraph::DrawnCount(const CurveGraphInput& input) {
  if (input.curve == nullptr) return 0;
  return std::max(0, std::min(input.curve->KeyframeCount, input.curve->Keyframes.Size()));
}

void CurveGraph::FindRelated(const CurveGraphInput& input) const {
  if (relatedKnown_ && relatedFor_ == input.listIndex && relatedName_ == input.shownName) return;
  relatedKnown_ = true;
  relatedFor_ = input.listIndex;
  relatedName_ = input.shownName;
  std::vector<Related> found;
  if (input.document != nullptr && input.curve != nullptr && AxisLetter(input.shownName) != 0) {
    const MadList<MadCurve>& curves = input.document->Curves;
    const int count = std::min(input.document->CurveCount, curves.Size());
    for (int i = 0; i < count && static_cast<int>(found.size()) < kMostRelated; ++i) {
      if (i == input.listIndex) continue;
      const std::string& name = curves(i + 1).Name;
      if (!AreAxisSiblings(input.shownName, name)) continue;
      found.push_back({i, ToScreenText(name), AxisColour(AxisLetter(name)), {}});
    }
  }
  const bool same = found.size() == related_.size() &&
                    std::equal(found.begin(), found.end(), related_.begin(), [](const Related& a, const Related& b) {
                      return a.listIndex == b.listIndex && a.name == b.name;
                    });
  if (same) return;
  related_ = std::move(found);
  relatedShown_.clear();
  sceneValid_ = false;
}

void CurveGraph::Sync(const CurveGraphInput& input) const {
  int first = 0;
  int last = -1;
  if (shown_.TakeChanged(input.curve, input.rotation, first, last)) {
    if (first <= last) {
      const int n = static_cast<int>(shown_.keys.size());
      extremes_.Update(shown_.keys.data(), n, shown_.rotation, first, last);
      framing_.Update(shown_.keys.data(), n, shown_.rotation, first, last);
      framed_ = framing_.Range();
      changedFrom_ = keysChanged_ ? std::min(changedFrom_, first) : first;
      changedTo_ = keysChanged_ ? std::max(changedTo_, last) : last;
      keysChanged_ = true;
    }
  } else if (!shown_.Matches(input.curve, input.rotation)) {
    shown_.Take(input.curve, input.rotation);
    const int n = static_cast<int>(shown_.keys.size());
    extremes_.Build(shown_.keys.data(), n, shown_.rotation);
    framing_.Build(shown_.keys.data(), n, shown_.rotation);
    framed_ = framing_.Range();
    sceneValid_ = false;
  }
  FindRelated(input);
  // The related curves as the picture shows them.
  if (relatedShown_.size() != related_.size()) {
    relatedShown_.assign(related_.size(), CurveCopy{});
    sceneValid_ = false;
  }
  for (std::size_t r = 0; r < related_.size(); ++r) {
    const MadCurve* curve = input.document != nullptr && related_[r].listIndex < input.document->Curves.Size()
                                ? &input.document->Curves(related_[r].listIndex + 1)
                                : nullptr;
    const bool rotation = curve != nullptr && IsRotationCurveName(curve->Name);
    if (!relatedShown_[r].Matches(curve, rotation)) {
      relatedShown_[r].Take(curve, rotation);
      sceneValid_ = false;
    }
  }
  // The markers of the strip.
  const MadMarker* markers = nullptr;
  std::size_t markerCount = 0;
  if (input.document != nullptr) {
    markers = input.document->Markers.Data();
    markerCount =
        static_cast<std::size_t>(std::max(0, std::min(input.document->MarkerCount, input.document->Markers.Size())));
  }
  bool sameMarkers = markerCount == markersShown_.size();
  for (std::size_t m = 0; m < markerCount && sameMarkers; ++m) {
    const MadMarker& marker = markers[m];
    const MarkerCopy& copy = markersShown_[m];
    sameMarkers = std::memcmp(&copy.start, &marker.StartTime, sizeof(float)) == 0 &&
                  std::memcmp(&copy.end, &marker.EndTime, sizeof(float)) == 0 &&
                  std::memcmp(&copy.loopStart, &marker.LoopStartTime, sizeof(float)) == 0 &&
                  std::memcmp(&copy.loopEnd, &marker.LoopEndTime, sizeof(float)) == 0 && copy.name == marker.Name;
  }
  if (!sameMarkers) {
    markersShown_.resize(markerCount);
    // Lanes in list order: a marker goes into the first lane where it does not
    // overlap the one before, or into the last lane.
    std::vector<double> laneEnds;
    for (std::size_t m = 0; m < markerCount; ++m) {
      const MadMarker& marker = markers[m];
      const double lo = std::min(marker.StartTime, marker.EndTime);
      const double hi = std::max(marker.StartTime, marker.EndTime);
      std::size_t lane = 0;
      while (lane < laneEnds.size() && laneEnds[lane] > lo) ++lane;
      if (lane == laneEnds.size() && laneEnds.size() < static_cast<std::size_t>(kMostLanes)) laneEnds.push_back(hi);
      if (lane >= laneEnds.size()) lane = laneEnds.size() - 1;
      laneEnds[lane] = std::max(laneEnds[lane], hi);
      markersShown_[m] = {marker.StartTime,   marker.EndTime, marker.LoopStartTime,
                          marker.LoopEndTime, marker.Name,    static_cast<int>(lane)};
    }
    markerLanes_ = static_cast<int>(laneEnds.size());
    sceneValid_ = false;
  }
}

bool CurveGraph::ZoomApplies(const CurveGraphInput& input) const {
  return zoom_ && zoom_->listIndex == input.listIndex && zoom_->curve == input.curve &&
         zoom_->shownName == input.shownName;
}

CurveRange CurveGraph::RangeFor(const CurveGraphInput& input) const {
  if (ZoomApplies(input)) return zoom_->range;
  if (!framed_) framed_ = framing_.Range();
  return *framed_;
}

const CurveGraph::Layout& CurveGraph::LayoutFor(const CurveGraphInput& input) const {
  const CurveRange range = RangeFor(input);
  const bool shown = DrawnCount(input) >= 2;
  const QString fontKey = font().key();
  if (layout_ && layout_->size == size() && layout_->range == range && layout_->lanes == markerLanes_ &&
      layout_->shown == shown && layout_->fontKey == fontKey) {
    return *layout_;
  }
  auto layout = std::make_unique<Layout>();
  layout->size = size();
  layout->fontKey = fontKey;
  layout->range = range;
  layout->lanes = markerLanes_;
  layout->shown = shown;
  const QFontMetricsF metrics(font());
  const double header = std::max(metrics.height(), static_cast<double>(frameButton_->sizeHint().height())) + 6.0;
  layout->laneHeight = std::ceil(metrics.height() + 4.0);
  const double stripHeight = markerLanes_ > 0 ? markerLanes_ * layout->laneHeight + 4.0 : 0.0;
  const double top = header + 2.0 + stripHeight;
  const double bottom = height() - (metrics.height() + 10.0);
  const double plotHeight = std::max(bottom - top, 1.0);
  if (shown)
    layout->valueTicks = Ticks(range.valueMin, range.valueMax, plotHeight, std::max(metrics.height() * 2.2, 24.0));
  for (const AxisTick& tick : layout->valueTicks) layout->valueLabels.push_back(QString::fromStdString(tick.label));
  // Room for the value labels; at least that of a typical one, so that the
  // plot area keeps its place while the view moves.
  double labelWidth = metrics.horizontalAdvance(QStringLiteral("-000.00"));
  for (const QString& label : layout->valueLabels) labelWidth = std::max(labelWidth, metrics.horizontalAdvance(label));
  const double left = labelWidth + 14.0;
  const double plotWidth = std::max(width() - 16.0 - left, 1.0);
  if (shown) {
    layout->timeTicks = Ticks(range.timeMin, range.timeMax, plotWidth, kTimeTickSpacing);
    double widest = 0.0;
    for (const AxisTick& tick : layout->timeTicks) {
      widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(tick.label)));
    }
    if (widest + 20.0 > kTimeTickSpacing)
      layout->timeTicks = Ticks(range.timeMin, range.timeMax, plotWidth, widest + 20.0);
  }
  for (const AxisTick& tick : layout->timeTicks) layout->timeLabels.push_back(QString::fromStdString(tick.label));
  layout->plot = QRectF(left, top, plotWidth, plotHeight);
  layout->strip = stripHeight > 0.0 ? QRectF(left, header + 2.0, plotWidth, stripHeight - 2.0) : QRectF();
  layout->mapping = PlotMapping(ui::PlotRect{left, top, plotWidth, plotHeight}, range);
  layout_ = std::move(layout);
  sceneValid_ = false;
  return *layout_;
}

const CurveGraph::Layout& CurveGraph::SyncedLayout(const CurveGraphInput& input) const {
  Sync(input);
  return LayoutFor(input);
}

CurveRange CurveGraph::VisibleRange() const {
  const CurveGraphInput input = Input();
  Sync(input);
  return RangeFor(input);
}

void CurveGraph::SetZoom(const CurveGraphInput& input, const CurveRange& range) {
  zoom_ = Zoom{Normalised(range), input.listIndex, input.curve, input.shownName};
  update();
}

void CurveGraph::SetVisibleRange(const CurveRange& range) { SetZoom(Input(), range); }

void CurveGraph::FrameAll() {
  zoom_.reset();
  update();
}

bool CurveGraph::IsFramed() const { return !ZoomApplies(Input()); }

QRectF CurveGraph::PlotRect() const { return SyncedLayout(Input()).plot; }

QRectF CurveGraph::MarkerStripRect() const { return SyncedLayout(Input()).strip; }

QPointF CurveGraph::ToPixel(CurvePoint point) const { return SyncedLayout(Input()).Map(point.time, point.value); }

CurvePoint CurveGraph::FromPixel(QPointF pixel) const { return SyncedLayout(Input()).Unmap(pixel); }

std::optional<QPointF> CurveGraph::KeyframePixel(int number) const {
  const CurveGraphInput input = Input();
  const int n = DrawnCount(input);
  if (n < 2 || number < 1 || number > n) return std::nullopt;
  const MadKeyframe& key = input.curve->Keyframes.Data()[number - 1];
  const double value = PlottedValue(key.Value, input.rotation);
  if (!Finite(key.Time) || !Finite(value)) return std::nullopt;
  return SyncedLayout(input).Map(key.Time, value);
}

int CurveGraph::KeyframeAt(QPointF pixel) const {
  const CurveGraphInput input = Input();
  const int n = DrawnCount(input);
  if (n < 2) return 0;
  const Layout& layout = SyncedLayout(input);
  if (!layout.plot.adjusted(-kPickRadius, -kPickRadius, kPickRadius, kPickRadius).contains(pixel)) return 0;
  const MadKeyframe* keys = input.curve->Keyframes.Data();
  int nearest = 0;
  double nearestDistance = kPickRadius * kPickRadius;
  for (int i = 0; i < n; ++i) {
    const QPointF p = layout.Map(keys[i].Time, PlottedValue(keys[i].Value, input.rotation));
    if (!Finite(p)) continue;
    const double dx = p.x() - pixel.x();
    const double dy = p.y() - pixel.y();
    const double distance = dx * dx + dy * dy;
    if (distance <= nearestDistance && (nearest == 0 || distance < nearestDistance)) {
      nearest = i + 1;
      nearestDistance = distance;
    }
  }
  return nearest;
}

QSize CurveGraph::sizeHint() const { return {640, 320}; }
QSize CurveGraph::minimumSizeHint() const { return {320, 150}; }

void CurveGraph::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const QSize button = frameButton_->sizeHint();
  frameButton_->setGeometry(width() - button.width() - 8, 3, button.width(), button.height());
}

void CurveGraph::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange ||
      event->type() == QEvent::StyleChange) {
    layout_.reset();
    sceneValid_ = false;
  }
  QWidget::changeEvent(event);
}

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
  const Layout& layout = LayoutFor(input);
  const double deviceScale = painter.device()->devicePixelRatioF();
  if (!sceneValid_ || sceneScale_ != deviceScale || scene_.size() != size() * deviceScale) {
    BuildScene(input, deviceScale);
  } else if (keysChanged_) {
    // Changed since the last Refresh: what changed must be painted too.
    const QRect changed = UpdateScene(input);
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
    const double room = frameButton_->x() - layout.plot.left() - 8.0;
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
  if (DrawnCount(input) >= 2) {
    painter.save();
    painter.setClipRect(layout.plot);
    DrawCurrent(painter, input, layout);
    painter.restore();
  }
  ++picture_.paints;
}

void CurveGraph::BuildScene(const CurveGraphInput& input, double deviceScale) {
  const Layout& layout = LayoutFor(input);
  const QSize pixels = size() * deviceScale;
  if (scene_.size() != pixels) scene_ = QPixmap(pixels);  // else drawn over
  scene_.setDevicePixelRatio(deviceScale);
  sceneScale_ = deviceScale;
  sceneValid_ = true;
  keysChanged_ = false;
  ++picture_.sceneBuilds;
  if (DrawnCount(input) >= 2) PrepareCurve(layout, deviceScale);
  PaintScene(input, deviceScale, nullptr);
}

void CurveGraph::PrepareCurve(const Layout& layout, double deviceScale, int from) {
  BuildCurvePolyline(shown_.keys.data(), static_cast<int>(shown_.keys.size()), shown_.rotation, layout.mapping,
                     deviceScale, polyline_, &extremes_);
  widePen_ = polyline_.Length() * deviceScale <= kWidePenLength;
  SpacedMarks(shown_.keys.data(), static_cast<int>(shown_.keys.size()), shown_.rotation, layout.mapping, 3.0,
              kMarkSpacing, marks_, markKeys_, markCells_, from);
}

QRect CurveGraph::UpdateScene(const CurveGraphInput& input) {
  keysChanged_ = false;
  const Layout& layout = LayoutFor(input);  // a new view has drawn the picture anew
  const double deviceScale = sceneScale_;
  if (!sceneValid_ || DrawnCount(input) < 2 || !layout.shown) {
    sceneValid_ = false;
    return rect();
  }
  std::swap(oldPolyline_, polyline_);
  oldMarks_ = marks_;
  const bool wasWide = widePen_;
  // The layout and the count are those of the picture: the marks before the
  // first changed keyframe stay.
  PrepareCurve(layout, deviceScale, changedFrom_);
  // Where the new polyline and marks differ from the old: the lines to the
  // points that differ, and the marks that differ.
  const std::vector<PlotPoint>& before = oldPolyline_.points;
  const std::vector<PlotPoint>& after = polyline_.points;
  const auto same = [](PlotPoint a, PlotPoint b) { return std::memcmp(&a, &b, sizeof(PlotPoint)) == 0; };
  // A wide line is stroked in pieces of a fixed number of points from the
  // start of each polyline: the pieces after a change of the count move.
  // Marks are drawn small where they crowd: a change of their size shows everywhere.
  const auto crowded = [&](std::size_t marks) { return static_cast<double>(marks) > layout.plot.width() / 2.0; };
  if (wasWide != widePen_ || oldPolyline_.runStarts != polyline_.runStarts ||
      (widePen_ && before.size() != after.size()) || crowded(oldMarks_.size()) != crowded(marks_.size())) {
    BuildScene(input, deviceScale);
    return rect();
  }
  double left = std::numeric_limits<double>::infinity();
  double right = -left;
  const auto take = [&](double x) {
    left = std::min(left, x);
    right = std::max(right, x);
  };
  const auto differences = [&](const std::vector<PlotPoint>& a, const std::vector<PlotPoint>& b, int reach) {
    std::size_t head = 0;
    while (head < a.size() && head < b.size() && same(a[head], b[head])) ++head;
    std::size_t tail = 0;
    while (tail < a.size() - std::min(head, a.size()) && tail < b.size() - std::min(head, b.size()) &&
           same(a[a.size() - 1 - tail], b[b.size() - 1 - tail])) {
      ++tail;
    }
    for (const std::vector<PlotPoint>* list : {&a, &b}) {
      const std::size_t size = list->size();
      if (head + tail >= size && a.size() == b.size()) continue;
      // The changed points and, for lines, the points joined to them.
      const std::size_t from = head >= static_cast<std::size_t>(reach) ? head - static_cast<std::size_t>(reach) : 0;
      const std::size_t to = std::min(size, size - tail + static_cast<std::size_t>(reach));
      for (std::size_t i = from; i < to; ++i) take((*list)[i].x);
    }
  };
  differences(before, after, 1);
  const double linePad = widePen_ ? kCurveWidth + 2.0 : 2.0;
  double lineLeft = left - linePad;
  double lineRight = right + linePad;
  left = std::numeric_limits<double>::infinity();
  right = -left;
  differences(oldMarks_, marks_, 0);
  // Marks are drawn from their pixel to kMarkerSize + 2 wide around it.
  lineLeft = std::min(lineLeft, left - kMarkerSize);
  lineRight = std::max(lineRight, right + kMarkerSize + 1.0);
  if (!(lineLeft <= lineRight)) return {};  // nothing that shows changed
  const QRectF& plot = layout.plot;
  const QRect band = QRectF(lineLeft, plot.top(), lineRight - lineLeft, plot.height())
                         .toAlignedRect()
                         .intersected(plot.toAlignedRect());
  if (band.isEmpty()) return {};
  ++picture_.sceneBuilds;
  ++picture_.bandBuilds;
  PaintScene(input, deviceScale, &band);
  return band;
}

void CurveGraph::PaintScene(const CurveGraphInput& input, double deviceScale, const QRect* band) {
  const Layout& layout = LayoutFor(input);
  Picture& picture = picture_;
  if (band == nullptr) {
    picture.points.clear();
    picture.runStarts.clear();
    picture.markers = 0;
    picture.markerBars.clear();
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
  painter.setPen(Qt::NoPen);
  for (const MarkerCopy& marker : markersShown_) {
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
    const QRectF bar(left, top, std::max(right - left, 1.0), layout.laneHeight - 2.0);
    painter.setBrush(barColour);
    painter.drawRect(bar);
    MarkerBar drawn{bar, QRectF(), QString()};
    const double loopLo = std::min(marker.loopStart, marker.loopEnd);
    const double loopHi = std::max(marker.loopStart, marker.loopEnd);
    if (Finite(loopLo) && Finite(loopHi)) {
      const double a = std::max(layout.mapping.MapTime(loopLo), bar.left());
      const double b = std::min(layout.mapping.MapTime(loopHi), bar.right());
      if (b > a) {
        drawn.loop = QRectF(a, bar.bottom() - 3.0, b - a, 3.0);
        painter.setBrush(loopColour);
        painter.drawRect(drawn.loop);
      }
    }
    // The name inside its bar, when there is room and no other name there.
    const double nameLeft = std::max(bar.left(), strip.left()) + 3.0;
    const double room = std::min(bar.right(), strip.right()) - 3.0 - nameLeft;
    if (room >= kLeastNameWidth && nameLeft >= nameEnds[lane]) {
      drawn.name = metrics.elidedText(ToScreenText(marker.name), Qt::ElideRight, room);
      painter.setPen(textColour);
      painter.drawText(QRectF(nameLeft, bar.top(), room, bar.height() - 2.0), Qt::AlignLeft | Qt::AlignVCenter,
                       drawn.name);
      painter.setPen(Qt::NoPen);
      nameEnds[lane] = nameLeft + room;
    }
    picture_.markerBars.push_back(std::move(drawn));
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

int CurveGraph::RelatedAt(QPointF at) const {
  for (const Related& related : picture_.related) {
    if (related.legendRect.contains(at)) return related.listIndex;
  }
  double best = 4.0;  // pixels
  int found = -1;
  for (std::size_t r = 0; r < relatedPolylines_.size() && r < related_.size(); ++r) {
    const double distance = relatedPolylines_[r].DistanceTo(FromQt(at));
    if (distance <= best) {
      best = distance;
      found = related_[r].listIndex;
    }
  }
  return found;
}

void CurveGraph::mousePressEvent(QMouseEvent* event) {
  RunAction([this, event] { Press(event); });
}

void CurveGraph::mouseMoveEvent(QMouseEvent* event) {
  if (drag_ == Drag::None || drag_ == Drag::Cancelled) return;  // a move with no gesture is no action
  RunAction([this, event] { Move(event); });
}

void CurveGraph::mouseReleaseEvent(QMouseEvent* event) {
  RunAction([this, event] { Release(event); });
}

void CurveGraph::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Escape || drag_ == Drag::None || drag_ == Drag::Cancelled) {
    QWidget::keyPressEvent(event);
    return;
  }
  RunAction([this, event] { KeyPress(event); });
}

void CurveGraph::Press(QMouseEvent* event) {
  const QPointF at = event->position();
  const CurveGraphInput input = Input();
  const int n = DrawnCount(input);
  if (editing_) EndEdit();  // a press while another button still drags
  drag_ = Drag::None;
  Sync(input);
  if (event->button() == Qt::LeftButton && n >= 2) {
    const Layout& layout = LayoutFor(input);
    // A handle of the current keyframe.
    if (input.current >= 1 && input.current <= n) {
      if (const std::optional<Handles> handles =
              HandlesOf(input.curve->Keyframes.Data()[input.current - 1], input.rotation, layout.mapping)) {
        const auto near = [&](QPointF end) { return std::hypot(end.x() - at.x(), end.y() - at.y()) <= kPickRadius; };
        if (near(handles->outEnd) || near(handles->inEnd)) {
          drag_ = near(handles->outEnd) ? Drag::OutHandle : Drag::InHandle;
          dragNumber_ = input.current;
          dragStart_ = at;
          dragAxis_ = 0;  // not moved yet
          return;
        }
      }
    }
    const int number = KeyframeAt(at);
    if (number > 0) {
      // As a move of the slider by the user: its handler shows the keyframe.
      if (slider_ != nullptr) slider_->setValue(number);
      drag_ = Drag::Pending;
      dragNumber_ = number;
      dragStart_ = at;
      return;
    }
    for (const Related& related : picture_.related) {
      if (related.legendRect.contains(at)) {
        if (actions_.pickCurve) actions_.pickCurve(related.listIndex);
        return;
      }
    }
  }
  if (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton) {
    if (n >= 2 && LayoutFor(input).plot.contains(at)) {
      drag_ = Drag::Pan;
      dragStart_ = at;
      dragAxis_ = 0;  // not moved yet
      panRange_ = RangeFor(input);
    }
  }
}

void CurveGraph::Move(QMouseEvent* event) {
  const QPointF at = event->position();
  const QPointF moved = at - dragStart_;
  const bool far = std::abs(moved.x()) + std::abs(moved.y()) >= kDragThreshold;
  const CurveGraphInput input = Input();
  Sync(input);
  switch (drag_) {
    case Drag::Pending:
      // A click that wanders a pixel or two is no drag.
      if (!far) return;
      if (DrawnCount(input) < dragNumber_) {
        drag_ = Drag::Cancelled;
        return;
      }
      drag_ = Drag::Keyframe;
      dragAxis_ = std::abs(moved.x()) >= std::abs(moved.y()) ? 1 : 2;
      dragKey_ = input.curve->Keyframes.Data()[dragNumber_ - 1];
      // The view stays as it is while the curve changes under the pointer.
      if (!ZoomApplies(input)) SetZoom(input, RangeFor(input));
      editing_ = true;
      if (actions_.beginEdit) actions_.beginEdit(dragNumber_, CurveGraphActions::Edit::Keyframe);
      DragKeyframe(input, at, event->modifiers());
      return;
    case Drag::Keyframe:
      DragKeyframe(input, at, event->modifiers());
      return;
    case Drag::InHandle:
    case Drag::OutHandle:
      // A click on a handle that wanders a pixel or two stores no tangent.
      if (dragAxis_ == 0 && !far) return;
      if (dragAxis_ == 0) {
        if (DrawnCount(input) < dragNumber_) {
          drag_ = Drag::Cancelled;
          return;
        }
        editing_ = true;
        if (actions_.beginEdit) {
          actions_.beginEdit(dragNumber_, drag_ == Drag::InHandle ? CurveGraphActions::Edit::InTangent
                                                                  : CurveGraphActions::Edit::OutTangent);
        }
      }
      dragAxis_ = 1;  // moved
      if (!ZoomApplies(input)) SetZoom(input, RangeFor(input));
      DragHandle(input, at, event->modifiers());
      return;
    case Drag::Pan: {
      if (dragAxis_ == 0 && !far) return;
      dragAxis_ = 1;  // moved
      const Layout& layout = LayoutFor(input);
      setCursor(Qt::ClosedHandCursor);
      SetZoom(input, Shifted(panRange_, -moved.x() / layout.mapping.PixelsPerTime(),
                             moved.y() / layout.mapping.PixelsPerValue()));
      return;
    }
    default:
      return;
  }
}

void CurveGraph::DragKeyframe(const CurveGraphInput& input, QPointF at, Qt::KeyboardModifiers modifiers) {
  const int n = DrawnCount(input);
  if (dragNumber_ > n || !actions_.moveKeyframe) return;
  const Layout& layout = LayoutFor(input);
  // Each field moves by the pointer's offset from the press along its own
  // axis; a field whose axis did not move keeps the bits it had, not a value
  // read back from the plot. Shift holds the drag to the axis it started along.
  const QPointF offset = at - dragStart_;
  bool moveTime = offset.x() != 0.0;
  bool moveValue = offset.y() != 0.0;
  if (modifiers & Qt::ShiftModifier) {
    if (dragAxis_ == 1) moveValue = false;
    if (dragAxis_ == 2) moveTime = false;
  }
  const QPointF origin = layout.Map(dragKey_.Time, PlottedValue(dragKey_.Value, input.rotation));
  const CurvePoint target = layout.Unmap(origin + offset);
  double time = dragKey_.Time;
  double value = dragKey_.Value;
  if (moveTime) {
    time = target.time;
    const int rate = input.document != nullptr ? input.document->FramesPerSecond : 0;
    if ((modifiers & Qt::ControlModifier) && rate > 0) time = std::round(time * rate) / rate;
    // Strictly between the neighbours in time, never on them; with no room
    // between them the time stays.
    const MadKeyframe* keys = input.curve->Keyframes.Data();
    const double inf = std::numeric_limits<double>::infinity();
    const double lo =
        dragNumber_ > 1 && Finite(keys[dragNumber_ - 2].Time) ? std::nextafter(keys[dragNumber_ - 2].Time, inf) : -inf;
    const double hi =
        dragNumber_ < n && Finite(keys[dragNumber_].Time) ? std::nextafter(keys[dragNumber_].Time, -inf) : inf;
    time = lo <= hi ? std::clamp(time, lo, hi) : dragKey_.Time;
  }
  // Stored as the angle the pointer shows, never reduced by whole turns.
  if (moveValue) value = StoredValue(target.value, input.rotation);
  if (!Finite(time) || !Finite(value)) return;
  actions_.moveKeyframe(dragNumber_, time, value);
  update();
}

void CurveGraph::DragHandle(const CurveGraphInput& input, QPointF at, Qt::KeyboardModifiers modifiers) {
  const int n = DrawnCount(input);
  if (dragNumber_ > n || !actions_.setTangents) return;
  const Layout& layout = LayoutFor(input);
  const MadKeyframe& key = input.curve->Keyframes.Data()[dragNumber_ - 1];
  const QPointF p = layout.Map(key.Time, PlottedValue(key.Value, input.rotation));
  if (!Finite(p)) return;
  // The tangent points from the keyframe to the out-handle, and from the
  // in-handle to the keyframe; it never points back in time.
  const QPointF d = drag_ == Drag::OutHandle ? at - p : p - at;
  const double dt = std::max(d.x() / layout.mapping.PixelsPerTime(), 0.0);
  const double dv = StoredValue(-d.y() / layout.mapping.PixelsPerValue(), input.rotation);
  const double length = std::hypot(dt, dv);
  if (!(length > 0.0) || !Finite(length)) return;
  const bool both = (modifiers & Qt::AltModifier) != 0;
  actions_.setTangents(dragNumber_, both || drag_ == Drag::InHandle, both || drag_ == Drag::OutHandle,
                       static_cast<float>(dt / length), static_cast<float>(dv / length));
  update();
}

void CurveGraph::EndEdit() {
  if (!std::exchange(editing_, false)) return;
  if (actions_.endEdit) actions_.endEdit();
}

void CurveGraph::Release(QMouseEvent* event) {
  const Drag drag = std::exchange(drag_, Drag::None);
  EndEdit();
  if (drag == Drag::Pan) {
    unsetCursor();
    if (dragAxis_ == 0 && event->button() == Qt::LeftButton) {
      // A click on the background: a related curve there is picked.
      const int picked = RelatedAt(event->position());
      if (picked >= 0 && actions_.pickCurve) actions_.pickCurve(picked);
    }
  }
}

void CurveGraph::KeyPress(QKeyEvent* event) {
  // Escape cancels the gesture in progress: the curve as it was before it.
  const Drag drag = std::exchange(drag_, Drag::Cancelled);
  if (drag == Drag::Pan) {
    unsetCursor();
    SetZoom(Input(), panRange_);
  } else if (std::exchange(editing_, false)) {
    if (actions_.cancelEdit) actions_.cancelEdit();
    update();
  }
  event->accept();
}

void CurveGraph::focusInEvent(QFocusEvent* /*event*/) {
  // The graph takes the focus for Escape during a drag, and shows no focus:
  // gaining or losing it repaints nothing.
}

void CurveGraph::focusOutEvent(QFocusEvent* /*event*/) {}

void CurveGraph::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) FrameAll();
}

void CurveGraph::wheelEvent(QWheelEvent* event) {
  RunAction([this, event] { Wheel(event); });
}

void CurveGraph::Wheel(QWheelEvent* event) {
  const QPoint delta = event->angleDelta();
  const int notches = delta.y() != 0 ? delta.y() : delta.x();
  const CurveGraphInput input = Input();
  if (notches == 0 || DrawnCount(input) < 2) return;
  Sync(input);
  const QPointF at = event->position();
  const CurvePoint anchor = LayoutFor(input).Unmap(at);
  const CurveRange before = RangeFor(input);
  // Up (away from the user) zooms in. Ctrl zooms the time only, Shift the value only.
  const double factor = std::pow(0.5, notches / (120.0 * kWheelStepsPerHalving));
  const bool time = !(event->modifiers() & Qt::ShiftModifier);
  const bool value = !(event->modifiers() & Qt::ControlModifier);
  SetZoom(input, ZoomedAbout(before, anchor, time ? factor : 1.0, value ? factor : 1.0));
  // The labels of the new range may move the plot area: keep the anchor under the pointer.
  const CurvePoint drifted = LayoutFor(input).Unmap(at);
  SetZoom(input, Shifted(zoom_->range, anchor.time - drifted.time, anchor.value - drifted.value));
  event->accept();
}

}  // namespace orbel::ui
