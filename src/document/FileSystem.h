#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>

namespace orbel {

// Small file-system helpers of the document module. Paths are UTF-8 byte
// strings on every platform.

// Opens an existing regular file for binary reading and tells its length, the
// length of the file that was opened. Anything else (a FIFO, a device, a
// socket) is refused without waiting for it. On failure returns nullptr and
// sets `error` to a reason for the user.
std::FILE* OpenFileForReading(const std::string& path, std::uint64_t& size, std::string& error);

// A short reason for a failed file operation, in words a user understands
// ("the folder does not exist", "the disk is full", ...).
std::string DescribeFileError(std::error_code code);

// The reason given for a path that names no regular file (a FIFO, a device, a
// socket): "it is not a regular file".
std::string NotARegularFile();

// What tells one state of a file on disk from another: whether it exists, the
// file it is (device and inode) and its size and modification time, to the
// nanosecond where the system keeps them.
struct FileIdentity {
  bool exists = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedSeconds = 0;
  std::int64_t modifiedNanoseconds = 0;
  bool operator==(const FileIdentity&) const = default;
};
// The identity of the file at `path` now (symbolic links followed).
FileIdentity IdentityOf(const std::string& path);

// Quotes a path for a message: "path".
std::string QuotePath(const std::string& path);

}  // namespace orbel
