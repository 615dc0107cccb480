#pragma once

#include <QFrame>
#include <QScrollArea>
#include <QScrollBar>
#include <QSize>
#include <QWidget>

namespace orbel::ui {

// The boxes above a view of a tab, scrolled up and down when the user gives
// the view more of the height than the boxes need. It asks for the height
// the boxes ask for as they are now (styled, filled), is as wide as they need
// so that they never scroll sideways, and is a few lines high at least.
class BoxPane : public QScrollArea {
 public:
  explicit BoxPane(QWidget* boxes) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(boxes);
  }

  QSize sizeHint() const override { return widget()->sizeHint() + Frame(); }
  QSize minimumSizeHint() const override {
    return QSize(widget()->minimumSizeHint().width() + verticalScrollBar()->sizeHint().width(),
                 fontMetrics().height() * 3) +
           Frame();
  }

 private:
  QSize Frame() const { return QSize(2 * frameWidth(), 2 * frameWidth()); }
};

}  // namespace orbel::ui
