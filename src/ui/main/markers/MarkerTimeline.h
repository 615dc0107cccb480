#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "MadDocument.h"
#include "MarkerDrag.h"
#include "PlotMapping.h"

class QAction;
class QMenu;
class QScrollBar;

namespace orbel::ui {

// What the timeline shows, asked for at every paint.
struct MarkerTimelineInput {
  const MadDocument* document = nullptr;
  int selected = -1;         // the list position of the selected marker, -1 for none
  double currentTime = 0.0;  // the playhead, in seconds
  bool snap = false;         // drags land on whole frames (Ctrl inverts it)
};

// What the timeline asks of the window. Marker positions are list positions
// (from 0).
struct MarkerTimelineActions {
  // The playhead moved to `seconds` (a click or drag on the ruler, Left or
  // Right): view state, never stored.
  std::function<void(double seconds)> setCurrentTime;
  // A drag of `grip` of marker `position`'s bar begins to change its times;
  // everything until endDrag is one step of the history.
  std::function<void(int position, MarkerGrip grip)> beginDrag;
  // The times the drag has made so far, from those the marker had when it
  // began: the `changed` ones to be stored, the others to be as they were.
  std::function<void(int position, const MarkerTimes& times, const std::array<bool, 4>& changed)> dragTimes;
  std::function<void()> endDrag;
  // Escape: the marker as it was before the drag, and no step.
  std::function<void()> cancelDrag;
  // Time `field` (0 to 3) of the selected marker set to the current time, as one step.
  std::function<void(int field)> setTimeToCurrent;
};

// The marker timeline of the Animation Markers tab: one row per marker in
// list order, each with the marker's name and a bar from its start to its end
// time with its loop range shaded; the selected marker's row highlighted; a
// time ruler above the rows, in frames when the document has a frame rate
// (1, 2 or 5 times a power of ten frames apart), in seconds otherwise; the
// playhead (the current time) across the ruler and the rows; a legend of the
// two shades in the corner above the names.
//
// A click on a row picks that marker. Dragging an edge of a bar moves that
// time (start, end, or on the loop band loop start and loop end), dragging
// its body moves all four; a drag on a bar of another marker picks it first.
// A click or drag on the ruler moves the playhead and gives the timeline the
// keys of the ruler: Left and Right move the playhead by a frame. The wheel
// (and Ctrl+wheel) zooms the time around the pointer, Shift+wheel (or the
// scroll bar) scrolls the rows, a sideways wheel or a drag off the bars moves
// the time, a double-click on the ruler shows all times again. The context
// menu sets a time of the selected marker to the current time.
//
// The timeline keeps no copy of the document: it paints the rows in view from
// the document as it is; the window calls Refresh after every handler.
class MarkerTimeline : public QWidget {
 public:
  using Source = std::function<MarkerTimelineInput()>;
  // Runs the handling of one input event as one user action.
  using ActionRunner = std::function<void(const std::function<void()>& body)>;

  static constexpr QRgb kBarColour = qRgb(120, 150, 185);
  static constexpr QRgb kLoopColour = qRgb(40, 90, 150);
  static constexpr QRgb kSelectedColour = qRgb(245, 130, 0);
  static constexpr QRgb kPlayheadColour = qRgb(220, 30, 70);

  explicit MarkerTimeline(QWidget* parent = nullptr);

  void SetSource(Source source);
  // Runs with the list position of a marker whose row the user clicked.
  void SetPicker(std::function<void(int position)> pick);
  // Each mouse press, move, release and wheel turn, key and command is handled through it.
  void SetActionRunner(ActionRunner runner) { runner_ = std::move(runner); }
  void SetActions(MarkerTimelineActions actions) { actions_ = std::move(actions); }
  // "Set Start to Current Time" and the others, for time `field` (0 to 3):
  // in the context menu, and for the window to show elsewhere. Enabled while
  // a marker is selected.
  QAction* SetToCurrentTimeAction(int field) const { return setToCurrent_[static_cast<std::size_t>(field)]; }
  // Brings the timeline up to date with the document; a newly selected
  // marker's row is scrolled into view, and its bar unless it was picked by
  // a press on the bar.
  void Refresh();

  // The times shown: all markers' times unless the user zoomed or moved them.
  double TimeMin() const;
  double TimeMax() const;
  void SetTimes(double lo, double hi);
  void ShowAllTimes();
  bool ShowsAllTimes() const { return !zoom_.has_value(); }

