#include "SafeFileWriter.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <system_error>

#include "FileSystem.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#ifdef __linux__
#include <sys/xattr.h>
#endif
#endif

namespace orbel {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBufferSize = 1 << 20;

fs::path ToPath(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string FromPath(const fs::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Follows symbolic links (also dangling ones) so that the file behind them is replaced.
fs::path FollowLinks(fs::path path) {
  std::error_code code;
  for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(path, code)); ++hops) {
    fs::path next = fs::read_symlink(path, code);
    if (code) break;
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return path;
}

// A temporary name is "." + stem + "." + 10 random letters + ".tmp".
constexpr std::size_t kTemporaryNameExtra = 16;

// The part of the target's name that its temporary file's name keeps: all of
// it when the longer name still fits in `room` bytes, else its first bytes,
// never cutting a UTF-8 character in two.
std::string TemporaryStem(const std::string& name, std::size_t longestName) {
  const std::size_t room = longestName > kTemporaryNameExtra ? longestName - kTemporaryNameExtra : 0;
  if (name.size() <= room) return name;
  std::size_t cut = room;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut);
}

std::string RandomSuffix() {
  static std::mt19937_64 generator{std::random_device{}()};
  static const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string text;
  for (int i = 0; i < 10; ++i) text += digits[generator() % 36];
  return text;
}

}  // namespace

SafeFileWriter::SafeFileWriter(std::string path) : path_(std::move(path)) {}

SafeFileWriter::~SafeFileWriter() {
  if (!committed_) Discard();
}

void SafeFileWriter::SetError(int errorNumber) {
  if (error_.empty()) error_ = DescribeFileError(std::error_code(errorNumber, std::generic_category()));
}

void SafeFileWriter::Write(const void* data, std::size_t size) {
  if (Failed()) return;
  if (buffer_.size() + size > kBufferSize) {
    if (!Flush()) return;
    if (size >= kBufferSize) {
      WriteThrough(data, size);
      return;
    }
  }
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  buffer_.insert(buffer_.end(), bytes, bytes + size);
}

bool SafeFileWriter::Flush() {
  if (buffer_.empty()) return !Failed();
  bool ok = WriteThrough(buffer_.data(), buffer_.size());
  buffer_.clear();
  return ok;
}

#ifndef _WIN32

namespace {

// The signals that end a program at a user's or the system's request. While a
// save is under way they first remove its temporary file: the file is not
// left behind, hundreds of megabytes large, beside the target.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kEndingSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

// The temporary files of the saves under way, in buffers made before any
// signal can come: the handler only reads them. A slot is free (0), being
// filled (1) or holds a file to remove (2).
constexpr std::size_t kTemporarySlots = 8;
struct TemporarySlot {
  std::atomic<int> state{0};
  char path[PATH_MAX];
};
TemporarySlot gTemporaryFiles[kTemporarySlots];

std::mutex gHandlersMutex;  // guards the three below; never taken by the handler
int gSavesUnderWay = 0;
struct sigaction gPreviousActions[kEndingSignalCount];
bool gHandled[kEndingSignalCount] = {};

// Only async-signal-safe calls: unlink, sigaction, raise.
void RemoveTemporaryFilesAndEnd(int signal) {
  for (TemporarySlot& slot : gTemporaryFiles) {
    if (slot.state.load() == 2) ::unlink(slot.path);
  }
  for (std::size_t i = 0; i < kEndingSignalCount; ++i) {
    if (kEndingSignals[i] == signal) ::sigaction(signal, &gPreviousActions[i], nullptr);
  }
  // Delivered once the handler returns, with the disposition the program had:
  // most often the default one, which ends it as the signal would have.
  ::raise(signal);
}

void InstallHandlers() {
  std::lock_guard lock(gHandlersMutex);
  if (gSavesUnderWay++ > 0) return;
  struct sigaction action {};
  action.sa_handler = RemoveTemporaryFilesAndEnd;
  sigemptyset(&action.sa_mask);
  for (int signal : kEndingSignals) sigaddset(&action.sa_mask, signal);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kEndingSignalCount; ++i) {
    gHandled[i] = false;
    if (::sigaction(kEndingSignals[i], nullptr, &gPreviousActions[i]) != 0) continue;
    if (gPreviousActions[i].sa_handler == SIG_IGN) continue;  // an ignored signal (nohup) stays ignored
    gHandled[i] = ::sigaction(kEndingSignals[i], &action, nullptr) == 0;
  }
}

