// The Animation Curves tab on a curve of 32767 keyframes (a slow wave with
// noise, tangents as the editor computes them), measured as the user feels
// it: from the input event until the window has painted the result.
//
//   Keystroke   one key typed into the Value box (a digit, then Backspace):
//               the value is stored, every tangent recomputed, the graph
//               drawn anew. Goal 2 ms.
//   SliderStep  one step of the keyframe slider by the arrow keys: the boxes
//               show the next keyframe, the graph moves its highlight. Goal 2 ms.
//   FrameAll    a click (press and release) on Frame All after a zoom: the
//               whole curve is shown. Goal 3 ms and one paint of the graph.
//   Undo/Redo   Ctrl+Z, then Ctrl+Y, of one keystroke in the Value box and of
//               a drag of one keyframe in the graph: the keyframe and its
//               tangents back, the boxes and the graph showing them. Goals
//               2 ms (keystroke) and 5 ms (drag), each way.
//   BoxSelect   the release of a selection box over the first half of the
//               keyframes (16383), all of the plot's height: the graph
//               selects them and paints them as selected. Goal 16 ms.
//   DragSelection  one mouse move of a drag of 10,000 selected keyframes: the
//               selection moved by the pointer's offset (its tangents as a
//               drag sets them) and the graph painted. Goal 16 ms.
//   DeleteSelection  Delete with 1,000 selected keyframes: removed as one
//               step, the boxes, the slider and the graph showing the rest.
//               Goal 50 ms.
//   PasteKeyframes  Ctrl+V of 1,000 copied keyframes at the current one's
//               time: read from the clipboard's JSON, put in their places in
//               time (replacing those of the same times) as one step, selected
//               and painted. Goal 50 ms.
//   PlayheadMove  Right or Left after a click on the time axis: the playhead a
//               frame later or earlier, the readout with the curve's value
//               there, painted. Goal 8 ms.
//   History     the heap a history of 10,000 steps holds: keystrokes in the
//               Value and In-Tangent Y boxes by turns, so that none merge.
//               Goal 4 MiB.
//   SceneBuild  one paint of the graph after a change of the view, rendered
//               at 1200x600 into an image like the window's backing store:
//               framed all, zoomed in on a twentieth of the time, and framed
//               all on a screen of twice the density (the part the user waits
//               for when panning). Goal 16 ms.
//
// Each row's label names its goal; the counters give the paints per action.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "MadDocument.h"
#include "ScriptedDialogs.h"
#include "Tangents.h"
#include "curves/CurveGraph.h"
#include "curves/CurvesTab.h"
#include "frmMain.h"

namespace {

using namespace orbel;

constexpr int kKeyframes = 32767;

MadCurve LargeCurve() {
  MadCurve curve;
  curve.Name = "Spine_TranslateY";
  curve.Keyframes.Reserve(kKeyframes);
  unsigned state = 2024;
  for (int k = 0; k < kKeyframes; ++k) {
    state = state * 1103515245u + 12345u;
    MadKeyframe key;
    key.Time = k / 30.0;
    key.Value = std::sin(k / 700.0) * 3.0 + static_cast<double>((state >> 16) % 1000) / 2000.0;
    curve.Keyframes.Append(key);
  }
  curve.KeyframeCount = kKeyframes;
  RecomputeTangents(curve);
  return curve;
}

// The main window on the Animation Curves tab with the large curve picked and
// the slider in the middle.
struct CurvesWindow {
  MadDocument doc;
  ui::ScriptedDialogs dialogs;
  std::unique_ptr<ui::frmMain> window;

  CurvesWindow() {
    doc.Curves.Append(LargeCurve());
    doc.CurveCount = 1;
    window = std::make_unique<ui::frmMain>(doc, dialogs);
    window->resize(1200, 900);
    window->show();
    // The keyboard shortcuts (Ctrl+Z) go to the active window.
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window.get());
    window->sstMain->setCurrentIndex(2);
    QApplication::processEvents();
    window->cboCURVName->SetListIndex(0);
    QTest::keyClick(Tab().sldCURVKeyframes, Qt::Key_End);
    for (int i = 0; i < kKeyframes / 2; i += 1000) QTest::keyClick(Tab().sldCURVKeyframes, Qt::Key_PageDown);
    Settle();
  }
  ui::CurvesTab& Tab() { return *window->curvesTab; }
  ui::CurveGraph& Graph() { return *Tab().picCURVGraph; }
  // Lets Qt deliver what the action left pending until the graph has painted
  // (or nothing is left to do).
  void Painted(int paintsBefore) {
    for (int i = 0; i < 50 && Graph().LastPicture().paints == paintsBefore; ++i) QApplication::processEvents();
    QApplication::processEvents();
  }
  static void Settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
};

