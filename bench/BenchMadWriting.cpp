// madtool dump and resave on two files of about 192 MB, each beside the plain
// file operation it cannot do better than, both timed in the same rounds:
//
//   dump of the marker-heavy file   standard output to a file, beside dd
//                                   writing the same JSON bytes to that file
//                                   (the floor of writing them); goal at
//                                   most 1.2 x; for comparison also beside
//                                   bench_plain_read of the MAD file plus
//                                   that write
//   resave of the keyframe file     beside dd conv=fsync of the same MAD bytes
//   resave of the marker-heavy file to the same file; goal at most 2 x each
//
// The files (bench/HeavyDocuments.h) are written with the library's writer
// into a private folder under --orbel-bench-dir=DIR, $ORBEL_BENCH_DIR, $TMPDIR
// or /tmp, so they are in the page cache, and removed at the end. Each round
// runs the program and its peer one after the other, so that both see the same
// state of the machine; the figures are medians over the rounds. The load
// average is printed before and after. ORBEL_BENCH_MADTOOL=PATH runs another
// madtool (an older build, say) instead of the one built with the benchmark.
// Linux only (posix_spawn, /proc).

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "HeavyDocuments.h"
#include "MadWriter.h"

extern char** environ;

#ifndef ORBEL_MADTOOL_PATH
#error "ORBEL_MADTOOL_PATH must name the madtool program"
#endif
#ifndef ORBEL_PLAIN_READ_PATH
#error "ORBEL_PLAIN_READ_PATH must name the bench_plain_read program"
#endif

