/*
 * Builds the bytes of MAD files in memory, well-formed or deliberately inconsistent. The chunk
 * methods append to one body in call order and return the builder, so calls chain. Build then puts
 * the optional FORM header in front and returns a copy, leaving the builder usable. Numbers inside
 * payloads are little-endian, while chunk and FORM sizes are big-endian. Record payloads are made
 * apart from the builder, joined, and handed to it as the payload of a chunk.
 */
#pragma once

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace orbel::test {

// Assembles MAD file bytes by hand, for files the editor itself would never
// write: shared names, other chunk orders, unknown chunks, broken counts.
class MadFileBuilder {
 public:
  using Bytes = std::vector<std::uint8_t>;

  // Payload helpers (little-endian numbers, raw text).
  static void Le32(Bytes& b, std::uint32_t v) {
    // Lowest byte first whatever the host's byte order: 261 (0x105) becomes 05 01 00 00.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  static void I32(Bytes& b, std::int32_t v) { Le32(b, static_cast<std::uint32_t>(v)); }
  static void F32(Bytes& b, float v) { Le32(b, std::bit_cast<std::uint32_t>(v)); }
  static void F64(Bytes& b, double v) {
    auto raw = std::bit_cast<std::uint64_t>(v);
    // The low half goes first, which makes the two 32-bit writes one little-endian 64-bit number.
    Le32(b, static_cast<std::uint32_t>(raw));
    Le32(b, static_cast<std::uint32_t>(raw >> 32));
  }
  static void Text(Bytes& b, std::string_view text) { b.insert(b.end(), text.begin(), text.end()); }
  static Bytes Ints(std::initializer_list<std::int32_t> values) {
    Bytes b;
    for (std::int32_t v : values) I32(b, v);
    return b;
  }

  // "FORM", a FORM size (computed from the chunks when not given), "MAD ".
  MadFileBuilder& Header(std::int64_t formSize = -1) {
    // Nothing is written yet, so this may be called before or after the chunks; without it Build
    // returns the bare body.
    header_ = true;
    formSize_ = formSize;
    return *this;
  }
  MadFileBuilder& Chunk(std::string_view tag, const Bytes& payload) {
    return ChunkWithSize(tag, static_cast<std::int32_t>(payload.size()), payload);
  }
  MadFileBuilder& Chunk(std::string_view tag, std::string_view payload) {
    return Chunk(tag, Bytes(payload.begin(), payload.end()));
  }
  // A chunk whose declared size need not match its payload.
  MadFileBuilder& ChunkWithSize(std::string_view tag, std::int32_t size, const Bytes& payload) {
    // A longer tag is cut to four bytes, but a shorter one is not padded and would shift the size
    // field after it.
    Text(body_, tag.substr(0, 4));
    const auto s = static_cast<std::uint32_t>(size);
    // Highest byte first, unlike Le32: a size of 20 is written 00 00 00 14. A negative size keeps
    // its bit pattern, so -1 gives FF FF FF FF.
    for (int i = 3; i >= 0; --i) body_.push_back(static_cast<std::uint8_t>(s >> (8 * i)));
    body_.insert(body_.end(), payload.begin(), payload.end());
    return *this;
  }
  MadFileBuilder& Raw(const Bytes& bytes) {
    // No tag or size is added, yet these bytes count in a computed FORM size.
    body_.insert(body_.end(), bytes.begin(), bytes.end());
    return *this;
  }

  // The usual header chunks of a document.
  MadFileBuilder& Name(std::string_view name) { return Chunk("NAME", name); }
  MadFileBuilder& Vers(std::int32_t version) { return Chunk("VERS", Ints({version})); }
  // The counts go in as given and are not compared with the chunks added, so a test can make them
  // disagree.
  MadFileBuilder& Info(std::int32_t fps, std::int32_t markers, std::int32_t curves, std::int32_t jointMaps,
                       std::int32_t indices) {
    return Chunk("INFO", Ints({fps, markers, curves, jointMaps, indices}));
  }
  // A table with zero bytes between its names needs a string_view of explicit length; a plain
  // literal would end at the first zero.
  MadFileBuilder& Stri(std::string_view table) { return Chunk("STRI", table); }

  Bytes Build() const {
    Bytes out;
    if (header_) {
      Text(out, "FORM");
      // The size covers the body and the four bytes of "MAD ", not "FORM" or itself. A lone VERS
      // chunk is 4 + 4 + 4 = 12 bytes, which gives 16. A given 0 is kept, since just negative
      // values ask for the computed size.
      const auto size = static_cast<std::uint32_t>(formSize_ >= 0 ? formSize_ : std::int64_t(body_.size()) + 4);
      for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
      Text(out, "MAD ");
    }
    out.insert(out.end(), body_.begin(), body_.end());
    return out;
  }

 private:
  bool header_ = false;
  std::int64_t formSize_ = -1;
  Bytes body_;
};

// Record payloads in file layout.
struct MadRecordBytes {
  using Bytes = MadFileBuilder::Bytes;

  static Bytes Marker(std::int32_t nameOffset, float start, float end, float loopStart, float loopEnd,
                      std::int32_t jointCount) {
    Bytes b;
    MadFileBuilder::I32(b, nameOffset);
    MadFileBuilder::F32(b, start);
    MadFileBuilder::F32(b, end);
    MadFileBuilder::F32(b, loopStart);
    MadFileBuilder::F32(b, loopEnd);
    // Written as given; the joint maps themselves are not part of this 24-byte record.
    MadFileBuilder::I32(b, jointCount);
    return b;
  }
  static Bytes JointMap(std::int32_t nameOffset, std::initializer_list<std::int32_t> indices) {
    Bytes b;
    MadFileBuilder::I32(b, nameOffset);
    MadFileBuilder::I32(b, static_cast<std::int32_t>(indices.size()));
    for (std::int32_t i : indices) MadFileBuilder::I32(b, i);
    return b;
  }
  // A curve with `keyframes` keys whose time is k and value 10 k (k from 0).
  static Bytes Curve(std::int32_t nameOffset, std::int32_t keyframes, std::int32_t pre = 0, std::int32_t post = 0) {
    Bytes b;
    MadFileBuilder::I32(b, nameOffset);
    MadFileBuilder::I32(b, keyframes);
    // Each key takes 32 bytes, two doubles and four floats, so a curve of 2 keys is 8 + 64 + 8 =
    // 80 bytes. A negative count is written as it is, with no keys after it.
    for (std::int32_t k = 0; k < keyframes; ++k) {
      MadFileBuilder::F64(b, k);
      MadFileBuilder::F64(b, 10.0 * k);
      MadFileBuilder::F32(b, 1.0f);
      MadFileBuilder::F32(b, 0.0f);
      MadFileBuilder::F32(b, 1.0f);
      MadFileBuilder::F32(b, 0.0f);
    }
    MadFileBuilder::I32(b, pre);
    MadFileBuilder::I32(b, post);
    return b;
  }
  static Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  }
};

}  // namespace orbel::test
