/*
 * Draws markers as rows of bars along a time axis and turns mouse, wheel and key input into picks,
 * time edits, playhead moves and view changes. The data is fetched through source_ when needed and
 * is not altered here: edits go out through the callbacks in actions_, picks through pick_.
 * GeometryFor supplies the one mapping between time and pixels that painting, hit testing and
 * dragging share, built from zoom_ or, without it, from the cached span of all times. A gesture
 * runs from Press through Move to Release, or to CancelDrag on Escape, with its state in drag_ and
 * the drag fields beside it. Refresh has to be called after the data changes, since it drops that
 * cached span and follows a new selection.
 */
#include "MarkerTimeline.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "AxisTicks.h"
#include "FrameTicks.h"
#include "NumberText.h"
#include "ScreenText.h"

namespace orbel::ui {

namespace {

constexpr double kTickSpacing = 80.0;
constexpr double kPadding = 0.03;  // of the time span, at each end when all times are shown
// Wheel notches, of 120 delta units each, that halve the time span in view.
constexpr double kWheelStepsPerHalving = 4.0;
// Pixels, measured as horizontal plus vertical distance from the press. Less movement than this
// does not count as a drag, so a slightly shaky click remains a click.
constexpr double kDragThreshold = 3.0;
// The share is held between the two limits below: a width of 600 gives 132 pixels, one of 300
// gives 80 rather than 66, and one of 1200 gives 220 rather than 264.
constexpr double kNamesShare = 0.22;  // of the width, for the names column
constexpr double kLeastNamesWidth = 80.0;
constexpr double kMostNamesWidth = 220.0;
constexpr double kViewMargin = 0.05;  // of the span, kept beside a bar brought into view
constexpr double kSwatchSize = 9.0;

// The captions of the four times, as the commands and the steps name them.
const char* const kTimeCaptions[] = {"Start", "End", "Loop Start", "Loop End"};

// The seconds of one frame at `rate`, or of a thirtieth at a rate of 0 or less.
double FrameStep(int rate) { return rate > 0 ? 1.0 / rate : 1.0 / 30.0; }

// A result of 0 or less, as without a document, means there are no frames: nothing snaps to them
// and the readouts are asked for without them.
int RateOf(const MarkerTimelineInput& input) { return input.document != nullptr ? input.document->FramesPerSecond : 0; }

QColor Mix(const QColor& from, const QColor& to, double share) {
  const auto channel = [share](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * share)); };
  return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

}  // namespace