void RestoreHandlers() {
  std::lock_guard lock(gHandlersMutex);
  if (--gSavesUnderWay > 0) return;
  for (std::size_t i = 0; i < kEndingSignalCount; ++i) {
    if (gHandled[i]) ::sigaction(kEndingSignals[i], &gPreviousActions[i], nullptr);
    gHandled[i] = false;
  }
}

// Blocks the ending signals while it lives, so that a temporary file is
// created and registered at once.
class EndingSignalsBlocked {
 public:
  EndingSignalsBlocked() {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int signal : kEndingSignals) sigaddset(&blocked, signal);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &previous_);
  }
  ~EndingSignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
  EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

// Reads an extended attribute or the list of names into `out`; `get(buffer,
// size)` is the call, which tells the size needed when given none.
template <typename Get>
bool ReadAttributeBytes(Get get, std::vector<char>& out) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t needed = get(nullptr, 0);
    if (needed < 0) return false;
    out.resize(static_cast<std::size_t>(needed));
    if (needed == 0) return true;
    const ssize_t got = get(out.data(), out.size());
    if (got >= 0) {
      out.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;  // it grew in between: ask again
  }
  return false;
}

// Gives the new file `to` every extended attribute of the file at `from`, its
// POSIX ACLs among them. An attribute the new file already holds with the same
// value (a security label given to every new file) is left alone. False when
// an attribute cannot be read or given.
bool CopyExtendedAttributes([[maybe_unused]] const char* from, [[maybe_unused]] int to) {
#ifdef __linux__
  std::vector<char> names;
  if (!ReadAttributeBytes([&](char* buffer, std::size_t size) { return ::listxattr(from, buffer, size); }, names))
    return errno == ENOTSUP;  // a file system without extended attributes
  std::vector<char> value;
  std::vector<char> present;
  for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
    const char* name = names.data() + at;
    if (!ReadAttributeBytes([&](void* buffer, std::size_t size) { return ::getxattr(from, name, buffer, size); },
                            value)) {
      if (errno == ENODATA) continue;  // removed since it was listed
      return false;
    }
    if (ReadAttributeBytes([&](void* buffer, std::size_t size) { return ::fgetxattr(to, name, buffer, size); },
                           present) &&
        present == value)
      continue;
    if (::fsetxattr(to, name, value.data(), value.size(), 0) != 0) return false;
  }
#endif
  return true;
}

}  // namespace

