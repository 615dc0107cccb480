#pragma once

// The pseudo-random numbers of the generated benchmark documents: the same
// on every run and every machine.

#include <cstdint>

namespace orbel::bench {

// xorshift64*: uniform in [0, 1), 53 bits.
class SteadyNumbers {
 public:
  explicit SteadyNumbers(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {}
  double Next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return static_cast<double>((state_ * 0x2545F4914F6CDD1Dull) >> 11) * 0x1.0p-53;
  }

 private:
  std::uint64_t state_;
};

}  // namespace orbel::bench