  int FirstRow() const;
  void ScrollToRow(int row);
  int RowsInView() const;
  // Where row `row` (0-based list position) is drawn, empty when out of view.
  QRectF RowRect(int row) const;
  // The pixel column of a time, and the time of a pixel column.
  double TimeToX(double time) const;
  double XToTime(double x) const;
  // Where the ruler is drawn.
  QRectF RulerRect() const;
  // Whether Left and Right move the playhead: since a press on the ruler,
  // while the timeline has the keyboard focus.
  bool InRulerMode() const { return rulerKeys_ && hasFocus(); }
  // The grip of a bar under a point (a row's bar in view), and that row.
  MarkerGrip GripAt(QPointF at, int* row = nullptr) const;
  // The row under a point, or -1.
  int RowAt(QPointF at) const;

  // What the last paint drew, for the tests.
  struct Row {
    int position = -1;
    QString name;  // as drawn, elided
    QRectF bar;
    QRectF loop;  // empty when the loop range is not in view
    bool selected = false;
  };
  struct Picture {
    std::vector<Row> rows;
    std::vector<double> ticks;        // the ruler's tick times, in seconds
    std::vector<QString> tickLabels;  // their labels: frames or seconds
    bool rulerInFrames = false;
    double playheadX = std::nan("");  // NaN when the playhead is out of view
    bool rulerFocus = false;          // the ruler drawn as having the keys
    QRectF rangeSwatch, loopSwatch;   // the legend's swatches
    QString readout;                  // the time being dragged, empty when none
    int paints = 0;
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
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct Geometry {
    QRectF ruler;
    QRectF names;  // the column of names
    QRectF lanes;  // where the bars go
    double rowHeight = 1.0;
    PlotMapping mapping;  // time across the lanes
  };
  MarkerTimelineInput Input() const;
  static int Count(const MarkerTimelineInput& input);
  // All markers' times, padded: worked out once after each change of the
  // document (Refresh), since every geometry question asks it.
  CurveRange AllTimes(const MarkerTimelineInput& input) const;
  Geometry GeometryFor(const MarkerTimelineInput& input) const;
  void UpdateScrollBar(const MarkerTimelineInput& input);
  void RunAction(const std::function<void()>& body);
  void Press(QMouseEvent* event);
  void Move(QMouseEvent* event);
  void Release(QMouseEvent* event);
  void Wheel(QWheelEvent* event);
  void Key(QKeyEvent* event);
  void Pick(int row, bool keepView);
  MarkerGrip GripAt(const MarkerTimelineInput& input, const Geometry& g, QPointF at, int* row) const;
  void SetPlayheadAt(double x, Qt::KeyboardModifiers modifiers);
  void StepPlayhead(int direction, Qt::KeyboardModifiers modifiers);
  void KeepTimeInView(double time);
  void DragBar(QPointF at, Qt::KeyboardModifiers modifiers);
  void CancelDrag();
  void UpdateCursor(QPointF at);
  void BringBarIntoView(const MarkerTimelineInput& input);
  void UpdateCommands(const MarkerTimelineInput& input);

  Source source_;
  std::function<void(int)> pick_;
  ActionRunner runner_;
  MarkerTimelineActions actions_;
  QScrollBar* scroll_ = nullptr;
  std::array<QAction*, 4> setToCurrent_{};
  QAction* showAll_ = nullptr;
  QMenu* menu_ = nullptr;
  mutable std::optional<CurveRange> allTimes_;  // AllTimes until the next Refresh
  std::optional<CurveRange> zoom_;              // the times shown, as a range of the time axis
  int lastSelected_ = -1;
  bool keepView_ = false;   // the coming selection was made on its bar: the view stays
  bool rulerKeys_ = false;  // Left and Right move the playhead
  // The gesture of the left button: the view moved, the playhead set, a grip of a bar dragged.
  enum class Drag { None, Pan, Playhead, Bar };
  Drag drag_ = Drag::None;
  bool dragMoved_ = false;
  Qt::MouseButton dragButton_ = Qt::NoButton;
  QPointF dragStart_;
  QPointF dragLast_;
  CurveRange dragRange_;
  double playheadBefore_ = 0.0;
  int dragRow_ = -1;
  MarkerGrip dragGrip_ = MarkerGrip::None;
  MarkerTimes dragTimes_{};
  bool dragBegun_ = false;                // the window was told the drag changes the marker
  std::optional<CurveRange> zoomBefore_;  // the times shown when the gesture began
  QString readout_;
  Picture picture_;
};

}  // namespace orbel::ui