bool SafeFileWriter::Open() {
  fs::path target = FollowLinks(ToPath(path_));
  target_ = FromPath(target);
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";

  struct stat existing {};
  const bool exists = ::stat(target_.c_str(), &existing) == 0;
  // A link loop, say, which a new file must not take the place of. A missing
  // folder is told below.
  if (!exists && errno != ENOENT && errno != ENOTDIR) {
    SetError(errno);
    return false;
  }
  if (exists) {
    if (S_ISDIR(existing.st_mode)) {
      SetError(EISDIR);
      return false;
    }
    // A device, a FIFO or a socket is neither replaced nor written.
    if (!S_ISREG(existing.st_mode)) {
      error_ = NotARegularFile();
      return false;
    }
    if (::access(target_.c_str(), W_OK) != 0) {
      error_ = errno == EROFS ? DescribeFileError(std::make_error_code(std::errc::read_only_file_system))
                              : "the file is read-only";
      return false;
    }
  }
  struct stat folderInfo {};
  if (::stat(folder.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode)) {
    error_ = std::string("the folder ").append(QuotePath(FromPath(folder))).append(" does not exist");
    return false;
  }
  // A new file beside it would cut the other names of a hard-linked file off,
  // and a folder that takes no new file leaves writing the file itself.
  if (exists && (existing.st_nlink > 1 || ::access(folder.c_str(), W_OK | X_OK) != 0)) return OpenInPlace();

  // A hidden name beside the target, within the longest name the folder takes.
  const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  const std::string base =
      "." + TemporaryStem(FromPath(target.filename()), longest > 0 ? static_cast<std::size_t>(longest) : NAME_MAX) +
      ".";
  {
    const EndingSignalsBlocked blocked;
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
      temp_ = FromPath(folder / (base + RandomSuffix() + ".tmp"));
      // 0666 less the umask for a new file, like any program that creates one.
      fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
      SetError(errno);
      temp_.clear();
      return false;
    }
    RemoveOnSignal();
  }
  if (exists) {
    // The owner and group first: a file of another user (or of a group we
    // are not in) keeps them only when written in place; so does a file with
    // an extended attribute we cannot give a new file.
    if (::fchown(fd_, existing.st_uid, existing.st_gid) != 0 || !CopyExtendedAttributes(target_.c_str(), fd_)) {
      Discard();
      return OpenInPlace();
    }
    if (::fchmod(fd_, existing.st_mode & 07777) != 0) {
      SetError(errno);
      Discard();
      return false;
    }
  }
  buffer_.reserve(kBufferSize);
  return true;
}

void SafeFileWriter::RemoveOnSignal() {
  if (temp_.size() >= PATH_MAX) return;  // open() would not have taken it
  for (std::size_t i = 0; i < kTemporarySlots; ++i) {
    int expected = 0;
    if (!gTemporaryFiles[i].state.compare_exchange_strong(expected, 1)) continue;
    std::memcpy(gTemporaryFiles[i].path, temp_.c_str(), temp_.size() + 1);
    InstallHandlers();
    gTemporaryFiles[i].state.store(2);
    signalSlot_ = static_cast<int>(i);
    return;
  }
}

void SafeFileWriter::KeepOnSignal() {
  if (signalSlot_ < 0) return;
  gTemporaryFiles[signalSlot_].state.store(0);
  signalSlot_ = -1;
  RestoreHandlers();
}

bool SafeFileWriter::OpenInPlace() {
  inPlace_ = true;
  fd_ = ::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) {
    SetError(errno);
    return false;
  }
  // What was checked by its name must still be what was opened.
  struct stat info {};
  if (::fstat(fd_, &info) != 0) {
    SetError(errno);
    Discard();
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    error_ = NotARegularFile();
    Discard();
    return false;
  }
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags == -1 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) == -1) {
    SetError(errno);
    Discard();
    return false;
  }
  // Reserve the whole new size before anything is overwritten, so that a full
  // disk refuses the save while the file still holds its old content.
  if (expectedSize_ > 0) {
    const int reserved = ::posix_fallocate(fd_, 0, static_cast<off_t>(expectedSize_));
    // A file system that cannot reserve space is written without the reservation.
    if (reserved != 0 && reserved != EOPNOTSUPP && reserved != ENOSYS) {
      SetError(reserved);
      Discard();
      return false;
    }
  }
  buffer_.reserve(kBufferSize);
  return true;
}

bool SafeFileWriter::WriteThrough(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    ssize_t written = ::write(fd_, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      SetError(errno);
      if (inPlace_ && written_ > 0) error_ += " (the file was being written in place and may now be incomplete)";
      return false;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
    written_ += static_cast<std::uint64_t>(written);
  }
  return true;
}

bool SafeFileWriter::Commit() {
  if (fd_ < 0 && error_.empty()) error_ = "the file was not opened";
  if (Failed() || !Flush()) {
    Discard();
    return false;
  }
  if (inPlace_) {
    // Cut what is left of a longer old content, then make it durable.
    if (::ftruncate(fd_, static_cast<off_t>(written_)) != 0 || ::fsync(fd_) != 0) {
      SetError(errno);
      Discard();
      return false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
      SetError(errno);
      return false;
    }
    committed_ = true;
    return true;
  }
  if (::fsync(fd_) != 0) {
    SetError(errno);
    Discard();
    return false;
  }
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    SetError(errno);
    Discard();
    return false;
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    SetError(errno);
    Discard();
    return false;
  }
  committed_ = true;
  KeepOnSignal();  // the name is the target's now
  // Make the rename itself durable; the data already is.
  fs::path folder = ToPath(target_).parent_path();
  int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

