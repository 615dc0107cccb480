// The edits of many keyframes at once on a curve of 32767 keyframes, as the
// curve graph makes them: Delete of 1000 selected keyframes and Paste of 1000
// keyframes, each recorded, then undone, redone and undone again, so that
// every round starts from the same curve. The goal is well under 50 ms a
// round. In memory only; no files.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "MadChanges.h"
#include "MadDocument.h"
#include "MadEdit.h"

namespace {

using namespace orbel;

constexpr int32_t kKeyframes = 32767;
constexpr int32_t kEdited = 1000;

MadDocument LargeCurve() {
  MadDocument doc;
  MadCurve curve;
  curve.Name = "Hip_RotateX";
  for (int32_t k = 0; k < kKeyframes; ++k) {
    curve.Keyframes.Append(MadKeyframe{k / 30.0, k * 0.001, 1.0f, 0.0f, 1.0f, 0.0f});
  }
  curve.KeyframeCount = kKeyframes;
  doc.Curves.Append(std::move(curve));
  doc.CurveCount = 1;
  return doc;
}

// Spread over the whole curve, in runs of four, as a box selection makes them.
std::vector<int32_t> Selection() {
  std::vector<int32_t> positions;
  for (int32_t run = 0; static_cast<int32_t>(positions.size()) < kEdited; ++run) {
    for (int32_t k = 0; k < 4 && static_cast<int32_t>(positions.size()) < kEdited; ++k)
      positions.push_back(1 + run * (kKeyframes / (kEdited / 4)) + k);
  }
  return positions;
}

void BM_DeleteManyKeyframes(benchmark::State& state) {
  MadDocument doc = LargeCurve();
  const std::vector<int32_t> positions = Selection();
  for (auto _ : state) {
    MadChangeSet changes;
    if (!RemoveKeyframes(doc, 1, positions, &changes)) state.SkipWithError("the removal was refused");
    changes.Undo(doc);
    changes.Redo(doc);
    changes.Undo(doc);
    benchmark::DoNotOptimize(doc.Curves(1).Keyframes.Data());
  }
}

void BM_PasteManyKeyframes(benchmark::State& state) {
  MadDocument doc = LargeCurve();
  // Half between keyframes, half at their times (they replace those).
  std::vector<MadKeyframe> keys;
  for (const int32_t p : Selection()) {
    const double time = (p - 1) / 30.0 + (p % 2 == 0 ? 0.0 : 1 / 60.0);
    keys.push_back(MadKeyframe{time, 2.0, 0.8f, 0.6f, 0.8f, 0.6f});
  }
  for (auto _ : state) {
    MadChangeSet changes;
    if (!PasteKeyframes(doc, 1, keys, &changes).status) state.SkipWithError("the paste was refused");
    changes.Undo(doc);
    changes.Redo(doc);
    changes.Undo(doc);
    benchmark::DoNotOptimize(doc.Curves(1).Keyframes.Data());
  }
}

BENCHMARK(BM_DeleteManyKeyframes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PasteManyKeyframes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
