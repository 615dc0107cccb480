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
  // Reads `file` the same way into `keep`, which has room for `size` bytes:
  // every byte read or skipped stays there, at its offset, and only as much
  // of the file is read as the reads and skips have reached (plus at most
  // one refill).
  ByteCursor(std::FILE* file, std::uint64_t size, std::uint8_t* keep);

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
  // The bytes from `offset` on, where the cursor holds every byte of its
  // input (in memory, or kept); nullptr when it reads through a window.
  // Bytes the reads and skips have not reached yet are not there.
  const std::uint8_t* Held(std::uint64_t offset) const {
    return file_ == nullptr || keep_ != nullptr ? window_ + offset : nullptr;
  }
  // How many bytes of the input a kept read holds so far (or the size of
  // the bytes in memory).
  std::uint64_t HeldSize() const { return file_ == nullptr || keep_ != nullptr ? windowEnd_ : 0; }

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
  // Bytes that are already in the window are passed over here; the rest
  // goes through SkipMore.
  bool Skip(std::uint64_t count) {
    if (count <= windowEnd_ - windowPos_) {
      windowPos_ += static_cast<std::size_t>(count);
      offset_ += count;
      return true;
    }
    return SkipMore(count);
  }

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
  bool SkipMore(std::uint64_t count);
  bool Fill(std::uint8_t* out, std::size_t count);
  // Kept reads: reads the file into `keep_` until it holds the bytes before
  // `end`.
  bool Keep(std::uint64_t end);

  const std::uint8_t* window_ = nullptr;  // bytes [windowPos_, windowEnd_) of the window are unread
  std::size_t windowPos_ = 0;
  std::size_t windowEnd_ = 0;
  std::uint64_t offset_ = 0;
  std::uint64_t size_ = 0;
  std::FILE* file_ = nullptr;
  std::unique_ptr<std::uint8_t[]> buffer_;  // the window of a file, never more than the file's length
  std::uint8_t* keep_ = nullptr;            // kept reads: the window is the whole of it, [0, windowEnd_) read
  std::size_t capacity_ = 0;
  std::size_t refill_ = 0;  // how much the next refill of the window asks for
  bool inputFailed_ = false;
  const std::function<void(std::uint64_t)>* progress_ = nullptr;
};

}  // namespace orbel
