#include "CurveGraph.h"

#include <QAction>
#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSlider>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "CurveConstants.h"
#include "NumberText.h"
#include "ScreenText.h"

namespace orbel::ui {

namespace {

// Ranges are kept within ±kLimit so that their ends, spans and centres stay
// finite; the smallest half span keeps a zoomed view representable.
constexpr double kLimit = 1e300;
constexpr double kRelativeLeast = 1e-12;
constexpr double kAbsoluteLeast = 1e-200;
// Framing all leaves this share of the span free at each end.
constexpr double kFramePadding = 0.08;
// A tangent whose x is this small is vertical; slopes are kept within ±kSteep.
constexpr double kVerticalX = 1e-6;
constexpr double kSteep = 1e6;
// Points are kept within this many pixels of the plot area.
constexpr double kFar = 1e4;
// A segment is sampled about every kSampleSpacing pixels, at most kMostSamples times.
constexpr double kSampleSpacing = 3.0;
constexpr int kMostSamples = 256;
// The curve's line: kCurveWidth logical pixels wide, stroked kStrokePiece
// segments at a time, unless it is longer than kWidePenLength device pixels.
constexpr double kCurveWidth = 1.6;
constexpr int kStrokePiece = 8;
constexpr double kWidePenLength = 8000.0;
// Keyframe points: one per cell of kCell pixels, kMarkerSize pixels wide.
constexpr int kCell = 4;
constexpr int kMarkerSize = 5;
constexpr int kDenseMarkerSize = 2;
constexpr double kTimeTickSpacing = 90.0;
constexpr double kWheelStepsPerHalving = 4.0;  // wheel notches that halve the range
constexpr double kPanThreshold = 3.0;

bool Finite(double value) { return std::isfinite(value); }
bool Finite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

// Sets lo..hi from a centre and a half span, within the limits.
void SetAxis(double mid, double half, double& lo, double& hi) {
  if (!Finite(mid)) mid = 0.0;
  mid = std::clamp(mid, -kLimit, kLimit);
  const double least = std::max(std::abs(mid) * kRelativeLeast, kAbsoluteLeast);
  if (!(half >= least)) half = least;  // also NaN
  half = std::min(half, kLimit);
  lo = mid - half;
  hi = mid + half;
}

void NormaliseAxis(double& lo, double& hi) {
  if (!Finite(lo) || !Finite(hi)) {
    lo = -1.0;
    hi = 1.0;
  }
  if (hi < lo) std::swap(lo, hi);
  SetAxis(lo * 0.5 + hi * 0.5, hi * 0.5 - lo * 0.5, lo, hi);
}

// The extent lo..hi of the keyframes, padded; a single time or a flat curve
// gets a span of its own.
void PadAxis(double& lo, double& hi) {
  const double mid = lo * 0.5 + hi * 0.5;
  double half = hi * 0.5 - lo * 0.5;
  if (half <= std::abs(mid) * 1e-9) {
    half = std::max(std::abs(mid) * 0.1, 1.0);
  } else {
    half *= 1.0 + 2.0 * kFramePadding;
  }
  SetAxis(mid, half, lo, hi);
}

CurveRange Normalised(CurveRange range) {
  NormaliseAxis(range.timeMin, range.timeMax);
  NormaliseAxis(range.valueMin, range.valueMax);
  return range;
}

// 10^exponent for the tick values: exact up to 10^22.
double PowerOfTen(int exponent) {
  static constexpr std::array<double, 23> kExact = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (exponent >= 0 && exponent < 23) return kExact[static_cast<std::size_t>(exponent)];
  return std::pow(10.0, exponent);
}

// whole * 10^exponent, the nearest double to the decimal number it stands for
// while the exponent is within the exact powers.
double ScaledByPowerOfTen(double whole, int exponent) {
  if (exponent < 0 && exponent > -23) return whole / PowerOfTen(-exponent);
  return whole * PowerOfTen(exponent);
}

QColor Mix(const QColor& from, const QColor& to, double share) {
  const auto channel = [share](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * share)); };
  return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

// The parameters s in (0, 1), in increasing order, where the Hermite segment
// y(s) = h00 y0 + h01 y1 + h10 t0 + h11 t1 turns; returns how many there are.
int TurningPoints(double y0, double y1, double t0, double t1, std::array<double, 2>& turns) {
  // y'(s) = a s^2 + b s + c
  const double a = 6.0 * (y0 - y1) + 3.0 * t0 + 3.0 * t1;
  const double b = -6.0 * (y0 - y1) - 4.0 * t0 - 2.0 * t1;
  const double c = t0;
  int count = 0;
  const auto keep = [&](double s) {
    if (s > 0.0 && s < 1.0) turns[static_cast<std::size_t>(count++)] = s;
  };
  const double scale = std::max({std::abs(a), std::abs(b), std::abs(c)});
  if (!(scale > 0.0) || !Finite(scale)) return 0;
  if (std::abs(a) <= scale * 1e-12) {
    if (b != 0.0) keep(-c / b);
    return count;
  }
  const double discriminant = b * b - 4.0 * a * c;
  if (!(discriminant > 0.0) || !Finite(discriminant)) return 0;
  // The stable form of the two roots.
  const double q = -0.5 * (b + std::copysign(std::sqrt(discriminant), b));
  double r0 = q / a;
  double r1 = q != 0.0 ? c / q : r0;
  if (r1 < r0) std::swap(r0, r1);
  keep(r0);
  if (r1 != r0) keep(r1);
  return count;
}

// Builds the curve's polylines from sample points, keeping at most the first,
// lowest, highest and last point of each run of points that fall into one
// device pixel column. What is drawn looks the same, with a few points per
// column however many segments share it.
class ColumnDecimator {
 public:
  ColumnDecimator(std::vector<QPointF>& points, std::vector<int>& runStarts, double deviceScale)
      : points_(points), runStarts_(runStarts), scale_(deviceScale) {}
  ~ColumnDecimator() { Break(); }

