// madtool eval, retime and simplify on the 300-joint skeleton file
// (SkeletonDocument(300, 556): 1800 curves, 1,000,800 keyframes, about 32 MB),
// and SimplifyCurve on single curves in memory,
// each command run in this process as `madtool` runs it (RunMadTool): read
// the file, do the job, write the result. resave, which only reads and
// writes, is the yardstick.
//
// The file is generated in a private folder under --orbel-bench-dir=DIR,
// $ORBEL_BENCH_DIR, $TMPDIR or /tmp, written once (so it is in the page
// cache) and removed at the end. Linux only (mkdtemp).

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "BenchSupport.h"
#include "FewestKeyframes.h"
#include "MadSimplify.h"
#include "MadTool.h"
#include "MadWriter.h"
#include "NumberText.h"
#include "SkeletonDocument.h"
#include "Tangents.h"

namespace {

namespace fs = std::filesystem;

std::string g_folder;
std::string g_in;
std::string g_out;

std::optional<std::string> Prepare(const std::string& base) {
  std::string pattern = (fs::path(base) / "orbel-curve-jobs-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return "cannot make a folder in " + base;
  g_folder = pattern;
  g_in = (fs::path(pattern) / "skeleton.mad").string();
  g_out = (fs::path(pattern) / "out.mad").string();
  orbel::MadDocument doc = orbel::bench::SkeletonDocument(300, 556);
  doc.FileName = g_in;
  if (auto status = orbel::SaveMadFile(doc); !status) return status.message;
  std::printf("Generated %s: %d curves, %lld keyframes, %.1f MB\n", g_in.c_str(), doc.CurveCount,
              static_cast<long long>(doc.CurveCount) * 556, static_cast<double>(fs::file_size(g_in)) / 1e6);
  return std::nullopt;
}

// Runs madtool with `args` (IN and OUT stand for the files); the first line
// it prints becomes the benchmark's label.
void RunCommand(benchmark::State& state, std::vector<std::string> args) {
  for (std::string& arg : args) {
    if (arg == "IN") arg = g_in;
    if (arg == "OUT") arg = g_out;
  }
  std::string firstLine;
  for (auto _ : state) {
    std::ostringstream out;
    std::ostringstream err;
    if (orbel::RunMadTool(args, out, err) != 0) {
      state.SkipWithError(err.str().c_str());
      break;
    }
    firstLine = out.str().substr(0, out.str().find('\n'));
  }
  if (firstLine.size() > 100) firstLine = firstLine.substr(0, 100) + "...";
  state.SetLabel(firstLine);
}

void Timed(benchmark::internal::Benchmark* b) {
  b->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(false)->UseRealTime()->Unit(benchmark::kMillisecond);
}

void BM_Resave(benchmark::State& state) { RunCommand(state, {"resave", "IN", "OUT"}); }
// Ten times on a rotation curve in the middle of the file, in degrees.
void BM_Eval(benchmark::State& state) {
  RunCommand(state, {"eval", "--degrees", "IN", "L_Arm20_RotateY", "0", "1.5", "2.25", "3", "4.5", "6", "7.5", "9",
                     "12", "18.5"});
}
void BM_RetimeFps(benchmark::State& state) {
  RunCommand(state, {"retime", "IN", "OUT", "--fps", "24", "--keep-frames"});
}
void BM_RetimeResample(benchmark::State& state) {
  RunCommand(state, {"retime", "IN", "OUT", "--fps", "24", "--keep-duration", "--resample"});
}
void BM_SimplifyDefault(benchmark::State& state) {
  RunCommand(state, {"simplify", "IN", "OUT", "--tolerance", "0.01"});
}
void BM_SimplifyForward(benchmark::State& state) {
  RunCommand(state, {"simplify", "IN", "OUT", "--tolerance", "0.01", "--forward-tangents"});
}
// The rotation curves within half a degree, the others within 0.01.
void BM_SimplifyDegrees(benchmark::State& state) {
  RunCommand(state, {"simplify", "IN", "OUT", "--tolerance", "0.5", "--degrees"});
}
void BM_SimplifySmooth(benchmark::State& state) {
  RunCommand(state, {"simplify", "IN", "OUT", "--tolerance", "0.01", "--smooth-tangents"});
}
// A resampled file thinned again keeping the tangents that follow its shape.
void BM_SimplifyResampledKeepingTangents(benchmark::State& state) {
  static const bool resampled = [] {
    std::ostringstream out;
    std::ostringstream err;
    const std::string path = g_folder + "/resampled.mad";
    return orbel::RunMadTool(std::vector<std::string>{"retime", g_in, path, "--fps", "24", "--keep-duration",
                                                      "--resample"},
                             out, err) == 0;
  }();
  if (!resampled) {
    state.SkipWithError("retime --resample failed");
    return;
  }
  RunCommand(state, {"simplify", g_folder + "/resampled.mad", "OUT", "--tolerance", "0.01", "--keep-tangents"});
}

// Alternating spikes that grow geometrically, (-1)^k 10^(200 k / n) at time k / 30
// for n keys (from 1 to near 1e200 at every n), with the editor's tangents: the
// largest error of a segment lies next to its later end, so splitting at the
// worst keyframe alone would peel one keyframe off a long segment per round.
// In memory, without reading or writing a file.
void BM_SimplifySpikes(benchmark::State& state) {
  const auto keys = static_cast<std::int32_t>(state.range(0));
  orbel::MadCurve spikes;
  spikes.Name = "Spikes";
  spikes.Keyframes.ResizeForOverwrite(keys);
  spikes.KeyframeCount = keys;
  for (std::int32_t k = 0; k < keys; ++k) {
    const double size = std::pow(10.0, 200.0 * k / keys);
    spikes.Keyframes(k + 1) = orbel::MadKeyframe{k / 30.0, k % 2 == 0 ? size : -size, 1.0f, 0.0f, 1.0f, 0.0f};
  }
  orbel::RecomputeTangents(spikes);
  orbel::tool::SimplifyResult result;
  for (auto _ : state) {
    orbel::MadCurve curve = spikes;
    if (!orbel::tool::SimplifyCurve(curve, 0.01, orbel::tool::KeptTangents::kForward, result)) {
      state.SkipWithError("simplify failed");
      break;
    }
    benchmark::DoNotOptimize(curve.Keyframes.Data());
  }
  std::string label =
      orbel::DecimalText(result.keyframesBefore) + " -> " + orbel::DecimalText(result.keyframesAfter) + " keyframes";
  if (keys >= 1000000) label += ", goal 2 s";
  state.SetLabel(label);
}

// One curve of n keyframes at 30 a second, like a motion capture: two waves
// and a little jitter, with the editor's tangents, thinned to 0.01 with
// each kind of tangents, in memory. Where the search of every choice runs
// (up to 2,000 keyframes, 1,000 with the centred tangents), the label gives
// the fewest keyframes it finds beside the goal of no more than a tenth
// more; at a million keyframes the goal is 2 s.
orbel::MadCurve CapturedCurve(std::int32_t keys) {
  orbel::MadCurve curve;
  curve.Name = "Hip_TranslateY";
  curve.Keyframes.ResizeForOverwrite(keys);
  curve.KeyframeCount = keys;
  for (std::int32_t k = 0; k < keys; ++k) {
    const double t = k / 30.0;
    const double value = 0.8 * std::sin(t * 1.3) + 0.3 * std::sin(t * 4.1 + 1.0) + 0.002 * std::sin(k * 2.7);
    curve.Keyframes(k + 1) = orbel::MadKeyframe{t, value, 1.0f, 0.0f, 1.0f, 0.0f};
  }
  orbel::RecomputeTangents(curve);
  return curve;
}

void SimplifyCapturedCurve(benchmark::State& state, orbel::tool::KeptTangents tangents) {
  constexpr double kTolerance = 0.01;
  const auto keys = static_cast<std::int32_t>(state.range(0));
  const orbel::MadCurve captured = CapturedCurve(keys);
  orbel::tool::SimplifyResult result;
  for (auto _ : state) {
    orbel::MadCurve curve = captured;
    if (!orbel::tool::SimplifyCurve(curve, kTolerance, tangents, result)) {
      state.SkipWithError("simplify failed");
      return;
    }
    benchmark::DoNotOptimize(curve.Keyframes.Data());
  }
  std::string label =
      orbel::DecimalText(result.keyframesBefore) + " -> " + orbel::DecimalText(result.keyframesAfter) + " keyframes";
  // Trying every choice costs the fourth power of the keyframes with the
  // centred tangents (less what no tangents could make hold).
  if (keys <= (tangents == orbel::tool::KeptTangents::kSmooth ? 1000 : 2000)) {
    const orbel::tool::SimplifySegments segments(captured.Keyframes.Data(), keys, kTolerance, tangents, false);
    const int fewest = orbel::test::FewestKeyframes(segments);
    const double more = 100.0 * (result.keyframesAfter - fewest) / fewest;
    label += ", fewest " + orbel::DecimalText(fewest) + " (+" + orbel::ShortFixedText(more, 1) + " %, goal +10 %)";
  }
  if (keys >= 1000000) label += ", goal 2 s";
  state.SetLabel(label);
}

void BM_SimplifyCurve(benchmark::State& state) {
  SimplifyCapturedCurve(state, orbel::tool::KeptTangents::kOwnOrFitted);
}
void BM_SimplifyCurveForward(benchmark::State& state) {
  SimplifyCapturedCurve(state, orbel::tool::KeptTangents::kForward);
}
void BM_SimplifyCurveOwn(benchmark::State& state) { SimplifyCapturedCurve(state, orbel::tool::KeptTangents::kOwn); }
void BM_SimplifyCurveSmooth(benchmark::State& state) {
  SimplifyCapturedCurve(state, orbel::tool::KeptTangents::kSmooth);
}

BENCHMARK(BM_Resave)->Apply(Timed);
BENCHMARK(BM_Eval)->Apply(Timed);
BENCHMARK(BM_RetimeFps)->Apply(Timed);
BENCHMARK(BM_RetimeResample)->Apply(Timed);
BENCHMARK(BM_SimplifyDefault)->Apply(Timed);
BENCHMARK(BM_SimplifyForward)->Apply(Timed);
BENCHMARK(BM_SimplifyDegrees)->Apply(Timed);
BENCHMARK(BM_SimplifySmooth)->Apply(Timed);
BENCHMARK(BM_SimplifyResampledKeepingTangents)->Apply(Timed);
BENCHMARK(BM_SimplifySpikes)->Arg(10000)->Arg(100000)->Arg(1000000)->Apply(Timed);
BENCHMARK(BM_SimplifyCurve)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Apply(Timed);
BENCHMARK(BM_SimplifyCurveOwn)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Apply(Timed);
BENCHMARK(BM_SimplifyCurveForward)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Apply(Timed);
BENCHMARK(BM_SimplifyCurveSmooth)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Apply(Timed);

}  // namespace

int main(int argc, char** argv) {
  return orbel::bench::RunWithGeneratedFiles(argc, argv, "bench_mad_curve_jobs", Prepare, {}, g_folder);
}
