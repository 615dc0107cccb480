#pragma once

#include <QColor>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CurveFraming.h"
#include "CurveGraphGestures.h"
#include "CurveGraphSelection.h"
#include "CurvePolyline.h"
#include "MadDocument.h"
#include "MarkerDrag.h"
#include "PlotMapping.h"

class QKeyEvent;
class QPainter;
class QSlider;
class QToolButton;

namespace orbel::ui {

namespace graph {
struct Handles;
}

// What the graph shows. The graph asks its source for this at every paint and
// for every mapping, so it always reflects the document as it is now.
struct CurveGraphInput {
  const MadDocument* document = nullptr;  // its markers and the related curves
  const MadCurve* curve = nullptr;        // nullptr: no curve is selected
  int listIndex = -1;                     // the curve's entry in the curve list
  std::string shownName;                  // the entry's text
  bool rotation = false;                  // radians stored, degrees plotted
  int current = 0;                        // the keyframe number to highlight, 1-based
  double currentTime = 0.0;               // the playhead, in seconds
  bool snap = false;                      // drags land on whole frames (Ctrl inverts it)
};

// What the graph asks of the window when the user edits the curve in it or
// picks another curve. Each is given the keyframe number (1-based) of the
// selected curve it acts on.
struct CurveGraphActions {
  // What a drag edits: a keyframe, or a tangent handle of it.
  // Keyframes: the selection moved with the keyframe dragged; Scale: the
  // selection scaled by an edge of its box (`number` is the dragged keyframe,
  // 0 for a scale).
  enum class Edit { Keyframe, InTangent, OutTangent, Keyframes, Scale };
  // A drag of keyframe `number` or of a handle begins to change the curve;
  // everything until `endEdit` is one edit, which `cancelEdit` takes back.
  std::function<void(int number, Edit edit)> beginEdit;
  std::function<void()> endEdit;
  std::function<void()> cancelEdit;
  // A keyframe dragged to `time` and `value`, in stored units (radians for a
  // rotation curve). A field whose axis the pointer did not move comes back
  // with the bits it had when the drag began.
  std::function<void(int number, double time, double value)> moveKeyframe;
  // Keyframes moved by a key press, in stored units, ascending by number: one
  // step of the history.
  struct KeyMove {
    int number = 0;
    double time = 0.0;
    double value = 0.0;
  };
  std::function<void(const std::vector<KeyMove>& moves)> moveKeyframes;
  // A drag of the selection: the keyframes moved, each from where it was when
  // the drag began; what the drag changed before is taken back first.
  std::function<void(const std::vector<KeyMove>& moves)> dragKeyframes;
  // Whole keyframe records, ascending by number.
  struct KeyRecord {
    int number = 0;
    MadKeyframe key;
  };
  // A scale of the selection: the scaled records, in place of what the drag
  // changed before.
  std::function<void(const std::vector<KeyRecord>& records)> dragRecords;
  // The records as one step named `name` (a tangent tool).
  std::function<void(const QString& name, const std::vector<KeyRecord>& records)> setKeyframes;
  // A keyframe inserted at its place in time as one step: its number, 0 when
  // nothing was inserted.
  std::function<int(const MadKeyframe& key)> insertKeyframe;
  // The keyframes `numbers` (ascending) to the clipboard; Cut removes them too.
  std::function<void(const std::vector<int>& numbers)> copyKeyframes;
  std::function<void(const std::vector<int>& numbers)> cutKeyframes;
  // The clipboard's keyframes pasted with the first of them at `time`, as one
  // step: the numbers they have in the curve, none when it was refused.
  std::function<std::vector<int>(double time)> pasteKeyframes;
  // Delete pressed with keyframes selected (ascending numbers): they are
  // removed as one step, or none of them when the curve would keep too few.
  std::function<void(const std::vector<int>& numbers)> removeKeyframes;
  // A tangent handle dragged: the unit vector (x, y) in stored units, for the
  // in-tangent, the out-tangent or both.
  std::function<void(int number, bool in, bool out, float x, float y)> setTangents;
  // A related curve clicked in the plot or in the legend: its list position.
  std::function<void(int listIndex)> pickCurve;
  // The playhead set on the time axis or the marker strip, in seconds.
  std::function<void(double seconds)> setCurrentTime;
  // A marker's bar clicked in the strip: its list position (0-based).
  std::function<void(int position)> pickMarker;
  // A drag of a part of a marker's bar in the strip, as on the timeline: it
  // begins; each move gives the four times as they are to be (those not
  // `changed` as they were, bit for bit); it ends or is taken back.
  std::function<void(int position, MarkerGrip part)> beginMarkerDrag;
  std::function<void(int position, const MarkerTimes& times, const std::array<bool, 4>& changed)> dragMarkerTimes;
  std::function<void()> endMarkerDrag;
  std::function<void()> cancelMarkerDrag;
};

// The graph of the current curve on the Animation Curves tab: the keyframes
// over time, joined by cubic Hermite segments whose end slopes come from the
// keyframes' tangents, with the current keyframe highlighted and its tangent
// handles; the curves that differ only in their final axis letter faintly
// behind it with a legend; the document's markers in a strip above the plot.
//
// A click on a keyframe selects it alone and moves the keyframe slider to it;
// Shift+click or Ctrl+click adds a keyframe to the selection or takes it out;
// a left drag on the background draws a selection box (Shift or Ctrl: adding
// to the selection); A selects every keyframe. Dragging a keyframe moves it
// (Shift: along the axis the drag started along; Ctrl: onto the frames of the
// document's rate), dragging a handle sets its tangent (Alt: both, kept
// opposite), Escape cancels a drag or, when none runs, clears the selection.
// Dragging a selected keyframe moves the whole selection, dragging an edge
// of the selection's box scales it (Alt or Ctrl+Shift: about its centre).
// Delete removes the selected keyframes; Left and Right move them by a frame,
// Up and Down by a pixel's worth of value (Shift: ten). Ctrl+C, Ctrl+X and
// Ctrl+V copy, cut and paste keyframes, I inserts one on the curve, T, L, S
// and Shift+A set the selection's tangents flat, linear, smooth or aligned;
// the context menu lists every command with its key. The key or handle under
// the pointer is highlighted, and a readout shows the pointer's time and
// value, or what a drag does.
// The wheel zooms around the pointer, a middle drag or a left drag with Space
// held pans, F frames the selection (everything when nothing is selected),
// and Home, a double-click or the Frame All button show the whole curve again.
// The selection is the view's: it belongs to the curve shown and is cleared
// when another curve is shown or keyframes are added or removed.
//
// The graph holds no copy of the document for its logic. It paints from a
// picture of the plot at the screen's pixel density, which it draws again only
// when the curve's keyframes, the related curves, the markers, the view or the
// size change: it compares the document with what the picture shows at every
// paint, so a paint that only moves the highlight copies the picture and draws
// the highlight. The window calls Refresh after every handler it runs.
class CurveGraph : public QWidget {
 public:
  using Source = std::function<CurveGraphInput()>;
  // Runs the handling of one input event as one user action.
  using ActionRunner = std::function<void(const std::function<void()>& body)>;

