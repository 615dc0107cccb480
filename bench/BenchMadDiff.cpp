// `madtool diff A B` on two large files (about 192 MB each, nearly all
// keyframes) that differ in one keyframe value. Goal: under 2 s, with memory
// about that of the two documents.
//
//   BM_MadtoolDiffProcess  the madtool program in a process of its own, as a user
//                          runs it: wall clock from start to exit, and its peak
//                          resident set (getrusage of the child)
//   BM_DiffCommand         the same command in this process (RunMadTool)
//   BM_ReadBothFiles       the yardstick: ReadMadFile of both files, nothing else
//   BM_DiffDocuments       the comparison alone, both documents in memory
//
// The files are generated in a private folder under --orbel-bench-dir=DIR,
// $ORBEL_BENCH_DIR, $TMPDIR or /tmp, written once (so they are in the page
// cache) and removed at the end. Linux only (posix_spawn, wait4).

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "BenchSupport.h"
#include "MadDiff.h"
#include "MadDocument.h"
#include "MadReader.h"
#include "MadTool.h"
#include "MadWriter.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using orbel::MadDocument;

// 400 curves of 15,000 keyframes of 32 bytes: 192,000,000 bytes of keyframes.
constexpr std::int32_t kCurveCount = 400;
constexpr std::int32_t kKeyframesPerCurve = 15000;
constexpr std::int32_t kMarkerCount = 12;
constexpr std::int32_t kChangedCurve = 251;      // 1-based
constexpr std::int32_t kChangedKeyframe = 9876;  // 1-based
constexpr std::string_view kExpectedOutput = "$.curves[250].keyframes[9875].value: 0.25 -> 0.5\n";

struct Files {
  std::string folder;
  std::string a;
  std::string b;
  std::uint64_t bytes = 0;  // of one file
};
Files g_files;

// A fixed, varied document: the same on every run.
void Generate(MadDocument& doc) {
  orbel::ResetDocument(doc);
  doc.DocumentName = "Orbel diff benchmark";
  doc.FramesPerSecond = 30;
  doc.Curves.Resize(kCurveCount);
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  for (std::int32_t c = 1; c <= kCurveCount; ++c) {
    orbel::MadCurve& curve = doc.Curves(c);
    char name[32];
    std::snprintf(name, sizeof name, "Bone_%03d_Channel_%d", static_cast<int>((c - 1) / 6), static_cast<int>(c % 6));
    curve.Name = name;
    curve.KeyframeCount = kKeyframesPerCurve;
    curve.Keyframes.Resize(kKeyframesPerCurve);
    double value = 0.0;
    for (std::int32_t k = 0; k < kKeyframesPerCurve; ++k) {
      state ^= state >> 12;
      state ^= state << 25;
      state ^= state >> 27;
      const double slope = static_cast<double>((state * 0x2545F4914F6CDD1Dull) >> 11) * 0x1.0p-53 - 0.5;
      value += slope * 0.1;
      orbel::MadKeyframe& key = curve.Keyframes.Data()[k];
      key.Time = static_cast<double>(k) / 30.0;
      key.Value = value;
      key.InTangentX = key.OutTangentX = 1.0f;
      key.InTangentY = key.OutTangentY = static_cast<float>(slope);
    }
  }
  doc.CurveCount = kCurveCount;
  doc.Markers.Resize(kMarkerCount);
  for (std::int32_t m = 1; m <= kMarkerCount; ++m) {
    orbel::MadMarker& marker = doc.Markers(m);
    marker.Name = "Clip_" + std::to_string(m);
    marker.StartTime = static_cast<float>(m - 1) * 40.0f;
    marker.EndTime = marker.LoopEndTime = static_cast<float>(m) * 40.0f;
    marker.LoopStartTime = marker.StartTime;
    marker.JointCount = 1;
    marker.JointMaps.Resize(1);
    marker.JointMaps(1).Name = "Bone_000";
    for (std::int32_t i = 0; i < 6; ++i) marker.JointMaps(1).ChannelIndices.Append(i);
    marker.JointMaps(1).IndexCount = 6;
  }
  doc.MarkerCount = kMarkerCount;
  doc.JointMapCount = kMarkerCount;
  doc.IndexCount = kMarkerCount * 6;
}