void Finish(benchmark::State& state, CurvesWindow& w, int paintsAtStart, int buildsAtStart, const char* goal) {
  const double actions = static_cast<double>(state.iterations());
  state.counters["paints"] = (w.Graph().LastPicture().paints - paintsAtStart) / actions;
  state.counters["rebuilds"] = (w.Graph().LastPicture().sceneBuilds - buildsAtStart) / actions;
  state.SetLabel(goal);
}

void Keystroke(benchmark::State& state) {
  CurvesWindow w;
  QLineEdit* value = w.Tab().txtCURV_Data[1];
  value->setFocus();
  value->end(false);
  const int paints = w.Graph().LastPicture().paints;
  const int builds = w.Graph().LastPicture().sceneBuilds;
  bool digit = true;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    const int before = w.Graph().LastPicture().paints;
    QTest::keyClick(value, digit ? Qt::Key_5 : Qt::Key_Backspace);
    w.Painted(before);
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) * 1e-9);
    digit = !digit;
  }
  Finish(state, w, paints, builds, "goal 2 ms");
}
BENCHMARK(Keystroke)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);

void SliderStep(benchmark::State& state) {
  CurvesWindow w;
  QSlider* slider = w.Tab().sldCURVKeyframes;
  slider->setFocus();
  const int paints = w.Graph().LastPicture().paints;
  const int builds = w.Graph().LastPicture().sceneBuilds;
  int step = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    const int before = w.Graph().LastPicture().paints;
    QTest::keyClick(slider, (step++ / 50) % 2 == 0 ? Qt::Key_Right : Qt::Key_Left);
    w.Painted(before);
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) * 1e-9);
  }
  Finish(state, w, paints, builds, "goal 2 ms");
}
BENCHMARK(SliderStep)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);

void FrameAll(benchmark::State& state) {
  CurvesWindow w;
  auto* button = w.Graph().findChild<QToolButton*>(QStringLiteral("cmdCURVGraphFrame"));
  const QPoint centre = button->rect().center();
  ui::CurveRange zoomed = w.Graph().VisibleRange();
  zoomed.timeMax = zoomed.timeMin + (zoomed.timeMax - zoomed.timeMin) / 8.0;
  int paints = 0;
  int builds = 0;
  for (auto _ : state) {
    // Not timed: zoom in, and let the zoomed view paint.
    w.Graph().SetVisibleRange(zoomed);
    w.Painted(w.Graph().LastPicture().paints);
    CurvesWindow::Settle();
    const int paintsBefore = w.Graph().LastPicture().paints;
    const int buildsBefore = w.Graph().LastPicture().sceneBuilds;
    QElapsedTimer timer;
    timer.start();
    QTest::mousePress(button, Qt::LeftButton, {}, centre);
    QTest::mouseRelease(button, Qt::LeftButton, {}, centre);
    w.Painted(paintsBefore);
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) * 1e-9);
    CurvesWindow::Settle();  // a late paint would count too
    paints += w.Graph().LastPicture().paints - paintsBefore;
    builds += w.Graph().LastPicture().sceneBuilds - buildsBefore;
  }
  state.counters["paints"] = paints / static_cast<double>(state.iterations());
  state.counters["rebuilds"] = builds / static_cast<double>(state.iterations());
  state.SetLabel("goal 3 ms, 1 paint");
}
BENCHMARK(FrameAll)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);