  // The colours of the plot, fixed so the curve looks the same on every theme.
  static constexpr QRgb kCurveColour = qRgb(30, 110, 205);
  static constexpr QRgb kKeyframeColour = qRgb(20, 55, 110);
  static constexpr QRgb kHighlightColour = qRgb(245, 130, 0);
  static constexpr QRgb kSelectedColour = qRgb(0, 165, 180);
  // The related curves, by their axis letter X, Y and Z.
  static constexpr QRgb kAxisColours[3] = {qRgb(205, 60, 60), qRgb(50, 150, 60), qRgb(140, 80, 200)};
  static constexpr QRgb kMarkerColour = qRgb(120, 140, 160);
  static constexpr QRgb kPlayheadColour = qRgb(220, 30, 70);  // as the timeline's

  // Length of a tangent handle, the distance within which a click picks a
  // keyframe or a handle, and the least distance of two keyframe marks, in
  // logical pixels.
  static constexpr double kHandleLength = 40.0;
  static constexpr double kPickRadius = 7.0;
  static constexpr int kMarkSpacing = 4;

  explicit CurveGraph(QWidget* parent = nullptr);
  ~CurveGraph() override;

  void SetSource(Source source);
  void SetActions(CurveGraphActions actions);
  // Each mouse press, move and release, key and wheel turn is handled through it.
  void SetActionRunner(ActionRunner runner);
  // The slider whose value is the current keyframe: a click on a keyframe sets its value.
  void SetKeyframeSlider(QSlider* slider);
  // Brings the graph up to date with the document: repaints what changed.
  void Refresh();
  // While hidden behind another tab, works out what its first paint after it
  // shows needs (the copy of the document's markers and the picture), so
  // that showing it costs only that paint. Nothing when shown.
  void PrepareHidden();