void SafeFileWriter::Discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    KeepOnSignal();  // only once it is gone
    temp_.clear();
  }
}

#else  // _WIN32

namespace {
std::wstring Wide(const fs::path& path) { return path.wstring(); }

void SetWindowsError(std::string& error, DWORD code) {
  if (!error.empty()) return;
  switch (code) {
    case ERROR_PATH_NOT_FOUND:
      error = "the folder does not exist";
      break;
    case ERROR_ACCESS_DENIED:
      error = "permission denied";
      break;
    case ERROR_WRITE_PROTECT:
      error = "the disk is write-protected";
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      error = "the disk is full";
      break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      error = "the file is in use by another program";
      break;
    default:
      error = std::system_category().message(static_cast<int>(code));
      break;
  }
}
}  // namespace

bool SafeFileWriter::Open() {
  fs::path target = FollowLinks(ToPath(path_));
  target_ = FromPath(target);
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  DWORD attributes = GetFileAttributesW(Wide(target).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      SetError(EISDIR);
      return false;
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) {
      error_ = "the file is read-only";
      return false;
    }
  }
  DWORD folderAttributes = GetFileAttributesW(Wide(folder).c_str());
  if (folderAttributes == INVALID_FILE_ATTRIBUTES || !(folderAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    error_ = std::string("the folder ").append(QuotePath(FromPath(folder))).append(" does not exist");
    return false;
  }
  // Names of up to 255 UTF-16 units; a UTF-8 name has at least as many bytes.
  const std::string base = TemporaryStem(FromPath(target.filename()), 255) + ".";
  HANDLE handle = INVALID_HANDLE_VALUE;
  DWORD lastError = 0;
  for (int attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt) {
    temp_ = FromPath(folder / (base + RandomSuffix() + ".tmp"));
    handle =
        CreateFileW(Wide(ToPath(temp_)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    lastError = GetLastError();
    if (handle == INVALID_HANDLE_VALUE && lastError != ERROR_FILE_EXISTS) break;
  }
  if (handle == INVALID_HANDLE_VALUE) {
    SetWindowsError(error_, lastError);
    temp_.clear();
    return false;
  }
  handle_ = handle;
  buffer_.reserve(kBufferSize);
  return true;
}

bool SafeFileWriter::WriteThrough(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    DWORD step = static_cast<DWORD>(size > (1u << 30) ? (1u << 30) : size);
    DWORD written = 0;
    if (!WriteFile(static_cast<HANDLE>(handle_), bytes, step, &written, nullptr)) {
      SetWindowsError(error_, GetLastError());
      return false;
    }
    bytes += written;
    size -= written;
  }
  return true;
}

bool SafeFileWriter::Commit() {
  if (handle_ == nullptr && error_.empty()) error_ = "the file was not opened";
  if (Failed() || !Flush()) {
    Discard();
    return false;
  }
  if (!FlushFileBuffers(static_cast<HANDLE>(handle_))) {
    SetWindowsError(error_, GetLastError());
    Discard();
    return false;
  }
  CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
  std::wstring target = Wide(ToPath(target_));
  std::wstring temp = Wide(ToPath(temp_));
  BOOL moved;
  if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
    // Keeps the replaced file's attributes and security settings.
    moved = ReplaceFileW(target.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
  } else {
    moved = MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
  }
  if (!moved) {
    SetWindowsError(error_, GetLastError());
    Discard();
    return false;
  }
  committed_ = true;
  return true;
}

void SafeFileWriter::Discard() {
  if (handle_ != nullptr) {
    CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
  }
  if (!temp_.empty()) {
    DeleteFileW(Wide(ToPath(temp_)).c_str());
    temp_.clear();
  }
}

#endif

}  // namespace orbel