  // `p` lies within kFar of the plot area.
  void Add(QPointF p) {
    const double column = Floor(p.x() * scale_);
    if (!open_) {
      runStarts_.push_back(static_cast<int>(points_.size()));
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
    if (p.y() < low_.y()) {
      low_ = p;
      lowOrder_ = count_;
    }
    if (p.y() > high_.y()) {
      high_ = p;
      highOrder_ = count_;
    }
    last_ = p;
  }

  // True when the points of a curve piece between xLeft and xRight, reaching
  // from yLow to yHigh, would all fall into the current column between its
  // lowest and highest point: they would change nothing but the last point.
  bool Covers(double xLeft, double xRight, double yLow, double yHigh) const {
    return open_ && Floor(xLeft * scale_) == column_ && Floor(xRight * scale_) == column_ && yLow >= low_.y() &&
           yHigh <= high_.y();
  }

  // Ends the current polyline.
  void Break() {
    if (!open_) return;
    Flush();
    open_ = false;
  }

 private:
  // floor() for the small numbers of pixel positions, without a library call.
  static double Floor(double v) {
    const double whole = static_cast<double>(static_cast<long long>(v));
    return whole > v ? whole - 1.0 : whole;
  }

  void Start(QPointF p, double column) {
    column_ = column;
    low_ = high_ = last_ = p;
    count_ = lowOrder_ = highOrder_ = 0;
    points_.push_back(p);
  }

  void Flush() {
    if (count_ == 0) return;  // only the column's first point, already written
    std::pair<int, QPointF> extremes[2] = {{lowOrder_, low_}, {highOrder_, high_}};
    if (extremes[1].first < extremes[0].first) std::swap(extremes[0], extremes[1]);
    for (const auto& [order, point] : extremes) {
      if (order > 0 && order < count_) points_.push_back(point);
    }
    points_.push_back(last_);
    count_ = 0;
  }

  std::vector<QPointF>& points_;
  std::vector<int>& runStarts_;
  double scale_;
  bool open_ = false;
  double column_ = 0.0;
  QPointF low_, high_, last_;
  int count_ = 0;
  int lowOrder_ = 0;
  int highOrder_ = 0;
};

}  // namespace

// Where the plot area lies and how the curve's plane maps onto it. The
// mapping works on halves, so no difference of two finite values overflows.
struct CurveGraph::Layout {
  QRectF plot;
  CurveRange range;
  double timeMid = 0.0, timeHalf = 1.0, valueMid = 0.0, valueHalf = 1.0;
  std::vector<GraphTick> timeTicks;
  std::vector<GraphTick> valueTicks;
  // Map(t, v) = (centreX + (t / 2 - timeMid / 2) * scaleX, centreY - (v / 2 - valueMid / 2) * scaleY)
  double centreX = 0.0, centreY = 0.0, scaleX = 1.0, scaleY = 1.0;