MarkerTimeline::MarkerTimeline(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("picMARKTimeline"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // Qt does not clear the background before a paint with this set, so paintEvent has to cover the
  // whole widget itself, which its first fillRect does.
  setAttribute(Qt::WA_OpaquePaintEvent);
  scroll_ = new QScrollBar(Qt::Vertical, this);
  scroll_->setObjectName(QStringLiteral("picMARKTimelineScroll"));
  // The scroll bar's value is itself the first row shown; there is no other copy to keep in step,
  // so a repaint is enough.
  connect(scroll_, &QScrollBar::valueChanged, this, [this] { update(); });
  setMouseTracking(true);  // the cursor tells what a press on a bar would take
  setFocusPolicy(Qt::ClickFocus);
  // The index stands for the same time everywhere: in kTimeCaptions, in setToCurrent_, in the
  // callback's argument and in the result of FieldOf. Changing the order in one place would set
  // the wrong time.
  for (int field = 0; field < 4; ++field) {
    QAction* action =
        new QAction(QStringLiteral("Set %1 to Current Time").arg(QLatin1String(kTimeCaptions[field])), this);
    // Disabled until UpdateCommands finds a valid selected marker.
    action->setEnabled(false);
    connect(action, &QAction::triggered, this, [this, field] {
      RunAction([this, field] {
        // Looked up when the command is triggered, not when it is connected, so the callbacks may
        // be filled in after construction.
        if (actions_.setTimeToCurrent) actions_.setTimeToCurrent(field);
      });
    });
    setToCurrent_[static_cast<std::size_t>(field)] = action;
  }
  showAll_ = new QAction(QStringLiteral("Show All Times"), this);
  connect(showAll_, &QAction::triggered, this, [this] { ShowAllTimes(); });
  menu_ = new QMenu(this);
  menu_->setObjectName(QStringLiteral("picMARKTimelineMenu"));
  for (QAction* action : setToCurrent_) menu_->addAction(action);
  menu_->addSeparator();
  menu_->addAction(showAll_);
}

// The cached span belongs to the old source and is dropped with it. A zoom the user has set is
// kept.
void MarkerTimeline::SetSource(Source source) {
  source_ = std::move(source);
  allTimes_.reset();
  update();
}

void MarkerTimeline::SetPicker(std::function<void(int)> pick) { pick_ = std::move(pick); }

MarkerTimelineInput MarkerTimeline::Input() const { return source_ ? source_() : MarkerTimelineInput{}; }

// The number of markers that may be read: the smaller of the stated count and the array's real
// size, and 0 for a negative count or no document. A count of 5 over an array of 3 gives 3. Code
// that indexes the markers checks against this first, which also rules out a null document.
int MarkerTimeline::Count(const MarkerTimelineInput& input) {
  if (input.document == nullptr) return 0;
  return std::max(0, std::min(input.document->MarkerCount, input.document->Markers.Size()));
}

// Works out the span once and keeps it until Refresh or SetSource drops it, as a single paint or
// mouse move can ask for the geometry several times.
CurveRange MarkerTimeline::AllTimes(const MarkerTimelineInput& input) const {
  if (allTimes_) return *allTimes_;
  // Starting with the bounds the wrong way round makes lo > hi the sign that no finite time was
  // found, which covers both an empty list and one with no usable times.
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
  if (lo > hi) {
    allTimes_ = Normalised({0.0, 1.0, 0.0, 1.0});
  } else {
    // Times from 0 to 10 give a view from -0.3 to 10.3. If all the times are equal there is no
    // span to take a share of, so half a second is added at each side: 2 gives 1.5 to 2.5.
    const double pad = hi > lo ? (hi - lo) * kPadding : 0.5;
    allTimes_ = Normalised({lo - pad, hi + pad, 0.0, 1.0});
  }
  return *allTimes_;
}

// Nothing of the layout is stored, so each call follows the current font, size, scroll bar and
// zoom. The ruler lies above the lanes with the same left edge and width, so one mapping serves
// both.
MarkerTimeline::Geometry MarkerTimeline::GeometryFor(const MarkerTimelineInput& input) const {
  Geometry g;
  const QFontMetricsF metrics(font());
  g.rowHeight = std::ceil(metrics.height() + 6.0);
  // The scroll bar takes room only while it is shown. It changes the width of the lanes but not
  // their height, so showing it cannot alter how many rows fit and make it flicker on and off.
  const double scrollWidth = scroll_->isVisible() ? scroll_->sizeHint().width() : 0.0;
  const double width = std::max(static_cast<double>(this->width()) - scrollWidth, 10.0);
  const double namesWidth = std::clamp(width * kNamesShare, kLeastNamesWidth, kMostNamesWidth);
  const double rulerHeight = std::ceil(metrics.height() + 10.0);
  // Eight pixels stay free at the right end. The lower limits of 1 here and below keep a very
  // small widget from giving an empty or negative lane area, by whose width a pan divides.
  g.ruler = QRectF(namesWidth, 0.0, std::max(width - namesWidth - 8.0, 1.0), rulerHeight);
  g.names = QRectF(0.0, rulerHeight, namesWidth, std::max(height() - rulerHeight, 1.0));
  g.lanes = QRectF(namesWidth, rulerHeight, g.ruler.width(), g.names.height());
  // An empty zoom_ means that all times are shown, so the view then grows and shrinks with the
  // markers.
  const CurveRange times = zoom_ ? *zoom_ : AllTimes(input);
  g.mapping = PlotMapping(PlotRect{g.lanes.left(), g.lanes.top(), g.lanes.width(), g.lanes.height()}, times);
  return g;
}

double MarkerTimeline::TimeMin() const { return GeometryFor(Input()).mapping.Range().timeMin; }
double MarkerTimeline::TimeMax() const { return GeometryFor(Input()).mapping.Range().timeMax; }

// Only the time half of the range matters here; the value half is fixed at 0 to 1 because the
// lanes have no vertical scale.
void MarkerTimeline::SetTimes(double lo, double hi) {
  zoom_ = Normalised({lo, hi, 0.0, 1.0});
  update();
}

void MarkerTimeline::ShowAllTimes() {
  zoom_.reset();
  update();
}

int MarkerTimeline::FirstRow() const { return scroll_->value(); }

// Counts whole rows, and at least one even when the widget is lower than a row, so that paging and
// scrolling to a selection still advance.
int MarkerTimeline::RowsInView() const {
  const Geometry g = GeometryFor(Input());
  return std::max(1, static_cast<int>(g.lanes.height() / g.rowHeight));
}

void MarkerTimeline::ScrollToRow(int row) { scroll_->setValue(row); }

// The row's full line, names column included. It is empty for a row scrolled off above, past the
// last marker, or wholly below the widget; a row cut by the bottom edge still has its rectangle.
QRectF MarkerTimeline::RowRect(int row) const {
  const Geometry g = GeometryFor(Input());
  const int shown = row - FirstRow();
  if (shown < 0 || row >= Count(Input())) return {};
  const QRectF rect(0.0, g.lanes.top() + shown * g.rowHeight, g.lanes.right(), g.rowHeight);
  return rect.bottom() <= height() + g.rowHeight ? rect : QRectF();
}

double MarkerTimeline::TimeToX(double time) const { return GeometryFor(Input()).mapping.MapTime(time); }
double MarkerTimeline::XToTime(double x) const { return GeometryFor(Input()).mapping.UnmapTime(x); }
QRectF MarkerTimeline::RulerRect() const { return GeometryFor(Input()).ruler; }

// There is no left limit, so a point on a name counts as its row too; at the right the free margin
// counts as well. With row 4 first and rows 20 pixels high, a point 45 pixels below the top of the
// lanes is in row 6.
int MarkerTimeline::RowAt(QPointF at) const {
  const MarkerTimelineInput input = Input();
  const Geometry g = GeometryFor(input);
  if (at.y() < g.lanes.top() || at.x() > g.lanes.right() + 8.0) return -1;
  const int row = FirstRow() + static_cast<int>((at.y() - g.lanes.top()) / g.rowHeight);
  return row < Count(input) ? row : -1;
}

MarkerGrip MarkerTimeline::GripAt(QPointF at, int* row) const {
  const MarkerTimelineInput input = Input();
  return GripAt(input, GeometryFor(input), at, row);
}

// Finds the part of a bar under a point. `row` may be null; otherwise it is set to -1 at once and
// to a marker's position only on a hit, so a caller can rely on it after None.
MarkerGrip MarkerTimeline::GripAt(const MarkerTimelineInput& input, const Geometry& g, QPointF at, int* row) const {
  if (row != nullptr) *row = -1;
  if (at.y() < g.lanes.top() || at.x() < g.lanes.left() - kMarkerEdgeReach ||
      at.x() > g.lanes.right() + kMarkerEdgeReach) {
    return MarkerGrip::None;
  }
  // The check above has ruled out points over the lanes, which matters because the cast rounds
  // toward zero and would take a point just above them for the first row.
  const int shown = static_cast<int>((at.y() - g.lanes.top()) / g.rowHeight);
  const int position = FirstRow() + shown;
  if (position >= Count(input)) return MarkerGrip::None;
  // The bar fills its row but for three pixels above and below; the loop
  // band is its lower half.
  const double top = g.lanes.top() + shown * g.rowHeight + 3.0;
  // These insets must match the bar rectangle in paintEvent, or a press would take something other
  // than what is drawn.
  const double bottom = top + g.rowHeight - 6.0;
  if (at.y() < top || at.y() > bottom) return MarkerGrip::None;
  const MadMarker& marker = input.document->Markers.Data()[position];
  const MarkerTimes times = {marker.StartTime, marker.EndTime, marker.LoopStartTime, marker.LoopEndTime};
  // The pointer is handed over as a time with the scale, so that MarkerGripAt can judge distances
  // in pixels at any zoom. The last value is true in the lower half of the bar, where the loop
  // band is drawn.
  const MarkerPointer pointer{g.mapping.UnmapTime(at.x()), g.mapping.PixelsPerTime(), at.y() >= (top + bottom) / 2.0};
  const MarkerGrip grip = MarkerGripAt(times, pointer);
  if (row != nullptr && grip != MarkerGrip::None) *row = position;
  return grip;
}

// Depends on the height, the font and the number of markers, so it runs after a resize and on each
// visible refresh.
void MarkerTimeline::UpdateScrollBar(const MarkerTimelineInput& input) {
  const Geometry g = GeometryFor(input);
  const int inView = std::max(1, static_cast<int>(g.lanes.height() / g.rowHeight));
  const int count = Count(input);
  const bool needed = count > inView;
  if (scroll_->isVisible() != needed) scroll_->setVisible(needed);
  // The last position puts the last marker on the bottom whole row: 12 markers with 5 in view give
  // 0 to 7. QScrollBar pulls its value into a smaller range by itself, so removed markers do not
  // leave the view past the end.
  scroll_->setRange(0, std::max(0, count - inView));
  scroll_->setPageStep(inView);
  scroll_->setSingleStep(1);
}

void MarkerTimeline::UpdateCommands(const MarkerTimelineInput& input) {
  // The selection is checked against the count because it comes from outside and may be -1 or
  // point past markers that are gone.
  const bool selected = input.selected >= 0 && input.selected < Count(input);
  for (QAction* action : setToCurrent_) {
    if (action->isEnabled() != selected) action->setEnabled(selected);
  }
}

void MarkerTimeline::BringBarIntoView(const MarkerTimelineInput& input) {
  // Showing all times, every bar is in view.
  if (!zoom_ || input.selected < 0 || input.selected >= Count(input)) return;
  const MadMarker& marker = input.document->Markers.Data()[input.selected];
  // The end may lie before the start, so the bar is taken as the span between the two, whichever
  // comes first.
  const double lo = std::min(marker.StartTime, marker.EndTime);
  const double hi = std::max(marker.StartTime, marker.EndTime);
  if (!std::isfinite(lo) || !std::isfinite(hi)) return;
  const CurveRange range = GeometryFor(input).mapping.Range();
  if (lo >= range.timeMin && hi <= range.timeMax) return;
  // The same zoom, moved so that the bar is in view with a margin beside
  // it; a bar longer than the view shows its start.
  const double span = range.timeMax - range.timeMin;
  const double margin = span * kViewMargin;
  // With 10 to 20 in view the margin is 0.5. A bar at 22 to 24 shifts the view by 4.5, to 14.5 to
  // 24.5; one at 5 to 6 shifts it by -5.5, to 4.5 to 14.5. One at 12 to 30 does not fit, so the
  // view goes to 11.5 to 21.5 and shows its start.
  const double shift =
      hi - lo <= span - 2.0 * margin && lo >= range.timeMin ? hi + margin - range.timeMax : lo - margin - range.timeMin;
  const CurveRange moved = Shifted(range, shift, 0.0);
  SetTimes(moved.timeMin, moved.timeMax);
}

void MarkerTimeline::Refresh() {
  // Dropped before the visibility check, so that a hidden timeline does not keep the span of old
  // data.
  allTimes_.reset();
  // Hidden behind another tab: brought up to date when it shows.
  if (!isVisible()) return;
  const MarkerTimelineInput input = Input();
  UpdateScrollBar(input);
  UpdateCommands(input);
  // Taken and cleared in one step, whether or not the selection changed, so the flag set by Pick
  // serves one refresh and cannot hold back a later selection made elsewhere.
  const bool keepView = std::exchange(keepView_, false);
  // Only a change of selection moves the view. Refreshes for other reasons, such as an edited
  // time, leave the user's scrolling and zoom alone.
  if (input.selected != lastSelected_) {
    lastSelected_ = input.selected;
    // A marker picked on its bar is in view where the user pressed; one
    // picked anywhere else is brought into view, its row and its bar.
    if (input.selected >= 0 && !keepView) {
      const int first = FirstRow();
      const int inView = RowsInView();
      if (input.selected < first) {
        scroll_->setValue(input.selected);
      } else if (input.selected >= first + inView) {
        // Scrolls just far enough to make the row the last whole one: for row 12 with 5 in view,
        // row 8 comes first.
        scroll_->setValue(input.selected - inView + 1);
      }
      BringBarIntoView(input);
    }
  }
  update();
}

QSize MarkerTimeline::sizeHint() const { return {640, 240}; }
QSize MarkerTimeline::minimumSizeHint() const { return {240, 90}; }

void MarkerTimeline::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Catches up on the scroll bar, commands and selection that Refresh skipped while the widget was
  // hidden.
  Refresh();
}

