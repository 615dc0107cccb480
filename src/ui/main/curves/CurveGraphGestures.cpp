// The mouse, the keys and the wheel in the curve graph: picking and dragging
// keyframes and handles, panning, zooming and Escape.

#include <QKeyEvent>
#include <QMouseEvent>
#include <QSlider>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "CurveGraphView.h"
#include "HermiteCurve.h"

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
