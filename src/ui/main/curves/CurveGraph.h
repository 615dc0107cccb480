#pragma once

#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "MadCurve.h"

class QPainter;
class QSlider;
class QToolButton;

namespace orbel::ui {

// What the graph shows. The graph asks its source for this at every paint and
// for every mapping, so it always reflects the document as it is now.
struct CurveGraphInput {
  const MadCurve* curve = nullptr;  // nullptr: no curve is selected
  int listIndex = -1;               // the curve's entry in the curve list
  std::string shownName;            // the entry's text
  bool rotation = false;            // radians stored, degrees plotted
  int current = 0;                  // the keyframe number to highlight, 1-based
};

// A point of the curve's plane: a time and a plotted value (degrees for
// rotation curves).
struct CurvePoint {
  double time = 0.0;
  double value = 0.0;
};

// The part of the curve's plane that the plot area shows.
struct CurveRange {
  double timeMin = 0.0;
  double timeMax = 1.0;
  double valueMin = -1.0;
  double valueMax = 1.0;

  bool operator==(const CurveRange&) const = default;
};

// One tick of an axis: where it is and its text.
struct GraphTick {
  double value = 0.0;
  QString label;
};

// The graph of the current curve on the Animation Curves tab: the keyframes
// over time, joined by cubic Hermite segments whose end slopes come from the
// keyframes' tangents, with the current keyframe highlighted and its tangent
// handles. Clicking a keyframe moves the keyframe slider to it; the wheel
// zooms around the pointer, dragging the background pans, a double-click or
// the Frame All button shows the whole curve again.
//
// The graph holds no copy of the document. It reads the curve afresh at every
// paint, and repaints once every user input that reaches the watched window
// (keys, mouse buttons, the wheel, drops, shortcuts) has been handled, and
// after every action of that window is triggered: the program's own changes
// to the controls raise no signals, but every one of them follows from such
// an input.
class CurveGraph : public QWidget {
 public:
  using Source = std::function<CurveGraphInput()>;

  // The colours of the plot, fixed so the curve looks the same on every theme.
  static constexpr QRgb kCurveColour = qRgb(30, 110, 205);
  static constexpr QRgb kKeyframeColour = qRgb(20, 55, 110);
  static constexpr QRgb kHighlightColour = qRgb(245, 130, 0);

  // Length of a tangent handle and the distance within which a click picks a
  // keyframe, in logical pixels.
  static constexpr double kHandleLength = 40.0;
  static constexpr double kPickRadius = 7.0;

  explicit CurveGraph(QWidget* parent = nullptr);
  ~CurveGraph() override;

  void SetSource(Source source);
  // The slider whose value is the current keyframe: a click on a keyframe sets its value.
  void SetKeyframeSlider(QSlider* slider);
  // Repaints after every user input that reaches `window` and after each of its actions.
  void WatchWindow(QWidget* window);

  // The visible range: the whole curve unless the user zoomed or panned this curve.
  CurveRange VisibleRange() const;
  void SetVisibleRange(const CurveRange& range);
  void FrameAll();
  bool IsFramed() const;

  // The plot area and the mapping between the curve's plane and it, in
  // logical pixels of the widget.
  QRectF PlotRect() const;
  QPointF ToPixel(CurvePoint point) const;
  CurvePoint FromPixel(QPointF pixel) const;
  // Where keyframe `number` (1-based) is drawn; nothing when there is no such
  // keyframe or its time or value is not finite.
  std::optional<QPointF> KeyframePixel(int number) const;
  // The keyframe drawn nearest to `pixel` within kPickRadius, or 0.
  int KeyframeAt(QPointF pixel) const;

  // A stored value as plotted: radians become degrees, not reduced into one turn.
  static double PlottedValue(double stored, bool rotation);
  // The slope of a tangent (x, y) in plotted units per time unit. A vertical
  // tangent (x = 0 or nearly) gives a steep slope of the sign of y; NaN gives 0.
  static double PlottedSlope(float x, float y, bool rotation);
  // Ticks at a "nice" step (1, 2 or 5 times a power of ten) between `lo` and
  // `hi`, at least `spacing` pixels apart on an axis `pixels` long.
  static std::vector<GraphTick> Ticks(double lo, double hi, double pixels, double spacing);

  // What the last paint drew.
  struct Picture {
    QString title;
    QString note;  // set when no curve is drawn
    int keyframes = 0;
    int current = 0;  // the highlighted keyframe, 0 for none
    CurveRange range;
    std::optional<CurvePoint> currentPoint;
    std::optional<QPointF> currentPixel;
    std::optional<QPointF> inHandleEnd;
    std::optional<QPointF> outHandleEnd;
    int markers = 0;              // keyframe points drawn
    std::vector<QPointF> points;  // the curve's polylines, one after another
    std::vector<int> runStarts;   // where each polyline starts in `points`
  };
  const Picture& LastPicture() const { return picture_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Layout;
  struct Zoom {
    CurveRange range;
    int listIndex = -1;
    const MadCurve* curve = nullptr;
    std::string shownName;
  };

  CurveGraphInput Input() const;
  static int DrawnCount(const CurveGraphInput& input);
  bool ZoomApplies(const CurveGraphInput& input) const;
  CurveRange RangeFor(const CurveGraphInput& input) const;
  Layout LayoutFor(const CurveGraphInput& input) const;
  void SetZoom(const CurveGraphInput& input, const CurveRange& range);
  bool BelongsToWindow(const QObject* object) const;
  void Refresh();
  void RefreshAfterEvent();
  void HookActions();

  void Paint(QPainter& painter, const CurveGraphInput& input);
  void DrawAxes(QPainter& painter, const Layout& layout);
  void DrawCurve(QPainter& painter, const CurveGraphInput& input, const Layout& layout, double deviceScale);
  void DrawKeyframes(QPainter& painter, const CurveGraphInput& input, const Layout& layout);
  void DrawCurrent(QPainter& painter, const CurveGraphInput& input, const Layout& layout);

  Source source_;
  QPointer<QSlider> slider_;
  QPointer<QWidget> window_;
  QToolButton* frameButton_ = nullptr;
  std::optional<Zoom> zoom_;
  bool refreshPending_ = false;
  bool panning_ = false;  // pressed on the background
  bool panMoved_ = false;
  QPointF panStart_;
  CurveRange panRange_;
  Picture picture_;
  std::vector<std::uint8_t> occupied_;  // marker cells taken in this paint
  std::vector<QPointF> spots_;          // the keyframe points drawn in this paint
  std::vector<QRectF> rects_;
};

}  // namespace orbel::ui
