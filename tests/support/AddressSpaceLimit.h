#pragma once

// Runs a piece of a test in a child process that may use only a little more
// address space than it holds when it starts (setrlimit RLIMIT_AS), so that a
// large but valid file makes the code under test run out of memory there.
// POSIX only; AddressSanitizer reserves terabytes of address space up front
// and cannot run under such a limit, so sanitizer builds skip these tests.

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace orbel::test {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

#ifndef _WIN32
inline constexpr bool kCanLimitAddressSpace = !kAddressSanitizer;
#else
inline constexpr bool kCanLimitAddressSpace = false;
#endif

// Why the tests of this header are skipped, or empty when they run.
inline const char* AddressSpaceLimitUnavailable() {
  if (kAddressSanitizer) return "AddressSanitizer cannot run under an address-space limit";
  if (!kCanLimitAddressSpace) return "address-space limits are POSIX only";
  return "";
}

#ifndef _WIN32
namespace detail {
// VmSize of this process in bytes, from /proc/self/status; 0 when unknown.
inline std::size_t AddressSpaceInUse() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  std::size_t kib = 0;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, "VmSize:", 7) == 0) kib = std::strtoull(line + 7, nullptr, 10);
  }
  std::fclose(status);
  return kib * 1024;
}
}  // namespace detail

// Forks; the child limits its address space to what it holds plus `headroom`
// bytes and runs `body`, which returns an empty text when all is well or what
// went wrong. Returns that text, or how the child ended when it did not end
// normally (killed by a signal: an uncaught exception aborts).
template <typename Body>
std::string RunWithLittleMemory(std::size_t headroom, Body body) {
  int fds[2];
  if (::pipe(fds) != 0) return "cannot make a pipe";
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return "cannot fork";
  if (child == 0) {
    ::close(fds[0]);
    const std::size_t inUse = detail::AddressSpaceInUse();
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(inUse + headroom);
    if (inUse == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(3);
    // An exception must not leave the child: the test framework would catch
    // it and run the other tests in this copy of the process.
    std::string problem;
    try {
      problem = body();
    } catch (const std::exception& e) {
      problem = std::string("an exception left the code under test: ") + e.what();
    } catch (...) {
      problem = "an exception left the code under test";
    }
    std::size_t done = 0;
    while (done < problem.size()) {
      const ssize_t n = ::write(fds[1], problem.data() + done, problem.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::_exit(problem.empty() ? 0 : 1);
  }
  ::close(fds[1]);
  std::string problem;
  char chunk[512];
  for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;) problem.append(chunk, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) return "the child was killed by signal " + std::to_string(WTERMSIG(status)) + " " + problem;
  if (!WIFEXITED(status)) return "the child did not end normally";
  if (WEXITSTATUS(status) == 3) return "the child could not limit its address space";
  if (WEXITSTATUS(status) != 0 && problem.empty()) return "the child failed without saying why";
  return problem;
}
#endif

}  // namespace orbel::test
