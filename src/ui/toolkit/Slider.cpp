#include "Slider.h"

#include <QSignalBlocker>
#include <QSlider>

namespace orbel::ui {

Slider::Slider(QSlider* widget) : widget_(widget) {
  // Range changes from code are made with signals blocked, so a value change
  // seen here is always the user's.
  connect(widget_, &QSlider::valueChanged, this, [this](int) {
    if (onScroll) onScroll();
  });
}

int Slider::Min() const { return widget_->minimum(); }
int Slider::Max() const { return widget_->maximum(); }
int Slider::Value() const { return widget_->value(); }

void Slider::SetMin(int value) {
  const QSignalBlocker quiet(widget_);
  // QSlider raises the maximum along with a minimum above it; the bounds stay ordered.
  widget_->setMinimum(value);
}

void Slider::MoveTo(int value) { widget_->setValue(value); }

void Slider::SetMax(int value) {
  const QSignalBlocker quiet(widget_);
  widget_->setMaximum(value);
}

}  // namespace orbel::ui