  void SetScales() {
    centreX = plot.left() + 0.5 * plot.width();
    centreY = plot.top() + 0.5 * plot.height();
    scaleX = plot.width() / timeHalf;
    scaleY = plot.height() / valueHalf;
  }
  QPointF Map(double time, double value) const {
    return {centreX + (0.5 * time - 0.5 * timeMid) * scaleX, centreY - (0.5 * value - 0.5 * valueMid) * scaleY};
  }
  CurvePoint Unmap(QPointF p) const {
    return {timeMid + 2.0 * timeHalf * ((p.x() - plot.left()) / plot.width() - 0.5),
            valueMid - 2.0 * valueHalf * ((p.y() - plot.top()) / plot.height() - 0.5)};
  }
  double PixelsPerTime() const { return plot.width() / (2.0 * timeHalf); }
  double PixelsPerValue() const { return plot.height() / (2.0 * valueHalf); }
};

CurveGraph::CurveGraph(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("picCURVGraph"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setAttribute(Qt::WA_OpaquePaintEvent);
  frameButton_ = new QToolButton(this);
  frameButton_->setObjectName(QStringLiteral("cmdCURVGraphFrame"));
  frameButton_->setText(QStringLiteral("Frame All"));
  frameButton_->setToolTip(QStringLiteral("Show the whole curve (or double-click the graph)"));
  frameButton_->setAutoRaise(true);
  connect(frameButton_, &QToolButton::clicked, this, [this] { FrameAll(); });
}

CurveGraph::~CurveGraph() = default;

void CurveGraph::SetSource(Source source) {
  source_ = std::move(source);
  update();
}

void CurveGraph::SetKeyframeSlider(QSlider* slider) {
  slider_ = slider;
  if (slider != nullptr) connect(slider, &QSlider::valueChanged, this, &CurveGraph::Refresh);
}

void CurveGraph::WatchWindow(QWidget* window) {
  window_ = window;
  qApp->installEventFilter(this);
  HookActions();
}

void CurveGraph::HookActions() {
  if (window_ == nullptr) return;
  for (QAction* action : window_->findChildren<QAction*>()) {
    connect(action, &QAction::triggered, this, &CurveGraph::Refresh, Qt::UniqueConnection);
  }
}

void CurveGraph::Refresh() { update(); }

void CurveGraph::RefreshAfterEvent() {
  // Called before the event reaches its receiver. A widget may repaint the
  // window at once while it handles the event (a button does on release,
  // before its click handler runs), which would paint the graph from the
  // document as it was: the repaint is asked for once the event is done.
  if (refreshPending_) return;
  refreshPending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        refreshPending_ = false;
        update();
      },
      Qt::QueuedConnection);
}

bool CurveGraph::BelongsToWindow(const QObject* object) const {
  for (; object != nullptr; object = object->parent()) {
    if (object == window_) return true;
  }
  return false;
}

bool CurveGraph::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::Drop:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::TouchEnd:
    case QEvent::TabletRelease:
    case QEvent::WindowActivate:
      if (BelongsToWindow(watched)) RefreshAfterEvent();
      break;
    case QEvent::MouseMove:
      // A drag (of the slider, say); a mere hover changes nothing.
      if (static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton && BelongsToWindow(watched)) {
        RefreshAfterEvent();
      }
      break;
    default:
      break;
  }
  return false;
}

CurveGraphInput CurveGraph::Input() const { return source_ ? source_() : CurveGraphInput{}; }

int CurveGraph::DrawnCount(const CurveGraphInput& input) {
  if (input.curve == nullptr) return 0;
  return std::max(0, std::min(input.curve->KeyframeCount, input.curve->Keyframes.Size()));
}

double CurveGraph::PlottedValue(double stored, bool rotation) {
  // The same conversion as the Value box, without the reduction into one turn.
  return rotation ? stored / static_cast<double>(kPi) * kDegreesPerHalfTurn : stored;
}

double CurveGraph::PlottedSlope(float x, float y, bool rotation) {
  const double dx = x;
  const double dy = y;
  if (std::isnan(dx) || std::isnan(dy)) return 0.0;
  double slope = 0.0;
  if (std::abs(dx) <= kVerticalX) {
    slope = dy > 0.0 ? kSteep : dy < 0.0 ? -kSteep : 0.0;
  } else {
    slope = dy / dx;
    if (std::isnan(slope)) return 0.0;  // both infinite
  }
  return PlottedValue(std::clamp(slope, -kSteep, kSteep), rotation);
}

std::vector<GraphTick> CurveGraph::Ticks(double lo, double hi, double pixels, double spacing) {
  std::vector<GraphTick> ticks;
  if (!Finite(lo) || !Finite(hi) || !(hi > lo) || !(pixels > 0.0) || !(spacing > 0.0)) return ticks;
  const double most = pixels / spacing;                       // ticks that fit
  const double least = (hi * 0.5 - lo * 0.5) * (2.0 / most);  // the smallest step allowed
  if (!Finite(least) || !(least > 0.0)) return ticks;
  // The step is mantissa * 10^exponent with the mantissa 1, 2 or 5.
  int exponent = static_cast<int>(std::floor(std::log10(least)));
  double mantissa = 10.0;
  for (double m : {1.0, 2.0, 5.0}) {
    if (ScaledByPowerOfTen(m, exponent) >= least * (1.0 - 1e-12)) {
      mantissa = m;
      break;
    }
  }
  if (mantissa == 10.0) {
    mantissa = 1.0;
    ++exponent;
  }
  const double step = ScaledByPowerOfTen(mantissa, exponent);
  const double first = std::ceil(lo / step);
  const double last = std::floor(hi / step);
  // Beyond 2^52 steps from zero the tick numbers are no longer whole numbers.
  constexpr double kWhole = 4503599627370496.0;
  if (!Finite(first) || !Finite(last) || std::abs(first) > kWhole || std::abs(last) > kWhole ||
      last - first > std::min(most + 4.0, 10000.0)) {
    return ticks;
  }
  for (double i = first; i <= last; i += 1.0) {
    double value = ScaledByPowerOfTen(i * mantissa, exponent);
    if (value == 0.0) value = 0.0;  // no "-0"
    ticks.push_back({value, QString::fromStdString(GeneralNumberText(value))});
  }
  return ticks;
}

