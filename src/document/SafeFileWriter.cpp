#include "SafeFileWriter.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <random>
#include <system_error>

#include "FileSystem.h"

#ifdef _WIN32
#include "WindowsNames.h"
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
// How much is written before the disk is asked to start on it.
[[maybe_unused]] constexpr std::uint64_t kWritebackStep = std::uint64_t{8} << 20;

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

// A temporary name is "." + stem + "." + the saving process (its id, up to 10
// digits, and 8 of its boot) + "-" + 6 random letters + ".tmp"; a backup's
// name is at most 17 bytes of hash + "." + stem + ".orbel-backup" + the 16 of
// a time stamp. The stem leaves room for the longer of both.
constexpr std::size_t kTemporaryNameExtra = 48;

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

std::string RandomSuffix(int letters = 10) {
  static std::mt19937_64 generator{std::random_device{}()};
  static const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string text;
  for (int i = 0; i < letters; ++i) text += digits[generator() % 36];
  return text;
}

// What an in-place save's backup of the file is called beside it.
constexpr const char* kBackupSuffix = ".orbel-backup";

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
  if (buffer_.size() + size >= kBufferSize) {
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

// Files written in place at this moment: an ending signal then waits until
// they are whole, in whichever thread of the program it arrives. The first
// such signal is kept here.
std::atomic<int> gFilesBeingOverwritten{0};
std::atomic<int> gWaitingSignal{0};

// Only async-signal-safe calls: unlink, sigaction, raise.
void RemoveTemporaryFilesAndEnd(int signal) {
  if (gFilesBeingOverwritten.load() > 0) {
    int none = 0;
    gWaitingSignal.compare_exchange_strong(none, signal);
    return;
  }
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

// Puts a file among those the handlers remove; the slot, or -1 when every
// slot is taken (or the path is too long for open() to have taken it).
int RegisterForRemoval(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (std::size_t i = 0; i < kTemporarySlots; ++i) {
    int expected = 0;
    if (!gTemporaryFiles[i].state.compare_exchange_strong(expected, 1)) continue;
    std::memcpy(gTemporaryFiles[i].path, path.c_str(), path.size() + 1);
    InstallHandlers();
    gTemporaryFiles[i].state.store(2);
    return static_cast<int>(i);
  }
  return -1;
}

void UnregisterForRemoval(int slot) {
  if (slot < 0) return;
  gTemporaryFiles[slot].state.store(0);
  RestoreHandlers();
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

// The boot this process runs in: 8 hex digits of the kernel's boot id, or 0
// where the system has none. A temporary file of another boot belongs to a
// process that is gone, whatever its id.
const std::string& BootTag() {
  static const std::string tag = [] {
    std::string text;
    if (std::FILE* file = std::fopen("/proc/sys/kernel/random/boot_id", "rb")) {
      char buffer[64] = {};
      const std::size_t got = std::fread(buffer, 1, sizeof buffer - 1, file);
      std::fclose(file);
      for (std::size_t i = 0; i < got && text.size() < 8; ++i) {
        if (std::isxdigit(static_cast<unsigned char>(buffer[i])) != 0) text += buffer[i];
      }
    }
    return text.size() == 8 ? text : std::string("00000000");
  }();
  return tag;
}

// A name for a temporary file of this process: base + pid + "-" + boot + "-"
// + 6 random letters + ".tmp", base being "." + stem + ".".
std::string TemporaryName(const std::string& base) {
  return base + std::to_string(::getpid()) + "-" + BootTag() + "-" + RandomSuffix(6) + ".tmp";
}

// Whether the temporary file `name` (which starts with `base`) was left by a
// process that is gone: one of another boot, or one that no longer runs.
// Names of another form are nobody's to remove.
bool LeftByAGoneProcess(const std::string& name, const std::string& base) {
  if (name.size() <= base.size() + 4 || name.compare(0, base.size(), base) != 0 ||
      name.compare(name.size() - 4, 4, ".tmp") != 0)
    return false;
  const std::string middle = name.substr(base.size(), name.size() - base.size() - 4);  // pid-boot-random
  const std::size_t dash = middle.find('-');
  if (dash == 0 || dash == std::string::npos || middle.size() != dash + 1 + 8 + 1 + 6 || middle[dash + 9] != '-')
    return false;
  long pid = 0;
  for (std::size_t i = 0; i < dash; ++i) {
    if (middle[i] < '0' || middle[i] > '9' || pid > 100000000L) return false;
    pid = pid * 10 + (middle[i] - '0');
  }
  if (middle.compare(dash + 1, 8, BootTag()) != 0) return true;
  if (pid <= 0 || pid == ::getpid()) return false;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Removes the temporary files beside a target that saves of processes now
// gone left behind (a save ended by SIGKILL or a power cut).
void RemoveOrphanedTemporaries(const fs::path& folder, const std::string& base) {
  std::error_code code;
  for (fs::directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
    const std::string name = FromPath(it->path().filename());
    if (LeftByAGoneProcess(name, base)) ::unlink(it->path().c_str());
  }
}

// Waits for a lock on the whole of an open file: exclusive for a save, shared
// for a read. Open-file-description locks, so that two saves in one process
// exclude each other too. A system without them, or a file system that takes
// no locks, is left unlocked; a lock held for a minute is reported.
bool LockWholeFile(int fd, bool exclusive, std::string& error) {
#ifdef F_OFD_SETLK
  struct flock lock {};
  lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  int pause = 1;  // milliseconds
  for (int waited = 0;;) {
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EACCES) return true;  // no locks here (EINVAL, ENOLCK): unlocked
    if (waited >= 60000) {
      error = "another program is saving the file";
      return false;
    }
    ::usleep(static_cast<useconds_t>(pause) * 1000);
    waited += pause;
    pause = std::min(pause * 2, 50);
  }
#else
  (void)fd;
  (void)exclusive;
  (void)error;
  return true;
#endif
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Hex digits of a 64-bit FNV-1a hash: names the backups of files whose
// folder takes no new file, in the user's own folder.
std::string PathHash(const std::string& text) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  static const char* digits = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4) out[static_cast<std::size_t>(i)] = digits[hash & 15];
  return out;
}

std::size_t LongestName(const fs::path& folder) {
  const long longest = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return longest > 0 ? static_cast<std::size_t>(longest) : NAME_MAX;
}

// Makes the folders of `path` that are missing, for the user alone.
bool MakeFolders(const fs::path& path) {
  std::error_code code;
  if (fs::is_directory(path, code)) return true;
  if (!path.parent_path().empty() && path.parent_path() != path && !MakeFolders(path.parent_path())) return false;
  return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

// Where a backup of `target` goes: beside it, or in the user's own folder.
struct BackupPlace {
  fs::path folder;
  std::string stem;  // names its backup and the temporary files of it
  fs::path Path() const { return folder / ("." + stem + kBackupSuffix); }
};

BackupPlace BesideTarget(const fs::path& target) {
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  return {folder, TemporaryStem(FromPath(target.filename()), LongestName(folder))};
}

BackupPlace InStateFolder(const fs::path& target) {
  const fs::path folder = ToPath(BackupStateFolder());
  std::error_code code;
  const fs::path absolute = fs::absolute(target, code);
  const std::string name = PathHash(FromPath(code ? target : absolute)) + "-" + FromPath(target.filename());
  return {folder, TemporaryStem(name, LongestName(folder.parent_path()))};
}

// Writes `size` bytes of the file `from` (from its start) to `to`, both
// open; false with errno set when that fails.
bool CopyBytes(int from, int to, std::uint64_t size) {
  std::vector<std::uint8_t> block(kBufferSize);
  std::uint64_t done = 0;
  while (done < size) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - done));
    const ssize_t got = ::pread(from, block.data(), want, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got == 0) errno = EIO;  // shorter than it said
      return false;
    }
    std::size_t at = 0;
    while (at < static_cast<std::size_t>(got)) {
      const ssize_t put =
          ::pwrite(to, block.data() + at, static_cast<std::size_t>(got) - at, static_cast<off_t>(done + at));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      at += static_cast<std::size_t>(put);
    }
    done += static_cast<std::uint64_t>(got);
  }
  return true;
}