void MarkerTimeline::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int w = scroll_->sizeHint().width();
  // Placed by hand, as the scroll bar is in no layout; its width is the one GeometryFor subtracts.
  scroll_->setGeometry(width() - w, 0, w, height());
  UpdateScrollBar(Input());
}

// Paints from back to front: backgrounds, grid and ruler, legend, rows, playhead, readout. What is
// drawn is also noted in picture_, with the coordinates and texts actually used.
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
  // The lists are built up again by each paint, so they must be emptied first or they would grow
  // with every repaint.
  picture_.rows.clear();
  picture_.ticks.clear();
  picture_.tickLabels.clear();

  // The ruler, and its ticks as grid lines over the rows: in frames when the
  // document has a frame rate.
  const int rate = RateOf(input);
  picture_.rulerInFrames = rate > 0;
  const std::vector<AxisTick> ticks =
      FrameTicks(map.Range().timeMin, map.Range().timeMax, g.lanes.width(), kTickSpacing, rate);
  const QFontMetricsF metrics(font());
  painter.setPen(Mix(base, text, 0.15));
  for (const AxisTick& tick : ticks) {
    // Moves the line to the middle of a pixel column, so 100.7 becomes 100.5. The ticks on the
    // ruler and the playhead are rounded the same way and so line up with the grid.
    const double x = std::floor(map.MapTime(tick.value)) + 0.5;
    painter.drawLine(QPointF(x, g.lanes.top()), QPointF(x, g.lanes.bottom()));
  }
  painter.setPen(Mix(base, text, 0.8));
  for (const AxisTick& tick : ticks) {
    const double x = map.MapTime(tick.value);
    const QString label = QString::fromStdString(tick.label);
    picture_.ticks.push_back(tick.value);
    picture_.tickLabels.push_back(label);
    painter.drawLine(QPointF(std::floor(x) + 0.5, g.ruler.bottom() - 5.0),
                     QPointF(std::floor(x) + 0.5, g.ruler.bottom()));
    painter.drawText(QRectF(x - 50.0, g.ruler.top() + 2.0, 100.0, g.ruler.height() - 7.0), Qt::AlignCenter, label);
  }
  painter.drawLine(QPointF(g.ruler.left(), g.ruler.bottom() + 0.5), QPointF(g.ruler.right(), g.ruler.bottom() + 0.5));
  picture_.rulerFocus = InRulerMode();
  if (picture_.rulerFocus) {
    painter.setPen(colours.color(QPalette::Highlight));
    painter.drawRect(g.ruler.adjusted(0.5, 0.5, -0.5, -1.5));
  }

  // The legend of the two shades, in the corner above the names.
  {
    const QRectF corner(0.0, 0.0, g.names.width(), g.ruler.height());
    // The save and restore around the legend confine its clip to the corner; without them the rows
    // and the playhead would be clipped to it too.
    painter.save();
    painter.setClipRect(corner);
    const double y = corner.center().y() - kSwatchSize / 2.0;
    double x = corner.left() + 6.0;
    const QColor shades[] = {QColor(kBarColour), QColor(kLoopColour)};
    const QString captions[] = {QStringLiteral("Range"), QStringLiteral("Loop")};
    QRectF* swatches[] = {&picture_.rangeSwatch, &picture_.loopSwatch};
    for (int i = 0; i < 2; ++i) {
      const QRectF swatch(x, y, kSwatchSize, kSwatchSize);
      painter.fillRect(swatch, shades[i]);
      *swatches[i] = swatch;
      painter.setPen(Mix(base, text, 0.8));
      const double width = metrics.horizontalAdvance(captions[i]);
      painter.drawText(QRectF(swatch.right() + 4.0, corner.top(), width + 2.0, corner.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, captions[i]);
      x = swatch.right() + 4.0 + width + 10.0;
    }
    painter.restore();
  }

  // The rows in view.
  const int count = Count(input);
  const int first = FirstRow();
  // Rounded up, unlike the row count used for scrolling, so that a partly visible last row is
  // drawn: lanes 110 pixels high with rows of 20 show 6 rows, of which 5 count as in view.
  const int inView = static_cast<int>(std::ceil(g.lanes.height() / g.rowHeight));
  const MadMarker* markers = count > 0 ? input.document->Markers.Data() : nullptr;
  const QColor bar(kBarColour);
  const QColor loop(kLoopColour);
  const QColor selected(kSelectedColour);
  // Keeps that last, cut row and bars running past the lanes' right end inside the painted area.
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
      // Cut to two pixels beyond the lanes, so that deep zoom does not hand the painter huge
      // coordinates. A bar wholly outside fails the test below, as its near edge remains beyond
      // that limit.
      const double left = std::max(map.MapTime(lo), g.lanes.left() - 2.0);
      const double right = std::min(map.MapTime(hi), g.lanes.right() + 2.0);
      if (right >= g.lanes.left() - 2.0 && left <= g.lanes.right() + 2.0) {
        // At least one pixel wide, so a marker whose start and end are equal can still be seen.
        drawn.bar = QRectF(left, line.top() + 3.0, std::max(right - left, 1.0), line.height() - 6.0);
        painter.fillRect(drawn.bar, drawn.selected ? selected : bar);
        const double loopLo = std::min(marker.LoopStartTime, marker.LoopEndTime);
        const double loopHi = std::max(marker.LoopStartTime, marker.LoopEndTime);
        if (std::isfinite(loopLo) && std::isfinite(loopHi)) {
          // The loop is cut to the bar as drawn. One that lies wholly outside it gives b <= a, and
          // drawn.loop then stays empty.
          const double a = std::max(map.MapTime(loopLo), drawn.bar.left());
          const double b = std::min(map.MapTime(loopHi), drawn.bar.right());
          if (b > a) {
            // The lower half of the bar, the same half that GripAt reports to MarkerGripAt.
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

  // The playhead, across the ruler and the rows, with a flag on the ruler.
  picture_.playheadX = std::nan("");
  const double playhead = map.MapTime(input.currentTime);
  // The half pixel lets a playhead exactly at either end of the view be drawn in spite of
  // rounding. When it is out of view, playheadX remains NaN.
  if (std::isfinite(playhead) && playhead >= g.lanes.left() - 0.5 && playhead <= g.lanes.right() + 0.5) {
    const double x = std::floor(playhead) + 0.5;
    // The exact position is recorded, not the rounded one the line is drawn at.
    picture_.playheadX = playhead;
    const QColor colour(kPlayheadColour);
    painter.setPen(QPen(colour, 1.0));
    painter.drawLine(QPointF(x, g.ruler.top()), QPointF(x, g.lanes.bottom()));
    const QPointF flag[] = {{x - 5.0, g.ruler.top()}, {x + 5.0, g.ruler.top()}, {x, g.ruler.top() + 6.0}};
    painter.setBrush(colour);
    painter.drawPolygon(flag, 3);
    painter.setBrush(Qt::NoBrush);
  }

  // The time being dragged, beside the pointer.
  picture_.readout = readout_;
  if (!readout_.isEmpty()) {
    const QSizeF size(metrics.horizontalAdvance(readout_) + 10.0, metrics.height() + 4.0);
    // Above and to the right of the pointer at first, then pushed back inside the lanes.
    QPointF at = dragLast_ + QPointF(12.0, -size.height() - 6.0);
    // The inner max keeps the upper limit from falling below the lower one when the readout is
    // wider than the lanes; std::clamp is undefined for limits in the wrong order. The next line
    // does the same for the height.
    at.setX(std::clamp(at.x(), g.lanes.left(), std::max(g.lanes.left(), g.lanes.right() - size.width())));
    at.setY(std::clamp(at.y(), g.lanes.top(), std::max(g.lanes.top(), g.lanes.bottom() - size.height())));
    const QRectF box(at, size);
    painter.setPen(Mix(base, text, 0.5));
    painter.setBrush(colours.color(QPalette::ToolTipBase));
    painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(colours.color(QPalette::ToolTipText));
    painter.drawText(box, Qt::AlignCenter, readout_);
  }
  ++picture_.paints;
}

// Runs input handling through runner_ when there is one. The bodies passed in by the event
// handlers hold Qt's event pointer, which is valid only during the handler, so a runner has to
// call the body before it returns and must not queue it.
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
  if (drag_ == Drag::None) {
    // A move with no gesture is no action: it only shows what a press would take.
    UpdateCursor(event->position());
    return;
  }
  RunAction([this, event] { Move(event); });
}

void MarkerTimeline::mouseReleaseEvent(QMouseEvent* event) {
  RunAction([this, event] { Release(event); });
}

void MarkerTimeline::wheelEvent(QWheelEvent* event) {
  RunAction([this, event] { Wheel(event); });
}

void MarkerTimeline::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // Keys are taken only while they have a use: Escape and Ctrl during a drag, Left and Right when
  // the ruler has the keys and nothing is dragged. The rest go to QWidget, so they can still reach
  // the parents.
  const bool taken = (drag_ != Drag::None && (key == Qt::Key_Escape || key == Qt::Key_Control)) ||
                     (drag_ == Drag::None && InRulerMode() && (key == Qt::Key_Left || key == Qt::Key_Right));
  if (!taken) {
    QWidget::keyPressEvent(event);
    return;
  }
  RunAction([this, event] { Key(event); });
}

void MarkerTimeline::keyReleaseEvent(QKeyEvent* event) {
  // Ctrl let go during a drag: the drag lands as it would without it.
  if (drag_ != Drag::None && event->key() == Qt::Key_Control) {
    RunAction([this, event] { Key(event); });
    return;
  }
  QWidget::keyReleaseEvent(event);
}

void MarkerTimeline::leaveEvent(QEvent* event) {
  // During a drag the pointer may well leave the widget; the cursor of the gesture is kept until
  // it ends.
  if (drag_ == Drag::None) unsetCursor();
  QWidget::leaveEvent(event);
}

void MarkerTimeline::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();  // the ruler no longer drawn as having the keys
}