bool CurveGraph::ZoomApplies(const CurveGraphInput& input) const {
  return zoom_ && zoom_->listIndex == input.listIndex && zoom_->curve == input.curve &&
         zoom_->shownName == input.shownName;
}

CurveRange CurveGraph::RangeFor(const CurveGraphInput& input) const {
  if (ZoomApplies(input)) return zoom_->range;
  const int n = DrawnCount(input);
  double timeLo = std::numeric_limits<double>::infinity();
  double timeHi = -timeLo;
  double valueLo = timeLo;
  double valueHi = -timeLo;
  const MadKeyframe* keys = input.curve != nullptr ? input.curve->Keyframes.Data() : nullptr;
  for (int i = 0; i < n; ++i) {
    const double time = keys[i].Time;
    const double value = PlottedValue(keys[i].Value, input.rotation);
    if (!Finite(time) || !Finite(value)) continue;
    timeLo = std::min(timeLo, time);
    timeHi = std::max(timeHi, time);
    valueLo = std::min(valueLo, value);
    valueHi = std::max(valueHi, value);
  }
  CurveRange range;
  if (timeLo > timeHi) return range;  // no finite keyframe
  PadAxis(timeLo, timeHi);
  PadAxis(valueLo, valueHi);
  range.timeMin = timeLo;
  range.timeMax = timeHi;
  range.valueMin = valueLo;
  range.valueMax = valueHi;
  return range;
}

CurveGraph::Layout CurveGraph::LayoutFor(const CurveGraphInput& input) const {
  Layout layout;
  layout.range = RangeFor(input);
  const QFontMetricsF metrics(font());
  const double header = std::max(metrics.height(), static_cast<double>(frameButton_->sizeHint().height())) + 6.0;
  const double top = header + 2.0;
  const double bottom = height() - (metrics.height() + 10.0);
  const double plotHeight = std::max(bottom - top, 1.0);
  const bool shown = DrawnCount(input) >= 2;
  if (shown) {
    layout.valueTicks =
        Ticks(layout.range.valueMin, layout.range.valueMax, plotHeight, std::max(metrics.height() * 2.2, 24.0));
  }
  // Room for the value labels; at least that of a typical one, so that the
  // plot area keeps its place while the view moves.
  double labelWidth = metrics.horizontalAdvance(QStringLiteral("-000.00"));
  for (const GraphTick& tick : layout.valueTicks)
    labelWidth = std::max(labelWidth, metrics.horizontalAdvance(tick.label));
  const double left = labelWidth + 14.0;
  const double plotWidth = std::max(width() - 16.0 - left, 1.0);
  if (shown) {
    layout.timeTicks = Ticks(layout.range.timeMin, layout.range.timeMax, plotWidth, kTimeTickSpacing);
    double widest = 0.0;
    for (const GraphTick& tick : layout.timeTicks) widest = std::max(widest, metrics.horizontalAdvance(tick.label));
    if (widest + 20.0 > kTimeTickSpacing) {
      layout.timeTicks = Ticks(layout.range.timeMin, layout.range.timeMax, plotWidth, widest + 20.0);
    }
  }
  layout.plot = QRectF(left, top, plotWidth, plotHeight);
  const CurveRange& r = layout.range;
  layout.timeMid = r.timeMin * 0.5 + r.timeMax * 0.5;
  layout.timeHalf = r.timeMax * 0.5 - r.timeMin * 0.5;
  layout.valueMid = r.valueMin * 0.5 + r.valueMax * 0.5;
  layout.valueHalf = r.valueMax * 0.5 - r.valueMin * 0.5;
  layout.SetScales();
  return layout;
}

CurveRange CurveGraph::VisibleRange() const { return RangeFor(Input()); }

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

QRectF CurveGraph::PlotRect() const { return LayoutFor(Input()).plot; }

QPointF CurveGraph::ToPixel(CurvePoint point) const { return LayoutFor(Input()).Map(point.time, point.value); }

