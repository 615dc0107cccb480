#pragma once

// What the benchmark programs that generate their own files share: where the
// files go, the program's main, the median of repeated runs and the resident
// memory of the process.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace orbel::bench {

inline constexpr std::string_view kBenchDirFlag = "--orbel-bench-dir=";

// Where a benchmark generates its files: --orbel-bench-dir=DIR (taken out of
// the arguments before Google Benchmark sees them), else $ORBEL_BENCH_DIR,
// else $TMPDIR, else /tmp.
inline std::string ChooseBaseFolder(int& argc, char** argv) {
  std::string base;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg.starts_with(kBenchDirFlag)) {
      base = std::string(arg.substr(kBenchDirFlag.size()));
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  argv[argc] = nullptr;
  for (const char* name : {"ORBEL_BENCH_DIR", "TMPDIR"}) {
    if (!base.empty()) break;
    if (const char* env = std::getenv(name); env != nullptr && *env != '\0') base = env;
  }
  return base.empty() ? "/tmp" : base;
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// VmRSS and VmHWM of this process in KiB, from /proc/self/status.
inline bool ResidentKiB(long& rss, long& peak) {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return false;
  rss = peak = -1;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, "VmRSS:", 6) == 0) rss = std::strtol(line + 6, nullptr, 10);
    if (std::strncmp(line, "VmHWM:", 6) == 0) peak = std::strtol(line + 6, nullptr, 10);
  }
  std::fclose(status);
  return rss >= 0 && peak >= 0;
}

// The main of such a program: `prepare` generates the files below the base
// folder (an error text when it cannot), the benchmarks run, then `summary`;
// `folder`, set by `prepare`, is removed at the end, also after a failure.
inline int RunWithGeneratedFiles(int argc, char** argv, const char* program,
                                 const std::function<std::optional<std::string>(const std::string&)>& prepare,
                                 const std::function<void()>& summary, const std::string& folder) {
  const std::string base = ChooseBaseFolder(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  int result = 0;
  if (auto error = prepare(base)) {
    std::fprintf(stderr, "%s: %s\n", program, error->c_str());
    result = 1;
  } else {
    benchmark::RunSpecifiedBenchmarks();
    if (summary) summary();
  }
  std::error_code code;
  if (!folder.empty()) std::filesystem::remove_all(folder, code);
  benchmark::Shutdown();
  return result;
}

}  // namespace orbel::bench
