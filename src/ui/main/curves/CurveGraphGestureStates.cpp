/*
 * Decides which gesture a mouse press starts, when it becomes a drag and which state it ends in,
 * for the graph to act on.
 */
#include <cmath>
#include <utility>

#include "CurveGraphGestures.h"

namespace orbel::ui {

CurveGestures::State CurveGestures::Press(Button button, Target target, bool panKey) {
  dragged_ = false;
  state_ = State::Idle;
  if (target == Target::Outside) return state_;
  if (target == Target::Ruler || target == Target::MarkerBar) {
    // Outside the plot: no pan there.
    if (button == Button::Left) state_ = target == Target::Ruler ? State::Scrub : State::Marker;
    return state_;
  }
  // Tested before the target, so a pan can start on top of a keyframe or handle.
  if (button == Button::Middle || (button == Button::Left && panKey)) {
    state_ = State::Pan;
  } else if (button == Button::Left) {
    switch (target) {
      case Target::Keyframe:
        state_ = State::Click;
        break;
      case Target::Handle:
        state_ = State::Handle;
        break;
      case Target::ScaleEdge:
        state_ = State::Scale;
        break;
      case Target::Background:
        state_ = State::Box;
        break;
      default:  // the legend picks its curve at once
        break;
    }
  }
  return state_;
}

bool CurveGestures::Move(double dx, double dy) {
  if (!Running() || dragged_) return false;
  // The two distances add up: 2 across and 1 down count as 3. Negated so that NaN is no drag
  // either.
  if (!(std::abs(dx) + std::abs(dy) >= kDragThreshold)) return false;
  dragged_ = true;
  if (state_ == State::Click) state_ = State::Move;
  return true;
}

// Leaves dragged_ alone: the caller still reads it afterwards to tell a drawn box from a click.
CurveGestures::State CurveGestures::Release() { return std::exchange(state_, State::Idle); }

CurveGestures::State CurveGestures::Cancel() {
  if (!Running()) return State::Idle;
  // Cancelled rather than Idle, so the later Release returns a state that ends no click or box.
  return std::exchange(state_, State::Cancelled);
}

}  // namespace orbel::ui
