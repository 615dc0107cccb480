// madtool's batch jobs as an animator runs them, each a process of its own
// (wall clock from start to exit):
//
//   the 300-joint skeleton (SkeletonDocument(300, 556): 1800 curves, about a
//   million keys, joints in L_/R_ pairs)
//     BM_Resave        madtool resave: reading and saving alone, the yardstick
//     BM_Merge         merge of its upper and lower half (150 joints each) back
//                      into the whole; the result is checked against the whole
//     BM_Mirror        mirror --swap L,R --negate TranslateX,RotateY,RotateZ;
//                      mirroring the result again must give the original bytes
//     BM_RenameExact   rename --exact of one joint and its six curves
//     BM_RenameMap     rename --map of all 300 joints at once
//   200 files of 1 MB (SkeletonDocument(20, 273), 120 curves of 273 keys)
//     BM_Lint200       madtool lint of all 200 in one call; goal under 2 s
//     BM_Check200      madtool check of all 200
//     BM_Dump200       madtool dump of all 200 to /dev/null
//
// The files are written with the library's writer into a private folder under
// --orbel-bench-dir=DIR, $ORBEL_BENCH_DIR, $TMPDIR or /tmp, once (so they are
// in the page cache), and removed at the end. Linux only (posix_spawn).

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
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
#include <string_view>
#include <vector>

#include "BenchSupport.h"
#include "MadDocument.h"
#include "MadWriter.h"
#include "SkeletonDocument.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using orbel::MadDocument;

constexpr int kJoints = 300;
constexpr int kKeysPerCurve = 556;
constexpr int kSmallFiles = 200;

struct Files {
  std::string folder;
  std::string skeleton;  // the 300 joints
  std::string upper;     // its first 150 joints
  std::string lower;     // the other 150
  std::string map;       // a new name for every joint
  std::vector<std::string> small;
  std::uint64_t skeletonBytes = 0;
  std::uint64_t smallBytes = 0;  // of all 200
  std::uint64_t keys = 0;
};
Files g_files;

std::string In(const std::string& name) { return (fs::path(g_files.folder) / name).string(); }

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::optional<std::string> Save(MadDocument doc, const std::string& path) {
  doc.FileName = path;
  if (auto status = orbel::SaveMadFile(doc); !status) return status.message;
  return std::nullopt;
}

// The joints [first, last) of the skeleton with their curves and joint maps;
// the channel indices follow the curves to their new positions.
MadDocument Part(const MadDocument& whole, int first, int last) {
  MadDocument part = whole;
  part.Curves.Clear();
  for (int c = first * 6; c < last * 6; ++c) part.Curves.Append(whole.Curves.Data()[c]);
  part.CurveCount = part.Curves.Size();
  part.JointMapCount = 0;
  part.IndexCount = 0;
  for (orbel::MadMarker& marker : part.Markers) {
    orbel::MadList<orbel::MadJointMap> kept;
    for (int j = first; j < last; ++j) {
      orbel::MadJointMap jointMap = marker.JointMaps.Data()[j];
      for (std::int32_t& index : jointMap.ChannelIndices) index -= first * 6;
      kept.Append(std::move(jointMap));
      part.JointMapCount += 1;
      part.IndexCount += 6;
    }
    marker.JointMaps = std::move(kept);
    marker.JointCount = marker.JointMaps.Size();
  }
  return part;
}

std::optional<std::string> Prepare(const std::string& base) {
  std::string pattern = (fs::path(base) / "orbel-batch-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return "cannot make a folder in " + base;
  g_files.folder = pattern;

  const MadDocument skeleton = orbel::bench::SkeletonDocument(kJoints, kKeysPerCurve);
  for (const orbel::MadCurve& curve : skeleton.Curves) g_files.keys += static_cast<std::uint64_t>(curve.KeyframeCount);
  g_files.skeleton = In("skeleton.mad");
  g_files.upper = In("upper.mad");
  g_files.lower = In("lower.mad");
  for (auto error : {Save(skeleton, g_files.skeleton), Save(Part(skeleton, 0, kJoints / 2), g_files.upper),
                     Save(Part(skeleton, kJoints / 2, kJoints), g_files.lower)})
    if (error) return error;
  g_files.skeletonBytes = fs::file_size(g_files.skeleton);

  g_files.map = In("joints.txt");
  std::ofstream map(g_files.map, std::ios::binary);
  map << "# every joint of the skeleton gets a new name\n";
  for (const std::string& joint : orbel::bench::SkeletonJointNames(kJoints)) map << joint << ' ' << joint << "Bone\n";
  map.close();

  const MadDocument small = orbel::bench::SkeletonDocument(20, 273);
  for (int i = 0; i < kSmallFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "clip%03d.mad", i);
    g_files.small.push_back(In(name));
    if (auto error = Save(small, g_files.small.back())) return error;
    g_files.smallBytes += fs::file_size(g_files.small.back());
  }
  std::printf("Generated the %d-joint skeleton: %llu bytes, %zu curves, %llu keys; %d files of %.2f MB each\n", kJoints,
              static_cast<unsigned long long>(g_files.skeletonBytes), static_cast<std::size_t>(skeleton.Curves.Size()),
              static_cast<unsigned long long>(g_files.keys), kSmallFiles,
              static_cast<double>(g_files.smallBytes) / kSmallFiles / 1e6);
  std::fflush(stdout);
  return std::nullopt;
}

// ---------------------------------------------------------------------------

