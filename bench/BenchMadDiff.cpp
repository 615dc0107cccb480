// `madtool diff A B` on two large files (about 192 MB each, nearly all
// keyframes), beside two `madtool check`s of the same files in the same run.
// Goals: the diff within 1.5 x the time of the two checks, its peak resident
// set within 1.1 x the sizes of the two files.
//
//   BM_Diff/values       A against B, which differs in a few values (five
//                        keyframes and a marker's end time)
//   BM_Diff/joint_map    A against C, which has one joint map more, in the
//                        middle of a marker's list (and so another string
//                        table: no record is the same bytes in both)
//   BM_CompareHeld/...   the comparison alone, in this process, on the two
//                        files held in memory (run last: it makes this
//                        process large)
//
// Each iteration of BM_Diff runs `madtool check` of each file, then the
// diff, each a process of its own, timed from start to exit; the peak
// resident set is that of the diff's process (wait4). The iteration's time
// is the diff's; the counters give the two checks and the ratios. The
// summary gives the medians beside the goals, with the load average before
// and after.
//
// The files are generated in a private folder under --orbel-bench-dir=DIR,
// $ORBEL_BENCH_DIR, $TMPDIR or /tmp, by a child process (the kernel counts
// the peak of the process that starts a program into the program's own
// peak, so this process must stay small), written once, so that they are in
// the page cache, and removed at the end. Linux only (fork, wait4).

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
#include <string>
#include <string_view>
#include <vector>

#include "BenchSupport.h"
#include "FileSystem.h"
#include "JsonText.h"
#include "MadDiff.h"
#include "MadDocument.h"
#include "MadReader.h"
#include "MadWriter.h"
#include "ToolSupport.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using orbel::MadDocument;

// 400 curves of 15,000 keyframes of 32 bytes: 192,000,000 bytes of keyframes.
constexpr std::int32_t kCurveCount = 400;
constexpr std::int32_t kKeyframesPerCurve = 15000;
// 12 markers of 40 joint maps of 6 channel indices.
constexpr std::int32_t kMarkerCount = 12;
constexpr std::int32_t kJointMapsPerMarker = 40;
constexpr std::int32_t kIndicesPerJointMap = 6;
// C's extra joint map: in marker 7 (from 1), before its joint map 21.
constexpr std::int32_t kInsertMarker = 7;
constexpr std::int32_t kInsertPosition = 21;

std::string g_folder;
std::string PathIn(const std::string& name) { return (fs::path(g_folder) / name).string(); }

// A fixed, varied document: the same on every run.
void Generate(MadDocument& doc) {
  orbel::ResetDocument(doc);
  doc.DocumentName = "Orbel diff benchmark";
  doc.FramesPerSecond = 30;
  doc.Curves.Resize(kCurveCount);
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  for (std::int32_t c = 1; c <= kCurveCount; ++c) {
    orbel::MadCurve& curve = doc.Curves(c);
    curve.Name = "Bone_" + std::to_string((c - 1) / 6) + "_Channel_" + std::to_string(c % 6);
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
    marker.JointCount = kJointMapsPerMarker;
    marker.JointMaps.Resize(kJointMapsPerMarker);
    for (std::int32_t j = 1; j <= kJointMapsPerMarker; ++j) {
      orbel::MadJointMap& jointMap = marker.JointMaps(j);
      jointMap.Name = "Bone_" + std::to_string(j - 1);
      for (std::int32_t i = 0; i < kIndicesPerJointMap; ++i)
        jointMap.ChannelIndices.Append(((j - 1) * kIndicesPerJointMap + i) % kCurveCount);
      jointMap.IndexCount = kIndicesPerJointMap;
    }
  }
  doc.MarkerCount = kMarkerCount;
  doc.JointMapCount = kMarkerCount * kJointMapsPerMarker;
  doc.IndexCount = doc.JointMapCount * kIndicesPerJointMap;
}

bool Save(MadDocument& doc, const std::string& path) {
  doc.FileName = path;
  return static_cast<bool>(orbel::SaveMadFile(doc));
}

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out.flush());
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Decimal(std::int64_t n) { return orbel::tool::DecimalText(n); }

