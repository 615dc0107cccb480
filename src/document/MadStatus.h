#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace orbel {

// What a document operation that ran out of memory says, in its message.
inline constexpr const char* kNotEnoughMemory = "not enough memory";

// Receives a notice to the user while an operation goes on (a skipped chunk
// of a read, a backup an earlier save left); the operation goes on after it
// returns, so a UI can show a modal message box from here.
using MadMessageSink = std::function<void(const std::string& message)>;

// Outcome of a document operation that can fail: reading, computing sizes, writing.
// A failure carries one message meant for the user; it already names the file and,
// for a refused file, the chunk and the byte offset where reading stopped.
struct MadStatus {
  bool ok = true;
  std::string message;
  // Of a read: how many unknown chunks it skipped, with a notice or without.
  std::uint64_t unknownChunks = 0;

  static MadStatus Success() { return {}; }
  static MadStatus Failure(std::string text) { return {false, std::move(text)}; }
  explicit operator bool() const { return ok; }
};

}  // namespace orbel
