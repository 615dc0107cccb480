#pragma once

// Where a benchmark generates its files: --orbel-bench-dir=DIR (taken out of
// the arguments before Google Benchmark sees them), else $ORBEL_BENCH_DIR,
// else $TMPDIR, else /tmp.

#include <cstdlib>
#include <string>
#include <string_view>

namespace orbel::bench {

inline constexpr std::string_view kBenchDirFlag = "--orbel-bench-dir=";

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

}  // namespace orbel::bench