void SyncFolder(const fs::path& folder) {
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

std::string TimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  ::gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
  return text;
}

}  // namespace

std::string BackupStateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/orbel/backups";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr && home[0] != '\0' ? home : "/tmp") + "/.local/state/orbel/backups";
}

std::string UnfinishedSaveBackup(const std::string& path) {
  const fs::path target = FollowLinks(ToPath(path));
  for (const BackupPlace& place : {BesideTarget(target), InStateFolder(target)}) {
    struct stat info {};
    const fs::path backup = place.Path();
    if (::stat(backup.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return FromPath(backup);
  }
  return std::string();
}

bool SafeFileWriter::Open() {
  fs::path target = FollowLinks(ToPath(path_));
  target_ = FromPath(target);
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";

  struct stat existing {};
  bool exists = ::stat(target_.c_str(), &existing) == 0;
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
  // One save of a file at a time: the file is locked for the whole save, and
  // a file that another save replaced while we waited is locked anew.
  if (exists && !LockTarget(existing)) return false;
  exists = lockFd_ >= 0;
  const bool folderWritable = ::access(folder.c_str(), W_OK | X_OK) == 0;
  const std::string base = "." + BesideTarget(target).stem + ".";
  if (folderWritable) RemoveOrphanedTemporaries(folder, base);
  // A new file beside it would cut the other names of a hard-linked file off,
  // and a folder that takes no new file leaves writing the file itself.
  if (exists && (existing.st_nlink > 1 || !folderWritable)) return OpenInPlace(existing, folderWritable);
  // A backup that an earlier save in place left is kept where it is: it may
  // be the only whole copy of the file.
  if (const std::string stale = UnfinishedSaveBackup(target_); !stale.empty()) {
    notices_.push_back("A save of " + QuotePath(target_) +
                       " did not finish; the file as it was before that save is kept in " + QuotePath(stale) + ".");
  }

  {
    const EndingSignalsBlocked blocked;
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
      temp_ = FromPath(folder / TemporaryName(base));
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
      DiscardTemporary();
      return OpenInPlace(existing, folderWritable);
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

bool RestoreUnfinishedSave(const std::string& path, const std::string& backup, std::string& error) {
  std::vector<std::uint8_t> bytes;
  {
    std::uint64_t size = 0;
    std::FILE* file = OpenFileForReading(backup, size, error);
    if (file == nullptr) return false;
    bytes.resize(static_cast<std::size_t>(size));
    const bool read = size == 0 || std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    std::fclose(file);
    if (!read) {
      error = DescribeFileError(std::make_error_code(std::errc::io_error));
      return false;
    }
  }
  // Out of the way while the file is written, so that the save does not take
  // it for a backup of its own; put back if the save fails.
  const std::string aside = backup + ".restoring";
  if (::rename(backup.c_str(), aside.c_str()) != 0) {
    error = DescribeFileError(std::error_code(errno, std::generic_category()));
    return false;
  }
  SafeFileWriter file(path);
  file.ExpectSize(bytes.size());
  if (file.Open()) {
    file.Write(bytes.data(), bytes.size());
    if (file.Commit()) {
      ::unlink(aside.c_str());
      SyncFolder(ToPath(aside).parent_path());
      return true;
    }
  }
  ::rename(aside.c_str(), backup.c_str());
  error = file.Error();
  return false;
}

bool SafeFileWriter::LockTarget(struct stat& existing) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Read and write where the file allows it: an in-place save copies the
    // file to its backup before it writes.
    lockFd_ = ::open(target_.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (lockFd_ < 0 && errno == EACCES) lockFd_ = ::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (lockFd_ < 0) {
      if (errno == ENOENT) return true;  // gone meanwhile: a new file
      SetError(errno);
      return false;
    }
    struct stat opened {};
    if (::fstat(lockFd_, &opened) != 0) {
      SetError(errno);
      CloseLock();
      return false;
    }
    if (!S_ISREG(opened.st_mode)) {
      error_ = NotARegularFile();
      CloseLock();
      return false;
    }
    if (!LockWholeFile(lockFd_, true, error_)) {
      CloseLock();
      return false;
    }
    struct stat now {};
    if (::stat(target_.c_str(), &now) == 0 && SameFile(now, opened)) {
      existing = now;
      return true;
    }
    CloseLock();  // replaced while we waited: the file the name names now is locked instead
    if (::stat(target_.c_str(), &now) != 0) return true;
  }
  error_ = "the file keeps being replaced by another program";
  return false;
}

void SafeFileWriter::CloseLock() {
  if (lockFd_ >= 0 && lockFd_ != fd_) ::close(lockFd_);
  lockFd_ = -1;
}

void SafeFileWriter::RemoveOnSignal() { signalSlot_ = RegisterForRemoval(temp_); }

void SafeFileWriter::KeepOnSignal() {
  UnregisterForRemoval(signalSlot_);
  signalSlot_ = -1;
}

bool SafeFileWriter::OpenInPlace(const struct stat& existing, bool folderWritable) {
  inPlace_ = true;
  originalSize_ = static_cast<std::uint64_t>(existing.st_size);
  fd_ = lockFd_;  // opened, checked and locked
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags == -1 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) == -1) {
    SetError(errno);
    Discard();
    return false;
  }
  if ((flags & O_ACCMODE) != O_RDWR) {
    // Without reading it, no copy of it can be made before it is overwritten.
    error_ = "the file cannot be read, so no backup of it can be made before it is written in place";
    Discard();
    return false;
  }
  // The backup first: from here on the file may change (the reservation
  // below can make it longer), and a save killed from here on leaves it.
  if (!MakeBackup(static_cast<std::uint64_t>(existing.st_size), folderWritable)) {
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

bool SafeFileWriter::MakeBackup(std::uint64_t size, bool besideTarget) {
  const fs::path target = ToPath(target_);
  const BackupPlace place = besideTarget ? BesideTarget(target) : InStateFolder(target);
  if (!besideTarget && !MakeFolders(place.folder)) {
    error_ = "no backup of the file could be made before it is written in place: the folder " +
             QuotePath(FromPath(place.folder)) + " cannot be made";
    return false;
  }
  const fs::path backup = place.Path();
  const std::string base = "." + place.stem + ".";
  RemoveOrphanedTemporaries(place.folder, base);
  // A backup that is there already is what a save that did not finish left:
  // the file as it was before that save. It is kept under a name of its own.
  if (struct stat info{}; ::stat(backup.c_str(), &info) == 0) {
    const fs::path kept = ToPath(FromPath(backup) + "." + TimeStamp());
    if (::rename(backup.c_str(), kept.c_str()) == 0) {
      notices_.push_back("A save of " + QuotePath(target_) +
                         " did not finish; the file as it was before that save is kept in " +
                         QuotePath(FromPath(kept)) + ".");
    }
  }
  // Written under a temporary name and renamed once whole and on disk, so
  // that a backup that is there is always complete.
  std::string temporary;
  int out = -1;
  {
    const EndingSignalsBlocked blocked;
    for (int attempt = 0; attempt < 100 && out < 0; ++attempt) {
      temporary = FromPath(place.folder / TemporaryName(base));
      out = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (out < 0 && errno != EEXIST) break;
    }
    if (out >= 0) backupSlot_ = RegisterForRemoval(temporary);
  }
  const auto fail = [&](int code) {
    error_ = "no backup of the file could be made before it is written in place: " +
             DescribeFileError(std::error_code(code, std::generic_category()));
    if (out >= 0) ::close(out);
    if (!temporary.empty()) ::unlink(temporary.c_str());
    UnregisterForRemoval(backupSlot_);
    backupSlot_ = -1;
    return false;
  };
  if (out < 0) return fail(errno);
  if (!CopyBytes(fd_, out, size) || ::fsync(out) != 0) return fail(errno);
  if (::close(out) != 0) {
    out = -1;
    return fail(errno);
  }
  out = -1;
  // From here until the file is whole again and on disk, SIGINT, SIGTERM and
  // SIGHUP wait and end the program once the save is done; before, they
  // remove the backup's temporary file and end it with the file untouched.
  BlockEndingSignals();
  if (::rename(temporary.c_str(), backup.c_str()) != 0) return fail(errno);
  UnregisterForRemoval(backupSlot_);
  backupSlot_ = -1;
  SyncFolder(place.folder);
  backup_ = FromPath(backup);
  backupFolder_ = FromPath(place.folder);
  return true;
}

void SafeFileWriter::BlockEndingSignals() {
  if (signalsBlocked_) return;
  // Held back in this thread, so that no write of the save is cut short, and
  // kept by the handler in the others.
  ++gFilesBeingOverwritten;
  InstallHandlers();
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int signal : kEndingSignals) sigaddset(&blocked, signal);
  ::pthread_sigmask(SIG_BLOCK, &blocked, &previousMask_);
  signalsBlocked_ = true;
}

void SafeFileWriter::UnblockEndingSignals() {
  if (!signalsBlocked_) return;
  signalsBlocked_ = false;
  const bool last = --gFilesBeingOverwritten == 0;
  const int waiting = last ? gWaitingSignal.exchange(0) : 0;
  RestoreHandlers();
  // A signal held back in this thread comes now, with the disposition the
  // program has again; one another thread took comes the same way.
  ::pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
  if (waiting != 0) ::raise(waiting);
}

bool SafeFileWriter::WriteThrough(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    ssize_t written = ::write(fd_, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      SetError(errno);
      return false;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
    written_ += static_cast<std::uint64_t>(written);
#ifdef __linux__
    // The disk gets the bytes while the rest is being written, so that the
    // sync of Commit has little left to wait for. Only a start: it promises
    // nothing, the sync does.
    if (written_ - writebackFrom_ >= kWritebackStep) {
      ::sync_file_range(fd_, static_cast<off_t>(writebackFrom_), static_cast<off_t>(written_ - writebackFrom_),
                        SYNC_FILE_RANGE_WRITE);
      writebackFrom_ = written_;
    }
#endif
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
    // Cut what is left of a longer old content, then make it durable; only
    // then is the backup of the old content no longer needed.
    if (::ftruncate(fd_, static_cast<off_t>(written_)) != 0 || ::fsync(fd_) != 0) {
      SetError(errno);
      Discard();
      return false;
    }
    RemoveBackup();
    const int fd = fd_;
    fd_ = -1;
    lockFd_ = -1;
    committed_ = true;
    const bool closed = ::close(fd) == 0;
    UnblockEndingSignals();
    if (!closed) SetError(errno);
    return closed;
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
  SyncFolder(ToPath(target_).parent_path());
  CloseLock();
  return true;
}

void SafeFileWriter::RemoveBackup() {
  if (backup_.empty()) return;
  ::unlink(backup_.c_str());
  SyncFolder(ToPath(backupFolder_));
  backup_.clear();
}

void SafeFileWriter::Discard() {
  // Nothing written yet: only the reservation may have made the file longer.
  if (inPlace_ && fd_ >= 0 && written_ == 0) ::ftruncate(fd_, static_cast<off_t>(originalSize_));
  if (inPlace_ && fd_ >= 0 && !backup_.empty()) {
    // The file may be half-written: its backup goes back in. Where that
    // fails too, the backup stays, and the message says where it is.
    bool restored = true;
    if (written_ > 0) {
      const int in = ::open(backup_.c_str(), O_RDONLY | O_CLOEXEC);
      struct stat info {};
      restored = in >= 0 && ::fstat(in, &info) == 0 && CopyBytes(in, fd_, static_cast<std::uint64_t>(info.st_size)) &&
                 ::ftruncate(fd_, info.st_size) == 0 && ::fsync(fd_) == 0;
      if (in >= 0) ::close(in);
    }
    if (restored) {
      RemoveBackup();
      if (written_ > 0 && !error_.empty()) error_ += " (the file was given back its old content)";
    } else {
      error_ += " (the file may be incomplete; its old content is kept in " + QuotePath(backup_) + ")";
      backup_.clear();
    }
  }
  UnblockEndingSignals();
  DiscardTemporary();
  CloseLock();
}

void SafeFileWriter::DiscardTemporary() {
  if (fd_ >= 0) {
    ::close(fd_);
    if (lockFd_ == fd_) lockFd_ = -1;
    fd_ = -1;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    KeepOnSignal();  // only once it is gone
    temp_.clear();
  }
}

#else  // _WIN32

// Saves on Windows replace the file through ReplaceFileW and leave no backup.
std::string UnfinishedSaveBackup(const std::string&) { return std::string(); }

bool RestoreUnfinishedSave(const std::string&, const std::string&, std::string& error) {
  error = "there is no backup to restore from";
  return false;
}

std::string BackupStateFolder() {
  // From the wide environment: the 8-bit one is in the ANSI code page, which
  // may lack characters of the user's folder.
  const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
  return FromPath(fs::path(local != nullptr ? local : L".") / L"Orbel" / L"backups");
}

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
  // Windows would open the device of such a name, and the save would leave no file.
  if (const std::string name = FromPath(target.filename()); IsWindowsDeviceName(name)) {
    error_ = "the name " + QuotePath(name) + " is kept by Windows for a device; choose another name";
    return false;
  }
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