  // The visible range: the whole curve unless the user zoomed or panned this curve.
  CurveRange VisibleRange() const;
  void SetVisibleRange(const CurveRange& range);
  void FrameAll();
  // Shows the selected keyframes, padded as Frame All pads the curve; the
  // whole curve when nothing is selected.
  void FrameSelection();
  bool IsFramed() const;

  // The selected keyframes of the shown curve, by number (1-based, ascending).
  const std::vector<int>& SelectedKeyframes() const;
  // Selects these keyframes of the shown curve, in place of the selection.
  void SelectKeyframes(const std::vector<int>& numbers);

  // The commands of the keys and of the context menu. Those that take a time
  // take the one under `at` when given (in the plot), else the current
  // keyframe's (Paste), or the pointer's when it is in the plot (Insert).
  enum class Command {
    SelectAll,
    FrameSelection,
    FrameAll,
    Insert,
    Delete,
    Cut,
    Copy,
    Paste,
    FlatTangents,
    LinearTangents,
    SmoothTangents,
    AlignTangents
  };
  // Runs `command` as one user action.
  void Run(Command command, std::optional<QPointF> at = std::nullopt);
  // The command a key press runs, as the context menu lists it.
  static std::optional<Command> CommandOfKey(const QKeyEvent& event);

  // The box around the selected keyframes whose edges scale them, in logical
  // pixels; empty while fewer than two are selected.
  QRectF SelectionBox() const;

  // The plot area and the mapping between the curve's plane and it, in
  // logical pixels of the widget.
  QRectF PlotRect() const;
  QRectF MarkerStripRect() const;
  // The band of the time axis's labels below the plot: a click or drag there
  // sets the playhead.
  QRectF TimeAxisRect() const;
  QPointF ToPixel(CurvePoint point) const;
  CurvePoint FromPixel(QPointF pixel) const;
  // Where keyframe `number` (1-based) is drawn; nothing when there is no such
  // keyframe or its time or value is not finite.
  std::optional<QPointF> KeyframePixel(int number) const;
  // The keyframe drawn nearest to `pixel` within kPickRadius, or 0.
  int KeyframeAt(QPointF pixel) const;

