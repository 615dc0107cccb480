#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <span>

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
  // Told the offset reached after each read from the file (a refill of the
  // window or a read straight to its destination); held by the caller.
  void SetProgress(const std::function<void(std::uint64_t offset)>* progress) { progress_ = progress; }

  // Bytes that are already in the window are copied here; the rest goes
  // through ReadMore.
  bool Read(void* destination, std::size_t count) {
    if (count <= windowEnd_ - windowPos_) {
      if (count != 0) std::memcpy(destination, window_ + windowPos_, count);
      windowPos_ += count;
      offset_ += count;
      return true;
    }
    return ReadMore(destination, count);
  }
  bool Skip(std::uint64_t count);

  bool ReadU32LE(std::uint32_t& value) {
    std::uint8_t b[4];
    if (!Read(b, 4)) return false;
    value = LoadLE32(b);
    return true;
  }
  bool ReadU32BE(std::uint32_t& value) {
    std::uint8_t b[4];
    if (!Read(b, 4)) return false;
    value = std::uint32_t{b[3]} | std::uint32_t{b[2]} << 8 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[0]} << 24;
    return true;
  }
  bool ReadI32LE(std::int32_t& value) {
    std::uint32_t raw;
    if (!ReadU32LE(raw)) return false;
    value = static_cast<std::int32_t>(raw);
    return true;
  }
  bool ReadF32LE(float& value) {
    std::uint32_t raw;
    if (!ReadU32LE(raw)) return false;
    value = std::bit_cast<float>(raw);
    return true;
  }
  bool ReadF64LE(double& value) {
    std::uint8_t b[8];
    if (!Read(b, 8)) return false;
    value = std::bit_cast<double>(std::uint64_t{LoadLE32(b)} | std::uint64_t{LoadLE32(b + 4)} << 32);
    return true;
  }

 private:
  static std::uint32_t LoadLE32(const std::uint8_t* b) {
    return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
  }
  bool ReadMore(void* destination, std::size_t count);
  bool Fill(std::uint8_t* out, std::size_t count);

  const std::uint8_t* window_ = nullptr;  // bytes [windowPos_, windowEnd_) of the window are unread
  std::size_t windowPos_ = 0;
  std::size_t windowEnd_ = 0;
  std::uint64_t offset_ = 0;
  std::uint64_t size_ = 0;
  std::FILE* file_ = nullptr;
  std::unique_ptr<std::uint8_t[]> buffer_;  // the window of a file, never more than the file's length
  std::size_t capacity_ = 0;
  std::size_t refill_ = 0;  // how much the next refill of the window asks for
  bool inputFailed_ = false;
  const std::function<void(std::uint64_t)>* progress_ = nullptr;
};

}  // namespace orbel
