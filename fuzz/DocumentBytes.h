#pragma once

// A document made from any bytes, for the fuzz target of the document
// operations (FuzzDocumentOps.cpp) and its seed maker.
//
// The bytes are read as a small program, one choice after the other; bytes
// that run out read as 0, so every input gives a document. Each choice has a
// raw form (its bytes as stored) that EncodeDocument writes, and table forms
// that the fuzzer reaches easily: names made of joint and channel parts (L and
// R, Left and Right among them, so mirror and exact renames find partners),
// times that step forward (by 0 for a jump, by tiny and by huge steps, or
// back), odd numbers (NaN with a payload, infinities, -0, denormals, the
// largest values), unit tangents, channel indices that mostly name a curve.
//
//   document  name(0 bytes kept), i32 version, i32 frames per second,
//             byte curve count, curves, byte marker count, markers, totals
//   curve     name, byte flags (1: a twin follows, its name mirrored and its
//             values negated), keyframe count (byte; 255: two more bytes,
//             little-endian), keyframes, i32 pre-infinity, i32 post-infinity
//   keyframe  time, f64 value, tangents
//   marker    name, four f32 times, byte joint-map count, joint maps
//   joint map name, byte index count, channel indices
//   totals    byte: 0 the sums of the lists, 1 two raw i32 (joint maps,
//             indices), others the sums moved by a small amount
//
// Counts beyond the bounds below wrap into them, so a document made from
// bytes is always small.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "MadDocument.h"

namespace orbel::fuzz {

inline constexpr int kMostMadeCurves = 16;
inline constexpr int kMostMadeKeyframes = 64;
inline constexpr int kMostMadeMarkers = 12;
inline constexpr int kMostMadeJointMaps = 12;
inline constexpr int kMostMadeIndices = 12;

// Reads an input one byte at a time, forwards or from its last byte
// backwards; bytes past the end read as 0.
class FuzzBytes {
 public:
  explicit FuzzBytes(std::span<const std::uint8_t> bytes, bool backwards = false)
      : bytes_(bytes), backwards_(backwards) {}

  std::uint8_t Byte() {
    if (used_ >= bytes_.size()) {
      ++used_;
      return 0;
    }
    const std::size_t at = backwards_ ? bytes_.size() - 1 - used_ : used_;
    ++used_;
    return bytes_[at];
  }
  std::uint32_t U32() {
    std::uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8) value |= std::uint32_t{Byte()} << shift;
    return value;
  }
  std::uint64_t U64() {
    const std::uint64_t low = U32();
    return low | std::uint64_t{U32()} << 32;
  }
  // A number from 0 to n - 1 (n > 0).
  std::uint32_t Below(std::uint32_t n) { return Byte() % n; }
  bool Bit() { return (Byte() & 1) != 0; }

  // Bytes read so far, those past the end included.
  std::size_t Used() const { return used_; }
  bool Exhausted() const { return used_ >= bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
  bool backwards_;
  std::size_t used_ = 0;
};

// The odd values the table forms pick from, for the seed maker and the target.
const std::vector<double>& OddDoubles();
const std::vector<float>& OddFloats();

// The name parts of the table form of names.
const std::vector<std::string>& NameParts();

// The document the bytes describe, counts in step with the lists except the
// INFO totals as the program gives them. `used` (when given) receives the
// number of bytes the program read.
MadDocument DocumentFromBytes(std::span<const std::uint8_t> bytes, std::size_t* used = nullptr);

// The program that gives `doc` again, every choice in its raw form (names of
// up to 254 bytes; counts within the bounds above). False when `doc` does not
// fit: a name too long, too many records, a count out of step with its list.
bool EncodeDocument(const MadDocument& doc, std::vector<std::uint8_t>& out);

}  // namespace orbel::fuzz
