// Throughput and peak memory of the MAD reader and writer on one large
// generated document (about 200 MiB, nearly all keyframes), each measured
// beside the plain file operation it is built on:
//
//   reading  ReadMadFile into a reset document   vs  open + read the whole file + close
//   writing  SaveMadFile                         vs  the same bytes written with the same
//                                                    durability: temporary file, write,
//                                                    fsync, rename, fsync of the folder
//   memory   peak resident set of a fresh process while it loads the file
//
// and the madtool program as a user runs it, each run a process of its own:
//
//   madtool check   of the keyframe file and of a second, marker-heavy file
//                   (20,000 markers x 30 joint maps x 76 channel indices,
//                   620,000 names), each run alternating with bench_plain_read,
//                   a program that allocates the file's size and fills it with
//                   one read()
//   madtool dump    of the keyframe file, standard output to /dev/null
//   madtool build   of that dump
//
// The files are generated once in a private folder under --orbel-bench-dir=DIR,
// $ORBEL_BENCH_DIR, $TMPDIR or /tmp (in that order); the folder is removed at
// the end. Times are wall-clock. A summary with the ratios to the plain
// operations and the goals follows the benchmark table.
//
// Linux only: the durable plain write and the memory figure use POSIX and /proc.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "CountedAllocations.h"
#include "LargeDocuments.h"
#include "MadDocument.h"
#include "MadReader.h"
#include "MadWriter.h"

namespace {

namespace fs = std::filesystem;
using orbel::MadCurve;
using orbel::MadDocument;
using orbel::MadJointMap;
using orbel::MadKeyframe;
using orbel::MadMarker;
using orbel::MadStatus;

// ---------------------------------------------------------------------------
// The generated documents (LargeDocuments.h)

using orbel::bench::kHeavyIndicesPerJointMap;
using orbel::bench::kHeavyJointMapsPerMarker;
using orbel::bench::kKeyframesPerCurve;
constexpr std::int32_t kCurveCount = 400;
constexpr std::int32_t kMarkerCount = orbel::bench::kKeyframeDocumentMarkers;
constexpr std::int32_t kHeavyMarkerCount = 20'000;
constexpr std::uint64_t kSmallestFileBytes = 200'000'000;

void GenerateDocument(MadDocument& doc) { orbel::bench::GenerateKeyframeDocument(doc, kCurveCount); }
void GenerateMarkerDocument(MadDocument& doc) { orbel::bench::GenerateMarkerDocument(doc, kHeavyMarkerCount); }

bool SameContent(const MadDocument& a, const MadDocument& b) {
  return a.DocumentName == b.DocumentName && a.Version == b.Version && a.FramesPerSecond == b.FramesPerSecond &&
         a.MarkerCount == b.MarkerCount && a.CurveCount == b.CurveCount && a.JointMapCount == b.JointMapCount &&
         a.IndexCount == b.IndexCount && a.Markers == b.Markers && a.Curves == b.Curves;
}

// ---------------------------------------------------------------------------
// Plain file operations, the yardsticks

std::string ErrnoText(const char* what, const std::string& path) {
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool ReadAll(int fd, std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t got = ::read(fd, data, size);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return false;
    data += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// `bytes` to `path` as a careful program saves: a temporary file in the same
// folder, written, fsync()ed and closed, renamed over `path`, then the folder
// fsync()ed so that the rename is durable too.
std::optional<std::string> DurableWrite(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const fs::path target(path);
  std::string tempName(".");  // built step by step: g++ 12 warns falsely on "." + string
  tempName += target.filename().string();
  tempName += ".tmp";
  const std::string temp = (target.parent_path() / tempName).string();
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return ErrnoText("cannot create", temp);
  if (!WriteAll(fd, bytes.data(), bytes.size()) || ::fsync(fd) != 0) {
    std::string error = ErrnoText("cannot write", temp);
    ::close(fd);
    ::unlink(temp.c_str());
    return error;
  }
  if (::close(fd) != 0) return ErrnoText("cannot close", temp);
  if (::rename(temp.c_str(), path.c_str()) != 0) return ErrnoText("cannot rename", temp);
  const std::string folder = target.parent_path().string();
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return ErrnoText("cannot open", folder);
  const bool synced = ::fsync(dir) == 0;
  ::close(dir);
  if (!synced) return ErrnoText("cannot sync", folder);
  return std::nullopt;
}

// Open, read the whole file into `buffer` (resized to the file's length), close.
std::optional<std::string> PlainRead(const std::string& path, std::vector<std::uint8_t>& buffer) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ErrnoText("cannot open", path);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    return ErrnoText("cannot stat", path);
  }
  buffer.resize(static_cast<std::size_t>(info.st_size));
  const bool ok = ReadAll(fd, buffer.data(), buffer.size());
  ::close(fd);
  if (!ok) return ErrnoText("cannot read", path);
  return std::nullopt;
}

// The same into newly allocated, untouched memory: what any program pays to
// get a file into memory it did not have before (the pages are faulted in
// while the kernel copies into them).
std::optional<std::string> PlainReadFresh(const std::string& path, std::unique_ptr<std::uint8_t[]>& buffer) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ErrnoText("cannot open", path);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    return ErrnoText("cannot stat", path);
  }
  const auto size = static_cast<std::size_t>(info.st_size);
  buffer.reset(new std::uint8_t[size]);  // default-initialised: not written before the read
  const bool ok = ReadAll(fd, buffer.get(), size);
  ::close(fd);
  if (!ok) return ErrnoText("cannot read", path);
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Peak memory while loading, measured in a fresh process

