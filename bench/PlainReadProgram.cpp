// The yardstick for `madtool check`: the least a program can do to get a file
// into memory. It allocates the file's size and fills it with one read()
// (more only if the kernel hands over less), then exits.
//
//   bench_plain_read FILE

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_plain_read FILE\n");
    return 2;
  }
  const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) {
    std::fprintf(stderr, "bench_plain_read: %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  const auto size = static_cast<std::size_t>(info.st_size);
  auto* data = static_cast<char*>(std::malloc(size == 0 ? 1 : size));
  if (data == nullptr) return 1;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd, data + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      std::fprintf(stderr, "bench_plain_read: %s: cannot read\n", argv[1]);
      return 1;
    }
    done += static_cast<std::size_t>(got);
  }
  ::close(fd);
  return 0;
}
