// The mouse, the keys and the wheel in the curve graph: what each state of
// its gestures (CurveGraphGestures.h) does, the selection, the keys of the
// view (A, F, Home, Escape, Space), Delete and the arrow keys, and the wheel.

#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QRegion>
#include <QSlider>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "CurveFraming.h"
#include "CurveGraphView.h"
#include "FrameTimes.h"
#include "HermiteCurve.h"
#include "KeyGroupEdits.h"

namespace orbel::ui {

using namespace graph;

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
  if (!gestures_.Running()) {
    // A move with no gesture is no action: it only shows what is under the pointer.
    if (event->buttons() == Qt::NoButton) Hover(event->position());
    return;
  }
  RunAction([this, event] { Move(event); });
}

void CurveGraph::mouseReleaseEvent(QMouseEvent* event) {
  RunAction([this, event] { Release(event); });
}

void CurveGraph::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  const int key = event->key();
  if (key == Qt::Key_Space && modifiers == Qt::NoModifier) {
    if (!event->isAutoRepeat()) spaceHeld_ = true;
    event->accept();
    return;
  }
  const bool plain = modifiers == Qt::NoModifier;
  // The commands with a key of their own, as the context menu shows them.
  const std::optional<Command> command = CommandOfKey(*event);
  if (command) {
    event->accept();
    Run(*command);
    return;
  }
  const bool ours = (plain && (key == Qt::Key_Escape || key == Qt::Key_Left || key == Qt::Key_Right)) ||
                    ((plain || modifiers == Qt::ShiftModifier) && (key == Qt::Key_Up || key == Qt::Key_Down));
  if (!ours) {
    QWidget::keyPressEvent(event);
    return;
  }
  RunAction([this, event] { KeyPress(event); });
}

void CurveGraph::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
    spaceHeld_ = false;
    event->accept();
    return;
  }
  QWidget::keyReleaseEvent(event);
}

void CurveGraph::FollowSelection(const CurveGraphInput& input) {
  if (selection_.Follow({input.listIndex, input.curve, DrawnCount(input)})) update();
}

const std::vector<int>& CurveGraph::SelectedKeyframes() const {
  const CurveGraphInput input = Input();
  selection_.Follow({input.listIndex, input.curve, DrawnCount(input)});
  return selection_.Numbers();
}

void CurveGraph::SelectKeyframes(const std::vector<int>& numbers) {
  const CurveGraphInput input = Input();
  selection_.Follow({input.listIndex, input.curve, DrawnCount(input)});
  if (selection_.Set(numbers)) update();
}

void CurveGraph::SetCurrent(int number) {
  // As a move of the slider by the user: its handler shows the keyframe.
  if (slider_ != nullptr) slider_->setValue(number);
}

void CurveGraph::ClickKeyframe(const CurveGraphInput& /*input*/, int number, Qt::KeyboardModifiers modifiers) {
  releaseDoes_ = ReleaseDoes::Nothing;
  if (selection_.Contains(number) && (modifiers & (Qt::ShiftModifier | Qt::ControlModifier))) {
    // The press may begin a drag of the whole selection, with Shift or Ctrl
    // held for it: a click takes the keyframe out when the button comes up.
    releaseDoes_ = ReleaseDoes::TakeOut;
  } else if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier)) {
    selection_.Toggle(number);
    SetCurrent(number);
  } else if (selection_.Contains(number) && selection_.Count() >= 2) {
    // The press may begin a drag of the whole selection; a click selects the
    // keyframe alone when the button comes up.
    releaseDoes_ = ReleaseDoes::SelectAlone;
    SetCurrent(number);
  } else {
    selection_.SelectOnly(number);
    SetCurrent(number);
  }
  update();
}

void CurveGraph::ClickReleased(const CurveGraphInput& input) {
  const ReleaseDoes does = std::exchange(releaseDoes_, ReleaseDoes::Nothing);
  if (does == ReleaseDoes::Nothing || dragNumber_ < 1) return;
  Sync(input);
  FollowSelection(input);
  if (does == ReleaseDoes::SelectAlone) {
    selection_.SelectOnly(dragNumber_);
  } else if (selection_.Toggle(dragNumber_) && dragNumber_ == input.current && !selection_.Empty()) {
    // The current keyframe stays one of the selected.
    SetCurrent(selection_.Nearest(dragNumber_));
  }
  update();
}

