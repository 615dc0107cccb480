// Peak memory of ReadMadFile on files of one kind of record each, beside the
// goal of 2 x the file size + 16 MiB, and the time to read 64 MiB of zero
// bytes (8.4 million empty unknown chunks) beside its goal of 1 s.
//
//   bench_read_memory [benchmark options]
//
// Each file is about 64 MiB; every record has a name of its own (no string
// table offset shared), except in the shared-name file, whose names are bound
// by the reader's name budget instead. The peak is the growth of the resident
// set (VmHWM - VmRSS before the read) of a fresh process that loads the file
// the way the editor opens one. Files are generated in a private folder under
// $ORBEL_BENCH_DIR, $TMPDIR or /tmp, removed at the end.
//
// Linux only (/proc, fork, exec).

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BenchSupport.h"
#include "MadDocument.h"
#include "MadReader.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kTargetBytes = std::uint64_t{64} << 20;
constexpr double kMiB = 1024.0 * 1024.0;

// ---------------------------------------------------------------------------
// Files

void Le32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void I32(Bytes& b, std::int32_t v) { Le32(b, static_cast<std::uint32_t>(v)); }
void F32(Bytes& b, float v) { Le32(b, std::bit_cast<std::uint32_t>(v)); }
void F64(Bytes& b, double v) {
  const auto raw = std::bit_cast<std::uint64_t>(v);
  Le32(b, static_cast<std::uint32_t>(raw));
  Le32(b, static_cast<std::uint32_t>(raw >> 32));
}
void Chunk(Bytes& out, const char* tag, const Bytes& payload) {
  out.insert(out.end(), tag, tag + 4);
  const auto size = static_cast<std::uint32_t>(payload.size());
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
  out.insert(out.end(), payload.begin(), payload.end());
}

// The chunks of one document, built record by record.
struct FileParts {
  Bytes stri, mark, curv;
  std::int32_t markers = 0, curves = 0, jointMaps = 0, indices = 0;
  std::string sharedName;  // when set, every record names offset 0

  std::int32_t Name(const char* prefix, std::int64_t number) {
    if (!sharedName.empty()) {
      if (stri.empty()) {
        stri.assign(sharedName.begin(), sharedName.end());
        stri.push_back(0);
      }
      return 0;
    }
    char text[48];
    const int n = std::snprintf(text, sizeof text, "%s%07lld", prefix, static_cast<long long>(number));
    const auto offset = static_cast<std::int32_t>(stri.size());
    stri.insert(stri.end(), text, text + n);
    stri.push_back(0);
    return offset;
  }
  void Marker(std::int32_t jointMapCount) {
    I32(mark, Name("Marker_", markers));
    for (int i = 0; i < 4; ++i) F32(mark, static_cast<float>(i));
    I32(mark, jointMapCount);
    ++markers;
  }
  void JointMap(std::int32_t indexCount) {
    I32(mark, Name("Joint_", jointMaps));
    I32(mark, indexCount);
    for (std::int32_t i = 0; i < indexCount; ++i) I32(mark, i % 400);
    ++jointMaps;
    indices += indexCount;
  }
  void Curve(std::int32_t keyframes) {
    I32(curv, Name("Bone_RotateX_", curves));
    I32(curv, keyframes);
    for (std::int32_t k = 0; k < keyframes; ++k) {
      F64(curv, k / 30.0);
      F64(curv, 0.001 * k);
      for (int t = 0; t < 4; ++t) F32(curv, 1.0f);
    }
    I32(curv, 0);
    I32(curv, 0);
    ++curves;
  }
  std::uint64_t Size() const { return stri.size() + mark.size() + curv.size() + 100; }

  Bytes Build() const {
    Bytes body;
    body.insert(body.end(), {'M', 'A', 'D', ' '});
    Chunk(body, "NAME", Bytes{'m', 'i', 'x'});
    Bytes vers, info;
    I32(vers, 260);
    for (std::int32_t v : {30, markers, curves, jointMaps, indices}) I32(info, v);
    Chunk(body, "VERS", vers);
    Chunk(body, "INFO", info);
    Chunk(body, "STRI", stri);
    Chunk(body, "MARK", mark);
    Chunk(body, "CURV", curv);
    Bytes out{'F', 'O', 'R', 'M'};
    const auto size = static_cast<std::uint32_t>(body.size());
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
    out.insert(out.end(), body.begin(), body.end());
    return out;
  }
};

struct Mix {
  const char* name;
  const char* description;
  std::function<void(FileParts&)> fill;  // adds records until the file is about kTargetBytes
};

