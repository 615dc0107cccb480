#include "MarkerTimeline.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>

#include "AxisTicks.h"
#include "ScreenText.h"

namespace orbel::ui {

namespace {

constexpr double kTickSpacing = 80.0;
constexpr double kPadding = 0.03;  // of the time span, at each end when all times are shown
constexpr double kWheelStepsPerHalving = 4.0;
constexpr double kDragThreshold = 3.0;
constexpr double kNamesShare = 0.22;  // of the width, for the names column
constexpr double kLeastNamesWidth = 80.0;
constexpr double kMostNamesWidth = 220.0;

QColor Mix(const QColor& from, const QColor& to, double share) {
  const auto channel = [share](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * share)); };
  return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

}  // namespace

MarkerTimeline::MarkerTimeline(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("picMARKTimeline"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setAttribute(Qt::WA_OpaquePaintEvent);
  scroll_ = new QScrollBar(Qt::Vertical, this);
  scroll_->setObjectName(QStringLiteral("picMARKTimelineScroll"));
  connect(scroll_, &QScrollBar::valueChanged, this, [this] { update(); });
}

void MarkerTimeline::SetSource(Source source) {
  source_ = std::move(source);
  update();
}

void MarkerTimeline::SetPicker(std::function<void(int)> pick) { pick_ = std::move(pick); }

MarkerTimelineInput MarkerTimeline::Input() const { return source_ ? source_() : MarkerTimelineInput{}; }

int MarkerTimeline::Count(const MarkerTimelineInput& input) {
  if (input.document == nullptr) return 0;
  return std::max(0, std::min(input.document->MarkerCount, input.document->Markers.Size()));
}

CurveRange MarkerTimeline::AllTimes(const MarkerTimelineInput& input) const {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -lo;
  const int n = Count(input);
  const MadMarker* markers = n > 0 ? input.document->Markers.Data() : nullptr;
  for (int m = 0; m < n; ++m) {
    for (float t : {markers[m].StartTime, markers[m].EndTime, markers[m].LoopStartTime, markers[m].LoopEndTime}) {
      if (!std::isfinite(t)) continue;
      lo = std::min(lo, static_cast<double>(t));
      hi = std::max(hi, static_cast<double>(t));
    }
  }
  if (lo > hi) return Normalised({0.0, 1.0, 0.0, 1.0});
  const double pad = hi > lo ? (hi - lo) * kPadding : 0.5;
  return Normalised({lo - pad, hi + pad, 0.0, 1.0});
}

MarkerTimeline::Geometry MarkerTimeline::GeometryFor(const MarkerTimelineInput& input) const {
  Geometry g;
  const QFontMetricsF metrics(font());
  g.rowHeight = std::ceil(metrics.height() + 6.0);
  const double scrollWidth = scroll_->isVisible() ? scroll_->sizeHint().width() : 0.0;
  const double width = std::max(static_cast<double>(this->width()) - scrollWidth, 10.0);
  const double namesWidth = std::clamp(width * kNamesShare, kLeastNamesWidth, kMostNamesWidth);
  const double rulerHeight = std::ceil(metrics.height() + 10.0);
  g.ruler = QRectF(namesWidth, 0.0, std::max(width - namesWidth - 8.0, 1.0), rulerHeight);
  g.names = QRectF(0.0, rulerHeight, namesWidth, std::max(height() - rulerHeight, 1.0));
  g.lanes = QRectF(namesWidth, rulerHeight, g.ruler.width(), g.names.height());
  const CurveRange times = zoom_ ? *zoom_ : AllTimes(input);
  g.mapping = PlotMapping(PlotRect{g.lanes.left(), g.lanes.top(), g.lanes.width(), g.lanes.height()}, times);
  return g;
}

double MarkerTimeline::TimeMin() const { return GeometryFor(Input()).mapping.Range().timeMin; }
double MarkerTimeline::TimeMax() const { return GeometryFor(Input()).mapping.Range().timeMax; }

void MarkerTimeline::SetTimes(double lo, double hi) {
  zoom_ = Normalised({lo, hi, 0.0, 1.0});
  update();
}

void MarkerTimeline::ShowAllTimes() {
  zoom_.reset();
  update();
}

int MarkerTimeline::FirstRow() const { return scroll_->value(); }

int MarkerTimeline::RowsInView() const {
  const Geometry g = GeometryFor(Input());
  return std::max(1, static_cast<int>(g.lanes.height() / g.rowHeight));
}

void MarkerTimeline::ScrollToRow(int row) { scroll_->setValue(row); }

QRectF MarkerTimeline::RowRect(int row) const {
  const Geometry g = GeometryFor(Input());
  const int shown = row - FirstRow();
  if (shown < 0 || row >= Count(Input())) return {};
  const QRectF rect(0.0, g.lanes.top() + shown * g.rowHeight, g.lanes.right(), g.rowHeight);
  return rect.bottom() <= height() + g.rowHeight ? rect : QRectF();
}

double MarkerTimeline::TimeToX(double time) const { return GeometryFor(Input()).mapping.MapTime(time); }

int MarkerTimeline::RowAt(QPointF at) const {
  const MarkerTimelineInput input = Input();
  const Geometry g = GeometryFor(input);
  if (at.y() < g.lanes.top() || at.x() > g.lanes.right() + 8.0) return -1;
  const int row = FirstRow() + static_cast<int>((at.y() - g.lanes.top()) / g.rowHeight);
  return row < Count(input) ? row : -1;
}

void MarkerTimeline::UpdateScrollBar(const MarkerTimelineInput& input) {
  const Geometry g = GeometryFor(input);
  const int inView = std::max(1, static_cast<int>(g.lanes.height() / g.rowHeight));
  const int count = Count(input);
  const bool needed = count > inView;
  if (scroll_->isVisible() != needed) scroll_->setVisible(needed);
  scroll_->setRange(0, std::max(0, count - inView));
  scroll_->setPageStep(inView);
  scroll_->setSingleStep(1);
}

void MarkerTimeline::Refresh() {
  // Hidden behind another tab: brought up to date when it shows.
  if (!isVisible()) return;
  const MarkerTimelineInput input = Input();
  UpdateScrollBar(input);
  if (input.selected != lastSelected_) {
    lastSelected_ = input.selected;
    if (input.selected >= 0) {
      const int first = FirstRow();
      const int inView = RowsInView();
      if (input.selected < first) {
        scroll_->setValue(input.selected);
      } else if (input.selected >= first + inView) {
        scroll_->setValue(input.selected - inView + 1);
      }
    }
  }
  update();
}

QSize MarkerTimeline::sizeHint() const { return {640, 240}; }
QSize MarkerTimeline::minimumSizeHint() const { return {240, 90}; }

void MarkerTimeline::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Refresh();
}

