// madtool's JSON on large inputs, each run as the program in a process of its
// own: wall clock from start to exit and the peak resident set of the child
// (wait4), beside the size of what it writes.
//
// On the 300-joint skeleton (SkeletonDocument(300, 556): 1800 curves, about a
// million keys):
//   BM_DumpByName        madtool dump --by-name
//   BM_BuildByNameDump   madtool build of that dump
//   BM_Relink            madtool relink --by-name after the first joint's six
//                        curves were removed (every index stale; the 18 that
//                        pointed at the removed curves are reported)
// The peak memory of build, goal: at most 2 x the MAD file it writes + 64 MiB:
//   BM_BuildPlainDump    the skeleton's plain dump (keyframes)
//   BM_BuildManyNames    20,000 curves with names of 4 KiB each
//   BM_BuildOneLongName  one document name of 256 MiB
// And a name longer than any MAD file can hold, refused:
//   BM_RefuseHugeName    a document name of 2 GiB
//
// Counters: peak_MiB, out_MiB (the file written), goal_MiB (2 x out + 64).
// The files are generated in a private folder under $ORBEL_BENCH_DIR, $TMPDIR
// or /tmp (about 3 GiB at most) and removed at the end. Linux only.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "MadJson.h"
#include "MadWriter.h"
#include "SkeletonDocument.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using orbel::MadDocument;

fs::path g_folder;

std::string PathIn(const char* name) { return (g_folder / name).string(); }

struct ProcessRun {
  double seconds = 0;
  double peakMiB = 0;
  int status = -1;
};

// Runs madtool with `args`, its standard output to `outPath` (or /dev/null).
ProcessRun RunMadtool(std::vector<std::string> args, const std::string& outPath = "/dev/null") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, PathIn("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  std::string program = ORBEL_MADTOOL_PATH;
  std::vector<char*> argv = {program.data()};
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  ProcessRun run;
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int waitStatus = 0;
  struct rusage usage {};
  if (::wait4(child, &waitStatus, 0, &usage) != child) return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  run.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
  return run;
}

bool Save(MadDocument doc, const std::string& path) {
  doc.FileName = path;
  return static_cast<bool>(orbel::SaveMadFile(doc));
}

bool WriteJson(const MadDocument& doc, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  orbel::WriteDocumentJson(doc, out);
  return static_cast<bool>(out.flush());
}

// `{"name":"nnn...","version":260,...}` with a name of `bytes` bytes, written
// in pieces.
bool WriteLongNameJson(const std::string& path, std::int64_t bytes) {
  std::ofstream out(path, std::ios::binary);
  out << R"({"name":")";
  const std::string piece(1 << 20, 'n');
  for (std::int64_t left = bytes; left > 0; left -= static_cast<std::int64_t>(piece.size()))
    out.write(piece.data(), static_cast<std::streamsize>(std::min<std::int64_t>(left, piece.size())));
  out << R"(","version":260,"framesPerSecond":24,"markers":[],"curves":[]})";
  return static_cast<bool>(out.flush());
}

// Writes the input files (run in a child process, see main).
std::optional<std::string> Generate() {
  MadDocument skeleton = orbel::bench::SkeletonDocument(300, 556);
  if (!Save(skeleton, PathIn("skeleton.mad")) || !WriteJson(skeleton, PathIn("skeleton.json")))
    return "cannot write the skeleton";
  if (RunMadtool({"dump", "--by-name", PathIn("skeleton.mad")}, PathIn("names.json")).status != 0)
    return "cannot dump the skeleton by name";
  // The first joint's curves removed; the indices still hold the old
  // positions (relink reports the 18 that pointed at the removed curves).
  for (int c = 0; c < 6; ++c) skeleton.Curves.Remove(1);
  skeleton.CurveCount -= 6;
  if (!Save(skeleton, PathIn("stale.mad"))) return "cannot write the stale skeleton";

  MadDocument names;
  for (int c = 0; c < 20000; ++c) {
    orbel::MadCurve curve;
    curve.Name = std::string(4096 - 6, 'a' + static_cast<char>(c % 26)) + std::to_string(100000 + c);
    names.Curves.Append(std::move(curve));
  }
  names.CurveCount = 20000;
  if (!WriteJson(names, PathIn("names-heavy.json"))) return "cannot write the name-heavy JSON";
  if (!WriteLongNameJson(PathIn("long-name.json"), std::int64_t{256} << 20)) return "cannot write the long name";
  if (!WriteLongNameJson(PathIn("huge-name.json"), std::int64_t{2} << 30)) return "cannot write the huge name";
  return std::nullopt;
}

