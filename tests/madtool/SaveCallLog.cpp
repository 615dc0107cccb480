// A small library that save-calls.sh preloads into madtool (LD_PRELOAD): it
// passes the calls that make a save durable or put its files in place on to
// the C library and logs each, once it returns, as one line of the file that
// ORBEL_SAVE_CALL_LOG names:
//
//   CALL <tab> ok|failed <tab> PATH [<tab> NEW PATH]
//
// for fsync, fdatasync, ftruncate, write and pwrite the path of the
// descriptor (from /proc/self/fd), for rename, renameat, renameat2, unlink
// and unlinkat the paths as given, made absolute. Unlike a tracer it needs no
// permission to trace, so it runs in any container.
//
// The system headers that declare these functions are left out on purpose:
// their declarations carry exception specifications that differ between C
// library versions, and the definitions below must match them. What the
// library itself needs it asks of the kernel directly (syscall), so that its
// own writes are not logged.

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/syscall.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" long syscall(long number, ...);

namespace {

class Line {
 public:
  void Add(const char* text) {
    while (*text != '\0' && size_ + 1 < sizeof text_) text_[size_++] = *text++;
  }
  void Add(const char* text, std::size_t length) {
    for (std::size_t i = 0; i < length && size_ + 1 < sizeof text_; ++i) text_[size_++] = text[i];
  }
  void AddNumber(long value) {
    char digits[24];
    std::size_t count = 0;
    const bool negative = value < 0;
    unsigned long rest = negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
      digits[count++] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    } while (rest != 0);
    if (negative) Add("-");
    while (count > 0) Add(&digits[--count], 1);
  }
  // The path the descriptor stands for, as /proc/self/fd shows it.
  void AddDescriptorPath(int fd) {
    if (fd == AT_FDCWD) {
      char cwd[PATH_MAX];
      const long got = syscall(SYS_getcwd, cwd, sizeof cwd);
      if (got > 0) {
        Add(cwd);
        return;
      }
    }
    Line link;
    link.Add("/proc/self/fd/");
    link.AddNumber(fd);
    char target[PATH_MAX];
    const long got = syscall(SYS_readlink, link.Text(), target, sizeof target);
    if (got > 0) {
      Add(target, static_cast<std::size_t>(got));
    } else {
      Add("?fd");
      AddNumber(fd);
    }
  }
  // `path` as given to a call that takes it relative to `folder`.
  void AddPath(int folder, const char* path) {
    if (path == nullptr) {
      Add("(null)");
      return;
    }
    if (path[0] != '/') {
      AddDescriptorPath(folder);
      Add("/");
    }
    Add(path);
  }
  const char* Text() {
    text_[size_] = '\0';
    return text_;
  }
  std::size_t Size() const { return size_; }

 private:
  char text_[3 * PATH_MAX + 64];
  std::size_t size_ = 0;
};

// Appends the line to the log; errno stays as the call left it.
void Log(Line& line) {
  const int saved = errno;
  if (const char* log = std::getenv("ORBEL_SAVE_CALL_LOG"); log != nullptr && log[0] != '\0') {
    line.Add("\n");
    const long fd = syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
      syscall(SYS_write, fd, line.Text(), line.Size());
      syscall(SYS_close, fd);
    }
  }
  errno = saved;
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

Line Start(const char* call, long result) {
  Line line;
  line.Add(call);
  line.Add(result < 0 ? "\tfailed\t" : "\tok\t");
  return line;
}

long LogDescriptorCall(const char* call, int fd, long result) {
  Line line = Start(call, result);
  line.AddDescriptorPath(fd);
  Log(line);
  return result;
}

long LogPathCall(const char* call, int folder, const char* path, long result) {
  Line line = Start(call, result);
  line.AddPath(folder, path);
  Log(line);
  return result;
}

long LogRename(const char* call, int fromFolder, const char* from, int toFolder, const char* to, long result) {
  Line line = Start(call, result);
  line.AddPath(fromFolder, from);
  line.Add("\t");
  line.AddPath(toFolder, to);
  Log(line);
  return result;
}

}  // namespace

extern "C" {

int fsync(int fd) {
  static const auto next = Next<int (*)(int)>("fsync");
  return static_cast<int>(LogDescriptorCall("fsync", fd, next(fd)));
}

int fdatasync(int fd) {
  static const auto next = Next<int (*)(int)>("fdatasync");
  return static_cast<int>(LogDescriptorCall("fdatasync", fd, next(fd)));
}

int ftruncate(int fd, off_t length) {
  static const auto next = Next<int (*)(int, off_t)>("ftruncate");
  return static_cast<int>(LogDescriptorCall("ftruncate", fd, next(fd, length)));
}

int ftruncate64(int fd, off_t length) {
  static const auto next = Next<int (*)(int, off_t)>("ftruncate64");
  return static_cast<int>(LogDescriptorCall("ftruncate", fd, next(fd, length)));
}

ssize_t write(int fd, const void* data, size_t size) {
  static const auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
  return LogDescriptorCall("write", fd, next(fd, data, size));
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
  static const auto next = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  return LogDescriptorCall("pwrite", fd, next(fd, data, size, offset));
}

ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset) {
  static const auto next = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
  return LogDescriptorCall("pwrite", fd, next(fd, data, size, offset));
}

int rename(const char* from, const char* to) {
  static const auto next = Next<int (*)(const char*, const char*)>("rename");
  return static_cast<int>(LogRename("rename", AT_FDCWD, from, AT_FDCWD, to, next(from, to)));
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
  static const auto next = Next<int (*)(int, const char*, int, const char*)>("renameat");
  return static_cast<int>(LogRename("renameat", fromFolder, from, toFolder, to, next(fromFolder, from, toFolder, to)));
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) {
  static const auto next = Next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
  return static_cast<int>(LogRename("renameat2", fromFolder, from, toFolder, to,
                                    next(fromFolder, from, toFolder, to, flags)));
}

int unlink(const char* path) {
  static const auto next = Next<int (*)(const char*)>("unlink");
  return static_cast<int>(LogPathCall("unlink", AT_FDCWD, path, next(path)));
}

int unlinkat(int folder, const char* path, int flags) {
  static const auto next = Next<int (*)(int, const char*, int)>("unlinkat");
  return static_cast<int>(LogPathCall("unlinkat", folder, path, next(folder, path, flags)));
}

}  // extern "C"