void BoxSelect(benchmark::State& state) {
  CurvesWindow w;
  ui::CurveGraph& graph = w.Graph();
  const QRectF plot = graph.PlotRect();
  // From the top left corner of the plot to the bottom, halfway across the keyframes.
  const QPointF from(plot.left() + 1, plot.top() + 1);
  const QPointF to((graph.KeyframePixel(kKeyframes / 2)->x() + graph.KeyframePixel(kKeyframes / 2 + 1)->x()) / 2.0,
                   plot.bottom() - 1);
  const auto mouse = [&](QEvent::Type type, QPointF where) {
    QMouseEvent event(type, where, graph.mapToGlobal(where), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&graph, &event);
  };
  int paints = 0;
  int builds = 0;
  std::size_t selected = 0;
  for (auto _ : state) {
    // Not timed: the press and the drag, painted.
    mouse(QEvent::MouseButtonPress, from);
    mouse(QEvent::MouseMove, (from + to) / 2.0);
    mouse(QEvent::MouseMove, to);
    w.Painted(graph.LastPicture().paints);
    CurvesWindow::Settle();
    const int paintsBefore = graph.LastPicture().paints;
    const int buildsBefore = graph.LastPicture().sceneBuilds;
    QElapsedTimer timer;
    timer.start();
    mouse(QEvent::MouseButtonRelease, to);
    w.Painted(paintsBefore);
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) * 1e-9);
    CurvesWindow::Settle();
    paints += graph.LastPicture().paints - paintsBefore;
    builds += graph.LastPicture().sceneBuilds - buildsBefore;
    selected = graph.SelectedKeyframes().size();
  }
  if (selected != static_cast<std::size_t>(kKeyframes / 2)) {
    state.SkipWithError("the box did not select half the keyframes");
    return;
  }
  state.counters["paints"] = paints / static_cast<double>(state.iterations());
  state.counters["rebuilds"] = builds / static_cast<double>(state.iterations());
  state.counters["selected"] = static_cast<double>(selected);
  state.counters["drawn"] = graph.LastPicture().selectedDrawn;
  state.SetLabel("goal 16 ms");
}
BENCHMARK(BoxSelect)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);

// The keyframes `count` around the middle of the curve, selected.
std::vector<int> SelectMiddle(ui::CurveGraph& graph, int count) {
  std::vector<int> numbers;
  for (int k = kKeyframes / 2 - count / 2; static_cast<int>(numbers.size()) < count; ++k) numbers.push_back(k + 1);
  graph.SelectKeyframes(numbers);
  return numbers;
}

void SendMouse(ui::CurveGraph& graph, QEvent::Type type, QPointF where) {
  QMouseEvent event(type, where, graph.mapToGlobal(where), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&graph, &event);
}

void DragSelection(benchmark::State& state) {
  CurvesWindow w;
  ui::CurveGraph& graph = w.Graph();
  SelectMiddle(graph, 10000);
  CurvesWindow::Settle();
  const QPointF from = *graph.KeyframePixel(kKeyframes / 2);
  // Not timed: the press on a selected keyframe and the move that begins the drag.
  SendMouse(graph, QEvent::MouseButtonPress, from);
  SendMouse(graph, QEvent::MouseMove, from + QPointF(6, -6));
  w.Painted(graph.LastPicture().paints);
  const int paints = graph.LastPicture().paints;
  const int builds = graph.LastPicture().sceneBuilds;
  int step = 0;
  for (auto _ : state) {
    // Back and forth by a few pixels, both axes.
    const double d = 4.0 + (step++ % 8);
    const int before = graph.LastPicture().paints;
    QElapsedTimer timer;
    timer.start();
    SendMouse(graph, QEvent::MouseMove, from + QPointF(d, -d));
    w.Painted(before);
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) * 1e-9);
  }
  SendMouse(graph, QEvent::MouseButtonRelease, from + QPointF(4, -4));
  CurvesWindow::Settle();
  if (w.window->History().count() != 1 || w.window->History().undoText() != QStringLiteral("Drag of Keyframes")) {
    state.SkipWithError("the drag was not one step of the selection");
    return;
  }
  Finish(state, w, paints, builds, "goal 16 ms");
  state.counters["selected"] = static_cast<double>(graph.SelectedKeyframes().size());
}
BENCHMARK(DragSelection)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);

void DeleteSelection(benchmark::State& state) {
  CurvesWindow w;
  ui::CurveGraph& graph = w.Graph();
  graph.setFocus();
  CurvesWindow::Settle();
  const int paints = graph.LastPicture().paints;
  const int builds = graph.LastPicture().sceneBuilds;
  for (auto _ : state) {
    SelectMiddle(graph, 1000);
    CurvesWindow::Settle();
    const int before = graph.LastPicture().paints;
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(&graph, Qt::Key_Delete);
    w.Painted(before);
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) * 1e-9);
    if (w.doc.Curves(1).KeyframeCount != kKeyframes - 1000) {
      state.SkipWithError("Delete did not remove the 1000 selected keyframes");
      return;
    }
    // Not timed: the keyframes back.
    w.window->History().undo();
    CurvesWindow::Settle();
  }
  Finish(state, w, paints, builds, "goal 50 ms");
}
BENCHMARK(DeleteSelection)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);

