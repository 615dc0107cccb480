/*
 * Packs PNG images into one icon file in memory: a header, one directory entry per image, then the
 * PNG bytes unchanged in the same order. MakeIcoFile takes each image's size and colour depth from
 * ReadPngHeader and works out the offsets in advance, since the directory's length follows from
 * the number of images. The caller's ico is replaced only after every image has passed; on failure
 * error says why and ico keeps its content.
 */
#include "IcoFile.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

namespace orbel {
namespace {

// The array also holds a terminating zero, so comparisons must give the length 8.
constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";
constexpr std::size_t kHeaderSize = 6;
constexpr std::size_t kEntrySize = 16;

// The caller must make sure that four bytes exist at `at`. The cast keeps bytes from 0x80 up from
// being sign-extended over the higher bits.
std::uint32_t BigEndian32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Low byte first, the opposite of PNG's order; bits above the lowest 16 are dropped.
void Put16(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8 & 0xFF);
}

void Put32(std::string& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

std::string Decimal(std::uint64_t value) {
  // The largest 64-bit number has 20 digits, so the conversion always has room.
  char digits[24];
  return std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

struct PngHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t bitsPerPixel = 0;
};

// The signature, then the IHDR chunk: its length (13), its type, the width and
// height (big-endian), the bit depth and the colour type.
bool ReadPngHeader(const std::string& png, PngHeader& header) {
  // 33 bytes are the signature (8), length (4), type (4), data (13) and checksum (4). The size is
  // tested first because the reads after it are not bounds-checked.
  if (png.size() < 33 || png.compare(0, 8, kPngSignature, 8) != 0 || BigEndian32(png, 8) != 13 ||
      png.compare(12, 4, "IHDR") != 0) {
    return false;
  }
  header.width = BigEndian32(png, 16);
  header.height = BigEndian32(png, 20);
  const auto depth = static_cast<unsigned char>(png[24]);
  std::uint32_t channels = 0;
  switch (static_cast<unsigned char>(png[25])) {
    case 0:
      channels = 1;
      break;  // grey
    case 2:
      channels = 3;
      break;  // RGB
    case 3:
      channels = 1;
      break;  // palette index
    case 4:
      channels = 2;
      break;  // grey and alpha
    case 6:
      channels = 4;
      break;  // RGBA
    default:
      return false;
  }
  // Depth counts bits per channel: 8-bit RGBA gives 8 * 4 = 32.
  header.bitsPerPixel = depth * channels;
  return true;
}

}  // namespace

bool MakeIcoFile(const std::vector<std::string>& pngs, std::string& ico, std::string& error) {
  if (pngs.empty()) {
    error = "an icon needs at least one image";
    return false;
  }
  if (pngs.size() > std::numeric_limits<std::uint16_t>::max()) {
    error = "an icon holds at most 65535 images";
    return false;
  }
  std::string out;
  Put16(out, 0);  // reserved
  Put16(out, 1);  // type: icon (2 would be a cursor)
  Put16(out, static_cast<std::uint32_t>(pngs.size()));
  // Two images start at 6 + 2 * 16 = 38. The sum is kept in 64 bits so that it cannot wrap before
  // the 4 GiB check.
  std::uint64_t offset = kHeaderSize + kEntrySize * pngs.size();
  for (std::size_t i = 0; i < pngs.size(); ++i) {
    PngHeader header;
    const std::string which = "image " + Decimal(i + 1);
    if (!ReadPngHeader(pngs[i], header)) {
      error = which + " is no PNG file";
      return false;
    }
    // Must come before the sizes are cut to one byte, where 257 would turn into 1.
    if (header.width < 1 || header.width > 256 || header.height < 1 || header.height > 256) {
      error = which + " is " + Decimal(header.width) + " x " + Decimal(header.height) +
              " pixels; an icon's images have 1 to 256";
      return false;
    }
    // Tests the end of the image, so its size and offset both fit the 32-bit fields below.
    if (offset + pngs[i].size() > std::numeric_limits<std::uint32_t>::max()) {
      error = "the images do not fit into the 4 GiB an icon file may have";
      return false;
    }
    out += static_cast<char>(header.width & 0xFF);  // 256 wraps to 0, which stands for 256
    out += static_cast<char>(header.height & 0xFF);
    out += '\0';    // no palette
    out += '\0';    // reserved
    Put16(out, 1);  // colour planes
    Put16(out, header.bitsPerPixel);
    Put32(out, static_cast<std::uint32_t>(pngs[i].size()));
    Put32(out, static_cast<std::uint32_t>(offset));
    offset += pngs[i].size();
  }
  // The order must match the entries, whose offsets assume it.
  for (const std::string& png : pngs) out += png;
  ico = std::move(out);
  return true;
}

}  // namespace orbel