namespace {

namespace fs = std::filesystem;

struct Files {
  std::string folder;
  std::string keyframes;  // KeyframeHeavyDocument
  std::string markers;    // MarkerHeavyDocument
  std::string json;       // madtool dump of the marker file, made once
  std::string dumped;     // where each dump and its floor write
  std::string resaved;    // where each resave and its dd write
  std::uint64_t keyframeBytes = 0;
  std::uint64_t markerBytes = 0;
  std::uint64_t jsonBytes = 0;
};
Files g_files;
std::map<std::string, std::vector<double>> g_seconds;
std::string g_loadBefore;

std::string In(const std::string& name) { return (fs::path(g_files.folder) / name).string(); }

std::string Madtool() {
  const char* other = std::getenv("ORBEL_BENCH_MADTOOL");
  return other != nullptr && *other != '\0' ? other : ORBEL_MADTOOL_PATH;
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

bool SameBytes(const std::string& a, const std::string& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  return x && y && std::equal(std::istreambuf_iterator<char>(x), {}, std::istreambuf_iterator<char>(y), {});
}

// Runs `args` (args[0] the program, found on PATH) with standard output to
// `outPath` (truncated), standard error to /dev/null; the wall-clock seconds
// from the start of the process until it was reaped, or none when it failed.
std::optional<double> Run(std::vector<std::string> args, const std::string& outPath = "/dev/null") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int spawned = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return std::nullopt;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return seconds;
}

std::optional<std::string> Prepare(const std::string& base) {
  std::string pattern = (fs::path(base) / "orbel-writing-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return "cannot make a folder in " + base;
  g_files.folder = pattern;
  g_files.keyframes = In("keyframes.mad");
  g_files.markers = In("markers.mad");
  g_files.json = In("markers.json");
  g_files.dumped = In("dumped.json");
  g_files.resaved = In("resaved.mad");
  for (auto [path, make] : {std::pair{&g_files.keyframes, &orbel::bench::KeyframeHeavyDocument},
                            std::pair{&g_files.markers, &orbel::bench::MarkerHeavyDocument}}) {
    orbel::MadDocument doc = make();
    doc.FileName = *path;
    if (orbel::MadStatus status = orbel::SaveMadFile(doc); !status) return status.message;
  }
  g_files.keyframeBytes = fs::file_size(g_files.keyframes);
  g_files.markerBytes = fs::file_size(g_files.markers);
  if (!Run({Madtool(), "dump", g_files.markers}, g_files.json)) return std::string("madtool dump failed");
  g_files.jsonBytes = fs::file_size(g_files.json);
  std::printf(
      "Generated the keyframe file (%llu bytes, %d curves x %d keyframes), the marker-heavy file (%llu bytes, "
      "%d markers x %d joint maps x %d channel indices) and its dump (%llu bytes)\n",
      static_cast<unsigned long long>(g_files.keyframeBytes), orbel::bench::kKeyframeCurves,
      orbel::bench::kKeyframesPerCurve, static_cast<unsigned long long>(g_files.markerBytes),
      orbel::bench::kHeavyMarkers, orbel::bench::kHeavyJointMaps, orbel::bench::kHeavyIndices,
      static_cast<unsigned long long>(g_files.jsonBytes));
  g_loadBefore = LoadAverage();
  std::printf("madtool: %s\nLoad average before: %s\n", Madtool().c_str(), g_loadBefore.c_str());
  std::fflush(stdout);
  return std::nullopt;
}

// Each round runs every program of `programs` once, in order, each writing to
// `outPath`; the seconds go to g_seconds under their names, the first
// program's to the benchmark. One untimed round first; `check` looks at the
// output of each program of that round.
struct Program {
  std::string name;
  std::vector<std::string> args;
};
void Rounds(benchmark::State& state, const std::vector<Program>& programs, const std::string& outPath,
            const std::function<std::optional<std::string>(const Program&)>& check) {
  for (const Program& program : programs) {
    if (!Run(program.args, outPath)) {
      state.SkipWithError((program.name + " failed").c_str());
      return;
    }
    if (auto problem = check(program)) {
      state.SkipWithError(problem->c_str());
      return;
    }
  }
  for (auto _ : state) {
    for (const Program& program : programs) {
      const std::optional<double> seconds = Run(program.args, outPath);
      if (!seconds) {
        state.SkipWithError((program.name + " failed").c_str());
        return;
      }
      g_seconds[program.name].push_back(*seconds);
      if (&program == &programs.front()) state.SetIterationTime(*seconds);
    }
  }
}

void BM_DumpMarkerFile(benchmark::State& state) {
  Rounds(state,
         {{"dump", {Madtool(), "dump", g_files.markers}},
          {"dump floor", {"dd", "if=" + g_files.json, "bs=1M", "status=none"}},
          {"plain read", {ORBEL_PLAIN_READ_PATH, g_files.markers}}},
         g_files.dumped, [](const Program& program) -> std::optional<std::string> {
           if (program.name != "plain read" && !SameBytes(g_files.dumped, g_files.json))
             return program.name + " wrote other bytes than the first dump";
           return std::nullopt;
         });
}

void Resave(benchmark::State& state, const std::string& file, const std::string& figure) {
  Rounds(state,
         {{figure, {Madtool(), "resave", file, g_files.resaved}},
          {figure + " dd", {"dd", "if=" + file, "of=" + g_files.resaved, "bs=1M", "conv=fsync", "status=none"}}},
         "/dev/null", [&](const Program& program) -> std::optional<std::string> {
           if (!SameBytes(g_files.resaved, file)) return program.name + " did not give back the file's bytes";
           return std::nullopt;
         });
}

void BM_ResaveKeyframeFile(benchmark::State& state) { Resave(state, g_files.keyframes, "resave keyframes"); }
void BM_ResaveMarkerFile(benchmark::State& state) { Resave(state, g_files.markers, "resave markers"); }

void Timed(benchmark::internal::Benchmark* b) { b->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond); }
BENCHMARK(BM_DumpMarkerFile)->Apply(Timed);
BENCHMARK(BM_ResaveKeyframeFile)->Apply(Timed);
BENCHMARK(BM_ResaveMarkerFile)->Apply(Timed);

std::optional<double> Median(const std::string& name) {
  const auto found = g_seconds.find(name);
  if (found == g_seconds.end() || found->second.empty()) return std::nullopt;
  return orbel::bench::Median(found->second);
}

void PrintSummary() {
  std::printf("\nSummary (medians of %zu rounds; each program a process of its own, wall clock to exit):\n",
              g_seconds.empty() ? std::size_t{0} : g_seconds.begin()->second.size());
  const auto dump = Median("dump");
  const auto floor = Median("dump floor");
  const auto plain = Median("plain read");
  if (dump && floor && plain) {
    const double mb = static_cast<double>(g_files.jsonBytes) / 1e6;
    std::printf("  dump of the marker-heavy file to a file     %7.1f ms (%.0f MB/s of JSON)\n", *dump * 1e3,
                mb / *dump);
    std::printf("  dd writing the same %.0f MB to that file    %7.1f ms: %.2f x   goal at most 1.2 x: %s\n", mb,
                *floor * 1e3, *dump / *floor, *dump <= 1.2 * *floor ? "met" : "MISSED");
    std::printf("  bench_plain_read of the MAD file + that dd  %7.1f ms: %.2f x   (for comparison)\n",
                (*plain + *floor) * 1e3, *dump / (*plain + *floor));
  }
  for (const char* figure : {"resave keyframes", "resave markers"}) {
    const auto resave = Median(figure);
    const auto dd = Median(std::string(figure) + " dd");
    if (!resave || !dd) continue;
    std::printf("  %-22s %7.1f ms vs dd conv=fsync %7.1f ms: %.2f x   goal at most 2 x: %s\n", figure, *resave * 1e3,
                *dd * 1e3, *resave / *dd, *resave <= 2 * *dd ? "met" : "MISSED");
  }
  std::printf("Load average before: %s, after: %s\n", g_loadBefore.c_str(), LoadAverage().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  return orbel::bench::RunWithGeneratedFiles(argc, argv, "bench_mad_writing", Prepare, PrintSummary, g_files.folder);
}
