// The first impression of a large document, in a fresh process as a user
// meets it: the editor started on the big file of BigDocument.h until its
// window is shown, idle and painted, then the first click on each tab until
// that tab has painted, and a second round of clicks for comparison.
//
//   bench_first_switch --write PATH   writes the big file
//   bench_first_switch PATH           prints the figures of one process
//
// bench/first-switch.sh runs it in several fresh processes and prints the
// medians beside their goals. The start-up figure counts from the moment
// given in ORBEL_LAUNCH_NS (nanoseconds of the real-time clock, set by the
// script just before it starts the process), else from main.

#include <QApplication>
#include <QEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BigDocument.h"
#include "MadWriter.h"
#include "PaintWatch.h"
#include "ScriptedDialogs.h"
#include "frmMain.h"

namespace {

using namespace orbel;

long long RealNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

using bench::PaintWatch;

// Handles events until the watched widget has painted and nothing is left to do.
bool AwaitPaintAndIdle(const PaintWatch& watch) {
  for (int round = 0; round < 100000 && watch.Paints() == 0; ++round) {
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  }
  QApplication::processEvents();
  return watch.Paints() > 0;
}

}  // namespace

int main(int argc, char** argv) {
  const long long mainAt = RealNanoseconds();
  if (argc == 3 && std::string(argv[1]) == "--write") {
    MadDocument doc = bench::BigDocument();
    doc.FileName = argv[2];
    return SaveMadFile(doc).ok ? 0 : 1;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_first_switch PATH | --write PATH\n");
    return 2;
  }
  const char* launch = std::getenv("ORBEL_LAUNCH_NS");
  const long long from = launch != nullptr ? std::atoll(launch) : mainAt;
  QApplication app(argc, argv);
  const long long appAt = RealNanoseconds();
  MadDocument doc;
  ui::ScriptedDialogs dialogs;
  ui::frmMain window(doc, dialogs);
  const long long windowAt = RealNanoseconds();
  PaintWatch watch;
  watch.Watch(&window);
  if (!window.Form_Load(QString::fromLocal8Bit(argv[1])) || doc.CurveCount != bench::kBigCount) {
    std::fprintf(stderr, "the big file did not open\n");
    return 1;
  }
  const long long loadedAt = RealNanoseconds();
  window.show();
  if (!AwaitPaintAndIdle(watch)) return 1;
  const long long paintedAt = RealNanoseconds();
  const auto ms = [](long long a, long long b) { return static_cast<double>(b - a) / 1e6; };
  std::printf("startup_ms %.2f\n", ms(from, paintedAt));
  // Where the start-up goes: to main (loading the libraries), the
  // application, the window, opening the file, showing and painting.
  std::printf("startup_to_main_ms %.2f\nstartup_application_ms %.2f\nstartup_window_ms %.2f\n", ms(from, mainAt),
              ms(mainAt, appAt), ms(appAt, windowAt));
  std::printf("startup_open_ms %.2f\nstartup_show_paint_ms %.2f\n", ms(windowAt, loadedAt), ms(loadedAt, paintedAt));
  QTabBar* bar = window.sstMain->tabBar();
  for (int round = 1; round <= 2; ++round) {
    for (int tab : {1, 2, 0}) {
      // Idle between clicks, as a person is: the first reach for each tab
      // takes a third of a second at the least, the next clicks less.
      QTest::qWait(round == 1 ? 300 : 20);
      watch.Watch(window.sstMain->widget(tab));
      const long long start = RealNanoseconds();
      QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
      const long long clicked = RealNanoseconds();
      if (!AwaitPaintAndIdle(watch) || window.sstMain->currentIndex() != tab) {
        std::fprintf(stderr, "tab %d did not open or paint\n", tab);
        return 1;
      }
      std::printf("%s_switch_%d_ms %.2f\n", round == 1 ? "first" : "second", tab,
                  static_cast<double>(RealNanoseconds() - start) / 1e6);
      // The share of it in the click's own handling (the handlers), before the layout and the paint.
      std::printf("%s_click_%d_ms %.2f\n", round == 1 ? "first" : "second", tab,
                  static_cast<double>(clicked - start) / 1e6);
    }
  }
  return 0;
}