bool MarkerTimeline::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    // Over the ruler: the pointer's time in seconds (and frames).
    auto* help = static_cast<QHelpEvent*>(event);
    const MarkerTimelineInput input = Input();
    const Geometry g = GeometryFor(input);
    // Only the ruler has a tip. Elsewhere one still showing is taken down, as the pointer may have
    // come straight from the ruler.
    if (g.ruler.contains(help->pos())) {
      const double time = g.mapping.UnmapTime(help->pos().x());
      QToolTip::showText(help->globalPos(), QString::fromStdString(TimeAndFrameText(time, RateOf(input))), this);
    } else {
      QToolTip::hideText();
      event->ignore();
    }
    return true;
  }
  return QWidget::event(event);
}

void MarkerTimeline::Pick(int row, bool keepView) {
  if (row < 0 || !pick_) return;
  // Set before pick_ runs, since the pick may lead to Refresh at once. For the row already
  // selected nothing will change, so the flag is left off rather than carried over to a later
  // selection.
  keepView_ = keepView && row != Input().selected;
  pick_(row);
}

// Starts a gesture and stores what its later steps and its undoing need. A second button pressed
// during a drag is ignored, so it cannot overwrite that state.
void MarkerTimeline::Press(QMouseEvent* event) {
  const bool middle = event->button() == Qt::MiddleButton;
  if ((event->button() != Qt::LeftButton && !middle) || drag_ != Drag::None) return;
  const MarkerTimelineInput input = Input();
  const Geometry g = GeometryFor(input);
  const QPointF at = event->position();
  dragMoved_ = false;
  dragStart_ = at;
  dragLast_ = at;
  // The view at the press. A pan is worked out from this range each time, and a bar drag freezes
  // the view at it.
  dragRange_ = g.mapping.Range();
  // The zoom to return to; empty when all times were shown, which is not the same as a zoom with
  // that very range.
  zoomBefore_ = zoom_;
  dragButton_ = event->button();
  // The keys go to the timeline with a press, also one the platform did not
  // give it (Escape during a drag, Left and Right on the ruler).
  setFocus(Qt::MouseFocusReason);
  if (middle) {
    // The middle button moves the time wherever it is pressed, over bars too.
    drag_ = Drag::Pan;
    return;
  }
  if (at.y() < g.ruler.bottom() && at.x() >= g.ruler.left()) {
    // The ruler: the playhead goes where it was pressed, and the timeline
    // takes Left and Right for it.
    drag_ = Drag::Playhead;
    rulerKeys_ = true;
    // Kept for CancelDrag and read before the next line moves the playhead.
    playheadBefore_ = input.currentTime;
    SetPlayheadAt(at.x(), event->modifiers());
    update();
    return;
  }
  // A press with the left button off the ruler gives up Left and Right, so they go back to their
  // usual use.
  rulerKeys_ = false;
  update();
  int row = -1;
  const MarkerGrip grip = GripAt(input, g, at, &row);
  if (grip == MarkerGrip::None) {
    // Empty ground, a name included, starts a pan. If it ends without having moved, Release treats
    // it as a click on the row.
    drag_ = Drag::Pan;
    return;
  }
  // A bar: its marker is picked first, as a click picks it, so that its
  // boxes follow the drag.
  const MadMarker& marker = input.document->Markers.Data()[row];
  drag_ = Drag::Bar;
  dragRow_ = row;
  dragGrip_ = grip;
  // A copy of the times at the press, from which every step of the drag is computed. It is taken
  // before Pick below, which runs outside code.
  dragTimes_ = {marker.StartTime, marker.EndTime, marker.LoopStartTime, marker.LoopEndTime};
  // The press alone is no edit yet; DragBar announces the drag once the pointer has really moved.
  dragBegun_ = false;
  // The view holds still under the pointer while the bar moves, also when it
  // shows all times, which the drag changes; those are shown again after it.
  zoom_ = dragRange_;
  setCursor(grip == MarkerGrip::Body ? Qt::SizeAllCursor : Qt::SizeHorCursor);
  if (row != input.selected) Pick(row, true);
}