void Report(benchmark::State& state, const ProcessRun& run, const std::string& written) {
  state.SetIterationTime(run.seconds);
  state.counters["peak_MiB"] = run.peakMiB;
  if (!written.empty()) {
    std::error_code error;
    const double out = static_cast<double>(fs::file_size(written, error)) / (1 << 20);
    state.counters["out_MiB"] = out;
    state.counters["goal_MiB"] = 2 * out + 64;
  }
}

// One madtool run per iteration, which must end with `expected`.
void Madtool(benchmark::State& state, std::vector<std::string> args, const std::string& written, int expected = 0,
             const std::string& outPath = "/dev/null") {
  for (auto _ : state) {
    const ProcessRun run = RunMadtool(args, outPath);
    if (run.status != expected) {
      state.SkipWithError(("madtool exited with " + std::to_string(run.status)).c_str());
      break;
    }
    Report(state, run, written);
  }
}

void BM_DumpByName(benchmark::State& state) {
  Madtool(state, {"dump", "--by-name", PathIn("skeleton.mad")}, PathIn("dump.json"), 0, PathIn("dump.json"));
}
void BM_BuildByNameDump(benchmark::State& state) {
  Madtool(state, {"build", PathIn("names.json"), PathIn("out.mad")}, PathIn("out.mad"));
}
void BM_Relink(benchmark::State& state) {
  Madtool(state, {"relink", PathIn("stale.mad"), PathIn("out.mad"), "--by-name", PathIn("names.json")},
          PathIn("out.mad"), 1);
}
void BM_BuildPlainDump(benchmark::State& state) {
  Madtool(state, {"build", PathIn("skeleton.json"), PathIn("out.mad")}, PathIn("out.mad"));
}
void BM_BuildManyNames(benchmark::State& state) {
  Madtool(state, {"build", PathIn("names-heavy.json"), PathIn("out.mad")}, PathIn("out.mad"));
}
void BM_BuildOneLongName(benchmark::State& state) {
  Madtool(state, {"build", PathIn("long-name.json"), PathIn("out.mad")}, PathIn("out.mad"));
}
void BM_RefuseHugeName(benchmark::State& state) {
  Madtool(state, {"build", PathIn("huge-name.json"), PathIn("refused.mad")}, "", 1);
}

void Timed(benchmark::internal::Benchmark* b) {
  b->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond)->ReportAggregatesOnly(false);
}
BENCHMARK(BM_DumpByName)->Apply(Timed);
BENCHMARK(BM_BuildByNameDump)->Apply(Timed);
BENCHMARK(BM_Relink)->Apply(Timed);
BENCHMARK(BM_BuildPlainDump)->Apply(Timed);
BENCHMARK(BM_BuildManyNames)->Apply(Timed);
BENCHMARK(BM_BuildOneLongName)->Apply(Timed);
BENCHMARK(BM_RefuseHugeName)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The files are generated by a child process: the kernel counts the peak
// resident set of the process that starts madtool into madtool's own peak
// (it survives the exec), so this process must stay small.
std::optional<std::string> Prepare() {
  const char* base = std::getenv("ORBEL_BENCH_DIR");
  if (base == nullptr) base = std::getenv("TMPDIR");
  std::string pattern = (fs::path(base ? base : "/tmp") / "orbel-links-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return "cannot make a folder";
  g_folder = pattern;
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return "cannot fork";
  if (child == 0) {
    const auto error = Generate();
    if (error) std::fprintf(stderr, "bench_mad_links: %s\n", error->c_str());
    std::fflush(nullptr);
    _exit(error ? 1 : 0);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "the files could not be generated";
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (auto error = Prepare()) {
    std::fprintf(stderr, "bench_mad_links: %s\n", error->c_str());
    fs::remove_all(g_folder);
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(g_folder);
  return 0;
}