// Writes a.mad, b.mad and c.mad, and the output expected of each diff (run
// in a child process, see Prepare).
std::optional<std::string> GenerateFiles() {
  auto doc = std::make_unique<MadDocument>();
  Generate(*doc);
  if (!Save(*doc, PathIn("a.mad"))) return "cannot write a.mad";

  // B: five keyframe values and a marker's end time.
  std::string expected = "$.markers[2].endTime: 120 -> 121.5\n";
  doc->Markers(3).EndTime = 121.5f;
  for (const std::int32_t c : {17, 101, 251, 333, 399}) {
    const std::int32_t k = c * 37 % kKeyframesPerCurve + 1;
    orbel::MadKeyframe& key = doc->Curves(c).Keyframes(k);
    expected += "$.curves[" + Decimal(c - 1) + "].keyframes[" + Decimal(k - 1) +
                "].value: " + orbel::JsonNumberText(key.Value) + " -> 0.5\n";
    key.Value = 0.5;
  }
  if (!Save(*doc, PathIn("b.mad")) || !WriteText(PathIn("values.expected"), expected)) return "cannot write b.mad";

  // C: A with one joint map more.
  Generate(*doc);
  orbel::MadMarker& marker = doc->Markers(kInsertMarker);
  orbel::MadJointMap extra;
  extra.Name = "Bone_Extra";
  for (std::int32_t i = 0; i < kIndicesPerJointMap; ++i) extra.ChannelIndices.Append(i);
  extra.IndexCount = kIndicesPerJointMap;
  marker.JointMaps.Insert(kInsertPosition, std::move(extra));
  ++marker.JointCount;
  ++doc->JointMapCount;
  doc->IndexCount += kIndicesPerJointMap;
  const std::string path = "$.markers[" + Decimal(kInsertMarker - 1) + "].jointMaps";
  expected = "$.jointMapCount: " + Decimal(doc->JointMapCount - 1) + " -> " + Decimal(doc->JointMapCount) +
             "\n$.indexCount: " + Decimal(doc->IndexCount - kIndicesPerJointMap) + " -> " + Decimal(doc->IndexCount) +
             "\n" + path + ": " + Decimal(kJointMapsPerMarker) + " -> " + Decimal(kJointMapsPerMarker + 1) +
             " entries\n+ " + path + "[" + Decimal(kInsertPosition - 1) +
             "]: {\"name\": \"Bone_Extra\", \"channelIndices\": [0, 1, 2, 3, 4, 5]}\n";
  if (!Save(*doc, PathIn("c.mad")) || !WriteText(PathIn("joint_map.expected"), expected)) return "cannot write c.mad";
  return std::nullopt;
}