CurvePoint CurveGraph::FromPixel(QPointF pixel) const { return LayoutFor(Input()).Unmap(pixel); }

std::optional<QPointF> CurveGraph::KeyframePixel(int number) const {
  const CurveGraphInput input = Input();
  const int n = DrawnCount(input);
  if (n < 2 || number < 1 || number > n) return std::nullopt;
  const MadKeyframe& key = input.curve->Keyframes.Data()[number - 1];
  const double value = PlottedValue(key.Value, input.rotation);
  if (!Finite(key.Time) || !Finite(value)) return std::nullopt;
  return LayoutFor(input).Map(key.Time, value);
}

int CurveGraph::KeyframeAt(QPointF pixel) const {
  const CurveGraphInput input = Input();
  const int n = DrawnCount(input);
  if (n < 2) return 0;
  const Layout layout = LayoutFor(input);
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

void CurveGraph::showEvent(QShowEvent* event) {
  // The window's menu is made after its tabs: its actions are there by the time it shows.
  HookActions();
  QWidget::showEvent(event);
}

void CurveGraph::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const CurveGraphInput input = Input();
  if (zoom_ && !ZoomApplies(input)) zoom_.reset();  // another curve: shown whole again
  Paint(painter, input);
}

void CurveGraph::Paint(QPainter& painter, const CurveGraphInput& input) {
  Picture& picture = picture_;
  picture.points.clear();
  picture.runStarts.clear();
  picture.currentPoint.reset();
  picture.currentPixel.reset();
  picture.inHandleEnd.reset();
  picture.outHandleEnd.reset();
  picture.markers = 0;
  picture.current = 0;

  const int n = DrawnCount(input);
  const Layout layout = LayoutFor(input);
  picture.range = layout.range;
  picture.keyframes = n >= 2 ? n : 0;

  const QPalette& colours = palette();
  painter.fillRect(rect(), colours.window());

  picture.title = input.curve == nullptr
                      ? QString()
                      : ToScreenText(input.shownName) + (input.rotation ? QStringLiteral("  (degrees)") : QString());
  if (!picture.title.isEmpty()) {
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(colours.color(QPalette::WindowText));
    const double room = frameButton_->x() - layout.plot.left() - 8.0;
    const QRectF titleRect(layout.plot.left(), 0.0, std::max(room, 0.0), layout.plot.top() - 2.0);
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(bold).elidedText(picture.title, Qt::ElideRight, titleRect.width()));
    painter.setFont(font());
  }

  painter.fillRect(layout.plot, colours.base());
  const QColor border = Mix(colours.color(QPalette::Base), colours.color(QPalette::Text), 0.45);
  if (n < 2) {
    picture.note = input.curve == nullptr ? QStringLiteral("No curve selected")
                                          : QStringLiteral("This curve has fewer than two keyframes");
    painter.setPen(Mix(colours.color(QPalette::Base), colours.color(QPalette::Text), 0.55));
    painter.drawText(layout.plot, Qt::AlignCenter, picture.note);
  } else {
    picture.note.clear();
    DrawAxes(painter, layout);
    painter.save();
    painter.setClipRect(layout.plot);
    DrawCurve(painter, input, layout, painter.device()->devicePixelRatioF());
    DrawKeyframes(painter, input, layout);
    DrawCurrent(painter, input, layout);
    painter.restore();
  }
  QPen framePen(border, 1.0);
  framePen.setCosmetic(true);
  painter.setPen(framePen);
  painter.setBrush(Qt::NoBrush);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.drawRect(layout.plot.adjusted(-1.0, -1.0, 0.0, 0.0));
}

void CurveGraph::DrawAxes(QPainter& painter, const Layout& layout) {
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
  for (const GraphTick& tick : layout.timeTicks) {
    const double x = onPixel(layout.Map(tick.value, layout.valueMid).x());
    if (x < plot.left() || x > plot.right()) continue;
    painter.setPen(tick.value == 0.0 ? zero : grid);
    painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
  }
  for (const GraphTick& tick : layout.valueTicks) {
    const double y = onPixel(layout.Map(layout.timeMid, tick.value).y());
    if (y < plot.top() || y > plot.bottom()) continue;
    painter.setPen(tick.value == 0.0 ? zero : grid);
    painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
  }

  painter.setPen(Mix(base, text, 0.8));
  const double lineHeight = metrics.height();
  for (const GraphTick& tick : layout.timeTicks) {
    const double x = layout.Map(tick.value, layout.valueMid).x();
    if (x < plot.left() - 0.5 || x > plot.right() + 0.5) continue;
    const QRectF box(x - 60.0, plot.bottom() + 4.0, 120.0, lineHeight);
    painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop, tick.label);
  }
  for (const GraphTick& tick : layout.valueTicks) {
    const double y = layout.Map(layout.timeMid, tick.value).y();
    if (y < plot.top() - 0.5 || y > plot.bottom() + 0.5) continue;
    const QRectF box(0.0, y - lineHeight / 2.0, plot.left() - 6.0, lineHeight);
    painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, tick.label);
  }
}

