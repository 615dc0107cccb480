#pragma once

// What the widget benchmarks wait for: the paint that shows the result of an
// input event.

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

namespace orbel::bench {

// Counts the paint events that reach a widget or any widget inside it.
class PaintWatch : public QObject {
 public:
  PaintWatch() { qApp->installEventFilter(this); }
  ~PaintWatch() override { qApp->removeEventFilter(this); }
  void Watch(QWidget* target) {
    target_ = target;
    paints_ = 0;
  }
  int Paints() const { return paints_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && target_ != nullptr && watched->isWidgetType()) {
      auto* widget = static_cast<QWidget*>(watched);
      if (widget == target_ || target_->isAncestorOf(widget)) ++paints_;
    }
    return false;
  }

 private:
  QWidget* target_ = nullptr;
  int paints_ = 0;
};

}  // namespace orbel::bench