std::optional<std::string> Prepare(const std::string& base) {
  std::string pattern = (fs::path(base) / "orbel-diff-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return "cannot make a folder in " + base;
  g_folder = pattern;
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return std::string("cannot fork");
  if (child == 0) {
    const auto error = GenerateFiles();
    if (error) std::fprintf(stderr, "bench_mad_diff: %s\n", error->c_str());
    std::fflush(nullptr);
    _exit(error ? 1 : 0);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::string("the files could not be generated");
  std::printf(
      "Generated three files of %.1f MB (A), %.1f MB (B) and %.1f MB (C): %d curves x %d keyframes, %d markers x %d "
      "joint maps\n",
      static_cast<double>(fs::file_size(PathIn("a.mad"))) / 1e6,
      static_cast<double>(fs::file_size(PathIn("b.mad"))) / 1e6,
      static_cast<double>(fs::file_size(PathIn("c.mad"))) / 1e6, kCurveCount, kKeyframesPerCurve, kMarkerCount,
      kJointMapsPerMarker);
  std::printf("Load average before: %s", ReadText("/proc/loadavg").c_str());
  std::fflush(stdout);
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// madtool in a process of its own

struct ProcessRun {
  double seconds = 0;
  double peakBytes = 0;
  int status = -1;
  std::string output;
};

std::optional<std::string> RunMadtool(std::vector<std::string> args, ProcessRun& run) {
  const std::string outPath = PathIn("madtool.out");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string program = ORBEL_MADTOOL_PATH;
  std::vector<char*> argv = {program.data()};
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return "cannot start " + program;
  int waitStatus = 0;
  struct rusage usage {};
  if (::wait4(child, &waitStatus, 0, &usage) != child) return std::string("wait4 failed");
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakBytes = static_cast<double>(usage.ru_maxrss) * 1024.0;
  run.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
  run.output = ReadText(outPath);
  return std::nullopt;
}

// One round: the two checks, then the diff.
struct Round {
  double checks = 0;  // seconds of both
  double diff = 0;
  double peak = 0;   // bytes, of the diff
  double files = 0;  // bytes of the two files
};
std::map<std::string, std::vector<Round>> g_rounds;

void BM_Diff(benchmark::State& state, const std::string& kind, const std::string& other) {
  const std::string a = PathIn("a.mad");
  const std::string b = PathIn(other);
  const std::string expected = ReadText(PathIn(kind + ".expected"));
  for (auto _ : state) {
    Round round;
    round.files = static_cast<double>(fs::file_size(a) + fs::file_size(b));
    for (const std::string& file : {a, b}) {
      ProcessRun check;
      if (auto error = RunMadtool({"check", file}, check)) {
        state.SkipWithError(error->c_str());
        return;
      }
      if (check.status != 0) {
        state.SkipWithError(("check failed: " + check.output).c_str());
        return;
      }
      round.checks += check.seconds;
    }
    ProcessRun diff;
    if (auto error = RunMadtool({"diff", a, b}, diff)) {
      state.SkipWithError(error->c_str());
      return;
    }
    if (diff.status != 1 || diff.output != expected) {
      state.SkipWithError(("unexpected result: status " + std::to_string(diff.status) + ", " + diff.output).c_str());
      return;
    }
    round.diff = diff.seconds;
    round.peak = diff.peakBytes;
    g_rounds[kind].push_back(round);
    state.SetIterationTime(diff.seconds);
    state.counters["checks_ms"] = round.checks * 1e3;
    state.counters["x_checks"] = round.diff / round.checks;
    state.counters["peak_MiB"] = round.peak / (1 << 20);
    state.counters["x_files"] = round.peak / round.files;
  }
}

// ---------------------------------------------------------------------------
// The comparison alone, in this process

bool Hold(const std::string& path, orbel::MadHeldFile& held) {
  std::uint64_t size = 0;
  std::string error;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(orbel::OpenFileForReading(path, size, error), &std::fclose);
  return file && orbel::HoldMadOpenFile(file.get(), size, path, held);
}

void BM_CompareHeld(benchmark::State& state, const std::string& other, std::size_t expected) {
  orbel::MadHeldFile a;
  orbel::MadHeldFile b;
  if (!Hold(PathIn("a.mad"), a) || !Hold(PathIn(other), b)) {
    state.SkipWithError("cannot read the files");
    return;
  }
  for (auto _ : state) {
    const std::size_t found =
        orbel::DiffHeldFiles(a, b, [](const orbel::MadDifference& d) { benchmark::DoNotOptimize(d); });
    if (found != expected) {
      state.SkipWithError("not the differences expected");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(a.size + b.size));
}

void Rounds(benchmark::internal::Benchmark* b) {
  b->Iterations(1)->Repetitions(7)->UseManualTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK_CAPTURE(BM_Diff, values, "values", "b.mad")->Apply(Rounds);
BENCHMARK_CAPTURE(BM_Diff, joint_map, "joint_map", "c.mad")->Apply(Rounds);
BENCHMARK_CAPTURE(BM_CompareHeld, values, "b.mad", 6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CompareHeld, joint_map, "c.mad", 4)->Unit(benchmark::kMillisecond);

void PrintSummary() {
  std::printf("\nLoad average after: %s", ReadText("/proc/loadavg").c_str());
  for (const auto& [kind, rounds] : g_rounds) {
    std::vector<double> checks;
    std::vector<double> diffs;
    std::vector<double> ratios;
    std::vector<double> peaks;
    for (const Round& round : rounds) {
      checks.push_back(round.checks);
      diffs.push_back(round.diff);
      ratios.push_back(round.diff / round.checks);
      peaks.push_back(round.peak / round.files);
    }
    const double files = rounds.front().files;
    const double ratio = orbel::bench::Median(ratios);
    const double peak = *std::max_element(peaks.begin(), peaks.end());
    constexpr double kMiB = 1024.0 * 1024.0;
    std::printf("\nSummary: madtool diff, %s (%zu rounds, medians)\n", kind.c_str(), rounds.size());
    std::printf(
        "  time   diff %.3f s, two checks %.3f s: %.2f x (median of the rounds' ratios); goal at most 1.5 x: %s\n",
        orbel::bench::Median(diffs), orbel::bench::Median(checks), ratio, ratio <= 1.5 ? "met" : "MISSED");
    std::printf(
        "  memory peak resident set %.1f MiB (largest of the rounds) = %.3f x the two files (%.1f MiB); goal at most "
        "1.1 x: %s\n",
        peak * files / kMiB, peak, files / kMiB, peak <= 1.1 ? "met" : "MISSED");
  }
}

}  // namespace

int main(int argc, char** argv) {
  return orbel::bench::RunWithGeneratedFiles(argc, argv, "bench_mad_diff", Prepare, PrintSummary, g_folder);
}
