#include "FileSystem.h"

#include <cerrno>
#include <chrono>
#include <filesystem>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orbel {

#ifdef _WIN32
namespace {
std::filesystem::path ToPath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
}  // namespace
#endif

std::string QuotePath(const std::string& path) { return "\"" + path + "\""; }

std::string DescribeFileError(std::error_code code) {
  if (code == std::errc::no_such_file_or_directory) return "the file or its folder does not exist";
  if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted) return "permission denied";
  if (code == std::errc::read_only_file_system) return "the file system is read-only";
  if (code == std::errc::no_space_on_device) return "the disk is full";
#ifdef EDQUOT
  if (code.category() == std::generic_category() && code.value() == EDQUOT) return "the disk quota is exhausted";
#endif
  if (code == std::errc::is_a_directory) return "it is a folder, not a file";
  if (code == std::errc::not_a_directory) return "a part of the path is not a folder";
  if (code == std::errc::filename_too_long) return "the path is too long";
  if (code == std::errc::too_many_symbolic_link_levels) return "too many symbolic links in the path";
  if (code == std::errc::io_error) return "an input/output error occurred";
  return code.message();
}

std::string NotARegularFile() { return "it is not a regular file"; }

FileIdentity IdentityOf(const std::string& path) {
  FileIdentity identity;
#ifndef _WIN32
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return identity;
  identity.exists = true;
  identity.device = static_cast<std::uint64_t>(info.st_dev);
  identity.inode = static_cast<std::uint64_t>(info.st_ino);
  identity.size = static_cast<std::uint64_t>(info.st_size);
  identity.modifiedSeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
  identity.modifiedNanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
#else
  // The volume and file index tell a file that replaced it (a save through
  // ReplaceFileW makes a new one), the size and write time one written in place.
  HANDLE file =
      CreateFileW(ToPath(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return identity;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(file, &info) != 0;
  CloseHandle(file);
  if (!known) return identity;
  identity.exists = true;
  identity.device = info.dwVolumeSerialNumber;
  identity.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  identity.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  // 100-nanosecond steps since 1601.
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
  identity.modifiedSeconds = static_cast<std::int64_t>(ticks / 10000000u);
  identity.modifiedNanoseconds = static_cast<std::int64_t>(ticks % 10000000u) * 100;
#endif
  return identity;
}

#ifndef _WIN32

namespace {

// A shared open-file-description lock on the whole file, waited for up to a
// minute; a system or file system without such locks reads unlocked.
bool LockForReading(int fd, std::string& error) {
#ifdef F_OFD_SETLK
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  int pause = 1;  // milliseconds
  for (int waited = 0;;) {
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EACCES) return true;
    if (waited >= 60000) {
      error = "another program is saving the file";
      return false;
    }
    ::usleep(static_cast<useconds_t>(pause) * 1000);
    waited += pause;
    pause = pause * 2 > 50 ? 50 : pause * 2;
  }
#else
  (void)fd;
  (void)error;
  return true;
#endif
}

}  // namespace

std::FILE* OpenFileForReading(const std::string& path, std::uint64_t& size, std::string& error) {
  // Without O_NONBLOCK a FIFO would wait for a writer before anything could
  // be checked; the length comes from the file that was opened, not from the
  // path, which may name another file by the time it is asked.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int code = errno;
    struct stat info {};
    // A socket cannot be opened at all; say what it is rather than why.
    if (code == ENXIO && ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
      error = NotARegularFile();
    } else {
      error = DescribeFileError(std::error_code(code, std::generic_category()));
    }
    return nullptr;
  }
  struct stat info {};
  int code = 0;
  if (::fstat(fd, &info) != 0) {
    code = errno;
  } else if (S_ISDIR(info.st_mode)) {
    code = EISDIR;
  } else if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    error = NotARegularFile();
    return nullptr;
  } else {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) code = errno;
  }
  // A save that writes the file in place holds an exclusive lock on it until
  // the file is whole again: the read waits for it, and then reads the whole.
  if (code == 0 && !LockForReading(fd, error)) {
    ::close(fd);
    return nullptr;
  }
  // The length of the file as it stands once the read may begin.
  if (code == 0 && ::fstat(fd, &info) != 0) code = errno;
  std::FILE* file = code == 0 ? ::fdopen(fd, "rb") : nullptr;
  if (file == nullptr) {
    if (code == 0) code = errno != 0 ? errno : EIO;
    ::close(fd);
    error = DescribeFileError(std::error_code(code, std::generic_category()));
    return nullptr;
  }
  size = static_cast<std::uint64_t>(info.st_size);
  return file;
}

#else  // _WIN32

std::FILE* OpenFileForReading(const std::string& path, std::uint64_t& size, std::string& error) {
  std::filesystem::path fsPath = ToPath(path);
  std::error_code code;
  if (std::filesystem::is_directory(fsPath, code)) {
    error = DescribeFileError(std::make_error_code(std::errc::is_a_directory));
    return nullptr;
  }
  errno = 0;
  std::FILE* file = _wfopen(fsPath.c_str(), L"rb");
  if (file == nullptr) {
    error = DescribeFileError(std::error_code(errno != 0 ? errno : EIO, std::generic_category()));
    return nullptr;
  }
  // The length of the file that was opened, whatever the path names now.
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  LARGE_INTEGER length{};
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    error = NotARegularFile();
  } else if (!GetFileSizeEx(handle, &length)) {
    error = DescribeFileError(std::make_error_code(std::errc::io_error));
  } else {
    size = static_cast<std::uint64_t>(length.QuadPart);
    return file;
  }
  std::fclose(file);
  return nullptr;
}

#endif

}  // namespace orbel
