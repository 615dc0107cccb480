#pragma once

// The main window on the Animation Curves tab, with the mouse and keys of a
// user on its curve graph.

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "UserActions.h"
#include "WindowTesting.h"
#include "curves/CurveGraph.h"
#include "curves/CurvesTab.h"
#include "frmMain.h"

namespace orbel::test {

// Whether two keyframes are the same bit for bit, -0.0 and NaN payloads included.
inline bool SameBits(const MadKeyframe& a, const MadKeyframe& b) {
  return std::bit_cast<std::array<std::uint64_t, 4>>(a) == std::bit_cast<std::array<std::uint64_t, 4>>(b);
}

class CurveGraphWindow : public WindowOnTab {
 public:
  using CurvesTab = ui::CurvesTab;
  using CurveGraph = ui::CurveGraph;

  // The keyframes of curve `curve` (1-based) as they are now.
  std::vector<MadKeyframe> Keys(int curve = 1) {
    const MadCurve& c = doc_.Curves(curve);
    return std::vector<MadKeyframe>(c.Keyframes.begin(), c.Keyframes.end());
  }
  // Shift+clicks on these keyframes of the curve shown, after a click on the first.
  void Select(const std::vector<int>& numbers) {
    Click(At(numbers.front()));
    for (std::size_t i = 1; i < numbers.size(); ++i) Click(At(numbers[i]), Qt::ShiftModifier);
    ASSERT_EQ(Graph().SelectedKeyframes(), numbers);
  }

  CurvesTab& Tab() { return *window_->curvesTab; }
  CurveGraph& Graph() { return *Tab().picCURVGraph; }
  QSlider* Slider() { return Tab().sldCURVKeyframes; }
  static void Settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
  void Pick(int index) {
    PickEntry(Tab().cboCURVName, index);
    Settle();
  }
  QPointF At(int number) { return *Graph().KeyframePixel(number); }
  // Halfway between keyframes `number` and `number` + 1, across.
  double Between(int number) { return (At(number).x() + At(number + 1).x()) / 2.0; }

  // Mouse events on the graph as the window system delivers them, with the
  // buttons and keys held at that moment.
  void Mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = {}) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, at, Graph().mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                      modifiers);
    QApplication::sendEvent(&Graph(), &event);
    Settle();
  }
  // The pointer moved over the graph with no button down.
  void HoverAt(QPointF at, Qt::KeyboardModifiers modifiers = {}) {
    QMouseEvent event(QEvent::MouseMove, at, Graph().mapToGlobal(at), Qt::NoButton, Qt::NoButton, modifiers);
    QApplication::sendEvent(&Graph(), &event);
    Settle();
  }
  void Click(QPointF at, Qt::KeyboardModifiers modifiers = {}) {
    Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, modifiers);
    Mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, modifiers);
  }
  void Drag(QPointF from, QPointF to, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = {}) {
    Mouse(QEvent::MouseButtonPress, from, button, modifiers);
    Mouse(QEvent::MouseMove, (from + to) / 2.0, button, modifiers);
    Mouse(QEvent::MouseMove, to, button, modifiers);
    Mouse(QEvent::MouseButtonRelease, to, button, modifiers);
  }
  void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(&Graph(), key, modifiers);
    Settle();
  }
  void Wheel(QPointF at, int delta) {
    QWheelEvent wheel(at, Graph().mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, {}, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(&Graph(), &wheel);
    Settle();
  }
  QImage Shot() { return Graph().grab().toImage(); }
};

}  // namespace orbel::test
