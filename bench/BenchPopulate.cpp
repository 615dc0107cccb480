// How long the main window takes to fill its controls from a large document:
// 32767 curves and 32767 markers with three joint maps each. Each run calls
// PopulateControls on the shown window and then lets Qt handle what the fill
// left to do (layout, painting), which is what the user waits for.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <string>

#include "MadDocument.h"
#include "ScriptedDialogs.h"
#include "frmMain.h"

namespace {

using namespace orbel;

MadDocument LargeDocument() {
  MadDocument doc;
  constexpr int kCount = 32767;
  for (int c = 1; c <= kCount; ++c) {
    MadCurve curve;
    curve.Name = "Bone_" + std::to_string(c % 700) + (c % 3 == 0 ? "_RotateX" : "_TranslateY") + std::to_string(c);
    curve.KeyframeCount = 2;
    curve.Keyframes.Resize(2);
    doc.Curves.Append(std::move(curve));
  }
  doc.CurveCount = kCount;
  for (int m = 1; m <= kCount; ++m) {
    MadMarker marker;
    marker.Name = "Marker_" + std::to_string(m);
    for (int j = 0; j < 3; ++j) {
      MadJointMap jointMap;
      jointMap.Name = "Joint_" + std::to_string((m * 3 + j) % 2000);  // 2000 distinct joint names
      jointMap.IndexCount = 1;
      jointMap.ChannelIndices.Append(m % kCount);
      marker.JointMaps.Append(std::move(jointMap));
    }
    marker.JointCount = 3;
    doc.Markers.Append(std::move(marker));
  }
  doc.MarkerCount = kCount;
  doc.JointMapCount = 3 * kCount;
  doc.IndexCount = 3 * kCount;
  return doc;
}

void PopulateOnTab(benchmark::State& state) {
  static MadDocument doc = LargeDocument();
  ui::ScriptedDialogs dialogs;
  ui::frmMain window(doc, dialogs);
  window.resize(900, 700);
  window.show();
  window.sstMain->setCurrentIndex(static_cast<int>(state.range(0)));
  QApplication::processEvents();
  window.PopulateControls();  // a first fill, as after a load
  QApplication::processEvents();
  for (auto _ : state) {
    window.PopulateControls();
    QApplication::processEvents();
  }
  state.SetLabel(window.sstMain->tabText(window.sstMain->currentIndex()).toStdString());
}
BENCHMARK(PopulateOnTab)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