void MarkerTimeline::Move(QMouseEvent* event) {
  const QPointF at = event->position();
  dragLast_ = at;
  switch (drag_) {
    case Drag::None:
      return;
    case Drag::Playhead:
      SetPlayheadAt(at.x(), event->modifiers());
      return;
    case Drag::Bar:
      DragBar(at, event->modifiers());
      return;
    case Drag::Pan:
      break;
  }
  const QPointF moved = at - dragStart_;
  // Once the threshold has been passed dragMoved_ stays set, so coming back close to the start
  // still moves the view and the release is no click.
  if (!dragMoved_ && std::abs(moved.x()) + std::abs(moved.y()) < kDragThreshold) return;
  dragMoved_ = true;
  const Geometry g = GeometryFor(Input());
  const double perPixel = (dragRange_.timeMax - dragRange_.timeMin) / g.lanes.width();
  // The view moves against the pointer, so the content follows it: with 0 to 10 across 500 pixels,
  // a drag of 50 to the right shows -1 to 9. Starting from dragRange_ each time keeps rounding
  // errors from adding up.
  const CurveRange shifted = Shifted(dragRange_, -moved.x() * perPixel, 0.0);
  SetTimes(shifted.timeMin, shifted.timeMax);
}

void MarkerTimeline::DragBar(QPointF at, Qt::KeyboardModifiers modifiers) {
  const MarkerTimelineInput input = Input();
  // Checked on every step, as the input is fetched anew and the marker may have gone since the
  // press.
  if (dragRow_ < 0 || dragRow_ >= Count(input)) return;
  const double moved = at.x() - dragStart_.x();
  if (!dragMoved_ && std::abs(moved) + std::abs(at.y() - dragStart_.y()) < kDragThreshold) return;
  dragMoved_ = true;
  // beginDrag is called once per gesture, before the first dragTimes. Release and CancelDrag look
  // at dragBegun_ so that endDrag or cancelDrag follows only a drag that was announced.
  if (!dragBegun_) {
    dragBegun_ = true;
    if (actions_.beginDrag) actions_.beginDrag(dragRow_, dragGrip_);
  }
  // The offset of the pointer from the press, along the time: the view stays
  // as it is during the drag.
  const Geometry g = GeometryFor(input);
  // The whole distance since the press, not since the last move: 30 pixels at 100 pixels per
  // second are 0.3 s.
  const double offset = moved / g.mapping.PixelsPerTime();
  const int rate = RateOf(input);
  // Ctrl reverses the snap setting: it turns snapping off where it is on, and on where it is off.
  const bool snap = input.snap != ((modifiers & Qt::ControlModifier) != 0);
  const MarkerDragResult result = DragMarkerGrip(dragTimes_, dragGrip_, offset, rate, snap);
  if (actions_.dragTimes) actions_.dragTimes(dragRow_, result.times, result.changed);
  // Negative for a grip that stands for no single time. The readout then shows the start, with the
  // offset after it.
  const int field = FieldOf(dragGrip_);
  const double shown = result.times[static_cast<std::size_t>(field >= 0 ? field : kStartField)];
  QString text = field >= 0 ? QLatin1String(kTimeCaptions[field]) : QStringLiteral("Start");
  text += QStringLiteral(": ") + QString::fromStdString(TimeAndFrameText(shown, rate));
  if (field < 0) {
    // The offset with its sign, in seconds and in frames.
    const QString sign = result.offset > 0.0 ? QStringLiteral("+") : QString();
    text += QStringLiteral(" (offset ") + sign + QString::fromStdString(ShortFixedText(result.offset, 4)) +
            QStringLiteral(" s");
    if (rate > 0) {
      text += QStringLiteral(", ") + sign + QString::fromStdString(ShortFixedText(result.offset * rate, 2)) +
              QStringLiteral(" frames");
    }
    text += QStringLiteral(")");
  }
  readout_ = text;
  update();
}