void CurveGraph::DrawCurve(QPainter& painter, const CurveGraphInput& input, const Layout& layout, double deviceScale) {
  const int n = DrawnCount(input);
  const MadKeyframe* keys = input.curve->Keyframes.Data();
  const QRectF& plot = layout.plot;
  const double pixelsPerValue = layout.PixelsPerValue();
  // Segments entirely outside these bounds are not drawn; points are kept within kFar of the plot.
  const double visibleLeft = plot.left() - 2.0, visibleRight = plot.right() + 2.0;
  const double visibleTop = plot.top() - 2.0, visibleBottom = plot.bottom() + 2.0;
  const auto keptNear = [&](QPointF p) {
    return QPointF(std::clamp(p.x(), plot.left() - kFar, plot.right() + kFar),
                   std::clamp(p.y(), plot.top() - kFar, plot.bottom() + kFar));
  };
  // A keyframe as the segments on either side of it need it.
  struct Node {
    QPointF pixel;
    double inSlope = 0.0;
    double outSlope = 0.0;
  };
  const auto node = [&](const MadKeyframe& key) {
    return Node{layout.Map(key.Time, PlottedValue(key.Value, input.rotation)),
                PlottedSlope(key.InTangentX, key.InTangentY, input.rotation),
                PlottedSlope(key.OutTangentX, key.OutTangentY, input.rotation)};
  };
  {
    ColumnDecimator polyline(picture_.points, picture_.runStarts, deviceScale);
    bool open = false;  // the previous segment was drawn and ends where this one starts
    Node b = n > 0 ? node(keys[0]) : Node{};
    for (int i = 0; i + 1 < n; ++i) {
      const Node a = b;
      b = node(keys[i + 1]);
      const QPointF pa = a.pixel;
      const QPointF pb = b.pixel;
      // The tangent terms of the Hermite segment, in pixels (y grows downwards).
      const double span = keys[i + 1].Time - keys[i].Time;
      const double ta = -(span * a.outSlope) * pixelsPerValue;
      const double tb = -(span * b.inSlope) * pixelsPerValue;
      if (!Finite(pa) || !Finite(pb) || !Finite(ta) || !Finite(tb)) {
        polyline.Break();
        open = false;
        continue;
      }
      // The Hermite curve lies within its end points plus 4/27 of each tangent term.
      const double bulge = 0.15 * (std::abs(ta) + std::abs(tb));
      const double left = std::min(pa.x(), pb.x());
      const double right = std::max(pa.x(), pb.x());
      const double upper = std::min(pa.y(), pb.y()) - bulge;
      const double lower = std::max(pa.y(), pb.y()) + bulge;
      if (right < visibleLeft || left > visibleRight || lower < visibleTop || upper > visibleBottom) {
        polyline.Break();
        open = false;
        continue;
      }
      if (open && polyline.Covers(left, right, upper, lower)) {
        polyline.Add(pb);  // within what its column shows already
        continue;
      }
      const auto at = [&](double s) {
        const double s2 = s * s;
        const double s3 = s2 * s;
        const double h00 = 2.0 * s3 - 3.0 * s2 + 1.0;
        const double h10 = s3 - 2.0 * s2 + s;
        const double h01 = -2.0 * s3 + 3.0 * s2;
        const double h11 = s3 - s2;
        return QPointF(pa.x() + s * (pb.x() - pa.x()), h00 * pa.y() + h01 * pb.y() + h10 * ta + h11 * tb);
      };
      if (!open) polyline.Add(keptNear(pa));
      if ((right - left) * deviceScale < 1.0) {
        // Narrower than a pixel: only how far up and down it reaches shows,
        // that is its turning points (when it can turn beyond its ends) and its
        // end. With both tangent terms along the rise and within a circle of
        // three times it the segment is monotonic (Fritsch and Carlson).
        const double rise = pb.y() - pa.y();
        const bool monotonic = ta * rise >= 0.0 && tb * rise >= 0.0 && ta * ta + tb * tb <= 9.0 * rise * rise;
        if (!monotonic && bulge * deviceScale >= 0.25) {
          std::array<double, 2> turns{};
          const int count = TurningPoints(pa.y(), pb.y(), ta, tb, turns);
          for (int k = 0; k < count; ++k) polyline.Add(keptNear(at(turns[static_cast<std::size_t>(k)])));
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
  const std::vector<QPointF>& points = picture_.points;
  const std::vector<int>& starts = picture_.runStarts;
  const auto runEnd = [&](std::size_t r) {
    return r + 1 < starts.size() ? starts[r + 1] : static_cast<int>(points.size());
  };
  double length = 0.0;  // of all polylines, in device pixels
  for (std::size_t r = 0; r < starts.size(); ++r) {
    for (int i = starts[r] + 1; i < runEnd(r); ++i) {
      const QPointF d = points[static_cast<std::size_t>(i)] - points[static_cast<std::size_t>(i) - 1];
      length += std::abs(d.x()) + std::abs(d.y());
    }
  }
  length *= deviceScale;

  painter.setBrush(Qt::NoBrush);
  painter.setRenderHint(QPainter::Antialiasing, true);
  QPen pen{QColor(kCurveColour)};
  pen.setCosmetic(true);
  if (length > kWidePenLength) {
    // So long a line is a dense band: a line of one device pixel shows it as
    // well, and takes the painter's fast path.
    pen.setWidthF(1.0);
    painter.setPen(pen);
    for (std::size_t r = 0; r < starts.size(); ++r) {
      const int count = runEnd(r) - starts[r];
      if (count >= 2) painter.drawPolyline(points.data() + starts[r], count);
    }
    return;
  }
  // A wide line, the same width in logical pixels on every screen, stroked in
  // short pieces: the stroker's work grows faster than the length of one line.
  pen.setWidthF(kCurveWidth * deviceScale);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::BevelJoin);
  painter.setPen(pen);
  for (std::size_t r = 0; r < starts.size(); ++r) {
    const int end = runEnd(r);
    for (int begin = starts[r]; begin + 1 < end; begin += kStrokePiece) {
      painter.drawPolyline(points.data() + begin, std::min(kStrokePiece + 1, end - begin));
    }
  }
}

void CurveGraph::DrawKeyframes(QPainter& painter, const CurveGraphInput& input, const Layout& layout) {
  const int n = DrawnCount(input);
  const MadKeyframe* keys = input.curve->Keyframes.Data();
  const QRectF& plot = layout.plot;
  const int columns = static_cast<int>(plot.width()) / kCell + 2;
  const int rows = static_cast<int>(plot.height()) / kCell + 2;
  occupied_.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), 0);
  std::vector<QPointF>& spots = spots_;
  spots.clear();
  const QRectF inside = plot.adjusted(-3.0, -3.0, 3.0, 3.0);
  for (int i = 0; i < n; ++i) {
    const QPointF p = layout.Map(keys[i].Time, PlottedValue(keys[i].Value, input.rotation));
    if (!(p.x() >= inside.left() && p.x() <= inside.right() && p.y() >= inside.top() && p.y() <= inside.bottom())) {
      continue;  // also NaN
    }
    // One point per cell: dense keyframes would only paint over each other.
    const int column = std::clamp(static_cast<int>((p.x() - plot.left() + 3.0) / kCell), 0, columns - 1);
    const int row = std::clamp(static_cast<int>((p.y() - plot.top() + 3.0) / kCell), 0, rows - 1);
    std::uint8_t& cell =
        occupied_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(column)];
    if (cell != 0) continue;
    cell = 1;
    spots.emplace_back(std::floor(p.x()), std::floor(p.y()));
  }
  picture_.markers = static_cast<int>(spots.size());
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(Qt::NoPen);
  std::vector<QRectF>& rects = rects_;
  const auto squares = [&](double size) {
    const double half = std::floor(size / 2.0);
    rects.clear();
    for (QPointF spot : spots) rects.emplace_back(spot.x() - half, spot.y() - half, size, size);
    painter.drawRects(rects.data(), static_cast<int>(rects.size()));
  };
  if (picture_.markers <= plot.width() / 2.0) {
    // Each point with a rim of the background, which sets it off the line.
    painter.setBrush(palette().base());
    squares(kMarkerSize + 2.0);
    painter.setBrush(QColor(kKeyframeColour));
    squares(kMarkerSize);
  } else {
    // More than one point per two pixel columns: small dots, so that the
    // line among them still shows.
    painter.setBrush(QColor(kKeyframeColour));
    squares(kDenseMarkerSize);
  }
}