  // A curve drawn behind the current one.
  struct Related {
    int listIndex = -1;
    QString name;
    QRgb colour = 0;
    QRectF legendRect;  // its entry in the legend
  };
  // A marker as the strip draws it.
  // Small, since a document may have tens of thousands of markers in view.
  struct MarkerBar {
    int position = -1;  // the marker's place in the list, 0-based
    float left = 0.0f;  // start to end
    float top = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float loopLeft = 0.0f;  // the loop range within it, along its bottom
    float loopWidth = 0.0f;
    int name = -1;  // its name in Picture::markerNames, -1 when there is no room for it
    QRectF Bar() const { return {left, top, width, height}; }
    // Empty when the loop is out of the bar.
    QRectF Loop() const { return loopWidth > 0.0f ? QRectF(loopLeft, top + height - 3.0, loopWidth, 3.0) : QRectF(); }
  };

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
    int markers = 0;                    // keyframe marks drawn
    std::vector<QPointF> points;        // the curve's polylines, one after another
    std::vector<int> runStarts;         // where each polyline starts in `points`
    std::vector<Related> related;       // the related curves, as the legend lists them
    std::vector<MarkerBar> markerBars;  // the markers of the strip that are in view
    std::vector<QString> markerNames;   // the names drawn on them, elided
    // A bar's name as drawn, empty when there was no room.
    QString NameOf(const MarkerBar& bar) const {
      return bar.name >= 0 ? markerNames[static_cast<std::size_t>(bar.name)] : QString();
    }
    int selectedDrawn = 0;            // selected keyframes drawn as such
    QRectF box;                       // the selection box being dragged, else empty
    QRectF selectionBox;              // the box around the selection with its scale handles
    int hovered = 0;                  // the keyframe under the pointer, 0 for none
    bool hoveredHandle = false;       // of which a handle is under the pointer
    QString readout;                  // the readout's text, empty when none is shown
    std::optional<double> playheadX;  // where the playhead was drawn, when in view
    std::vector<QString> timeLabels;  // the time axis's labels: frames, or seconds without a rate
    int paints = 0;                   // paints of the graph so far
    int sceneBuilds = 0;              // of which drew the plot's picture anew
    int bandBuilds = 0;               // of those, drew only a band of it anew
  };
  const Picture& LastPicture() const { return picture_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  struct Layout;
  struct Zoom {
    CurveRange range;
    int listIndex = -1;
    const MadCurve* curve = nullptr;
    std::string shownName;
  };
  // A curve as the picture shows it.
  struct CurveCopy {
    const MadCurve* curve = nullptr;
    bool rotation = false;
    std::vector<MadKeyframe> keys;
    bool Matches(const MadCurve* other, bool otherRotation) const;
    void Take(const MadCurve* other, bool otherRotation);
    // When `other` is the same curve with as many keyframes, only some of
    // them changed: takes them and gives the first and last that differed
    // (0-based; first > last when none did). False when more changed.
    bool TakeChanged(const MadCurve* other, bool otherRotation, int& first, int& last);
  };
  struct MarkerCopy {
    float start = 0.0f, end = 0.0f, loopStart = 0.0f, loopEnd = 0.0f;
    std::string name;
    int lane = 0;  // the row of the strip its bar is in
  };

  CurveGraphInput Input() const;
  static int DrawnCount(const CurveGraphInput& input);
  // Compares the document with what the picture shows, and takes what changed.
  void Sync(const CurveGraphInput& input) const;
  bool ZoomApplies(const CurveGraphInput& input) const;
  CurveRange RangeFor(const CurveGraphInput& input) const;
  // The layout for what Sync last compared; SyncedLayout compares first.
  const Layout& LayoutFor(const CurveGraphInput& input) const;
  const Layout& SyncedLayout(const CurveGraphInput& input) const;
  void SetZoom(const CurveGraphInput& input, const CurveRange& range);
  void FindRelated(const CurveGraphInput& input) const;

  void BuildScene(const CurveGraphInput& input, double deviceScale);
  // After a change of the shown curve's keyframes alone: draws again the part
  // of the picture that changed and returns it (in logical pixels), the same
  // as BuildScene would draw it; or draws it all anew where it cannot tell.
  QRect UpdateScene(const CurveGraphInput& input);
  // The curve's polyline and keyframe marks for the layout; the marks of the
  // keyframes before `from` are those of the last call, for the same layout.
  void PrepareCurve(const Layout& layout, double deviceScale, int from = 0);
  void PaintScene(const CurveGraphInput& input, double deviceScale, const QRect* band);
  // `labels`: the tick labels beside the plot too.
  void DrawAxes(QPainter& painter, const Layout& layout, bool labels);
  void DrawMarkerStrip(QPainter& painter, const Layout& layout);
  void DrawRelated(QPainter& painter, const Layout& layout, double deviceScale, bool rebuild);
  void DrawCurve(QPainter& painter, const Layout& layout, double deviceScale, const QRect* band);
  void DrawKeyframes(QPainter& painter, const Layout& layout, const QRect* band);
  void DrawLegend(QPainter& painter, const CurveGraphInput& input, const Layout& layout, const QRect* band);
  void DrawCurrent(QPainter& painter, const CurveGraphInput& input, const Layout& layout);
  // The selected keyframes with their handles, and the selection box.
  void DrawSelection(QPainter& painter, const CurveGraphInput& input, const Layout& layout, const QRect& bounds);
  // The box around the selection, with a handle at the middle of each edge that scales.
  void DrawSelectionBox(QPainter& painter, const QRectF& box, const QRectF& plot);
  // The keyframe or handle under the pointer, and the readout.
  void DrawHover(QPainter& painter, const CurveGraphInput& input, const Layout& layout);
  void DrawReadout(QPainter& painter, const Layout& layout);
  // Where the readout is drawn for its text now.
  QRect ReadoutRect(const Layout& layout, const QString& text) const;
  // What a change of the keyframes in `band` repaints besides: the handles of
  // selected keyframes reach out of it.
  QRect SelectionReach(const QRect& band) const;
  // The pixels the highlight of keyframe `number` covers, empty without one.
  QRect HighlightBounds(const CurveGraphInput& input, int number) const;

  void RunAction(const std::function<void()>& body);
  void Press(QMouseEvent* event);
  void Move(QMouseEvent* event);
  void Release(QMouseEvent* event);
  void KeyPress(QKeyEvent* event);
  // The arrow keys: the selected keyframes `frames` frames later in time, or
  // `pixels` pixels' worth of value higher.
  void NudgeSelection(const CurveGraphInput& input, int frames, int pixels);
  void CancelGesture();
  // Compares the selection's curve with the shown one; repaints when that cleared it.
  void FollowSelection(const CurveGraphInput& input);
  void ClickKeyframe(const CurveGraphInput& input, int number, Qt::KeyboardModifiers modifiers);
  // The button came up on the keyframe it went down on, with no drag.
  void ClickReleased(const CurveGraphInput& input);
  void SelectInBox(const CurveGraphInput& input, const QRectF& box, bool add);
  void SetCurrent(int number);
  void Wheel(QWheelEvent* event);
  void EndEdit();
  void DragKeyframe(const CurveGraphInput& input, QPointF at, Qt::KeyboardModifiers modifiers);
  void DragHandle(const CurveGraphInput& input, QPointF at, Qt::KeyboardModifiers modifiers);
  // The selection dragged with keyframe dragNumber_, and scaled by an edge of its box.
  void BeginGroupDrag(const CurveGraphInput& input);
  void DragSelection(const CurveGraphInput& input, QPointF at, Qt::KeyboardModifiers modifiers);
  void DragScale(const CurveGraphInput& input, QPointF at, Qt::KeyboardModifiers modifiers);
  // The selection's extent in the plot's units (plotted values), if it has one.
  struct Extent {
    double timeLow, timeHigh, valueLow, valueHigh;
  };
  std::optional<Extent> SelectionExtent(const CurveGraphInput& input) const;
  QRectF BoxOf(const Layout& layout, const Extent& extent) const;
  // The edge of the selection's box at `at`: 0 left, 1 right, 2 top, 3 bottom, -1 none.
  int ScaleEdgeAt(const CurveGraphInput& input, QPointF at) const;
  // A tangent handle of the current or a selected keyframe at `at`: its
  // keyframe's number (0 for none), and whether it is the out-handle.
  int HandleAt(const CurveGraphInput& input, QPointF at, bool& out) const;
  // The pointer moved with no button down: what it is over.
  void Hover(QPointF at);
  void SetReadout(const QString& text);
  QString PointText(const CurveGraphInput& input, double time, double value) const;
  void RunCommand(Command command, std::optional<QPointF> at);
  void SetTangentsOfSelection(const CurveGraphInput& input, Command command);
  int RelatedAt(QPointF at) const;

  Source source_;
  CurveGraphActions actions_;
  ActionRunner runner_;
  QPointer<QSlider> slider_;
  QToolButton* frameButton_ = nullptr;
  QToolButton* snapButton_ = nullptr;  // "Snap to frames"
  // Brings the snap button in step with the document's rate and the choice.
  void ShowSnap(const CurveGraphInput& input);
  // Whether a drag with these keys lands on whole frames: snap, inverted by Ctrl.
  static bool Snaps(const CurveGraphInput& input, Qt::KeyboardModifiers modifiers);
  // The playhead set at the time under `x` (snapped as a drag is).
  void Scrub(const CurveGraphInput& input, double x, Qt::KeyboardModifiers modifiers);
  // Where the playhead is drawn for the layout, empty when out of view.
  QRect PlayheadBounds(const CurveGraphInput& input, const Layout& layout) const;
  void DrawPlayhead(QPainter& painter, const CurveGraphInput& input, const Layout& layout);
  // The marker whose bar in the strip is at `at`, or -1.
  int MarkerBarAt(QPointF at) const;
  QString PlayheadText(const CurveGraphInput& input) const;
  bool rulerFocus_ = false;                   // the arrow keys move the playhead: the time axis was clicked
  QRect lastPlayhead_;                        // where the playhead was drawn
  int pressedMarker_ = -1;                    // the marker whose bar a Marker gesture pressed
  MarkerGrip markerPart_ = MarkerGrip::None;  // the part of its bar
  MarkerTimes markerTimes_{};                 // its times when the press came
  bool markerEditing_ = false;                // the drag has begun an edit of them
  // The part of a marker's bar in the strip at `at`, and the marker's times.
  MarkerGrip MarkerPartUnder(const CurveGraphInput& input, QPointF at, int position, MarkerTimes& times) const;
  void DragMarker(const CurveGraphInput& input, QPointF at, Qt::KeyboardModifiers modifiers);
  std::optional<Zoom> zoom_;

  // The input handling in progress.
  CurveGestures gestures_;
  bool outHandle_ = false;    // a Handle gesture drags the out-handle
  bool boxAdds_ = false;      // a Box gesture adds to the selection
  QRectF box_;                // the box as drawn, in logical pixels
  bool spaceHeld_ = false;    // Space is down: a left drag pans
  bool focusFramed_ = false;  // the frame shows the focus
  mutable KeySelection selection_;
  int dragNumber_ = 0;
  QPointF dragStart_;
  MadKeyframe dragKey_;  // the dragged keyframe as it was when the drag began
  int dragAxis_ = 0;     // of a keyframe: 1 along the time, 2 along the value
  CurveRange panRange_;
  bool editing_ = false;  // the drag has begun an edit of the curve
  // What the release of a press on a selected keyframe does when it did not drag.
  enum class ReleaseDoes { Nothing, SelectAlone, TakeOut };
  ReleaseDoes releaseDoes_ = ReleaseDoes::Nothing;
  bool groupDrag_ = false;              // the Move gesture drags the selection
  int scaleEdge_ = -1;                  // the edge a Scale gesture drags
  Extent scaleExtent_{};                // the selection's extent when the scale began
  std::vector<MadKeyframe> dragCurve_;  // the curve's keyframes when a group drag or scale began
  std::vector<int> dragIndices_;        // the selection then, 0-based
  // The pointer with no button down: where, and what is under it.
  std::optional<QPointF> hoverAt_;
  int hoverKey_ = 0;
  bool hoverHandle_ = false;
  bool hoverOut_ = false;
  QString readout_;
  QRect readoutRect_;       // where it was drawn
  QRect lastSelectionBox_;  // where the selection's box was drawn, with its handles

  // The picture of the plot and what it shows; mutable, as the queries of the
  // mapping bring them up to date too.
  mutable CurveCopy shown_;
  mutable SegmentExtremes extremes_;  // of the shown curve
  mutable FramingTree framing_;       // of the shown curve
  mutable std::vector<CurveCopy> relatedShown_;
  mutable std::vector<MarkerCopy> markersShown_;
  mutable int markerLanes_ = 0;
  mutable std::optional<CurveRange> framed_;  // of the shown curve
  mutable std::unique_ptr<Layout> layout_;
  mutable bool sceneValid_ = false;
  // Only the shown curve's keyframes changed since the picture was drawn:
  // those from changedFrom_ to changedTo_ (0-based).
  mutable bool keysChanged_ = false;
  mutable int changedFrom_ = 0;
  mutable int changedTo_ = 0;
  mutable bool relatedKnown_ = false;
  mutable int relatedFor_ = -1;  // the list position they were found for
  mutable std::string relatedName_;
  mutable std::vector<Related> related_;
  QPixmap scene_;
  double sceneScale_ = 0.0;
  QRect lastHighlight_;
  CurvePolyline polyline_;
  CurvePolyline oldPolyline_;
  std::vector<PlotPoint> oldMarks_;
  bool widePen_ = false;  // how polyline_ is stroked
  std::vector<CurvePolyline> relatedPolylines_;
  std::vector<PlotPoint> marks_;
  std::vector<int> markKeys_;  // the keyframe of each mark
  std::vector<std::uint8_t> markCells_;
  std::vector<QRect> rects_;
  std::vector<int> selectedDrawn_;
  std::vector<graph::Handles> selectedHandles_;
  Picture picture_;
};

}  // namespace orbel::ui