void MarkerTimeline::Release(QMouseEvent* event) {
  // Only the button that began the gesture ends it. After Escape drag_ is already None, so the
  // release that follows does nothing.
  if (drag_ == Drag::None || event->button() != dragButton_) return;
  // Cleared before the callbacks run, so whatever they set off, such as a refresh or a repaint,
  // finds no drag in progress.
  const Drag drag = std::exchange(drag_, Drag::None);
  readout_.clear();
  update();
  if (drag == Drag::Bar) {
    if (dragBegun_ && actions_.endDrag) actions_.endDrag();
    dragBegun_ = false;
    // Undoes the freeze made by Press: if all times were shown before, they are shown again, now
    // including the moved bar. A zoom that was set stays, as it equals the frozen range.
    if (!zoomBefore_) zoom_.reset();
    UpdateCursor(event->position());
    return;
  }
  // Only a left press off the bars that did not move goes on to pick a row. A moved pan, a middle
  // click and a playhead drag have already done their work.
  if (drag != Drag::Pan || dragMoved_ || dragButton_ != Qt::LeftButton) return;
  // A click off the bars: the marker of the row picked as in the marker list.
  Pick(RowAt(event->position()), false);
}

// Ends the gesture and puts back what it changed: a pan restores the zoom, a playhead drag sends
// the old time, and a bar drag leaves restoring the times to cancelDrag. A marker picked by the
// press stays picked.
void MarkerTimeline::CancelDrag() {
  const Drag drag = std::exchange(drag_, Drag::None);
  readout_.clear();
  update();
  switch (drag) {
    case Drag::None:
      break;
    case Drag::Pan:
      zoom_ = zoomBefore_;
      break;
    case Drag::Playhead:
      if (actions_.setCurrentTime) actions_.setCurrentTime(playheadBefore_);
      break;
    case Drag::Bar:
      if (dragBegun_ && actions_.cancelDrag) actions_.cancelDrag();
      dragBegun_ = false;
      if (!zoomBefore_) zoom_.reset();
      break;
  }
}