void CurveGraph::DrawCurrent(QPainter& painter, const CurveGraphInput& input, const Layout& layout) {
  const int n = DrawnCount(input);
  if (input.current < 1 || input.current > n) return;
  picture_.current = input.current;
  const MadKeyframe& key = input.curve->Keyframes.Data()[input.current - 1];
  const CurvePoint point{key.Time, PlottedValue(key.Value, input.rotation)};
  if (!Finite(point.time) || !Finite(point.value)) return;
  const QPointF p = layout.Map(point.time, point.value);
  if (!Finite(p)) return;
  picture_.currentPoint = point;
  picture_.currentPixel = p;

  // The handles point along the tangents as they look on screen.
  const double pixelsPerTime = layout.PixelsPerTime();
  const double pixelsPerValue = layout.PixelsPerValue();
  const auto direction = [&](float x, float y) {
    const double angle = std::atan2(-PlottedSlope(x, y, input.rotation) * pixelsPerValue, pixelsPerTime);
    return QPointF(std::cos(angle), std::sin(angle)) * kHandleLength;
  };
  const QPointF inEnd = p - direction(key.InTangentX, key.InTangentY);
  const QPointF outEnd = p + direction(key.OutTangentX, key.OutTangentY);
  picture_.inHandleEnd = inEnd;
  picture_.outHandleEnd = outEnd;

  const QColor highlight(kHighlightColour);
  painter.setRenderHint(QPainter::Antialiasing, true);
  QPen handlePen(highlight, 1.5);
  handlePen.setCosmetic(true);
  painter.setPen(handlePen);
  painter.drawLine(inEnd, outEnd);
  painter.setBrush(palette().base());
  painter.drawEllipse(inEnd, 3.0, 3.0);
  painter.setBrush(highlight);
  painter.drawEllipse(outEnd, 3.0, 3.0);

  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(Qt::NoPen);
  const double x = std::floor(p.x());
  const double y = std::floor(p.y());
  painter.setBrush(QColor(kKeyframeColour));
  painter.drawRect(QRectF(x - 5.0, y - 5.0, 11.0, 11.0));
  painter.setBrush(highlight);
  painter.drawRect(QRectF(x - 4.0, y - 4.0, 9.0, 9.0));
}

