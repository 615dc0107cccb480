#pragma once

#include <QObject>
#include <functional>

class QSlider;

namespace orbel::ui {

// The keyframe slider. Its value is the user's: every move by the user
// (dragging, a click on the track, keys, the wheel) runs the scroll handler.
// The program only sets the range, and the slider keeps its value inside it:
// lowering the maximum below the value or raising the minimum above it moves
// the value to that bound, without running the handler.
class Slider : public QObject {
 public:
  explicit Slider(QSlider* widget);

  std::function<void()> onScroll;

  int Min() const;
  int Max() const;
  int Value() const;
  void SetMin(int value);
  void SetMax(int value);
  // Moves the slider as the user would (a click on the graph's keyframe, the
  // undo history showing where a step was): runs the scroll handler when
  // the value changes.
  void MoveTo(int value);

  QSlider* Widget() const { return widget_; }

 private:
  QSlider* widget_;
};

}  // namespace orbel::ui
