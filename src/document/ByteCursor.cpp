#include "ByteCursor.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace orbel {

namespace {
constexpr std::size_t kBufferSize = 1 << 18;

std::uint32_t LoadLE32(const std::uint8_t* b) {
  return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
}
}  // namespace

ByteCursor::ByteCursor(std::span<const std::uint8_t> bytes)
    : window_(bytes.data()), windowEnd_(bytes.size()), size_(bytes.size()) {}

ByteCursor::ByteCursor(std::FILE* file, std::uint64_t size) : size_(size), file_(file), buffer_(kBufferSize) {
  window_ = buffer_.data();
}

bool ByteCursor::Fill(void* destination, std::size_t count) {
  auto* out = static_cast<std::uint8_t*>(destination);
  while (count > 0) {
    if (windowPos_ == windowEnd_) {
      if (file_ == nullptr) return false;
      // Large reads go straight to their destination; small ones through the buffer.
      if (count >= buffer_.size()) {
        std::size_t got = std::fread(out, 1, count, file_);
        offset_ += got;
        if (got != count) return false;
        return true;
      }
      std::size_t got = std::fread(buffer_.data(), 1, buffer_.size(), file_);
      windowPos_ = 0;
      windowEnd_ = got;
      if (got == 0) return false;
    }
    std::size_t take = std::min(count, windowEnd_ - windowPos_);
    std::memcpy(out, window_ + windowPos_, take);
    windowPos_ += take;
    offset_ += take;
    out += take;
    count -= take;
  }
  return true;
}

bool ByteCursor::Read(void* destination, std::size_t count) {
  if (count > Remaining()) return false;
  if (count == 0) return true;
  if (Fill(destination, count)) return true;
  inputFailed_ = true;  // the file is shorter than its length said
  size_ = offset_;
  return false;
}

bool ByteCursor::Skip(std::uint64_t count) {
  if (count > Remaining()) return false;
  std::uint64_t inWindow = std::min<std::uint64_t>(count, windowEnd_ - windowPos_);
  windowPos_ += static_cast<std::size_t>(inWindow);
  offset_ += inWindow;
  count -= inWindow;
  std::uint8_t scratch[4096];
  while (count > 0) {
    std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(count, sizeof scratch));
    if (!Read(scratch, step)) return false;
    count -= step;
  }
  return true;
}

bool ByteCursor::ReadU32LE(std::uint32_t& value) {
  std::uint8_t b[4];
  if (!Read(b, 4)) return false;
  value = LoadLE32(b);
  return true;
}

bool ByteCursor::ReadU32BE(std::uint32_t& value) {
  std::uint8_t b[4];
  if (!Read(b, 4)) return false;
  value = std::uint32_t{b[3]} | std::uint32_t{b[2]} << 8 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[0]} << 24;
  return true;
}

bool ByteCursor::ReadI32LE(std::int32_t& value) {
  std::uint32_t raw;
  if (!ReadU32LE(raw)) return false;
  value = static_cast<std::int32_t>(raw);
  return true;
}

bool ByteCursor::ReadF32LE(float& value) {
  std::uint32_t raw;
  if (!ReadU32LE(raw)) return false;
  value = std::bit_cast<float>(raw);
  return true;
}

bool ByteCursor::ReadF64LE(double& value) {
  std::uint8_t b[8];
  if (!Read(b, 8)) return false;
  std::uint64_t raw = std::uint64_t{LoadLE32(b)} | std::uint64_t{LoadLE32(b + 4)} << 32;
  value = std::bit_cast<double>(raw);
  return true;
}

}  // namespace orbel
