#pragma once

namespace orbel::ui {

// The gestures of the curve graph as a small state machine, free of any
// widget: which gesture a press starts, when a press becomes a drag, and what
// a release or Escape ends. The graph does what each state means.
//
//   Idle       nothing runs.
//   Click      a left press on a keyframe; past the drag threshold it is a Move.
//   Box        a left press on the background: dragged, a selection box.
//   Move       a keyframe dragged, or the selection with it.
//   Scale      a left press on an edge of the selection's box: dragged, a scale.
//   Handle     a left press on a tangent handle of the current or a selected keyframe.
//   Pan        a middle press in the plot, or a left one with Space held.
//   Scrub      a left press on the time axis or the marker strip's background:
//              the playhead follows the pointer.
//   Marker     a left press on a marker's bar in the strip: dragged, its times.
//   Cancelled  Escape took the gesture back; the button is still down.
class CurveGestures {
 public:
  enum class State { Idle, Click, Box, Move, Scale, Handle, Pan, Scrub, Marker, Cancelled };
  enum class Button { Left, Middle, Other };
  // What lies under the pointer where the button goes down.
  enum class Target { Outside, Background, Keyframe, Handle, ScaleEdge, Legend, Ruler, MarkerBar };

  // How far (the sum of both axes, in pixels) the pointer moves before a
  // press is a drag: a click that wanders a pixel or two is no drag.
  static constexpr double kDragThreshold = 3.0;

  State Current() const { return state_; }
  // A gesture runs: the button is down and Escape did not take it back.
  bool Running() const { return state_ != State::Idle && state_ != State::Cancelled; }
  // The pointer went past the threshold since the last press (also after
  // the release).
  bool Dragged() const { return dragged_; }

  // A button went down on `target`, `panKey` (Space) held or not; ends what ran.
  State Press(Button button, Target target, bool panKey);
  // The pointer is (dx, dy) from where the button went down. True when this
  // move begins the drag: the first one past the threshold.
  bool Move(double dx, double dy);
  // The button came up: the state that ended (Cancelled when Escape took it
  // back). Afterwards nothing runs.
  State Release();
  // Escape: the state it took back, Idle when nothing ran.
  State Cancel();

 private:
  State state_ = State::Idle;
  bool dragged_ = false;
};

}  // namespace orbel::ui