struct Run {
  double seconds = 0;
  int status = -1;
};

// madtool with `args`, standard output to `outPath`.
std::optional<Run> Madtool(std::vector<std::string> args, const std::string& outPath = "/dev/null") {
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
  if (spawned != 0) return std::nullopt;
  int waitStatus = 0;
  if (::waitpid(child, &waitStatus, 0) != child) return std::nullopt;
  Run run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
  return run;
}

std::map<std::string, std::vector<double>> g_seconds;

// Runs the job once per iteration; `verify` looks at the first result.
void Job(benchmark::State& state, const std::string& name, const std::vector<std::string>& args,
         const std::function<std::optional<std::string>()>& verify = {}) {
  bool verified = !verify;
  for (auto _ : state) {
    const std::optional<Run> run = Madtool(args);
    if (!run || run->status != 0) {
      state.SkipWithError(("madtool " + args[0] + " failed").c_str());
      return;
    }
    g_seconds[name].push_back(run->seconds);
    if (!verified) {
      if (auto problem = verify()) {
        state.SkipWithError(problem->c_str());
        return;
      }
      verified = true;
    }
  }
}

std::vector<std::string> WithSmallFiles(std::vector<std::string> args) {
  args.insert(args.end(), g_files.small.begin(), g_files.small.end());
  return args;
}

void BM_Resave(benchmark::State& state) { Job(state, "resave", {"resave", g_files.skeleton, In("resaved.mad")}); }

void BM_Merge(benchmark::State& state) {
  Job(state, "merge", {"merge", g_files.upper, g_files.lower, In("merged.mad")}, []() -> std::optional<std::string> {
    if (Contents(In("merged.mad")) != Contents(g_files.skeleton)) return "the merged halves are not the skeleton";
    return std::nullopt;
  });
}

const std::vector<std::string> kMirror = {"--swap", "L,R", "--negate", "TranslateX,RotateY,RotateZ"};

void BM_Mirror(benchmark::State& state) {
  std::vector<std::string> args = {"mirror", g_files.skeleton, In("mirrored.mad")};
  args.insert(args.end(), kMirror.begin(), kMirror.end());
  Job(state, "mirror", args, []() -> std::optional<std::string> {
    std::vector<std::string> back = {"mirror", In("mirrored.mad"), In("twice.mad")};
    back.insert(back.end(), kMirror.begin(), kMirror.end());
    const std::optional<Run> run = Madtool(back);
    if (!run || run->status != 0) return "mirroring back failed";
    const std::string original = Contents(g_files.skeleton);
    if (Contents(In("mirrored.mad")) == original) return "mirroring changed nothing";
    if (Contents(In("twice.mad")) != original) return "mirroring twice did not give the original bytes";
    return std::nullopt;
  });
}

void BM_RenameExact(benchmark::State& state) {
  Job(state, "rename --exact",
      {"rename", "--exact", g_files.skeleton, "L_Arm0", "L_Shoulder0", "-o", In("renamed.mad")});
}

void BM_RenameMap(benchmark::State& state) {
  Job(state, "rename --map", {"rename", "--map", g_files.map, g_files.skeleton, "-o", In("renamed.mad")});
}

void BM_Lint200(benchmark::State& state) { Job(state, "lint of 200 files", WithSmallFiles({"lint"})); }
void BM_Check200(benchmark::State& state) { Job(state, "check of 200 files", WithSmallFiles({"check"})); }
void BM_Dump200(benchmark::State& state) { Job(state, "dump of 200 files", WithSmallFiles({"dump"})); }

void Timed(benchmark::internal::Benchmark* b) {
  b->Iterations(1)->Repetitions(7)->UseRealTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_Resave)->Apply(Timed);
BENCHMARK(BM_Merge)->Apply(Timed);
BENCHMARK(BM_Mirror)->Apply(Timed);
BENCHMARK(BM_RenameExact)->Apply(Timed);
BENCHMARK(BM_RenameMap)->Apply(Timed);
BENCHMARK(BM_Lint200)->Apply(Timed);
BENCHMARK(BM_Check200)->Apply(Timed);
BENCHMARK(BM_Dump200)->Apply(Timed);

void PrintSummary() {
  std::printf("\nSummary (median wall clock of each madtool process):\n");
  for (const char* name : {"resave", "merge", "mirror", "rename --exact", "rename --map"}) {
    const auto found = g_seconds.find(name);
    if (found == g_seconds.end()) continue;
    std::printf("  %-20s the %d-joint file (%.1f MB): %.3f s; goal none, reported (resave is the yardstick)\n", name,
                kJoints, static_cast<double>(g_files.skeletonBytes) / 1e6, orbel::bench::Median(found->second));
  }
  for (const char* name : {"lint of 200 files", "check of 200 files", "dump of 200 files"}) {
    const auto found = g_seconds.find(name);
    if (found == g_seconds.end()) continue;
    const double time = orbel::bench::Median(found->second);
    std::printf("  %-20s %.0f MB in all: %.3f s", name, static_cast<double>(g_files.smallBytes) / 1e6, time);
    if (std::string_view(name).starts_with("lint"))
      std::printf("; goal under 2 s: %s\n", time < 2.0 ? "met" : "MISSED");
    else std::printf("; goal none, reported\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  return orbel::bench::RunWithGeneratedFiles(argc, argv, "bench_mad_batch_jobs", Prepare, PrintSummary, g_files.folder);
}