// Markers of `perMarker` joint maps of `indexCount` indices each.
void MarkersOfJointMaps(FileParts& f, std::int32_t perMarker, std::int32_t indexCount) {
  if (!f.sharedName.empty()) f.Name("", 0);
  while (f.Size() < kTargetBytes) {
    f.Marker(perMarker);
    for (std::int32_t j = 0; j < perMarker; ++j) f.JointMap(indexCount);
  }
}

const std::vector<Mix>& Mixes() {
  static const std::vector<Mix> mixes = {
      {"keyframes", "400 curves of 5,200 keyframes",
       [](FileParts& f) {
         for (int c = 0; c < 400; ++c) f.Curve(5200);
       }},
      {"markers", "markers without joint maps",
       [](FileParts& f) {
         while (f.Size() < kTargetBytes) f.Marker(0);
       }},
      {"marker-heavy", "markers of 30 joint maps of 76 indices", [](FileParts& f) { MarkersOfJointMaps(f, 30, 76); }},
      {"joint-maps-1", "markers of 1,000 joint maps of 1 index", [](FileParts& f) { MarkersOfJointMaps(f, 1000, 1); }},
      {"joint-maps-0", "markers of 1,000 joint maps of no index", [](FileParts& f) { MarkersOfJointMaps(f, 1000, 0); }},
      {"index-heavy", "markers of 10 joint maps of 4 indices", [](FileParts& f) { MarkersOfJointMaps(f, 10, 4); }},
      {"curves-0", "curves without keyframes",
       [](FileParts& f) {
         while (f.Size() < kTargetBytes) f.Curve(0);
       }},
      {"curves-1", "curves of 1 keyframe",
       [](FileParts& f) {
         while (f.Size() < kTargetBytes) f.Curve(1);
       }},
  };
  return mixes;
}

// ---------------------------------------------------------------------------
// Peak memory of a fresh process that reads a file

constexpr std::string_view kLoadChildFlag = "--orbel-load-child=";
constexpr std::string_view kResultFdFlag = "--orbel-result-fd=";

int RunLoadChild(const std::string& path, int resultFd) {
  orbel::MadDocument doc;
  long rssBefore = 0, peakBefore = 0, rssAfter = 0, peakAfter = 0;
  if (!orbel::bench::ResidentKiB(rssBefore, peakBefore)) return 2;
  orbel::ResetDocument(doc);
  doc.FileName = path;
  const orbel::MadStatus status = orbel::ReadMadFile(doc);
  if (!orbel::bench::ResidentKiB(rssAfter, peakAfter)) return 2;
  char report[1024];
  const int length = std::snprintf(report, sizeof report, "%d %ld %ld\n%s", status.ok ? 1 : 0, rssBefore, peakAfter,
                                   status.message.substr(0, 800).c_str());
  if (length <= 0 || ::write(resultFd, report, static_cast<std::size_t>(length)) != length) return 2;
  return status.ok ? 0 : 1;
}

struct Peak {
  bool ok = false;
  double growthBytes = 0;
  std::string message;
};

std::optional<Peak> MeasurePeak(const std::string& path) {
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
  const std::string loadArg = std::string(kLoadChildFlag) + path;
  const std::string fdArg = std::string(kResultFdFlag) + std::to_string(fds[1]);
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    ::close(fds[0]);
    char* args[] = {const_cast<char*>("bench_read_memory"), const_cast<char*>(loadArg.c_str()),
                    const_cast<char*>(fdArg.c_str()), nullptr};
    ::execv("/proc/self/exe", args);
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string report;
  char chunk[512];
  for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;) report.append(chunk, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int waitStatus = 0;
  while (::waitpid(child, &waitStatus, 0) < 0 && errno == EINTR) {
  }
  int ok = 0;
  long before = 0, peak = 0;
  if (std::sscanf(report.c_str(), "%d %ld %ld", &ok, &before, &peak) != 3) return std::nullopt;
  Peak result;
  result.ok = ok == 1;
  result.growthBytes = static_cast<double>(peak - before) * 1024.0;
  const std::size_t newline = report.find('\n');
  if (newline != std::string::npos) result.message = report.substr(newline + 1);
  return result;
}

// ---------------------------------------------------------------------------
// The run

std::string g_folder;

