// mad_corpus_replay, json_corpus_replay and ops_corpus_replay: run the checks
// of a fuzz target (FuzzReadMad.cpp, the MAD reader's; FuzzBuildJson.cpp,
// madtool build's; FuzzDocumentOps.cpp, the document operations') on stored
// inputs, without libFuzzer, so that the corpus and the saved regressions are
// part of the ordinary test suite.
//
//   mad_corpus_replay [--expect-valid] PATH...
//
// A PATH is a file or a folder; a folder stands for the files directly in it
// (names starting with a dot are left out). A missing or empty folder is an
// error: a replay that finds nothing to run must not pass. With
// --expect-valid every input must also be one the target's reader accepts
// (FuzzInputIsValid), which is what the seed corpus promises.
//
// Each input runs in a child process where fork() exists, so a broken
// property (an abort) or a sanitizer report is counted against that input and
// the others still run. Exit status: 0 when every input passed, 1 when one
// failed, 2 for a usage error or a missing or empty folder.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#if __has_include(<sys/wait.h>) && __has_include(<unistd.h>)
#include <sys/wait.h>
#include <unistd.h>
#define ORBEL_REPLAY_FORK 1
#else
#define ORBEL_REPLAY_FORK 0
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// Defined beside each fuzz target: whether its reader accepts the input.
bool FuzzInputIsValid(const std::uint8_t* data, std::size_t size, std::string& why);

namespace {

namespace fs = std::filesystem;

std::string g_name = "corpus replay";  // the program's, for messages

bool ReadWholeFile(const fs::path& path, std::vector<std::uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Collects the inputs a PATH stands for; false (with a message printed) for a
// missing path or a folder without files.
bool CollectInputs(const fs::path& path, std::vector<fs::path>& inputs) {
  std::error_code error;
  if (fs::is_regular_file(path, error)) {
    inputs.push_back(path);
    return true;
  }
  if (!fs::is_directory(path, error)) {
    std::fprintf(stderr, "%s: %s: no such file or folder\n", g_name.c_str(), path.string().c_str());
    return false;
  }
  std::vector<fs::path> found;
  for (const fs::directory_entry& entry : fs::directory_iterator(path, error)) {
    const std::string name = entry.path().filename().string();
    if (!name.empty() && name[0] != '.' && entry.is_regular_file(error)) found.push_back(entry.path());
  }
  if (error) {
    std::fprintf(stderr, "%s: %s: cannot list the folder: %s\n", g_name.c_str(), path.string().c_str(),
                 error.message().c_str());
    return false;
  }
  if (found.empty()) {
    std::fprintf(stderr, "%s: %s: the folder is empty\n", g_name.c_str(), path.string().c_str());
    return false;
  }
  std::sort(found.begin(), found.end());
  inputs.insert(inputs.end(), found.begin(), found.end());
  return true;
}

// The fuzz target's checks, then (with expectValid) the target's reader must
// accept the input. Returns only when everything held; a broken property of
// the fuzz target aborts the process.
bool CheckInput(const std::vector<std::uint8_t>& bytes, bool expectValid, std::string& why) {
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  return !expectValid || FuzzInputIsValid(bytes.data(), bytes.size(), why);
}

// Runs CheckInput, in a child process where possible. Returns true on success;
// otherwise `why` says what went wrong.
bool RunInput(const std::vector<std::uint8_t>& bytes, bool expectValid, std::string& why) {
#if ORBEL_REPLAY_FORK
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    std::string childWhy;
    const bool ok = CheckInput(bytes, expectValid, childWhy);
    if (!ok) std::fprintf(stderr, "  %s\n", childWhy.c_str());
    std::fflush(nullptr);
    _exit(ok ? 0 : 3);
  }
  if (child > 0) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    if (WIFSIGNALED(status)) {
      why = "killed by signal " + std::to_string(WTERMSIG(status));
    } else if (WEXITSTATUS(status) == 3) {
      why = "not read";
    } else {
      why = "exit status " + std::to_string(WEXITSTATUS(status));
    }
    return false;
  }
  // fork failed: run in this process.
#endif
  return CheckInput(bytes, expectValid, why);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 0) g_name = fs::path(argv[0]).filename().string();
  bool expectValid = false;
  std::vector<fs::path> inputs;
  bool pathsOk = true;
  int paths = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--expect-valid") {
      expectValid = true;
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "%s: unknown option %s\n", g_name.c_str(), arg.c_str());
      return 2;
    }
    ++paths;
    pathsOk = CollectInputs(arg, inputs) && pathsOk;
  }
  if (paths == 0) {
    std::fprintf(stderr, "usage: %s [--expect-valid] FILE-OR-FOLDER...\n", g_name.c_str());
    return 2;
  }
  if (!pathsOk) return 2;

  int passed = 0;
  int failed = 0;
  for (const fs::path& input : inputs) {
    std::vector<std::uint8_t> bytes;
    std::string why;
    if (!ReadWholeFile(input, bytes)) {
      why = "cannot read the file";
    } else if (RunInput(bytes, expectValid, why)) {
      ++passed;
      continue;
    }
    ++failed;
    std::fprintf(stderr, "FAILED: %s (%s)\n", input.string().c_str(), why.c_str());
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
