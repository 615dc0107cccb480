#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ByteSink.h"

#ifndef _WIN32
#include <csignal>
struct stat;
#endif

namespace orbel {

// Writes a file so that it is either replaced whole or not at all. Bytes go to
// a new temporary file in the target's folder; Commit flushes it to disk and
// renames it over the target. Until then, and whenever anything fails, the
// target keeps its old content. The new file takes the permissions and the
// owner of the file it replaces; a target that is a symbolic link is followed,
// so the file it points to is replaced and the link stays.
//
// Where a replacement would lose something the file has, the file is written
// in place instead, as careful editors do: when its folder is not writable but
// the file is, when it has more than one hard link, or when its owner or group
// cannot be given to a new file. The new size is reserved first, so a full
// disk is found before anything is overwritten. Then the old content is
// copied to a backup and synced (beside the file, or in the user's own folder,
// BackupStateFolder, when the file's folder takes no new file); SIGINT,
// SIGTERM and SIGHUP wait while the bytes are written, the file is cut to its
// new length and synced; then the backup goes. A save that fails half-way
// puts the backup back. A save that is killed leaves the backup, which
// UnfinishedSaveBackup finds.
//
// One save of a file runs at a time: each holds an exclusive lock on the file
// (an open-file-description lock) from Open to Commit, and the readers of the
// document module take a shared one while they read. Temporary files are
// named after their process and its boot, so that every save removes those of
// its target that saves of processes now gone left behind.
class SafeFileWriter final : public ByteSink {
 public:
  explicit SafeFileWriter(std::string path);
  ~SafeFileWriter() override;  // discards the temporary file unless committed

  SafeFileWriter(const SafeFileWriter&) = delete;
  SafeFileWriter& operator=(const SafeFileWriter&) = delete;

  // The number of bytes that will be written, when known: reserved before a
  // file is overwritten in place. Call before Open.
  void ExpectSize(std::uint64_t size) { expectedSize_ = size; }
  // Creates the temporary file (or opens the file for writing in place).
  // False (with Error()) when that cannot be done.
  bool Open();
  // True when the file is written in place rather than replaced.
  bool InPlace() const { return inPlace_; }
  // Buffered; the first failure is remembered and later writes do nothing.
  void Write(const void* data, std::size_t size) override;
  // Flushes, syncs and puts the new file in place of the target.
  bool Commit();

  // Why the save failed, in a user's words ("the disk is full").
  const std::string& Error() const { return error_; }
  bool Failed() const { return !error_.empty(); }
  // What the user should know of a save even when it works: a backup that an
  // earlier save which did not finish left, kept under a name of its own.
  const std::vector<std::string>& Notices() const { return notices_; }

 private:
  bool Flush();
  bool WriteThrough(const void* data, std::size_t size);
  void Discard();
  void SetError(int errorNumber);
#ifndef _WIN32
  bool LockTarget(struct stat& existing);
  // The temporary file and its descriptor go; the lock on the target stays.
  void DiscardTemporary();
  void CloseLock();
  bool OpenInPlace(const struct stat& existing, bool folderWritable);
  bool MakeBackup(std::uint64_t size, bool besideTarget);
  void RemoveBackup();
  void BlockEndingSignals();
  void UnblockEndingSignals();
  // While the temporary file exists, SIGINT, SIGTERM and SIGHUP remove it
  // before they end the program.
  void RemoveOnSignal();
  void KeepOnSignal();
  int signalSlot_ = -1;
  int backupSlot_ = -1;  // the backup's temporary file while it is written
  int lockFd_ = -1;      // the target, locked
  std::string backup_;   // the old content while the file is overwritten in place
  std::string backupFolder_;
  bool signalsBlocked_ = false;
  std::uint64_t originalSize_ = 0;  // of the file written in place
  sigset_t previousMask_{};
#endif
  std::vector<std::string> notices_;

  std::string path_;    // as the caller named it
  std::string target_;  // the file that is replaced: path_ with symbolic links followed
  std::string temp_;
  std::vector<std::uint8_t> buffer_;
  std::string error_;
  bool committed_ = false;
  bool inPlace_ = false;
  std::uint64_t expectedSize_ = 0;
  std::uint64_t written_ = 0;
  std::uint64_t writebackFrom_ = 0;  // where the bytes start that the disk was not asked to write yet
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

// The backup that an in-place save of `path` (symbolic links followed) left
// because it did not finish: the file as it was before that save. Its path,
// or empty when there is none.
std::string UnfinishedSaveBackup(const std::string& path);

// Gives `path` the content of the backup an unfinished save left (saved as
// any file is), then removes the backup. False, with the reason in `error`,
// when that cannot be done; the backup then stays.
bool RestoreUnfinishedSave(const std::string& path, const std::string& backup, std::string& error);

// Where the backups of files whose folder takes no new file go:
// $XDG_STATE_HOME/orbel/backups, or ~/.local/state/orbel/backups.
std::string BackupStateFolder();

}  // namespace orbel
