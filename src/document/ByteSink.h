#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orbel {

// Where the writer puts its bytes. Write never fails here; a sink that can
// fail remembers it and tells its owner afterwards.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void Write(const void* data, std::size_t size) = 0;
};

// Collects the bytes in memory.
class VectorByteSink final : public ByteSink {
 public:
  explicit VectorByteSink(std::vector<std::uint8_t>& out) : out_(out) {}
  void Write(const void* data, std::size_t size) override {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out_.insert(out_.end(), bytes, bytes + size);
  }

 private:
  std::vector<std::uint8_t>& out_;
};

}  // namespace orbel
