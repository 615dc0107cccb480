// How long one repaint of the Animation Curves graph takes for a curve of
// 32767 keyframes (a slow wave with noise, tangents as the editor computes
// them), rendered at 1200x600 into an image like the window's backing store:
// framed all (every keyframe visible, many per pixel column), zoomed in on a
// twentieth of the time, and framed all on a screen of twice the density.
// The goal is under 16 ms a repaint.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <cmath>
#include <string>

#include "MadCurve.h"
#include "Tangents.h"
#include "curves/CurveGraph.h"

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

enum View { kFramed = 0, kZoomed = 1, kFramedDense = 2 };

void Repaint(benchmark::State& state) {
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
  if (view == kZoomed) {
    ui::CurveRange range = graph.VisibleRange();
    const double middle = (range.timeMin + range.timeMax) / 2.0;
    const double twentieth = (range.timeMax - range.timeMin) / 40.0;
    range.timeMin = middle - twentieth;
    range.timeMax = middle + twentieth;
    graph.SetVisibleRange(range);
  }
  graph.render(&image);  // the first paint lays out the fonts and the frame button
  for (auto _ : state) {
    graph.render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
  const ui::CurveGraph::Picture& picture = graph.LastPicture();
  state.counters["points"] = static_cast<double>(picture.points.size());
  state.counters["markers"] = picture.markers;
  state.SetLabel(view == kFramed ? "framed all" : view == kZoomed ? "zoomed in" : "framed all, 2x density");
}
BENCHMARK(Repaint)->Arg(kFramed)->Arg(kZoomed)->Arg(kFramedDense)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
