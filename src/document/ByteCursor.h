#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

namespace orbel {

// A bounds-checked forward cursor over the bytes of a file, either held in
// memory or read from an open file through a buffer. Every read states how
// many bytes it needs; it succeeds only when that many bytes are left, and
// consumes nothing otherwise. Offsets are 64-bit, so no length check can
// overflow.
class ByteCursor {
 public:
  explicit ByteCursor(std::span<const std::uint8_t> bytes);
  // Reads `file` (positioned at its first byte) whose length is `size`.
  ByteCursor(std::FILE* file, std::uint64_t size);

  ByteCursor(const ByteCursor&) = delete;
  ByteCursor& operator=(const ByteCursor&) = delete;

  std::uint64_t Size() const { return size_; }
  std::uint64_t Offset() const { return offset_; }
  std::uint64_t Remaining() const { return size_ - offset_; }
  // True when the underlying file gave fewer bytes than its length promised.
  bool InputFailed() const { return inputFailed_; }

  bool Read(void* destination, std::size_t count);
  bool Skip(std::uint64_t count);

  bool ReadU32LE(std::uint32_t& value);
  bool ReadU32BE(std::uint32_t& value);
  bool ReadI32LE(std::int32_t& value);
  bool ReadF32LE(float& value);
  bool ReadF64LE(double& value);

 private:
  bool Fill(void* destination, std::size_t count);

  const std::uint8_t* window_ = nullptr;  // bytes [windowPos_, windowEnd_) of the window are unread
  std::size_t windowPos_ = 0;
  std::size_t windowEnd_ = 0;
  std::uint64_t offset_ = 0;
  std::uint64_t size_ = 0;
  std::FILE* file_ = nullptr;
  std::vector<std::uint8_t> buffer_;
  bool inputFailed_ = false;
};

}  // namespace orbel