std::string WriteFile(const std::string& name, const Bytes& bytes) {
  const std::string path = g_folder + "/" + name + ".MAD";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

void ReportPeak(benchmark::State& state, const std::string& path, double fileBytes, double goalBytes,
                const std::string& label) {
  std::optional<Peak> peak;
  for (auto _ : state) peak = MeasurePeak(path);
  if (!peak) {
    state.SkipWithError("the loading process reported nothing");
    return;
  }
  state.counters["file_MiB"] = fileBytes / kMiB;
  state.counters["peak_MiB"] = peak->growthBytes / kMiB;
  state.counters["x_file"] = peak->growthBytes / fileBytes;
  state.counters["goal_MiB"] = goalBytes / kMiB;
  state.counters["goal_met"] = peak->growthBytes <= goalBytes ? 1 : 0;
  state.counters["read_ok"] = peak->ok ? 1 : 0;
  // A refused file: where the reader stopped, and why.
  const std::size_t why = peak->message.find("byte ");
  state.SetLabel(peak->ok ? label : label + "; refused: " + peak->message.substr(why == std::string::npos ? 0 : why));
}

void BM_PeakMemory(benchmark::State& state, const Mix* mix) {
  FileParts parts;
  mix->fill(parts);
  const Bytes bytes = parts.Build();
  const std::string path = WriteFile(mix->name, bytes);
  const auto file = static_cast<double>(bytes.size());
  ReportPeak(state, path, file, 2 * file + 16 * kMiB, mix->description);
  fs::remove(path);
}

// Every record names the same string-table entry of `nameLength` bytes: the
// names materialised are bound by the reader's name budget, not by the file.
void BM_PeakMemorySharedNames(benchmark::State& state) {
  const auto nameLength = static_cast<std::size_t>(state.range(0));
  FileParts parts;
  parts.sharedName.assign(nameLength, 'n');
  MarkersOfJointMaps(parts, 1000, 0);
  const Bytes bytes = parts.Build();
  const std::string path = WriteFile("shared", bytes);
  const auto file = static_cast<double>(bytes.size());
  // What the name budget lets through: the heap blocks of the names take at
  // most twice the budget, on top of the records' own 2 x the file + 16 MiB.
  ReportPeak(state, path, file, 2 * file + 16 * kMiB + 2 * static_cast<double>(orbel::NameBudget(bytes.size())),
             "joint maps of no index, all named by one entry of " + std::to_string(nameLength) + " bytes");
  fs::remove(path);
}

// 64 MiB of zero bytes: 8,388,608 unknown chunks of size 0, ten of them with
// a notice.
void BM_ReadZeros(benchmark::State& state) {
  const std::string path = WriteFile("zeros", Bytes(64u << 20, 0));
  std::uint64_t notices = 0, chunks = 0;
  for (auto _ : state) {
    orbel::MadDocument doc;
    doc.FileName = path;
    const orbel::MadStatus status = orbel::ReadMadFile(doc, [&](const std::string&) { ++notices; });
    chunks = status.unknownChunks;
    if (!status) state.SkipWithError(status.message.c_str());
  }
  state.counters["unknown_chunks"] = static_cast<double>(chunks);
  state.counters["notices_per_read"] = static_cast<double>(notices) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(state.iterations() * (std::int64_t{64} << 20));
  fs::remove(path);
}

// The same file through `madtool check` as a user runs it, standard error
// (its eleven notices) to /dev/null.
void BM_MadtoolCheckZeros(benchmark::State& state) {
  const std::string path = WriteFile("zeros-tool", Bytes(64u << 20, 0));
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* args[] = {const_cast<char*>(ORBEL_MADTOOL_PATH), const_cast<char*>("check"), const_cast<char*>(path.c_str()),
                    nullptr};
    pid_t pid = 0;
    int status = 0;
    if (posix_spawn(&pid, ORBEL_MADTOOL_PATH, &actions, nullptr, args, environ) != 0 ||
        ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("madtool check failed");
    }
    posix_spawn_file_actions_destroy(&actions);
  }
  fs::remove(path);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string_view load = argv[i];
    const std::string_view fd = argv[i + 1];
    if (load.starts_with(kLoadChildFlag) && fd.starts_with(kResultFdFlag)) {
      return RunLoadChild(std::string(load.substr(kLoadChildFlag.size())),
                          std::atoi(std::string(fd.substr(kResultFdFlag.size())).c_str()));
    }
  }
  const char* base = std::getenv("ORBEL_BENCH_DIR");
  if (base == nullptr) base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/orbel-read-memory.XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("bench_read_memory: cannot make the folder for the files");
    return 1;
  }
  g_folder = pattern;

  for (const Mix& mix : Mixes()) {
    benchmark::RegisterBenchmark((std::string("BM_PeakMemory/") + mix.name).c_str(), BM_PeakMemory, &mix)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("BM_PeakMemorySharedNames", BM_PeakMemorySharedNames)
      ->Arg(15)
      ->Arg(32)
      ->Arg(64)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_ReadZeros", BM_ReadZeros)->Unit(benchmark::kMillisecond)->MinTime(2.0);
  benchmark::RegisterBenchmark("BM_MadtoolCheckZeros", BM_MadtoolCheckZeros)
      ->Unit(benchmark::kMillisecond)
      ->MinTime(2.0);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(g_folder);
  return 0;
}
