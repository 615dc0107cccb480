#include "ByteCursor.h"

#include <algorithm>

namespace orbel {

namespace {
// The window of a file: at most this much is read ahead.
constexpr std::size_t kBufferSize = 1 << 18;
// The first refill after a large list asks for this much and each next one
// for twice as much, up to kBufferSize: behind a large list there is most
// often a short record header and then the next large list, which should not
// be read into the window only to be copied out of it again.
constexpr std::size_t kSmallestRefill = 1 << 12;
// A read of at least this much (beyond what the window holds) goes straight
// to its destination.
constexpr std::size_t kDirectRead = 1 << 16;
// A kept read takes at most this much at a time.
constexpr std::uint64_t kKeptPiece = std::uint64_t{1} << 24;
}  // namespace

ByteCursor::ByteCursor(std::span<const std::uint8_t> bytes)
    : window_(bytes.data()), windowEnd_(bytes.size()), size_(bytes.size()) {}

ByteCursor::ByteCursor(std::FILE* file, std::uint64_t size)
    : size_(size),
      file_(file),
      capacity_(static_cast<std::size_t>(std::min<std::uint64_t>(size, kBufferSize))),
      refill_(capacity_) {
  // Not zero-filled: only bytes read from the file are ever taken from it.
  if (capacity_ > 0) buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(capacity_);
  window_ = buffer_.get();
}

ByteCursor::ByteCursor(std::FILE* file, std::uint64_t size, std::uint8_t* keep)
    : window_(keep), size_(size), file_(file), keep_(keep) {}

bool ByteCursor::Keep(std::uint64_t end) {
  while (windowEnd_ < end) {
    // At least a window's worth, so that a run of small reads costs one call
    // per window; a large skip is read in pieces of kKeptPiece, each told to the progress.
    const std::uint64_t want = std::min<std::uint64_t>({std::max<std::uint64_t>(end - windowEnd_, kBufferSize),
                                                        size_ - windowEnd_, kKeptPiece});
    const std::size_t got = std::fread(keep_ + windowEnd_, 1, static_cast<std::size_t>(want), file_);
    if (got == 0) return false;
    windowEnd_ += got;
    if (progress_ != nullptr) (*progress_)(windowEnd_);
  }
  return true;
}

// `count` is more than the window holds.
bool ByteCursor::ReadMore(void* destination, std::size_t count) {
  if (count > Remaining()) return false;
  if (keep_ != nullptr) {
    if (Keep(offset_ + count)) {
      std::memcpy(destination, keep_ + windowPos_, count);
      windowPos_ += count;
      offset_ += count;
      return true;
    }
    offset_ = windowEnd_;  // as a read through the window, it took what the file still had
  } else if (Fill(static_cast<std::uint8_t*>(destination), count)) {
    return true;
  }
  inputFailed_ = true;  // the file is shorter than its length said
  size_ = offset_;
  windowPos_ = windowEnd_ = 0;
  return false;
}

bool ByteCursor::Fill(std::uint8_t* out, std::size_t count) {
  const std::size_t held = windowEnd_ - windowPos_;
  if (held > 0) std::memcpy(out, window_ + windowPos_, held);
  windowPos_ = windowEnd_;
  offset_ += held;
  out += held;
  count -= held;
  while (count > 0) {
    if (file_ == nullptr) return false;
    if (count >= kDirectRead) {
      const std::size_t got = std::fread(out, 1, count, file_);
      offset_ += got;
      if (progress_ != nullptr) (*progress_)(offset_);
      refill_ = std::min(kSmallestRefill, capacity_);
      return got == count;
    }
    // The window never reaches past the length the file had when it was
    // opened, so that a read within the window stays within Size().
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(refill_, size_ - offset_));
    refill_ = std::min(refill_ * 2, capacity_);
    const std::size_t got = std::fread(buffer_.get(), 1, want, file_);
    if (got == 0) return false;
    if (progress_ != nullptr) (*progress_)(offset_ + got);
    const std::size_t take = std::min(count, got);
    std::memcpy(out, buffer_.get(), take);
    windowPos_ = take;
    windowEnd_ = got;
    offset_ += take;
    out += take;
    count -= take;
  }
  return true;
}

// `count` is more than the window holds.
bool ByteCursor::SkipMore(std::uint64_t count) {
  if (count > Remaining()) return false;
  if (keep_ != nullptr) {
    if (!Keep(offset_ + count)) {
      inputFailed_ = true;
      size_ = offset_ = windowEnd_;
      windowPos_ = windowEnd_ = 0;
      return false;
    }
    windowPos_ += static_cast<std::size_t>(count);
    offset_ += count;
    return true;
  }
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

}  // namespace orbel