void CurveGraph::SelectInBox(const CurveGraphInput& input, const QRectF& box, bool add) {
  const int n = DrawnCount(input);
  std::vector<int> inside;
  if (n >= 2) {
    const Layout& layout = LayoutFor(input);
    // What the box covers of the plot: keyframes beside it are not in view.
    const QRectF covered = box.intersected(layout.plot);
    const MadKeyframe* keys = input.curve->Keyframes.Data();
    const double left = covered.left();
    const double right = covered.right();
    const double top = covered.top();
    const double bottom = covered.bottom();
    for (int i = 0; i < n && !covered.isEmpty(); ++i) {
      const double x = layout.mapping.MapTime(keys[i].Time);
      if (!(x >= left && x <= right)) continue;
      const double y = layout.mapping.MapValue(PlottedValue(keys[i].Value, input.rotation));
      if (y >= top && y <= bottom) inside.push_back(i + 1);
    }
  }
  if (add) {
    selection_.Add(inside);
  } else {
    selection_.Set(inside);
  }
}

void CurveGraph::Press(QMouseEvent* event) {
  const QPointF at = event->position();
  const CurveGraphInput input = Input();
  const int n = DrawnCount(input);
  if (editing_) EndEdit();  // a press while another button still drags
  if (gestures_.Current() == CurveGestures::State::Pan) unsetCursor();
  if (!box_.isEmpty()) update(box_.toAlignedRect().adjusted(-2, -2, 2, 2));
  box_ = QRectF();
  Sync(input);
  FollowSelection(input);
  using Target = CurveGestures::Target;
  Target target = Target::Outside;
  int number = 0;
  const Related* legend = nullptr;
  if (n >= 2) {
    const Layout& layout = LayoutFor(input);
    if (layout.plot.contains(at)) {
      target = Target::Background;
    } else if (event->button() == Qt::LeftButton && layout.strip.contains(at)) {
      pressedMarker_ = MarkerBarAt(at);
      target = pressedMarker_ >= 0 ? Target::MarkerBar : Target::Ruler;
    } else if (event->button() == Qt::LeftButton && TimeAxisRect().contains(at)) {
      target = Target::Ruler;
    }
    if (event->button() == Qt::LeftButton && target != Target::Ruler && target != Target::MarkerBar) {
      // A handle of the current or a selected keyframe, a keyframe, an edge
      // of the selection's box, an entry of the legend.
      number = HandleAt(input, at, outHandle_);
      if (number > 0) {
        target = Target::Handle;
      } else {
        number = KeyframeAt(at);
        if (number > 0) target = Target::Keyframe;
      }
      if (number == 0) {
        scaleEdge_ = ScaleEdgeAt(input, at);
        if (scaleEdge_ >= 0) target = Target::ScaleEdge;
      }
      if (number == 0 && target != Target::ScaleEdge) {
        for (const Related& related : picture_.related) {
          if (related.legendRect.contains(at)) {
            legend = &related;
            target = Target::Legend;
            break;
          }
        }
      }
    }
  }
  const CurveGestures::Button button = event->button() == Qt::LeftButton     ? CurveGestures::Button::Left
                                       : event->button() == Qt::MiddleButton ? CurveGestures::Button::Middle
                                                                             : CurveGestures::Button::Other;
  dragStart_ = at;
  releaseDoes_ = ReleaseDoes::Nothing;
  groupDrag_ = false;
  const CurveGestures::State started = gestures_.Press(button, target, spaceHeld_);
  // The arrow keys move the playhead after a press on the time axis, the
  // selection after one in the plot.
  if (started == CurveGestures::State::Scrub) {
    if (!rulerFocus_) update();
    rulerFocus_ = true;
  } else if (target != Target::Outside && rulerFocus_) {
    rulerFocus_ = false;
    update();
  }
  switch (started) {
    case CurveGestures::State::Scrub:
      Scrub(input, at.x(), event->modifiers());
      return;
    case CurveGestures::State::Marker:
      markerPart_ = MarkerPartUnder(input, at, pressedMarker_, markerTimes_);
      markerEditing_ = false;
      // As a click on its row of the timeline: the marker is picked.
      if (actions_.pickMarker) actions_.pickMarker(pressedMarker_);
      return;
    case CurveGestures::State::Handle:
      dragNumber_ = number;
      return;
    case CurveGestures::State::Scale:
      return;
    case CurveGestures::State::Click:
      dragNumber_ = number;
      ClickKeyframe(input, number, event->modifiers());
      return;
    case CurveGestures::State::Box:
      boxAdds_ = (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) != 0;
      return;
    case CurveGestures::State::Pan:
      panRange_ = RangeFor(input);
      return;
    default:
      if (legend != nullptr && actions_.pickCurve) actions_.pickCurve(legend->listIndex);
      return;
  }
}