void MarkerTimeline::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int w = scroll_->sizeHint().width();
  scroll_->setGeometry(width() - w, 0, w, height());
  UpdateScrollBar(Input());
}

void MarkerTimeline::paintEvent(QPaintEvent* /*event*/) {
  const MarkerTimelineInput input = Input();
  const Geometry g = GeometryFor(input);
  const PlotMapping& map = g.mapping;
  QPainter painter(this);
  const QPalette& colours = palette();
  const QColor base = colours.color(QPalette::Base);
  const QColor text = colours.color(QPalette::Text);
  painter.fillRect(rect(), colours.window());
  painter.fillRect(g.lanes.united(g.names), base);
  picture_.rows.clear();
  picture_.ticks.clear();

  // The ruler, and its ticks as grid lines over the rows.
  const std::vector<AxisTick> ticks = Ticks(map.Range().timeMin, map.Range().timeMax, g.lanes.width(), kTickSpacing);
  const QFontMetricsF metrics(font());
  painter.setPen(Mix(base, text, 0.15));
  for (const AxisTick& tick : ticks) {
    const double x = std::floor(map.MapTime(tick.value)) + 0.5;
    painter.drawLine(QPointF(x, g.lanes.top()), QPointF(x, g.lanes.bottom()));
  }
  painter.setPen(Mix(base, text, 0.8));
  for (const AxisTick& tick : ticks) {
    const double x = map.MapTime(tick.value);
    picture_.ticks.push_back(tick.value);
    painter.drawLine(QPointF(std::floor(x) + 0.5, g.ruler.bottom() - 5.0),
                     QPointF(std::floor(x) + 0.5, g.ruler.bottom()));
    painter.drawText(QRectF(x - 50.0, g.ruler.top() + 2.0, 100.0, g.ruler.height() - 7.0), Qt::AlignCenter,
                     QString::fromStdString(tick.label));
  }
  painter.drawLine(QPointF(g.ruler.left(), g.ruler.bottom() + 0.5), QPointF(g.ruler.right(), g.ruler.bottom() + 0.5));

  // The rows in view.
  const int count = Count(input);
  const int first = FirstRow();
  const int inView = static_cast<int>(std::ceil(g.lanes.height() / g.rowHeight));
  const MadMarker* markers = count > 0 ? input.document->Markers.Data() : nullptr;
  const QColor bar(kBarColour);
  const QColor loop(kLoopColour);
  const QColor selected(kSelectedColour);
  painter.setClipRect(g.lanes.united(g.names));
  for (int row = first; row < count && row < first + inView; ++row) {
    const MadMarker& marker = markers[row];
    const QRectF line(0.0, g.lanes.top() + (row - first) * g.rowHeight, g.lanes.right(), g.rowHeight);
    Row drawn;
    drawn.position = row;
    drawn.selected = row == input.selected;
    if (drawn.selected) painter.fillRect(line, Mix(base, selected, 0.22));
    else if (row % 2 == 1) painter.fillRect(line, Mix(base, text, 0.03));
    const QRectF nameBox(4.0, line.top(), g.names.width() - 8.0, line.height());
    drawn.name = metrics.elidedText(ToScreenText(marker.Name), Qt::ElideRight, nameBox.width());
    painter.setPen(text);
    painter.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter, drawn.name);
    const double lo = std::min(marker.StartTime, marker.EndTime);
    const double hi = std::max(marker.StartTime, marker.EndTime);
    if (std::isfinite(lo) && std::isfinite(hi)) {
      const double left = std::max(map.MapTime(lo), g.lanes.left() - 2.0);
      const double right = std::min(map.MapTime(hi), g.lanes.right() + 2.0);
      if (right >= g.lanes.left() - 2.0 && left <= g.lanes.right() + 2.0) {
        drawn.bar = QRectF(left, line.top() + 3.0, std::max(right - left, 1.0), line.height() - 6.0);
        painter.fillRect(drawn.bar, drawn.selected ? selected : bar);
        const double loopLo = std::min(marker.LoopStartTime, marker.LoopEndTime);
        const double loopHi = std::max(marker.LoopStartTime, marker.LoopEndTime);
        if (std::isfinite(loopLo) && std::isfinite(loopHi)) {
          const double a = std::max(map.MapTime(loopLo), drawn.bar.left());
          const double b = std::min(map.MapTime(loopHi), drawn.bar.right());
          if (b > a) {
            drawn.loop = QRectF(a, drawn.bar.top() + drawn.bar.height() / 2.0, b - a, drawn.bar.height() / 2.0);
            painter.fillRect(drawn.loop, loop);
          }
        }
      }
    }
    picture_.rows.push_back(std::move(drawn));
  }
  painter.setClipping(false);
  painter.setPen(Mix(base, text, 0.35));
  painter.drawLine(QPointF(g.names.right() - 0.5, g.lanes.top()), QPointF(g.names.right() - 0.5, g.lanes.bottom()));
  if (count == 0) {
    painter.setPen(Mix(base, text, 0.55));
    painter.drawText(g.lanes, Qt::AlignCenter, QStringLiteral("No markers"));
  }
  ++picture_.paints;
}

