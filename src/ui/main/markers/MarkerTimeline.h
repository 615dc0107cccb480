#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "MadDocument.h"
#include "PlotMapping.h"

class QScrollBar;

namespace orbel::ui {

// What the timeline shows, asked for at every paint.
struct MarkerTimelineInput {
  const MadDocument* document = nullptr;
  int selected = -1;         // the list position of the selected marker, -1 for none
  double currentTime = 0.0;  // the playhead, in seconds
  bool snap = false;         // drags land on whole frames (Ctrl inverts it)
};

// The marker timeline of the Animation Markers tab: one row per marker in
// list order, each with the marker's name and a bar from its start to its end
// time with its loop range shaded; the selected marker's row highlighted; a
// time ruler at 1, 2 or 5 times a power of ten above the rows.
//
// A click on a row picks that marker. The wheel scrolls the rows (or the
// scroll bar does), Ctrl+wheel zooms the time around the pointer, Shift+wheel
// and dragging move the time, a double-click shows all times again. The
// timeline keeps no copy of the document: it paints the rows in view from the
// document as it is; the window calls Refresh after every handler.
class MarkerTimeline : public QWidget {
 public:
  using Source = std::function<MarkerTimelineInput()>;
  // Runs the handling of one input event as one user action.
  using ActionRunner = std::function<void(const std::function<void()>& body)>;

  static constexpr QRgb kBarColour = qRgb(120, 150, 185);
  static constexpr QRgb kLoopColour = qRgb(40, 90, 150);
  static constexpr QRgb kSelectedColour = qRgb(245, 130, 0);

  explicit MarkerTimeline(QWidget* parent = nullptr);

  void SetSource(Source source);
  // Runs with the list position of a marker whose row the user clicked.
  void SetPicker(std::function<void(int position)> pick);
  // Each mouse press, move, release and wheel turn is handled through it.
  void SetActionRunner(ActionRunner runner) { runner_ = std::move(runner); }
  // Brings the timeline up to date with the document; a newly selected
  // marker's row is scrolled into view.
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
  // The pixel column of a time.
  double TimeToX(double time) const;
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
    std::vector<double> ticks;  // the ruler's tick times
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
  CurveRange AllTimes(const MarkerTimelineInput& input) const;
  Geometry GeometryFor(const MarkerTimelineInput& input) const;
  void UpdateScrollBar(const MarkerTimelineInput& input);
  void RunAction(const std::function<void()>& body);
  void Press(QMouseEvent* event);
  void Move(QMouseEvent* event);
  void Release(QMouseEvent* event);
  void Wheel(QWheelEvent* event);

  Source source_;
  std::function<void(int)> pick_;
  ActionRunner runner_;
  QScrollBar* scroll_ = nullptr;
  std::optional<CurveRange> zoom_;  // the times shown, as a range of the time axis
  int lastSelected_ = -1;
  bool dragging_ = false;
  bool dragMoved_ = false;
  QPointF dragStart_;
  CurveRange dragRange_;
  Picture picture_;
};

}  // namespace orbel::ui