void CurveGraph::Move(QMouseEvent* event) {
  const QPointF at = event->position();
  const QPointF moved = at - dragStart_;
  const CurveGraphInput input = Input();
  Sync(input);
  const bool began = gestures_.Move(moved.x(), moved.y());
  if (gestures_.Current() == CurveGestures::State::Scrub) {
    // The playhead follows the pointer from the first pixel.
    Scrub(input, at.x(), event->modifiers());
    return;
  }
  if (!gestures_.Dragged()) return;  // a click that wanders a pixel or two is no drag
  switch (gestures_.Current()) {
    case CurveGestures::State::Move:
      if (began) {
        if (DrawnCount(input) < dragNumber_) {
          gestures_.Cancel();
          return;
        }
        dragAxis_ = std::abs(moved.x()) >= std::abs(moved.y()) ? 1 : 2;
        dragKey_ = input.curve->Keyframes.Data()[dragNumber_ - 1];
        releaseDoes_ = ReleaseDoes::Nothing;
        // The view stays as it is while the curve changes under the pointer.
        if (!ZoomApplies(input)) SetZoom(input, RangeFor(input));
        groupDrag_ = selection_.Contains(dragNumber_) && selection_.Count() >= 2 && actions_.dragKeyframes;
        if (groupDrag_) BeginGroupDrag(input);
        editing_ = true;
        if (actions_.beginEdit) {
          actions_.beginEdit(dragNumber_,
                             groupDrag_ ? CurveGraphActions::Edit::Keyframes : CurveGraphActions::Edit::Keyframe);
        }
      }
      if (groupDrag_) {
        DragSelection(input, at, event->modifiers());
      } else {
        DragKeyframe(input, at, event->modifiers());
      }
      return;
    case CurveGestures::State::Scale:
      if (began) {
        const std::optional<Extent> extent = SelectionExtent(input);
        if (!extent || selection_.Count() < 2 || !actions_.dragRecords) {
          gestures_.Cancel();
          return;
        }
        scaleExtent_ = *extent;
        if (!ZoomApplies(input)) SetZoom(input, RangeFor(input));
        BeginGroupDrag(input);
        editing_ = true;
        if (actions_.beginEdit) actions_.beginEdit(0, CurveGraphActions::Edit::Scale);
      }
      DragScale(input, at, event->modifiers());
      return;
    case CurveGestures::State::Handle:
      if (began) {
        if (DrawnCount(input) < dragNumber_) {
          gestures_.Cancel();
          return;
        }
        editing_ = true;
        if (actions_.beginEdit) {
          actions_.beginEdit(dragNumber_,
                             outHandle_ ? CurveGraphActions::Edit::OutTangent : CurveGraphActions::Edit::InTangent);
        }
      }
      if (!ZoomApplies(input)) SetZoom(input, RangeFor(input));
      DragHandle(input, at, event->modifiers());
      return;
    case CurveGestures::State::Marker:
      if (began && markerPart_ != MarkerGrip::None && actions_.beginMarkerDrag) {
        markerEditing_ = true;
        actions_.beginMarkerDrag(pressedMarker_, markerPart_);
      }
      if (markerEditing_) DragMarker(input, at, event->modifiers());
      return;
    case CurveGestures::State::Pan: {
      const Layout& layout = LayoutFor(input);
      setCursor(Qt::ClosedHandCursor);
      SetZoom(input, Shifted(panRange_, -moved.x() / layout.mapping.PixelsPerTime(),
                             moved.y() / layout.mapping.PixelsPerValue()));
      return;
    }
    case CurveGestures::State::Box: {
      const QRectF box = QRectF(dragStart_, at).normalized();
      update((box_ | box).toAlignedRect().adjusted(-2, -2, 2, 2));
      box_ = box;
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
    if (Snaps(input, modifiers)) time = NearestFrameTime(time, input.document->FramesPerSecond);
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
  SetReadout(QStringLiteral("Keyframe %1: ").arg(dragNumber_) +
             PointText(input, time, PlottedValue(value, input.rotation)));
  update();
}

void CurveGraph::BeginGroupDrag(const CurveGraphInput& input) {
  const int n = DrawnCount(input);
  const MadKeyframe* keys = input.curve->Keyframes.Data();
  dragCurve_.assign(keys, keys + n);
  dragIndices_.clear();
  dragIndices_.reserve(static_cast<std::size_t>(selection_.Count()));
  for (int number : selection_.Numbers()) dragIndices_.push_back(number - 1);
}

void CurveGraph::DragSelection(const CurveGraphInput& input, QPointF at, Qt::KeyboardModifiers modifiers) {
  const int n = static_cast<int>(dragCurve_.size());
  if (DrawnCount(input) != n || !actions_.dragKeyframes) return;
  const Layout& layout = LayoutFor(input);
  // Every selected keyframe moves by the same offset, each field along its
  // own axis: a field whose axis did not move keeps its bits.
  const QPointF offset = at - dragStart_;
  bool moveTime = offset.x() != 0.0;
  bool moveValue = offset.y() != 0.0;
  if (modifiers & Qt::ShiftModifier) {
    if (dragAxis_ == 1) moveValue = false;
    if (dragAxis_ == 2) moveTime = false;
  }
  double dt = moveTime ? offset.x() / layout.mapping.PixelsPerTime() : 0.0;
  const double dv = moveValue ? -offset.y() / layout.mapping.PixelsPerValue() : 0.0;
  const int rate = input.document != nullptr ? input.document->FramesPerSecond : 0;
  // On the frames: the offset is whole frames, so the selection keeps its spacing.
  if (Snaps(input, modifiers)) dt = std::round(dt * rate) / rate;
  // The selection stops before a keyframe of it would reach a neighbour's time.
  dt = LimitTimeOffset(dragCurve_.data(), n, dragIndices_, dt);
  if (!Finite(dt) || !Finite(dv)) return;
  std::vector<CurveGraphActions::KeyMove> moves;
  moves.reserve(dragIndices_.size());
  for (int i : dragIndices_) {
    const MadKeyframe& key = dragCurve_[static_cast<std::size_t>(i)];
    double time = key.Time;
    double value = key.Value;
    if (dt != 0.0 && Finite(key.Time + dt)) time = key.Time + dt;
    if (dv != 0.0) {
      const double moved = StoredValue(PlottedValue(key.Value, input.rotation) + dv, input.rotation);
      if (Finite(moved)) value = moved;
    }
    moves.push_back({i + 1, time, value});
  }
  actions_.dragKeyframes(moves);
  QString text = QStringLiteral("Offset ") + SignedText(dt, 4) + QStringLiteral(" s");
  if (rate > 0) text += QStringLiteral(" (") + SignedText(dt * rate, 2) + QStringLiteral(" frames)");
  text += QStringLiteral(", ") + SignedText(dv, 4) + (input.rotation ? QStringLiteral("°") : QString());
  SetReadout(text);
  update();
}

void CurveGraph::DragScale(const CurveGraphInput& input, QPointF at, Qt::KeyboardModifiers modifiers) {
  const int n = static_cast<int>(dragCurve_.size());
  if (DrawnCount(input) != n || !actions_.dragRecords) return;
  const Layout& layout = LayoutFor(input);
  const QRectF box = BoxOf(layout, scaleExtent_);
  const QPointF offset = at - dragStart_;
  // About the opposite edge, or with Alt (or Ctrl+Shift, where the desktop
  // takes Alt drags) about the centre.
  const bool centre =
      (modifiers & Qt::AltModifier) || ((modifiers & Qt::ControlModifier) && (modifiers & Qt::ShiftModifier));
  const Extent& e = scaleExtent_;
  std::vector<CurveGraphActions::KeyRecord> records;
  records.reserve(dragIndices_.size());
  QString text;
  if (scaleEdge_ == 0 || scaleEdge_ == 1) {
    const bool left = scaleEdge_ == 0;
    const double edge = left ? box.left() : box.right();
    const double anchor = centre ? box.center().x() : (left ? box.right() : box.left());
    double factor = offset.x() == 0.0 ? 1.0 : (edge + offset.x() - anchor) / (edge - anchor);
    const double anchorTime = centre ? e.timeLow + (e.timeHigh - e.timeLow) / 2.0 : (left ? e.timeHigh : e.timeLow);
    if (factor != 1.0 && Snaps(input, modifiers)) {
      // The dragged edge lands on a whole frame.
      const double edgeTime = left ? e.timeLow : e.timeHigh;
      const double snapped =
          NearestFrameTime(anchorTime + (edgeTime - anchorTime) * factor, input.document->FramesPerSecond);
      factor = (snapped - anchorTime) / (edgeTime - anchorTime);
    }
    factor = LimitTimeScale(dragCurve_.data(), n, dragIndices_, anchorTime, factor);
    if (!Finite(factor)) return;
    for (int i : dragIndices_) {
      records.push_back({i + 1, ScaledInTime(dragCurve_[static_cast<std::size_t>(i)], anchorTime, factor)});
    }
    text = QStringLiteral("Time scale ×") + FixedText(factor, 3);
  } else {
    const bool top = scaleEdge_ == 2;
    const double edge = top ? box.top() : box.bottom();
    const double anchor = centre ? box.center().y() : (top ? box.bottom() : box.top());
    const double factor = offset.y() == 0.0 ? 1.0 : (edge + offset.y() - anchor) / (edge - anchor);
    const double anchorValue =
        centre ? e.valueLow + (e.valueHigh - e.valueLow) / 2.0 : (top ? e.valueLow : e.valueHigh);
    if (!Finite(factor)) return;
    for (int i : dragIndices_) {
      records.push_back({i + 1,
                         ScaledInValue(dragCurve_[static_cast<std::size_t>(i)], anchorValue, factor, input.rotation)});
    }
    text = QStringLiteral("Value scale ×") + FixedText(factor, 3);
  }
  actions_.dragRecords(records);
  SetReadout(text);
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
  const QPointF d = outHandle_ ? at - p : p - at;
  const double dt = std::max(d.x() / layout.mapping.PixelsPerTime(), 0.0);
  const double dv = StoredValue(-d.y() / layout.mapping.PixelsPerValue(), input.rotation);
  const double length = std::hypot(dt, dv);
  if (!(length > 0.0) || !Finite(length)) return;
  // Alt, or Ctrl+Shift where the desktop takes Alt drags: both handles, kept opposite.
  const bool both =
      (modifiers & Qt::AltModifier) || ((modifiers & Qt::ControlModifier) && (modifiers & Qt::ShiftModifier));
  actions_.setTangents(dragNumber_, both || !outHandle_, both || outHandle_, static_cast<float>(dt / length),
                       static_cast<float>(dv / length));
  update();
}

void CurveGraph::EndEdit() {
  if (std::exchange(markerEditing_, false) && actions_.endMarkerDrag) actions_.endMarkerDrag();
  if (!std::exchange(editing_, false)) return;
  if (actions_.endEdit) actions_.endEdit();
}

void CurveGraph::DragMarker(const CurveGraphInput& input, QPointF at, Qt::KeyboardModifiers modifiers) {
  if (!actions_.dragMarkerTimes || input.document == nullptr) return;
  const Layout& layout = LayoutFor(input);
  const double offset = (at.x() - dragStart_.x()) / layout.mapping.PixelsPerTime();
  const int rate = input.document->FramesPerSecond;
  const MarkerDragResult result = DragMarkerGrip(markerTimes_, markerPart_, offset, rate, Snaps(input, modifiers));
  actions_.dragMarkerTimes(pressedMarker_, result.times, result.changed);
  const int field = FieldOf(markerPart_);
  static const char* const kFieldNames[] = {"Start Time ", "End Time ", "Loop Start Time ", "Loop End Time "};
  QString text;
  if (field >= 0) {
    const double time = result.times[static_cast<std::size_t>(field)];
    text = QString::fromLatin1(kFieldNames[field]) + FixedText(time, 4) + QStringLiteral(" s");
    if (rate > 0) text += QStringLiteral(" · frame ") + FixedText(time * rate, 2);
  } else {
    text = QStringLiteral("Offset ") + SignedText(result.offset, 4) + QStringLiteral(" s");
    if (rate > 0) text += QStringLiteral(" (") + SignedText(result.offset * rate, 2) + QStringLiteral(" frames)");
  }
  SetReadout(text);
  update();
}

void CurveGraph::Release(QMouseEvent* event) {
  const CurveGestures::State ended = gestures_.Release();
  EndEdit();
  dragCurve_.clear();
  dragIndices_.clear();
  const CurveGraphInput input = Input();
  switch (ended) {
    case CurveGestures::State::Click:
      ClickReleased(input);
      break;
    case CurveGestures::State::Pan:
      unsetCursor();
      break;
    case CurveGestures::State::Box:
      Sync(input);
      FollowSelection(input);
      if (gestures_.Dragged()) {
        SelectInBox(input, box_, boxAdds_);
        update();
      } else if (event->button() == Qt::LeftButton) {
        // A click on the background: a related curve there is picked, else
        // nothing stays selected.
        const int picked = RelatedAt(event->position());
        if (picked >= 0 && actions_.pickCurve) {
          actions_.pickCurve(picked);
        } else if (!boxAdds_ && selection_.Clear()) {
          update();
        }
      }
      break;
    default:
      break;
  }
  if (!box_.isEmpty()) update(box_.toAlignedRect().adjusted(-2, -2, 2, 2));
  box_ = QRectF();
  // What the pointer is over now, in place of what the drag showed.
  if (event->buttons() == Qt::NoButton) Hover(event->position());
}

void CurveGraph::CancelGesture() {
  // The curve as it was before the gesture, and the view.
  const CurveGestures::State cancelled = gestures_.Cancel();
  if (cancelled == CurveGestures::State::Pan) {
    unsetCursor();
    SetZoom(Input(), panRange_);
  } else if (std::exchange(markerEditing_, false)) {
    if (actions_.cancelMarkerDrag) actions_.cancelMarkerDrag();
    update();
  } else if (std::exchange(editing_, false)) {
    if (actions_.cancelEdit) actions_.cancelEdit();
    update();
  }
  releaseDoes_ = ReleaseDoes::Nothing;
  SetReadout(QString());
  if (!box_.isEmpty()) update(box_.toAlignedRect().adjusted(-2, -2, 2, 2));
  box_ = QRectF();
}

void CurveGraph::KeyPress(QKeyEvent* event) {
  const CurveGraphInput input = Input();
  Sync(input);
  FollowSelection(input);
  switch (event->key()) {
    case Qt::Key_Escape:
      // Escape takes back the gesture that runs, or else clears the selection.
      if (gestures_.Running()) {
        CancelGesture();
      } else if (selection_.Clear()) {
        update();
      }
      break;
    case Qt::Key_Left:
    case Qt::Key_Right: {
      const int frames = event->key() == Qt::Key_Left ? -1 : 1;
      if (rulerFocus_) {
        // The playhead a frame earlier or later, onto the frames when snapping.
        const int rate = input.document != nullptr ? input.document->FramesPerSecond : 0;
        double time = input.currentTime + frames / static_cast<double>(rate > 0 ? rate : 30);
        if (input.snap) time = NearestFrameTime(time, rate);
        if (Finite(time) && actions_.setCurrentTime) actions_.setCurrentTime(time);
      } else {
        NudgeSelection(input, frames, 0);
      }
      break;
    }
    case Qt::Key_Up:
    case Qt::Key_Down: {
      const int pixels = (event->modifiers() & Qt::ShiftModifier) ? 10 : 1;
      NudgeSelection(input, 0, event->key() == Qt::Key_Up ? pixels : -pixels);
      break;
    }
    default:
      break;
  }
  event->accept();
}

void CurveGraph::NudgeSelection(const CurveGraphInput& input, int frames, int pixels) {
  const int n = DrawnCount(input);
  if (gestures_.Running() || n < 2 || selection_.Empty() || !actions_.moveKeyframes) return;
  const MadKeyframe* keys = input.curve->Keyframes.Data();
  const std::vector<int>& numbers = selection_.Numbers();
  std::vector<CurveGraphActions::KeyMove> moves;
  moves.reserve(numbers.size());
  if (frames != 0) {
    const int rate = input.document != nullptr ? input.document->FramesPerSecond : 0;
    const double frame = 1.0 / (rate > 0 ? rate : 30);
    std::vector<double> times(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) times[static_cast<std::size_t>(i)] = keys[i].Time;
    for (int number : numbers) times[static_cast<std::size_t>(number - 1)] = keys[number - 1].Time + frames * frame;
    // The keyframes keep their order: a move onto or past a neighbour's time
    // (as it is after the move) moves nothing.
    for (int number : numbers) {
      const std::size_t i = static_cast<std::size_t>(number - 1);
      if (!Finite(times[i])) return;
      if (i > 0 && Finite(times[i - 1]) && !(times[i - 1] < times[i])) return;
      if (i + 1 < times.size() && Finite(times[i + 1]) && !(times[i] < times[i + 1])) return;
    }
    for (int number : numbers) {
      moves.push_back({number, times[static_cast<std::size_t>(number - 1)], keys[number - 1].Value});
    }
  } else {
    // A pixel's worth of the plotted value (degrees on a rotation curve),
    // stored as a drag stores it.
    const double step = pixels / LayoutFor(input).mapping.PixelsPerValue();
    for (int number : numbers) {
      const MadKeyframe& key = keys[number - 1];
      const double value = StoredValue(PlottedValue(key.Value, input.rotation) + step, input.rotation);
      if (!Finite(value)) return;
      moves.push_back({number, key.Time, value});
    }
  }
  // The view stays as it is while the curve changes under it.
  if (!ZoomApplies(input)) SetZoom(input, RangeFor(input));
  actions_.moveKeyframes(moves);
  update();
}

void CurveGraph::FrameSelection() {
  const CurveGraphInput input = Input();
  const int n = DrawnCount(input);
  const std::vector<int>& numbers = SelectedKeyframes();
  if (n < 2 || numbers.empty()) {
    FrameAll();
    return;
  }
  std::vector<int> indices;
  indices.reserve(numbers.size());
  for (int number : numbers) indices.push_back(number - 1);
  SetZoom(input, FramedKeyframes(input.curve->Keyframes.Data(), n, indices, input.rotation));
}

void CurveGraph::focusInEvent(QFocusEvent* event) {
  // The frame shows the focus the user gave the graph (a click, Tab), and
  // shows it again when its window comes back; not the focus a window hands
  // the graph when it opens.
  if (event->reason() != Qt::ActiveWindowFocusReason) focusFramed_ = true;
  if (focusFramed_) update(QRegion(rect()).subtracted(rect().adjusted(1, 1, -1, -1)));
}

void CurveGraph::focusOutEvent(QFocusEvent* event) {
  spaceHeld_ = false;
  if (!focusFramed_) return;
  if (event->reason() != Qt::ActiveWindowFocusReason) focusFramed_ = false;
  update(QRegion(rect()).subtracted(rect().adjusted(1, 1, -1, -1)));
}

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
  // Up (away from the user) zooms in: the time around the pointer, or with
  // Ctrl the value; Shift scrolls the time, a tenth of the view a notch.
  if (event->modifiers() & Qt::ShiftModifier) {
    SetZoom(input, Shifted(before, -(before.timeMax - before.timeMin) * kWheelScrollShare * notches / 120.0, 0.0));
    event->accept();
    return;
  }
  const double factor = std::pow(0.5, notches / (120.0 * kWheelStepsPerHalving));
  const bool value = (event->modifiers() & Qt::ControlModifier) != 0;
  SetZoom(input, ZoomedAbout(before, anchor, value ? 1.0 : factor, value ? factor : 1.0));
  // The labels of the new range may move the plot area: keep the anchor under the pointer.
  const CurvePoint drifted = LayoutFor(input).Unmap(at);
  SetZoom(input, Shifted(zoom_->range, anchor.time - drifted.time, anchor.value - drifted.value));
  event->accept();
}

}  // namespace orbel::ui