void MarkerTimeline::RunAction(const std::function<void()>& body) {
  if (runner_) {
    runner_(body);
  } else {
    body();
  }
}

void MarkerTimeline::mousePressEvent(QMouseEvent* event) {
  RunAction([this, event] { Press(event); });
}

void MarkerTimeline::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return;  // a move with no gesture is no action
  RunAction([this, event] { Move(event); });
}

void MarkerTimeline::mouseReleaseEvent(QMouseEvent* event) {
  RunAction([this, event] { Release(event); });
}

void MarkerTimeline::wheelEvent(QWheelEvent* event) {
  RunAction([this, event] { Wheel(event); });
}

void MarkerTimeline::Press(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragging_ = true;
  dragMoved_ = false;
  dragStart_ = event->position();
  dragRange_ = GeometryFor(Input()).mapping.Range();
}

void MarkerTimeline::Move(QMouseEvent* event) {
  if (!dragging_) return;
  const QPointF moved = event->position() - dragStart_;
  if (!dragMoved_ && std::abs(moved.x()) + std::abs(moved.y()) < kDragThreshold) return;
  dragMoved_ = true;
  const Geometry g = GeometryFor(Input());
  const double perPixel = (dragRange_.timeMax - dragRange_.timeMin) / g.lanes.width();
  const CurveRange shifted = Shifted(dragRange_, -moved.x() * perPixel, 0.0);
  SetTimes(shifted.timeMin, shifted.timeMax);
}

void MarkerTimeline::Release(QMouseEvent* event) {
  if (!dragging_ || event->button() != Qt::LeftButton) return;
  dragging_ = false;
  if (dragMoved_) return;
  // A click: the marker of the row picked as in the marker list.
  const int row = RowAt(event->position());
  if (row >= 0 && pick_) pick_(row);
}

void MarkerTimeline::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && GeometryFor(Input()).ruler.contains(event->position())) ShowAllTimes();
}

void MarkerTimeline::Wheel(QWheelEvent* event) {
  const QPoint delta = event->angleDelta();
  const int notches = delta.y() != 0 ? delta.y() : delta.x();
  if (notches == 0) return;
  const Geometry g = GeometryFor(Input());
  const CurveRange range = g.mapping.Range();
  if (event->modifiers() & Qt::ControlModifier) {
    const double factor = std::pow(0.5, notches / (120.0 * kWheelStepsPerHalving));
    const CurvePoint anchor{g.mapping.UnmapTime(event->position().x()), 0.5};
    const CurveRange zoomed = ZoomedAbout(range, anchor, factor, 1.0);
    SetTimes(zoomed.timeMin, zoomed.timeMax);
  } else if (event->modifiers() & Qt::ShiftModifier) {
    const double shift = -(range.timeMax - range.timeMin) * notches / 1200.0;
    SetTimes(range.timeMin + shift, range.timeMax + shift);
  } else {
    scroll_->setValue(scroll_->value() - notches / 40);  // three rows a notch
  }
  event->accept();
}

}  // namespace orbel::ui