// Handles only the presses and releases that keyPressEvent and keyReleaseEvent have let through.
void MarkerTimeline::Key(QKeyEvent* event) {
  // Whatever the platform reports for the key of a modifier itself: held
  // from its press, let go at its release.
  Qt::KeyboardModifiers modifiers = event->modifiers();
  if (event->key() == Qt::Key_Control) {
    modifiers.setFlag(Qt::ControlModifier, event->type() == QEvent::KeyPress);
  }
  switch (event->key()) {
    case Qt::Key_Escape:
      CancelDrag();
      break;
    case Qt::Key_Control:
      // The drag again where the pointer is, with the snap as Ctrl now makes it.
      if (drag_ == Drag::Bar && dragMoved_) DragBar(dragLast_, modifiers);
      // A playhead drag has no threshold, so Ctrl takes effect even before the pointer has moved.
      // A bar drag needs dragMoved_, or pressing Ctrl on a still bar would begin an edit.
      if (drag_ == Drag::Playhead) SetPlayheadAt(dragLast_.x(), modifiers);
      break;
    case Qt::Key_Left:
      StepPlayhead(-1, modifiers);
      break;
    case Qt::Key_Right:
      StepPlayhead(1, modifiers);
      break;
    default:
      break;
  }
  event->accept();
}