std::optional<std::string> Prepare(const std::string& base) {
  std::string pattern = (fs::path(base) / "orbel-diff-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return "cannot make a folder in " + base;
  g_files.folder = pattern;
  g_files.a = (fs::path(pattern) / "a.mad").string();
  g_files.b = (fs::path(pattern) / "b.mad").string();

  auto doc = std::make_unique<MadDocument>();
  Generate(*doc);
  orbel::MadKeyframe& key = doc->Curves(kChangedCurve).Keyframes(kChangedKeyframe);
  key.Value = 0.25;
  doc->FileName = g_files.a;
  if (auto status = orbel::SaveMadFile(*doc); !status) return status.message;
  key.Value = 0.5;
  doc->FileName = g_files.b;
  if (auto status = orbel::SaveMadFile(*doc); !status) return status.message;
  g_files.bytes = fs::file_size(g_files.a);
  std::printf("Generated two files of %llu bytes (%.1f MB), %d curves x %d keyframes, differing in one value\n",
              static_cast<unsigned long long>(g_files.bytes), static_cast<double>(g_files.bytes) / 1e6, kCurveCount,
              kKeyframesPerCurve);
  std::fflush(stdout);
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// The program in a process of its own

struct ProcessRun {
  double seconds = 0;
  long peakKiB = 0;
  int status = -1;
  std::string output;
};
std::vector<ProcessRun> g_processRuns;

std::optional<std::string> RunMadtool(ProcessRun& run) {
  const std::string outPath = (fs::path(g_files.folder) / "diff.out").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string program = ORBEL_MADTOOL_PATH;
  char* args[] = {program.data(), const_cast<char*>("diff"), g_files.a.data(), g_files.b.data(), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, args, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return "cannot start " + program;
  int waitStatus = 0;
  struct rusage usage {};
  if (::wait4(child, &waitStatus, 0, &usage) != child) return std::string("wait4 failed");
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakKiB = usage.ru_maxrss;
  run.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
  std::ifstream in(outPath, std::ios::binary);
  run.output.assign(std::istreambuf_iterator<char>(in), {});
  return std::nullopt;
}

void BM_MadtoolDiffProcess(benchmark::State& state) {
  for (auto _ : state) {
    ProcessRun run;
    if (auto error = RunMadtool(run)) {
      state.SkipWithError(error->c_str());
      break;
    }
    if (run.status != 1 || run.output != kExpectedOutput) {
      state.SkipWithError(("unexpected result: status " + std::to_string(run.status) + ", " + run.output).c_str());
      break;
    }
    g_processRuns.push_back(run);
    state.counters["peak_MiB"] = static_cast<double>(run.peakKiB) / 1024.0;
  }
}

// ---------------------------------------------------------------------------
// In this process

void BM_DiffCommand(benchmark::State& state) {
  for (auto _ : state) {
    std::ostringstream out;
    std::ostringstream err;
    const std::vector<std::string> args = {"diff", g_files.a, g_files.b};
    const int status = orbel::RunMadTool(args, out, err);
    if (status != 1 || out.str() != kExpectedOutput) {
      state.SkipWithError(("unexpected result: " + out.str() + err.str()).c_str());
      break;
    }
  }
}

void BM_ReadBothFiles(benchmark::State& state) {
  for (auto _ : state) {
    MadDocument a;
    MadDocument b;
    a.FileName = g_files.a;
    b.FileName = g_files.b;
    if (!orbel::ReadMadFile(a) || !orbel::ReadMadFile(b)) {
      state.SkipWithError("cannot read the files");
      break;
    }
    benchmark::DoNotOptimize(a.Curves.Data());
    benchmark::DoNotOptimize(b.Curves.Data());
  }
}

void BM_DiffDocuments(benchmark::State& state) {
  static MadDocument a;
  static MadDocument b;
  if (a.Curves.Empty()) {
    a.FileName = g_files.a;
    b.FileName = g_files.b;
    if (!orbel::ReadMadFile(a) || !orbel::ReadMadFile(b)) state.SkipWithError("cannot read the files");
  }
  for (auto _ : state) {
    std::size_t found = orbel::DiffDocuments(a, b, [](const orbel::MadDifference& d) { benchmark::DoNotOptimize(d); });
    if (found != 1) {
      state.SkipWithError("not the one difference");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(2 * g_files.bytes));
}

void Timed(benchmark::internal::Benchmark* b) {
  b->Iterations(1)->Repetitions(5)->UseRealTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_MadtoolDiffProcess)->Apply(Timed);
BENCHMARK(BM_DiffCommand)->Apply(Timed);
BENCHMARK(BM_ReadBothFiles)->Apply(Timed);
BENCHMARK(BM_DiffDocuments)->Apply(Timed);

void PrintSummary() {
  if (g_processRuns.empty()) {
    std::printf("\nSummary: the madtool process was not run\n");
    return;
  }
  std::vector<double> seconds;
  std::vector<double> peaks;
  for (const ProcessRun& run : g_processRuns) {
    seconds.push_back(run.seconds);
    peaks.push_back(static_cast<double>(run.peakKiB) * 1024.0);
  }
  const double time = orbel::bench::Median(seconds);
  const double peak = *std::max_element(peaks.begin(), peaks.end());
  const double documents = 2.0 * static_cast<double>(g_files.bytes);
  constexpr double kMiB = 1024.0 * 1024.0;
  std::printf("\nSummary: madtool diff of two files of %.1f MB that differ in one keyframe (%zu runs)\n",
              static_cast<double>(g_files.bytes) / 1e6, g_processRuns.size());
  std::printf("  time   median %.3f s; goal under 2 s: %s\n", time, time < 2.0 ? "met" : "MISSED");
  std::printf(
      "  memory peak resident set %.1f MiB = %.2f x the two files (%.1f MiB); goal about the two "
      "documents (at most 1.25 x): %s\n",
      peak / kMiB, peak / documents, documents / kMiB, peak <= 1.25 * documents ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  return orbel::bench::RunWithGeneratedFiles(argc, argv, "bench_mad_diff", Prepare, PrintSummary, g_files.folder);
}
