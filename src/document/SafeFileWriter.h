#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ByteSink.h"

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
// disk is found before anything is overwritten; then the bytes are written,
// the file is cut to its new length and synced.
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

 private:
  bool Flush();
  bool OpenInPlace();
  bool WriteThrough(const void* data, std::size_t size);
  void Discard();
  void SetError(int errorNumber);
#ifndef _WIN32
  // While the temporary file exists, SIGINT, SIGTERM and SIGHUP remove it
  // before they end the program.
  void RemoveOnSignal();
  void KeepOnSignal();
  int signalSlot_ = -1;
#endif

  std::string path_;    // as the caller named it
  std::string target_;  // the file that is replaced: path_ with symbolic links followed
  std::string temp_;
  std::vector<std::uint8_t> buffer_;
  std::string error_;
  bool committed_ = false;
  bool inPlace_ = false;
  std::uint64_t expectedSize_ = 0;
  std::uint64_t written_ = 0;
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

}  // namespace orbel