constexpr std::string_view kLoadChildFlag = "--orbel-load-child=";
constexpr std::string_view kResultFdFlag = "--orbel-result-fd=";

// The child: loads the file the way the editor opens one and reports, on the
// pipe, its resident set just before the read and its peak afterwards.
int RunLoadChild(const std::string& path, int resultFd) {
  MadDocument doc;
  doc.FileName = path;
  long rssBefore = 0, peakBefore = 0, rssAfter = 0, peakAfter = 0;
  if (!orbel::bench::ResidentKiB(rssBefore, peakBefore)) return 2;
  orbel::ResetDocument(doc);
  const MadStatus status = orbel::ReadMadFile(doc);
  if (!orbel::bench::ResidentKiB(rssAfter, peakAfter)) return 2;
  char report[512];
  const int length = std::snprintf(report, sizeof report, "%d %ld %ld %ld %d\n", status.ok ? 1 : 0, rssBefore,
                                   peakAfter, rssAfter, static_cast<int>(doc.Curves.Size()));
  if (length <= 0 ||
      !WriteAll(resultFd, reinterpret_cast<const std::uint8_t*>(report), static_cast<std::size_t>(length))) {
    return 2;
  }
  ::close(resultFd);
  return status.ok ? 0 : 1;
}

struct LoadMemory {
  long rssBeforeKiB = 0;
  long peakKiB = 0;
  long rssAfterKiB = 0;
  std::int32_t curves = 0;
  double GrowthBytes() const { return static_cast<double>(peakKiB - rssBeforeKiB) * 1024.0; }
};