void CurveGraph::mousePressEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  if (event->button() == Qt::LeftButton) {
    const int number = KeyframeAt(at);
    if (number > 0) {
      // As a move of the slider by the user: its handler shows the keyframe.
      if (slider_ != nullptr) slider_->setValue(number);
      update();
      return;
    }
  }
  if (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton) {
    const CurveGraphInput input = Input();
    if (DrawnCount(input) >= 2 && LayoutFor(input).plot.contains(at)) {
      panning_ = true;
      panMoved_ = false;
      panStart_ = at;
      panRange_ = RangeFor(input);
    }
  }
}

void CurveGraph::mouseMoveEvent(QMouseEvent* event) {
  if (!panning_) return;
  const QPointF moved = event->position() - panStart_;
  // A click that wanders a pixel or two is no drag.
  if (!panMoved_ && std::abs(moved.x()) + std::abs(moved.y()) < kPanThreshold) return;
  panMoved_ = true;
  const CurveGraphInput input = Input();
  const Layout layout = LayoutFor(input);
  const double dt = -moved.x() / layout.PixelsPerTime();
  const double dv = moved.y() / layout.PixelsPerValue();
  CurveRange range = panRange_;
  range.timeMin += dt;
  range.timeMax += dt;
  range.valueMin += dv;
  range.valueMax += dv;
  setCursor(Qt::ClosedHandCursor);
  SetZoom(input, range);
}

void CurveGraph::mouseReleaseEvent(QMouseEvent* /*event*/) {
  if (!panning_) return;
  panning_ = false;
  unsetCursor();
}

void CurveGraph::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) FrameAll();
}

void CurveGraph::wheelEvent(QWheelEvent* event) {
  const QPoint delta = event->angleDelta();
  const int notches = delta.y() != 0 ? delta.y() : delta.x();
  const CurveGraphInput input = Input();
  if (notches == 0 || DrawnCount(input) < 2) return;
  const QPointF at = event->position();
  const Layout before = LayoutFor(input);
  const CurvePoint anchor = before.Unmap(at);
  // Up (away from the user) zooms in. Ctrl zooms the time only, Shift the value only.
  const double factor = std::pow(0.5, notches / (120.0 * kWheelStepsPerHalving));
  const bool time = !(event->modifiers() & Qt::ShiftModifier);
  const bool value = !(event->modifiers() & Qt::ControlModifier);
  CurveRange range = before.range;
  if (time) {
    range.timeMin = anchor.time + (range.timeMin - anchor.time) * factor;
    range.timeMax = anchor.time + (range.timeMax - anchor.time) * factor;
  }
  if (value) {
    range.valueMin = anchor.value + (range.valueMin - anchor.value) * factor;
    range.valueMax = anchor.value + (range.valueMax - anchor.value) * factor;
  }
  SetZoom(input, range);
  // The labels of the new range may move the plot area: keep the anchor under the pointer.
  const CurvePoint drifted = LayoutFor(input).Unmap(at);
  range = zoom_->range;
  range.timeMin += anchor.time - drifted.time;
  range.timeMax += anchor.time - drifted.time;
  range.valueMin += anchor.value - drifted.value;
  range.valueMax += anchor.value - drifted.value;
  SetZoom(input, range);
  event->accept();
}

}  // namespace orbel::ui
