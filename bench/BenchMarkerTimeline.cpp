// The marker timeline of the Animation Markers tab with 32767 markers (three
// joint maps each), measured from the input event until the window has
// painted: a Shift+wheel notch that scrolls the rows, a Ctrl+wheel notch that
// zooms the times, a click on a row that picks its marker (the marker's whole
// display chain runs), one mouse move of a drag of a bar (the marker's times
// set anew, its boxes shown) and a click on the ruler that moves the
// playhead. Goal: 16 ms each.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTest>
#include <QUndoStack>
#include <QWheelEvent>
#include <memory>
#include <string>

#include "MadDocument.h"
#include "ScriptedDialogs.h"
#include "frmMain.h"
#include "markers/MarkerTimeline.h"
#include "markers/MarkersTab.h"

namespace {

using namespace orbel;

constexpr int kMarkers = 32767;

MadDocument ManyMarkers() {
  MadDocument doc;
  for (int m = 1; m <= kMarkers; ++m) {
    MadMarker marker;
    marker.Name = "Marker_" + std::to_string(m);
    marker.StartTime = static_cast<float>(m % 500) * 0.25f;
    marker.EndTime = marker.StartTime + 2.0f + static_cast<float>(m % 7);
    marker.LoopStartTime = marker.StartTime + 0.5f;
    marker.LoopEndTime = marker.EndTime - 0.5f;
    for (int j = 0; j < 3; ++j) {
      MadJointMap jointMap;
      jointMap.Name = "Joint_" + std::to_string((m * 3 + j) % 2000);
      jointMap.IndexCount = 1;
      jointMap.ChannelIndices.Append(0);
      marker.JointMaps.Append(std::move(jointMap));
    }
    marker.JointCount = 3;
    doc.Markers.Append(std::move(marker));
  }
  doc.MarkerCount = kMarkers;
  doc.JointMapCount = 3 * kMarkers;
  doc.IndexCount = 3 * kMarkers;
  return doc;
}

struct MarkersWindow {
  MadDocument doc = ManyMarkers();
  ui::ScriptedDialogs dialogs;
  std::unique_ptr<ui::frmMain> window;

  MarkersWindow() {
    window = std::make_unique<ui::frmMain>(doc, dialogs);
    window->resize(1200, 900);
    window->show();
    window->sstMain->setCurrentIndex(1);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
  ui::MarkerTimeline& Timeline() { return *window->markersTab->picMARKTimeline; }
  void Painted(int before) {
    for (int i = 0; i < 50 && Timeline().LastPicture().paints == before; ++i) QApplication::processEvents();
    QApplication::processEvents();
  }
};

void Wheel(ui::MarkerTimeline& timeline, int delta, Qt::KeyboardModifiers modifiers) {
  const QPointF at = timeline.rect().center();
  QWheelEvent wheel(at, timeline.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(&timeline, &wheel);
}

// Arg 0: scroll, 1: zoom.
void TimelineWheel(benchmark::State& state) {
  MarkersWindow w;
  const bool zoom = state.range(0) == 1;
  int notch = 0;
  for (auto _ : state) {
    const int before = w.Timeline().LastPicture().paints;
    // Down and up again, so that the rows and times stay in range.
    const int delta = (notch++ / 20) % 2 == 0 ? -120 : 120;
    QElapsedTimer timer;
    timer.start();
    Wheel(w.Timeline(), delta, zoom ? Qt::ControlModifier : Qt::ShiftModifier);
    w.Painted(before);
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) * 1e-9);
  }
  state.counters["rows"] = static_cast<double>(w.Timeline().LastPicture().rows.size());
  state.SetLabel(zoom ? "zoom, goal 16 ms" : "scroll, goal 16 ms");
}
BENCHMARK(TimelineWheel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);

void TimelinePick(benchmark::State& state) {
  MarkersWindow w;
  w.Timeline().ScrollToRow(kMarkers / 2);
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  int row = 0;
  for (auto _ : state) {
    const int before = w.Timeline().LastPicture().paints;
    const QPoint at = w.Timeline().RowRect(w.Timeline().FirstRow() + (row++ % 10)).center().toPoint();
    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(&w.Timeline(), Qt::LeftButton, {}, at);
    w.Painted(before);
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) * 1e-9);
  }
  state.SetLabel("click a row, goal 16 ms");
}
BENCHMARK(TimelinePick)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);

void Mouse(ui::MarkerTimeline& timeline, QEvent::Type type, QPointF at) {
  const bool move = type == QEvent::MouseMove;
  QMouseEvent event(type, at, timeline.mapToGlobal(at), move ? Qt::NoButton : Qt::LeftButton,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&timeline, &event);
}

// The body of a bar in the middle of the list dragged back and forth, each
// move three pixels from the last; the drag snaps to frames, as by default.
void TimelineBarDrag(benchmark::State& state) {
  MarkersWindow w;
  w.Timeline().ScrollToRow(kMarkers / 2);
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  const int row = w.Timeline().FirstRow() + 3;
  const ui::MarkerTimeline::Row& drawn =
      w.Timeline().LastPicture().rows.at(static_cast<std::size_t>(row - w.Timeline().FirstRow()));
  const QPointF from = drawn.bar.center() - QPointF(0.0, drawn.bar.height() / 4.0);
  Mouse(w.Timeline(), QEvent::MouseButtonPress, from);
  w.Painted(w.Timeline().LastPicture().paints);
  int step = 0;
  for (auto _ : state) {
    const int before = w.Timeline().LastPicture().paints;
    const int phase = step++ % 40;
    const double dx = 3.0 * (phase < 20 ? phase : 40 - phase);
    QElapsedTimer timer;
    timer.start();
    Mouse(w.Timeline(), QEvent::MouseMove, from + QPointF(dx + 4.0, 0.0));
    w.Painted(before);
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) * 1e-9);
  }
  Mouse(w.Timeline(), QEvent::MouseButtonRelease, from);
  state.counters["steps"] = static_cast<double>(w.window->History().count());
  state.SetLabel("one move of a bar drag, goal 16 ms");
}
BENCHMARK(TimelineBarDrag)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);

// Clicks on the ruler at ten places in turn, each moving the playhead.
void TimelineRulerClick(benchmark::State& state) {
  MarkersWindow w;
  w.Timeline().ScrollToRow(kMarkers / 2);
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  const QRectF ruler = w.Timeline().RulerRect();
  int click = 0;
  for (auto _ : state) {
    const int before = w.Timeline().LastPicture().paints;
    const QPoint at(static_cast<int>(ruler.left() + ruler.width() * (0.05 + 0.09 * (click++ % 10))),
                    static_cast<int>(ruler.center().y()));
    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(&w.Timeline(), Qt::LeftButton, {}, at);
    w.Painted(before);
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) * 1e-9);
  }
  state.SetLabel("click on the ruler, goal 16 ms");
}
BENCHMARK(TimelineRulerClick)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);

}  // namespace
