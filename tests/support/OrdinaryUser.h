#pragma once

// Running a part of a test as an ordinary user, whom permission bits bind.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orbel::test {

// The user the super-user's tests become.
inline constexpr uid_t kNobody = 65534;

// Runs `body` as an ordinary user: in this process when it is not the
// super-user's, otherwise in a child that becomes the user nobody after `dir`
// and its entries were given to it, with a state folder of its own
// ($XDG_STATE_HOME, beside `dir`, where saves put the backups of files in
// folders they cannot write). Returns what `body` returns: what went wrong,
// or nothing. The entries named in `keepOwner` stay as they are.
inline std::string AsOrdinaryUser(const std::filesystem::path& dir, const std::function<std::string()>& body,
                                  const std::vector<std::filesystem::path>& keepOwner = {}) {
  namespace fs = std::filesystem;
  if (::geteuid() != 0) return body();
  if (::chown(dir.c_str(), kNobody, kNobody) != 0) return "chown failed";
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    if (std::find(keepOwner.begin(), keepOwner.end(), entry.path()) != keepOwner.end()) continue;
    if (::lchown(entry.path().c_str(), kNobody, kNobody) != 0) return "chown failed";
  }
  for (fs::path up = dir.parent_path(); !up.empty() && up != up.root_path(); up = up.parent_path()) {
    fs::permissions(up, fs::perms::others_exec, fs::perm_options::add);  // let the user reach the folder
  }
  const fs::path state = dir.string() + " state";
  fs::create_directories(state);
  if (::chown(state.c_str(), kNobody, kNobody) != 0) return "chown failed";
  int channel[2];
  if (::pipe(channel) != 0) return "pipe failed";
  pid_t child = ::fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    ::close(channel[0]);
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    std::string result = (::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0)
                             ? body()
                             : "could not become nobody";
    ssize_t ignored = ::write(channel[1], result.data(), result.size());
    (void)ignored;
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string result;
  char buffer[512];
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
    result.append(buffer, static_cast<std::size_t>(n));
  ::close(channel[0]);
  int exitStatus = 0;
  ::waitpid(child, &exitStatus, 0);
  std::error_code ignored;
  fs::remove_all(state, ignored);
  return result;
}

}  // namespace orbel::test
#endif