void PasteKeyframes(benchmark::State& state) {
  CurvesWindow w;
  ui::CurveGraph& graph = w.Graph();
  graph.setFocus();
  // Not timed: 1,000 keyframes from the first quarter of the curve copied.
  std::vector<int> numbers;
  for (int k = kKeyframes / 4; k < kKeyframes / 4 + 1000; ++k) numbers.push_back(k);
  graph.SelectKeyframes(numbers);
  QTest::keyClick(&graph, Qt::Key_C, Qt::ControlModifier);
  CurvesWindow::Settle();
  const int paints = graph.LastPicture().paints;
  const int builds = graph.LastPicture().sceneBuilds;
  for (auto _ : state) {
    const int before = graph.LastPicture().paints;
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(&graph, Qt::Key_V, Qt::ControlModifier);
    w.Painted(before);
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) * 1e-9);
    if (graph.SelectedKeyframes().size() != 1000) {
      state.SkipWithError("the paste did not select 1000 keyframes");
      return;
    }
    // Not timed: the curve as it was.
    w.window->History().undo();
    CurvesWindow::Settle();
  }
  Finish(state, w, paints, builds, "goal 50 ms");
}
BENCHMARK(PasteKeyframes)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);

void PlayheadMove(benchmark::State& state) {
  CurvesWindow w;
  ui::CurveGraph& graph = w.Graph();
  // Not timed: a click on the time axis, which gives the arrows to the playhead.
  const QRectF axis = graph.TimeAxisRect();
  const QPointF at(axis.center().x(), axis.center().y());
  SendMouse(graph, QEvent::MouseButtonPress, at);
  SendMouse(graph, QEvent::MouseButtonRelease, at);
  CurvesWindow::Settle();
  const int paints = graph.LastPicture().paints;
  const int builds = graph.LastPicture().sceneBuilds;
  int step = 0;
  for (auto _ : state) {
    const int before = graph.LastPicture().paints;
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(&graph, (step++ / 20) % 2 == 0 ? Qt::Key_Right : Qt::Key_Left);
    w.Painted(before);
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) * 1e-9);
  }
  if (w.window->History().canUndo()) {
    state.SkipWithError("moving the playhead changed the document");
    return;
  }
  Finish(state, w, paints, builds, "goal 8 ms");
}
BENCHMARK(PlayheadMove)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);

// A keystroke or a drag, then Ctrl+Z and Ctrl+Y in turn; the timed one of
// the two is `undo`, the other puts the step back for the next round.
enum class Step { kKeystroke = 0, kDrag = 1 };

void UndoRedo(benchmark::State& state, bool undo) {
  const auto step = static_cast<Step>(state.range(0));
  CurvesWindow w;
  QLineEdit* value = w.Tab().txtCURV_Data[1];
  if (step == Step::kKeystroke) {
    value->setFocus();
    value->end(false);
    QTest::keyClick(value, Qt::Key_5);
  } else {
    const int number = w.Tab().sldCURVKeyframes->value();
    const QPointF at = *w.Graph().KeyframePixel(number);
    const auto mouse = [&](QEvent::Type type, QPointF where) {
      QMouseEvent event(type, where, w.Graph().mapToGlobal(where),
                        type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(&w.Graph(), &event);
    };
    mouse(QEvent::MouseButtonPress, at);
    for (int i = 1; i <= 5; ++i) mouse(QEvent::MouseMove, at + QPointF(2.0 * i, -3.0 * i));
    mouse(QEvent::MouseButtonRelease, at + QPointF(10, -15));
    value->setFocus();  // the keys where a user would press them next
  }
  CurvesWindow::Settle();
  if (w.window->History().count() != 1) {
    state.SkipWithError("the step was not recorded");
    return;
  }
  const auto press = [&](bool takeBack) {
    QTest::keyClick(QApplication::focusWidget(), takeBack ? Qt::Key_Z : Qt::Key_Y, Qt::ControlModifier);
  };
  const int paints = w.Graph().LastPicture().paints;
  const int builds = w.Graph().LastPicture().sceneBuilds;
  double handling = 0;
  for (auto _ : state) {
    for (const bool takeBack : {true, false}) {
      const int before = w.Graph().LastPicture().paints;
      QElapsedTimer timer;
      timer.start();
      press(takeBack);
      const double handled = static_cast<double>(timer.nsecsElapsed()) * 1e-9;
      w.Painted(before);
      if (takeBack == undo) {
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) * 1e-9);
        handling += handled;
      }
    }
  }
  // The share of the figure spent in the key's handlers, before Qt paints.
  state.counters["key_ms"] = benchmark::Counter(handling * 1e3, benchmark::Counter::kAvgIterations);
  if (!w.window->History().canUndo()) state.SkipWithError("the step was not made again");
  Finish(state, w, paints, builds, step == Step::kKeystroke ? "goal 2 ms" : "goal 5 ms");
  state.counters["paints"] = state.counters["paints"] / 2.0;  // per undo or redo
  state.counters["rebuilds"] = state.counters["rebuilds"] / 2.0;
}

