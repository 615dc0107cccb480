// User actions on the large document of BigDocument.h, measured as the user
// feels them: from the input event until the window has painted the result.
// Each run sends the mouse click or key press to the shown window, then lets
// Qt handle everything it posted until the paint of the changed tab has been
// delivered; the time of that whole span is the figure.
//
//   SwitchTab/N      a click on tab N of the shown window (from the tab before
//                    it), which refills every list
//   PickWideMarker   the Down key on the marker list, onto the marker of 1000
//                    joint maps with 30 channel indices each
//   StartUp          a new window opening the big file (Form_Load with its path)
//                    until its first paint
//
// Each line shows its goal in the goal_ms column. The window has the size it
// opens with (720 x 520) unless ORBEL_BENCH_WINDOW=WIDTHxHEIGHT says otherwise.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "BigDocument.h"
#include "MadWriter.h"
#include "PaintWatch.h"
#include "ScriptedDialogs.h"
#include "frmMain.h"
#include "markers/MarkersTab.h"

namespace {

using namespace orbel;
using Clock = std::chrono::steady_clock;

using bench::PaintWatch;

// Handles what the input left to do until the watched widget has painted.
bool AwaitPaint(const PaintWatch& watch) {
  for (int round = 0; round < 1000; ++round) {
    QApplication::processEvents();
    if (watch.Paints() > 0) return true;
  }
  return false;
}

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void Settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

MadDocument& SharedDocument() {
  static MadDocument doc = bench::BigDocument();
  return doc;
}

struct ShownWindow {
  explicit ShownWindow(int tab) : window(SharedDocument(), dialogs) {
    // The size the window opens with, unless ORBEL_BENCH_WINDOW asks for
    // another as WIDTHxHEIGHT.
    const QStringList size = qEnvironmentVariable("ORBEL_BENCH_WINDOW").split(QLatin1Char('x'));
    if (size.size() == 2) window.resize(size[0].toInt(), size[1].toInt());
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    window.sstMain->setCurrentIndex(tab);
    window.PopulateControls();
    Settle();
  }
  ui::ScriptedDialogs dialogs;
  ui::frmMain window;
};

void ClickTab(ui::frmMain& window, int tab) {
  QTabBar* bar = window.sstMain->tabBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
}

void SwitchTab(benchmark::State& state) {
  const int to = static_cast<int>(state.range(0));
  const int from = (to + 2) % 3;
  ShownWindow shown(from);
  ui::frmMain& window = shown.window;
  PaintWatch watch;
  double handling = 0;
  for (auto _ : state) {
    ClickTab(window, from);
    Settle();
    watch.Watch(window.sstMain->widget(to));
    const Clock::time_point start = Clock::now();
    ClickTab(window, to);
    handling += Seconds(start);
    const bool painted = AwaitPaint(watch);
    state.SetIterationTime(Seconds(start));
    if (!painted || window.sstMain->currentIndex() != to) {
      state.SkipWithError("the tab did not change or did not paint");
      break;
    }
  }
  state.counters["goal_ms"] = 10;
  // The share of the figure spent in the click itself (the handlers), before Qt lays out and paints.
  state.counters["click_ms"] = benchmark::Counter(handling * 1e3, benchmark::Counter::kAvgIterations);
  state.SetLabel("to " + window.sstMain->tabText(to).toStdString());
}
BENCHMARK(SwitchTab)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);

void PickWideMarker(benchmark::State& state) {
  ShownWindow shown(1);
  ui::frmMain& window = shown.window;
  QComboBox* markers = window.markersTab->cboMARKName;
  PaintWatch watch;
  double handling = 0;
  for (auto _ : state) {
    window.cboMARKName->SetListIndex(bench::kWideMarker - 2);  // the marker before it
    Settle();
    watch.Watch(window.markersTab);
    const Clock::time_point start = Clock::now();
    QTest::keyClick(markers, Qt::Key_Down);
    handling += Seconds(start);
    const bool painted = AwaitPaint(watch);
    state.SetIterationTime(Seconds(start));
    if (!painted || window.cboMARKName->ListIndex() != bench::kWideMarker - 1 ||
        window.markersTab->cboMARKJointName->count() != bench::kWideJointMaps ||
        window.markersTab->cboMARKJointName->currentIndex() != 0 ||
        window.markersTab->cboMARKJointChannelNo->count() != bench::kWideIndices ||
        window.markersTab->cboMARKJointChannelNo->currentIndex() != 0 ||
        window.markersTab->cboMARKJointChannelUsed->currentIndex() < 0 || !shown.dialogs.messages.empty()) {
      state.SkipWithError("the marker was not shown as expected");
      break;
    }
  }
  state.counters["goal_ms"] = 5;
  state.counters["key_ms"] = benchmark::Counter(handling * 1e3, benchmark::Counter::kAvgIterations);
  state.SetLabel("1000 joint maps x 30 indices");
}
BENCHMARK(PickWideMarker)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);

// The big document as a file, written once and removed at exit.
struct BigFile {
  BigFile() {
    path = std::filesystem::temp_directory_path() / ("orbel-bench-big-" + std::to_string(getpid()) + ".MAD");
    MadDocument doc = bench::BigDocument();
    doc.FileName = path.string();
    ok = SaveMadFile(doc).ok;
  }
  ~BigFile() { std::filesystem::remove(path); }
  std::filesystem::path path;
  bool ok = false;
};

void StartUp(benchmark::State& state) {
  static BigFile file;
  if (!file.ok) {
    state.SkipWithError("the big file could not be written");
    return;
  }
  const QString commandLine = QString::fromStdString(file.path.string());
  PaintWatch watch;
  for (auto _ : state) {
    MadDocument doc;
    ui::ScriptedDialogs dialogs;
    const Clock::time_point start = Clock::now();
    auto window = std::make_unique<ui::frmMain>(doc, dialogs);
    watch.Watch(window.get());
    const bool loaded = window->Form_Load(commandLine);
    window->show();
    const bool painted = AwaitPaint(watch);
    state.SetIterationTime(Seconds(start));
    if (!loaded || !painted || doc.CurveCount != bench::kBigCount || !dialogs.messages.empty()) {
      state.SkipWithError("the window did not open the file or did not paint");
      break;
    }
    window.reset();
  }
  state.counters["goal_ms"] = 100;
  state.SetLabel("window, Form_Load and first paint");
}
BENCHMARK(StartUp)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);

}  // namespace