void MarkerTimeline::SetPlayheadAt(double x, Qt::KeyboardModifiers modifiers) {
  const MarkerTimelineInput input = Input();
  const Geometry g = GeometryFor(input);
  // A pointer dragged beyond the lanes holds the playhead at the nearer end of the view.
  double time = g.mapping.UnmapTime(std::clamp(x, g.lanes.left(), g.lanes.right()));
  const int rate = RateOf(input);
  const bool snap = input.snap != ((modifiers & Qt::ControlModifier) != 0);
  if (snap && rate > 0) {
    // At 30 frames a second, 1.24 s is frame 37.2, so it goes to frame 37, at about 1.2333 s.
    const double frame = std::round(time * rate);
    if (std::isfinite(frame)) time = frame / rate;
  }
  if (std::isfinite(time) && actions_.setCurrentTime) actions_.setCurrentTime(time);
  update();
}

void MarkerTimeline::StepPlayhead(int direction, Qt::KeyboardModifiers modifiers) {
  const MarkerTimelineInput input = Input();
  const int rate = RateOf(input);
  const double now = input.currentTime;
  // Without snapping the step is one frame's length from wherever the playhead is, so a position
  // between frames keeps its fraction.
  double time = now + direction * FrameStep(rate);
  // On frames: to the next whole frame that way (from one on a frame, the
  // neighbouring frame).
  const bool snap = input.snap != ((modifiers & Qt::ControlModifier) != 0);
  if (snap && rate > 0) {
    const double frame = now * rate;
    const double nearest = std::round(frame);
    // A time stored as frame / rate may not multiply back to a whole number exactly. Without the
    // tolerance, which grows with the frame number, a step could end on the frame it started from.
    const bool onFrame = std::abs(frame - nearest) <= 1e-9 * std::max(1.0, std::abs(frame));
    // At 30 frames a second, 1.25 s is frame 37.5: Right goes to 38 and Left to 37. From frame 37
    // itself they go to 38 and 36.
    const double next = onFrame ? nearest + direction : direction > 0 ? std::ceil(frame) : std::floor(frame);
    if (std::isfinite(next)) time = next / rate;
  }
  if (!std::isfinite(time) || !actions_.setCurrentTime) return;
  actions_.setCurrentTime(time);
  KeepTimeInView(time);
  update();
}

void MarkerTimeline::KeepTimeInView(double time) {
  const CurveRange range = GeometryFor(Input()).mapping.Range();
  if (time >= range.timeMin && time <= range.timeMax) return;
  const double span = range.timeMax - range.timeMin;
  // Moves the view so that the time lies a margin inside the edge it crossed: with 0 to 10 in
  // view, a time of 10.5 gives a shift of 1 and a view of 1 to 11. The zoom is unchanged.
  const double shift =
      time < range.timeMin ? time - range.timeMin - span * kViewMargin : time - range.timeMax + span * kViewMargin;
  const CurveRange moved = Shifted(range, shift, 0.0);
  SetTimes(moved.timeMin, moved.timeMax);
}

void MarkerTimeline::UpdateCursor(QPointF at) {
  const MarkerTimelineInput input = Input();
  const MarkerGrip grip = GripAt(input, GeometryFor(input), at, nullptr);
  if (grip == MarkerGrip::None) {
    unsetCursor();
  } else {
    setCursor(grip == MarkerGrip::Body ? Qt::SizeAllCursor : Qt::SizeHorCursor);
  }
}

// Qt sends this in place of the second press, so no new drag starts and the release after it has
// nothing to end.
void MarkerTimeline::mouseDoubleClickEvent(QMouseEvent* event) {
  // Elsewhere the first click did what a double-click does.
  if (event->button() == Qt::LeftButton && GeometryFor(Input()).ruler.contains(event->position())) ShowAllTimes();
}

void MarkerTimeline::contextMenuEvent(QContextMenuEvent* event) {
  RunAction([this, event] {
    if (drag_ != Drag::None) return;
    // A right-click on another marker's row picks it first.
    const int row = RowAt(event->pos());
    // Keeps the view as it is, so the row clicked stays beside the menu that opens.
    if (row >= 0 && row != Input().selected) Pick(row, true);
    // After the pick, so that the menu's commands match the marker now selected.
    UpdateCommands(Input());
  });
  menu_->popup(event->globalPos());
  event->accept();
}

void MarkerTimeline::Wheel(QWheelEvent* event) {
  const QPoint delta = event->angleDelta();
  const Geometry g = GeometryFor(Input());
  const CurveRange range = g.mapping.Range();
  if (event->modifiers() & Qt::ShiftModifier) {
    // Shift: the rows, three a notch (some systems turn a Shift+wheel sideways).
    const int notches = delta.y() != 0 ? delta.y() : delta.x();
    scroll_->setValue(scroll_->value() - notches / 40);
  } else if (delta.y() != 0) {
    // The wheel, with or without Ctrl: the time zoomed around the pointer.
    const double factor = std::pow(0.5, delta.y() / (120.0 * kWheelStepsPerHalving));
    // The time under the pointer stays there while the rest closes in on it. The 0.5, and the
    // factor of 1.0 below, leave the unused value range at 0 to 1.
    const CurvePoint anchor{g.mapping.UnmapTime(event->position().x()), 0.5};
    const CurveRange zoomed = ZoomedAbout(range, anchor, factor, 1.0);
    SetTimes(zoomed.timeMin, zoomed.timeMax);
  } else if (delta.x() != 0) {
    // Sideways (a touchpad, a tilting wheel): the time moved.
    const double shift = -(range.timeMax - range.timeMin) * delta.x() / 1200.0;
    SetTimes(range.timeMin + shift, range.timeMax + shift);
  }
  event->accept();
}

}  // namespace orbel::ui