void Undo(benchmark::State& state) { UndoRedo(state, true); }
void Redo(benchmark::State& state) { UndoRedo(state, false); }
BENCHMARK(Undo)->ArgName("drag")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK(Redo)->ArgName("drag")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);

// The heap in use, as the allocator counts it.
std::size_t HeapInUse() { return mallinfo2().uordblks; }

void History(benchmark::State& state) {
  constexpr int kSteps = 10000;
  CurvesWindow w;
  QLineEdit* boxes[] = {w.Tab().txtCURV_Data[1], w.Tab().txtCURV_Tangents[1]};
  for (auto _ : state) {
    // One round of keystrokes first, so that the boxes, the graph and the
    // stack have grown their own buffers before the count starts.
    for (int i = 0; i < 2; ++i) {
      boxes[i]->setFocus();
      boxes[i]->end(false);
      QTest::keyClick(boxes[i], Qt::Key_1);
    }
    CurvesWindow::Settle();
    const int stepsBefore = w.window->History().count();
    const std::size_t heapBefore = HeapInUse();
    for (int i = 0; i < kSteps; ++i) {
      QLineEdit* box = boxes[i % 2];
      box->setFocus();
      box->end(false);
      // Two digits added, then two taken off: the texts stay short.
      QTest::keyClick(box, i % 4 < 2 ? Qt::Key_3 : Qt::Key_Backspace);
    }
    CurvesWindow::Settle();
    const double bytes = static_cast<double>(HeapInUse()) - static_cast<double>(heapBefore);
    const int steps = w.window->History().count() - stepsBefore;
    if (steps != kSteps) {
      state.SkipWithError("the keystrokes merged or were not recorded");
      return;
    }
    state.counters["MiB"] = bytes / (1024.0 * 1024.0);
    state.counters["bytes_per_step"] = bytes / steps;
  }
  state.SetLabel("10000 steps, goal 4 MiB");
}
BENCHMARK(History)->Iterations(1)->Unit(benchmark::kMillisecond);

enum View { kFramed = 0, kZoomed = 1, kFramedDense = 2 };

void SceneBuild(benchmark::State& state) {
  static const MadCurve curve = LargeCurve();
  const auto view = static_cast<View>(state.range(0));
  ui::CurveGraph graph;
  graph.SetSource([] {
    ui::CurveGraphInput input;
    input.curve = &curve;
    input.listIndex = 0;
    input.shownName = curve.Name;
    input.current = kKeyframes / 2;
    return input;
  });
  graph.resize(1200, 600);
  const double ratio = view == kFramedDense ? 2.0 : 1.0;
  QImage image(graph.size() * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  ui::CurveRange range = graph.VisibleRange();
  if (view == kZoomed) {
    const double middle = (range.timeMin + range.timeMax) / 2.0;
    const double twentieth = (range.timeMax - range.timeMin) / 40.0;
    range.timeMin = middle - twentieth;
    range.timeMax = middle + twentieth;
  }
  graph.render(&image);  // the first paint lays out the fonts and the frame button
  // Two views a hair apart, so that every paint draws the plot anew.
  ui::CurveRange other = range;
  other.valueMin += (range.valueMax - range.valueMin) * 1e-6;
  bool flip = false;
  for (auto _ : state) {
    graph.SetVisibleRange((flip = !flip) ? other : range);
    graph.render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
  const ui::CurveGraph::Picture& picture = graph.LastPicture();
  state.counters["points"] = static_cast<double>(picture.points.size());
  state.counters["marks"] = picture.markers;
  state.SetLabel(std::string(view == kFramed   ? "framed all"
                             : view == kZoomed ? "zoomed in"
                                               : "framed all, 2x density") +
                 ", goal 16 ms");
}
BENCHMARK(SceneBuild)->Arg(kFramed)->Arg(kZoomed)->Arg(kFramedDense)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
