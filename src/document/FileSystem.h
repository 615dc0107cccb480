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

// Quotes a path for a message: "path".
std::string QuotePath(const std::string& path);

}  // namespace orbel
