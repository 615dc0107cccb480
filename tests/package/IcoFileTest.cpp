#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "IcoFile.h"

namespace orbel {
namespace {

// The start of a PNG file as the writer reads it: the signature and the IHDR
// chunk (width, height, bit depth, colour type), then `tail` bytes standing
// for the rest of the file, which the writer copies as they are.
std::string PngStart(std::uint32_t width, std::uint32_t height, int depth, int colour, std::size_t tail = 0) {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  png += std::string("\0\0\0\x0dIHDR", 8);
  for (std::uint32_t value : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>(value >> shift & 0xFF);
  }
  png += static_cast<char>(depth);
  png += static_cast<char>(colour);
  png += std::string(7, '\0');  // compression, filter, interlace, the chunk's CRC
  for (std::size_t i = 0; i < tail; ++i) png += static_cast<char>('a' + i % 26);
  return png;
}

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) bytes += static_cast<char>(value);
  return bytes;
}

TEST(IcoFileTest, ListsEveryImageWithItsSizeAndPlaceThenHoldsThePngsAsTheyAre) {
  const std::vector<std::string> pngs = {PngStart(16, 16, 8, 6), PngStart(256, 256, 8, 6, 300),
                                         PngStart(48, 32, 8, 0, 5)};
  ASSERT_EQ(pngs[0].size(), 33u);
  std::string ico;
  std::string error;
  ASSERT_TRUE(MakeIcoFile(pngs, ico, error)) << error;
  // Directory: reserved, type 1 (icon), 3 images; then per image width,
  // height (256 as 0), no palette, reserved, 1 plane, bits per pixel, the
  // PNG's length and its offset from the start of the file, little-endian.
  const std::string directory = Bytes({0,  0,  1, 0, 3, 0,                                       //
                                       16, 16, 0, 0, 1, 0, 32, 0, 33,   0, 0, 0, 54,   0, 0, 0,  // 16 x 16 RGBA
                                       0,  0,  0, 0, 1, 0, 32, 0, 0x4D, 1, 0, 0, 87,   0, 0, 0,  // 256 x 256: 333 bytes
                                       48, 32, 0, 0, 1, 0, 8,  0, 38,   0, 0, 0, 0xA4, 1, 0, 0});  // grey, at 420
  EXPECT_EQ(ico.substr(0, directory.size()), directory);
  EXPECT_EQ(ico.substr(directory.size()), pngs[0] + pngs[1] + pngs[2]);
}

TEST(IcoFileTest, BitsPerPixelFollowTheColourTypeAndDepth) {
  struct Case {
    int depth;
    int colour;
    int bits;
  };
  for (const Case& c : {Case{16, 0, 16}, Case{8, 2, 24}, Case{16, 2, 48}, Case{4, 3, 4}, Case{8, 4, 16}, Case{8, 6, 32},
                        Case{16, 6, 64}}) {
    std::string ico;
    std::string error;
    ASSERT_TRUE(MakeIcoFile({PngStart(24, 24, c.depth, c.colour)}, ico, error)) << error;
    EXPECT_EQ(static_cast<unsigned char>(ico[12]) | static_cast<unsigned char>(ico[13]) << 8, c.bits)
        << "depth " << c.depth << ", colour type " << c.colour;
  }
}

TEST(IcoFileTest, RefusesWhatAnIconCannotHoldAndLeavesTheOutputAlone) {
  struct Case {
    const char* what;
    std::vector<std::string> pngs;
    const char* error;
  };
  const std::string jpeg = Bytes({0xFF, 0xD8, 0xFF, 0xE0}) + std::string(40, '\0');
  const std::vector<Case> cases = {
      {"no image", {}, "an icon needs at least one image"},
      {"not a PNG", {PngStart(16, 16, 8, 6), jpeg}, "image 2 is no PNG file"},
      {"cut inside its header", {PngStart(16, 16, 8, 6).substr(0, 32)}, "image 1 is no PNG file"},
      {"an unknown colour type", {PngStart(16, 16, 8, 5)}, "image 1 is no PNG file"},
      {"257 pixels wide", {PngStart(257, 256, 8, 6)}, "image 1 is 257 x 256 pixels; an icon's images have 1 to 256"},
      {"no pixels high", {PngStart(16, 0, 8, 6)}, "image 1 is 16 x 0 pixels; an icon's images have 1 to 256"},
      {"too many images", std::vector<std::string>(65536, PngStart(16, 16, 8, 6)),
       "an icon holds at most 65535 images"},
  };
  for (const Case& c : cases) {
    std::string ico = "before";
    std::string error;
    EXPECT_FALSE(MakeIcoFile(c.pngs, ico, error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(ico, "before") << c.what;
  }
}

}  // namespace
}  // namespace orbel