// Forks, and the child executes this program again in its load mode, so that
// it starts with a small heap of its own instead of a copy of this process's
// (a copy would hide allocations that reuse its free memory).
std::optional<std::string> MeasureLoadMemory(const std::string& path, LoadMemory& result) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return std::string("cannot make a pipe: ") + std::strerror(errno);
  const std::string loadArg = std::string(kLoadChildFlag) + path;
  const std::string fdArg = std::string(kResultFdFlag) + std::to_string(pipeFds[1]);
  const pid_t child = ::fork();
  if (child < 0) return std::string("cannot fork: ") + std::strerror(errno);
  if (child == 0) {
    ::close(pipeFds[0]);
    char* args[] = {const_cast<char*>("bench_mad_io"), const_cast<char*>(loadArg.c_str()),
                    const_cast<char*>(fdArg.c_str()), nullptr};
    ::execv("/proc/self/exe", args);
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  std::string report;
  char chunk[256];
  for (;;) {
    const ssize_t got = ::read(pipeFds[0], chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    report.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(pipeFds[0]);
  int waitStatus = 0;
  while (::waitpid(child, &waitStatus, 0) < 0 && errno == EINTR) {
  }
  int ok = 0;
  if (std::sscanf(report.c_str(), "%d %ld %ld %ld %d", &ok, &result.rssBeforeKiB, &result.peakKiB, &result.rssAfterKiB,
                  &result.curves) != 5) {
    return "the loading process reported nothing (exit status " + std::to_string(waitStatus) + ")";
  }
  if (ok != 1) return std::string("the loading process could not read the file");
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Shared state of the run

struct BenchFiles {
  std::string folder;     // private folder, removed at the end
  std::string readPath;   // the generated file that the read benchmarks load
  std::string savePath;   // target of SaveMadFile
  std::string plainPath;  // target of the plain durable write
  std::uint64_t fileBytes = 0;
  std::string markerPath;  // the marker-heavy file
  std::uint64_t markerBytes = 0;
  std::string jsonPath;  // madtool dump of readPath, made by the first dump benchmark
  std::uint64_t jsonBytes = 0;
  std::string builtPath;  // target of madtool build
  std::string errPath;    // standard error of the programs run
};

BenchFiles g_files;
std::unique_ptr<MadDocument> g_document;  // the generated document
std::vector<std::uint8_t> g_bytes;        // WriteMadBytes of it, the content of readPath
std::optional<LoadMemory> g_loadMemory;   // set by BM_LoadPeakMemory

std::int64_t FileBytes() { return static_cast<std::int64_t>(g_files.fileBytes); }

// ---------------------------------------------------------------------------
// Benchmarks

// Each benchmark function runs its operation untimed before its first timed
// run (once per process, not once per repetition). Memory the system has not
// handed out for a while (on a virtual machine, memory the host has taken
// back) is many times slower to touch the first time, and that cost would
// otherwise fall on whichever benchmark happens to come first. A save over an
// existing file needs page-cache pages for the new file while the old one
// still holds its own, so the writes warm up twice: from then on every run
// reuses the pages that the previous run's rename freed.
template <typename Operation>
void WarmUp(bool& done, int runs, Operation operation) {
  if (done) return;
  done = true;
  for (int run = 0; run < runs; ++run) operation();
}

constexpr int kWriteWarmUpRuns = 2;

void BM_PlainRead(benchmark::State& state) {
  static std::vector<std::uint8_t> buffer;  // allocated, sized and touched once, before any timing
  static bool warm = false;
  WarmUp(warm, 1, [&] {
    buffer.assign(g_files.fileBytes, 0);
    if (auto error = PlainRead(g_files.readPath, buffer)) state.SkipWithError(error->c_str());
  });
  for (auto _ : state) {
    if (auto error = PlainRead(g_files.readPath, buffer)) {
      state.SkipWithError(error->c_str());
      break;
    }
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * FileBytes());
}

void BM_PlainReadFreshMemory(benchmark::State& state) {
  static bool warm = false;
  WarmUp(warm, 1, [&] {
    std::unique_ptr<std::uint8_t[]> buffer;
    if (auto error = PlainReadFresh(g_files.readPath, buffer)) state.SkipWithError(error->c_str());
  });
  for (auto _ : state) {
    std::unique_ptr<std::uint8_t[]> buffer;
    if (auto error = PlainReadFresh(g_files.readPath, buffer)) {
      state.SkipWithError(error->c_str());
      break;
    }
    benchmark::DoNotOptimize(buffer.get());
    benchmark::ClobberMemory();
    state.PauseTiming();
    buffer.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * FileBytes());
}

void BM_ReadMadFile(benchmark::State& state) {
  MadDocument doc;
  doc.FileName = g_files.readPath;
  static bool warm = false;
  WarmUp(warm, 1, [&] {
    orbel::ResetDocument(doc);
    if (MadStatus status = orbel::ReadMadFile(doc); !status) state.SkipWithError(status.message.c_str());
  });
  for (auto _ : state) {
    state.PauseTiming();
    orbel::ResetDocument(doc);  // frees the previous document outside the timing
    state.ResumeTiming();
    orbel::ResetDocument(doc);
    const MadStatus status = orbel::ReadMadFile(doc);
    if (!status || doc.CurveCount != kCurveCount) {
      state.SkipWithError(status ? "the file read back with the wrong curve count" : status.message.c_str());
      break;
    }
    benchmark::DoNotOptimize(doc.Curves.Data());
  }
  state.SetBytesProcessed(state.iterations() * FileBytes());
}

// The parser alone, on the bytes already in memory.
void BM_ReadMadBytes(benchmark::State& state) {
  MadDocument doc;
  static bool warm = false;
  WarmUp(warm, 1, [&] {
    orbel::ResetDocument(doc);
    if (MadStatus status = orbel::ReadMadBytes(doc, g_bytes); !status) state.SkipWithError(status.message.c_str());
  });
  for (auto _ : state) {
    state.PauseTiming();
    orbel::ResetDocument(doc);
    state.ResumeTiming();
    orbel::ResetDocument(doc);
    const MadStatus status = orbel::ReadMadBytes(doc, g_bytes);
    if (!status) {
      state.SkipWithError(status.message.c_str());
      break;
    }
    benchmark::DoNotOptimize(doc.Curves.Data());
  }
  state.SetBytesProcessed(state.iterations() * FileBytes());
}

void BM_PlainDurableWrite(benchmark::State& state) {
  static bool warm = false;
  WarmUp(warm, kWriteWarmUpRuns, [&] {
    if (auto error = DurableWrite(g_files.plainPath, g_bytes)) state.SkipWithError(error->c_str());
  });
  for (auto _ : state) {
    if (auto error = DurableWrite(g_files.plainPath, g_bytes)) {
      state.SkipWithError(error->c_str());
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(g_bytes.size()));
}

void BM_SaveMadFile(benchmark::State& state) {
  MadDocument& doc = *g_document;
  const std::string fileName = doc.FileName;
  doc.FileName = g_files.savePath;
  static bool warm = false;
  WarmUp(warm, kWriteWarmUpRuns, [&] {
    if (MadStatus status = orbel::SaveMadFile(doc); !status) state.SkipWithError(status.message.c_str());
  });
  for (auto _ : state) {
    const MadStatus status = orbel::SaveMadFile(doc);
    if (!status) {
      state.SkipWithError(status.message.c_str());
      break;
    }
  }
  doc.FileName = fileName;
  state.SetBytesProcessed(state.iterations() * FileBytes());
}

// The writer alone, into memory.
void BM_WriteMadBytes(benchmark::State& state) {
  const MadDocument& doc = *g_document;
  static bool warm = false;
  WarmUp(warm, 1, [&] { benchmark::DoNotOptimize(orbel::WriteMadBytes(doc).data()); });
  for (auto _ : state) {
    std::vector<std::uint8_t> bytes = orbel::WriteMadBytes(doc);
    benchmark::DoNotOptimize(bytes.data());
    state.PauseTiming();
    bytes = {};
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * FileBytes());
}

void BM_LoadPeakMemory(benchmark::State& state) {
  for (auto _ : state) {
    LoadMemory memory;
    if (auto error = MeasureLoadMemory(g_files.readPath, memory)) {
      state.SkipWithError(error->c_str());
      break;
    }
    if (memory.curves != kCurveCount) {
      state.SkipWithError("the loading process read the wrong number of curves");
      break;
    }
    g_loadMemory = memory;
  }
  if (g_loadMemory) {
    constexpr double kMiB = 1024.0 * 1024.0;
    const double file = static_cast<double>(g_files.fileBytes);
    const double goal = 1.25 * file + 16 * kMiB;
    state.counters["file_MiB"] = file / kMiB;
    state.counters["peak_growth_MiB"] = g_loadMemory->GrowthBytes() / kMiB;
    state.counters["goal_MiB"] = goal / kMiB;
    state.counters["x_file"] = g_loadMemory->GrowthBytes() / file;
    state.counters["goal_met"] = g_loadMemory->GrowthBytes() <= goal ? 1 : 0;
  }
}

// ---------------------------------------------------------------------------
// Whole programs, each run a process of its own

#ifndef ORBEL_MADTOOL_PATH
#error "ORBEL_MADTOOL_PATH must name the madtool program"
#endif
#ifndef ORBEL_PLAIN_READ_PATH
#error "ORBEL_PLAIN_READ_PATH must name the bench_plain_read program"
#endif

// Runs `args` (args[0] the program) with standard output to `outPath` and
// standard error to g_files.errPath; on success returns the wall-clock seconds
// from the start of the process until it was reaped.
std::optional<double> RunProgram(const std::vector<std::string>& args, const std::string& outPath, std::string& error) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, g_files.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0666);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    error = "cannot run " + args[0] + ": " + std::strerror(spawned);
    return std::nullopt;
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string text;
    if (std::FILE* err = std::fopen(g_files.errPath.c_str(), "r")) {
      char chunk[512];
      const std::size_t got = std::fread(chunk, 1, sizeof chunk, err);
      text.assign(chunk, got);
      std::fclose(err);
    }
    error = args[0] + " failed (status " + std::to_string(status) + "): " + text;
    return std::nullopt;
  }
  return seconds;
}

// Seconds of each run of a program benchmark, by figure, for the summary.
std::map<std::string, std::vector<double>> g_programSeconds;

// `madtool check FILE` and `bench_plain_read FILE`, one after the other in
// each round, so that both see the same machine; one untimed round first.
void CheckBeside(benchmark::State& state, const std::string& path, const std::string& figure) {
  const std::vector<std::string> check = {ORBEL_MADTOOL_PATH, "check", path};
  const std::vector<std::string> plain = {ORBEL_PLAIN_READ_PATH, path};
  std::vector<double>& checkSeconds = g_programSeconds[figure + " check"];
  std::vector<double>& plainSeconds = g_programSeconds[figure + " plain"];
  std::string error;
  if (!RunProgram(plain, "/dev/null", error) || !RunProgram(check, "/dev/null", error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    const std::optional<double> p = RunProgram(plain, "/dev/null", error);
    const std::optional<double> c = p ? RunProgram(check, "/dev/null", error) : std::nullopt;
    if (!c) {
      state.SkipWithError(error.c_str());
      return;
    }
    plainSeconds.push_back(*p);
    checkSeconds.push_back(*c);
    state.SetIterationTime(*c);
  }
  state.counters["plain_ms"] = orbel::bench::Median(plainSeconds) * 1e3;
  state.counters["x_plain"] = orbel::bench::Median(checkSeconds) / orbel::bench::Median(plainSeconds);
}

void BM_CheckKeyframeFile(benchmark::State& state) { CheckBeside(state, g_files.readPath, "keyframes"); }
void BM_CheckMarkerFile(benchmark::State& state) { CheckBeside(state, g_files.markerPath, "markers"); }

// The dump goes to /dev/null, so that the figure is the program's own; the
// first run writes it to a file, which is what the build benchmark reads.
void BM_Dump(benchmark::State& state) {
  const std::vector<std::string> dump = {ORBEL_MADTOOL_PATH, "dump", g_files.readPath};
  std::string error;
  if (g_files.jsonBytes == 0) {
    if (!RunProgram(dump, g_files.jsonPath, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    std::error_code code;
    g_files.jsonBytes = fs::file_size(g_files.jsonPath, code);
  }
  for (auto _ : state) {
    const std::optional<double> seconds = RunProgram(dump, "/dev/null", error);
    if (!seconds) {
      state.SkipWithError(error.c_str());
      return;
    }
    g_programSeconds["dump"].push_back(*seconds);
    state.SetIterationTime(*seconds);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(g_files.jsonBytes));
}

// madtool build of the dump: parsing the JSON and a durable save of the file.
void BM_Build(benchmark::State& state) {
  if (g_files.jsonBytes == 0) {
    state.SkipWithError("no dump to build from (run BM_Dump first)");
    return;
  }
  const std::vector<std::string> build = {ORBEL_MADTOOL_PATH, "build", g_files.jsonPath, g_files.builtPath};
  std::string error;
  for (auto _ : state) {
    const std::optional<double> seconds = RunProgram(build, "/dev/null", error);
    if (!seconds) {
      state.SkipWithError(error.c_str());
      return;
    }
    g_programSeconds["build"].push_back(*seconds);
    state.SetIterationTime(*seconds);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(g_files.jsonBytes));
  std::vector<std::uint8_t> built;
  if (!PlainRead(g_files.builtPath, built) && built != g_bytes)
    state.SkipWithError("madtool build of the dump did not give back the file's bytes");
}

// ReadMadFile of the marker-heavy file in this process, for its allocations.
std::optional<std::uint64_t> g_markerReadAllocations;

void BM_ReadMarkerFile(benchmark::State& state) {
  MadDocument doc;
  doc.FileName = g_files.markerPath;
  for (auto _ : state) {
    state.PauseTiming();
    orbel::ResetDocument(doc);
    const std::uint64_t before = AllocationsSoFar();
    state.ResumeTiming();
    const MadStatus status = orbel::ReadMadFile(doc);
    state.PauseTiming();
    g_markerReadAllocations = AllocationsSoFar() - before;
    state.ResumeTiming();
    if (!status || doc.MarkerCount != kHeavyMarkerCount) {
      state.SkipWithError(status ? "the file read back with the wrong marker count" : status.message.c_str());
      break;
    }
    benchmark::DoNotOptimize(doc.Markers.Data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(g_files.markerBytes));
  if (g_markerReadAllocations) state.counters["allocations"] = static_cast<double>(*g_markerReadAllocations);
}

// One iteration per run, several runs; the table shows mean, median, standard
// deviation and coefficient of variation over the runs, the summary the medians.
// Reads first, then writes: the read file must stay in the page cache while
// the write benchmarks replace files. Plain operation before the document
// operation of the same kind.
void Timed(benchmark::internal::Benchmark* b, int runs) {
  b->Iterations(1)->Repetitions(runs)->UseRealTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_PlainRead)->Apply([](benchmark::internal::Benchmark* b) { Timed(b, 10); });
BENCHMARK(BM_PlainReadFreshMemory)->Apply([](benchmark::internal::Benchmark* b) { Timed(b, 10); });
BENCHMARK(BM_ReadMadFile)->Apply([](benchmark::internal::Benchmark* b) { Timed(b, 10); });
BENCHMARK(BM_ReadMadBytes)->Apply([](benchmark::internal::Benchmark* b) { Timed(b, 5); });
BENCHMARK(BM_LoadPeakMemory)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainDurableWrite)->Apply([](benchmark::internal::Benchmark* b) { Timed(b, 8); });
BENCHMARK(BM_SaveMadFile)->Apply([](benchmark::internal::Benchmark* b) { Timed(b, 8); });
BENCHMARK(BM_WriteMadBytes)->Apply([](benchmark::internal::Benchmark* b) { Timed(b, 5); });
BENCHMARK(BM_ReadMarkerFile)->Apply([](benchmark::internal::Benchmark* b) { Timed(b, 5); });
// The programs: one benchmark run of many rounds each, the times taken by hand.
void Rounds(benchmark::internal::Benchmark* b, int rounds) {
  b->Iterations(rounds)->UseManualTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_CheckKeyframeFile)->Apply([](benchmark::internal::Benchmark* b) { Rounds(b, 15); });
BENCHMARK(BM_CheckMarkerFile)->Apply([](benchmark::internal::Benchmark* b) { Rounds(b, 15); });
BENCHMARK(BM_Dump)->Apply([](benchmark::internal::Benchmark* b) { Rounds(b, 5); });
BENCHMARK(BM_Build)->Apply([](benchmark::internal::Benchmark* b) { Rounds(b, 3); });

// ---------------------------------------------------------------------------
// Reporting

// The console table, and the wall-clock seconds of each run of each
// benchmark, kept for the summary. Of a benchmark with several runs the table
// shows only the aggregates over them.
class SummaryReporter final : public benchmark::ConsoleReporter {
 public:
  explicit SummaryReporter(OutputOptions options) : ConsoleReporter(options) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> shown;
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
        seconds_[run.run_name.function_name].push_back(run.real_accumulated_time / static_cast<double>(run.iterations));
      }
      if (run.run_type == Run::RT_Aggregate || run.repetitions <= 1 || run.error_occurred) shown.push_back(run);
    }
    if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
  }

  // Median seconds per iteration over the runs, if the benchmark ran.
  std::optional<double> Median(const std::string& name) const {
    auto found = seconds_.find(name);
    if (found == seconds_.end() || found->second.empty()) return std::nullopt;
    std::vector<double> sorted = found->second;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  }

  std::size_t Runs(const std::string& name) const {
    auto found = seconds_.find(name);
    return found == seconds_.end() ? 0 : found->second.size();
  }

 private:
  std::map<std::string, std::vector<double>> seconds_;
};

void PrintSummary(const SummaryReporter& reporter) {
  constexpr double kMiB = 1024.0 * 1024.0;
  const double file = static_cast<double>(g_files.fileBytes);
  std::printf("\nSummary: file of %.0f bytes (%.1f MiB), %d curves x %d keyframes, %d markers; %u hardware threads\n",
              file, file / kMiB, kCurveCount, kKeyframesPerCurve, kMarkerCount, std::thread::hardware_concurrency());

  auto line = [&](const char* label, const char* name) -> std::optional<double> {
    const std::optional<double> seconds = reporter.Median(name);
    if (seconds) {
      std::printf("  %-44s %9.1f ms %9.1f MiB/s  (median of %zu)\n", label, *seconds * 1e3, file / kMiB / *seconds,
                  reporter.Runs(name));
    } else {
      std::printf("  %-44s       not run\n", label);
    }
    return seconds;
  };
  auto ratio = [](const char* label, std::optional<double> a, std::optional<double> b, const char* note) {
    if (!a || !b) return;
    const double r = *a / *b;
    if (note == nullptr) {
      std::printf("  %-44s %9.2f x   goal at most 2 x: %s\n", label, r, r <= 2.0 ? "met" : "MISSED");
    } else {
      std::printf("  %-44s %9.2f x   (%s)\n", label, r, note);
    }
  };

  std::printf("Reading (file in the page cache):\n");
  const auto readMad = line("ReadMadFile into a reset document", "BM_ReadMadFile");
  const auto plainReused = line("plain read into a preallocated buffer", "BM_PlainRead");
  const auto plainFresh = line("plain read into newly allocated memory", "BM_PlainReadFreshMemory");
  line("ReadMadBytes (parsing only, bytes in memory)", "BM_ReadMadBytes");
  ratio("ReadMadFile / plain read", readMad, plainReused, nullptr);
  ratio("ReadMadFile / plain read into new memory", readMad, plainFresh,
        "for comparison: that read, too, faults in new pages");

  std::printf("Writing (temporary file, fsync, rename, fsync of the folder):\n");
  const auto save = line("SaveMadFile", "BM_SaveMadFile");
  const auto plainWrite = line("plain durable write of the same bytes", "BM_PlainDurableWrite");
  line("WriteMadBytes (encoding only, into memory)", "BM_WriteMadBytes");
  ratio("SaveMadFile / plain durable write", save, plainWrite, nullptr);

  std::printf("Reading the marker-heavy file of %.0f bytes (%d markers x %d joint maps x %d indices):\n",
              static_cast<double>(g_files.markerBytes), kHeavyMarkerCount, kHeavyJointMapsPerMarker,
              kHeavyIndicesPerJointMap);
  if (const auto seconds = reporter.Median("BM_ReadMarkerFile")) {
    std::printf("  %-44s %9.1f ms %9.1f MiB/s  (median of %zu)", "ReadMadFile into a reset document", *seconds * 1e3,
                static_cast<double>(g_files.markerBytes) / kMiB / *seconds, reporter.Runs("BM_ReadMarkerFile"));
    if (g_markerReadAllocations)
      std::printf(", %llu allocations", static_cast<unsigned long long>(*g_markerReadAllocations));
    std::printf("\n");
  }

  std::printf("madtool as a program (each run a process; medians):\n");
  auto beside = [&](const char* label, const std::string& figure, double goal) {
    const auto check = g_programSeconds.find(figure + " check");
    const auto plain = g_programSeconds.find(figure + " plain");
    if (check == g_programSeconds.end() || plain == g_programSeconds.end() || check->second.empty() ||
        plain->second.empty()) {
      std::printf("  %-44s       not run\n", label);
      return;
    }
    const double c = orbel::bench::Median(check->second);
    const double p = orbel::bench::Median(plain->second);
    std::printf("  %-44s %9.1f ms vs %.1f ms of bench_plain_read: %.3f x   goal at most %.2f x: %s  (%zu rounds)\n",
                label, c * 1e3, p * 1e3, c / p, goal, c / p <= goal ? "met" : "MISSED", check->second.size());
  };
  beside("check of the keyframe file", "keyframes", 1.05);
  beside("check of the marker-heavy file", "markers", 2.0);
  auto speed = [&](const char* label, const char* figure, const char* goalText, double goal) {
    const auto found = g_programSeconds.find(figure);
    if (found == g_programSeconds.end() || found->second.empty()) {
      std::printf("  %-44s       not run\n", label);
      return;
    }
    const double seconds = orbel::bench::Median(found->second);
    const double rate = static_cast<double>(g_files.jsonBytes) / 1e6 / seconds;
    std::printf("  %-44s %9.1f ms %9.1f MB/s of JSON (%.0f bytes)   %s", label, seconds * 1e3, rate,
                static_cast<double>(g_files.jsonBytes), goalText);
    if (goal > 0) std::printf(": %s", rate >= goal ? "met" : "MISSED");
    std::printf("  (%zu runs)\n", found->second.size());
  };
  speed("dump of the keyframe file to /dev/null", "dump", "goal at least 500 MB/s", 500);
  speed("build of that dump (parse + durable save)", "build", "no goal, reported", 0);

  std::printf("Memory while loading (a fresh process: ResetDocument + ReadMadFile):\n");
  if (g_loadMemory) {
    const double growth = g_loadMemory->GrowthBytes();
    const double goal = 1.25 * file + 16 * kMiB;
    std::printf(
        "  peak resident set %.1f MiB above the %.1f MiB before the read (%.2f x the file of %.1f MiB);\n"
        "  goal at most 1.25 x file + 16 MiB = %.1f MiB: %s\n",
        growth / kMiB, static_cast<double>(g_loadMemory->rssBeforeKiB) / 1024.0, growth / file, file / kMiB,
        goal / kMiB, growth <= goal ? "met" : "MISSED");
  } else {
    std::printf("  not run\n");
  }
}

// ---------------------------------------------------------------------------
// Set-up

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Generates the document, saves it as the file the reads load, keeps its bytes
// for the plain write and checks that the file holds exactly those bytes and
// reads back to the same document. Reading the file here also puts it in the
// page cache before any read is timed.
std::optional<std::string> Prepare(const std::string& base) {
  std::string pattern = (fs::path(base) / "orbel-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return ErrnoText("cannot make a folder in", base);
  g_files.folder = pattern;
  g_files.readPath = (fs::path(g_files.folder) / "generated.mad").string();
  g_files.savePath = (fs::path(g_files.folder) / "saved.mad").string();
  g_files.plainPath = (fs::path(g_files.folder) / "plain.mad").string();
  g_files.markerPath = (fs::path(g_files.folder) / "markers.mad").string();
  g_files.jsonPath = (fs::path(g_files.folder) / "dump.json").string();
  g_files.builtPath = (fs::path(g_files.folder) / "built.mad").string();
  g_files.errPath = (fs::path(g_files.folder) / "stderr.txt").string();

  auto start = std::chrono::steady_clock::now();
  g_document = std::make_unique<MadDocument>();
  GenerateDocument(*g_document);
  const double generated = SecondsSince(start);

  start = std::chrono::steady_clock::now();
  g_document->FileName = g_files.readPath;
  if (MadStatus status = orbel::SaveMadFile(*g_document); !status) return status.message;
  const double saved = SecondsSince(start);
  g_bytes = orbel::WriteMadBytes(*g_document);

  std::vector<std::uint8_t> onDisk;
  if (auto error = PlainRead(g_files.readPath, onDisk)) return error;
  if (onDisk != g_bytes) return std::string("the saved file differs from WriteMadBytes of the same document");
  g_files.fileBytes = onDisk.size();
  if (g_files.fileBytes < kSmallestFileBytes) {
    return "the generated file has only " + std::to_string(g_files.fileBytes) + " bytes";
  }
  onDisk = {};

  {
    MadDocument back;
    back.FileName = g_files.readPath;
    orbel::ResetDocument(back);
    if (MadStatus status = orbel::ReadMadFile(back); !status) return status.message;
    if (!SameContent(back, *g_document)) return std::string("the file does not read back to the saved document");
  }

  {
    start = std::chrono::steady_clock::now();
    MadDocument heavy;
    GenerateMarkerDocument(heavy);
    heavy.FileName = g_files.markerPath;
    if (MadStatus status = orbel::SaveMadFile(heavy); !status) return status.message;
    std::error_code code;
    g_files.markerBytes = fs::file_size(g_files.markerPath, code);
    if (code) return "cannot tell the size of " + g_files.markerPath + ": " + code.message();
    MadDocument back;
    back.FileName = g_files.markerPath;
    orbel::ResetDocument(back);
    if (MadStatus status = orbel::ReadMadFile(back); !status) return status.message;
    if (!SameContent(back, heavy)) return std::string("the marker-heavy file does not read back to its document");
    std::printf(
        "Generated %s: %llu bytes (%.1f MiB), %d markers x %d joint maps x %d channel indices "
        "(in %.2f s; round trip checked)\n",
        g_files.markerPath.c_str(), static_cast<unsigned long long>(g_files.markerBytes),
        static_cast<double>(g_files.markerBytes) / (1024.0 * 1024.0), kHeavyMarkerCount, kHeavyJointMapsPerMarker,
        kHeavyIndicesPerJointMap, SecondsSince(start));
  }

  std::printf(
      "Generated %s: %llu bytes (%.1f MiB), %d curves x %d keyframes, %d markers, %d joint maps, "
      "%d channel indices (generated in %.2f s, saved in %.2f s; round trip checked)\n",
      g_files.readPath.c_str(), static_cast<unsigned long long>(g_files.fileBytes),
      static_cast<double>(g_files.fileBytes) / (1024.0 * 1024.0), g_document->CurveCount, kKeyframesPerCurve,
      g_document->MarkerCount, g_document->JointMapCount, g_document->IndexCount, generated, saved);
  std::fflush(stdout);
  return std::nullopt;
}

void RemoveFiles() {
  if (g_files.folder.empty()) return;
  std::error_code code;
  fs::remove_all(g_files.folder, code);
  if (code) std::fprintf(stderr, "could not remove %s: %s\n", g_files.folder.c_str(), code.message().c_str());
  g_files.folder.clear();
}

}  // namespace

int main(int argc, char** argv) {
  // The memory child: nothing else runs before the load.
  if (argc == 3 && std::string_view(argv[1]).substr(0, kLoadChildFlag.size()) == kLoadChildFlag &&
      std::string_view(argv[2]).substr(0, kResultFdFlag.size()) == kResultFdFlag) {
    const std::string path(std::string_view(argv[1]).substr(kLoadChildFlag.size()));
    const int fd = std::atoi(argv[2] + kResultFdFlag.size());
    return RunLoadChild(path, fd);
  }

  const std::string base = orbel::bench::ChooseBaseFolder(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  if (auto error = Prepare(base)) {
    std::fprintf(stderr, "bench_mad_io: %s\n", error->c_str());
    RemoveFiles();
    return 1;
  }

  SummaryReporter reporter(::isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color
                                                   : benchmark::ConsoleReporter::OO_None);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSummary(reporter);
  std::fflush(stdout);

  g_document.reset();
  RemoveFiles();
  benchmark::Shutdown();
  return 0;
}
