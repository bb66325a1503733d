/*
 * Checks picture decoding with PNG and JPEG bytes encoded in memory, and with bytes that are cut
 * short, of another format or false about their size. A good picture must come back as four bytes
 * a pixel with an empty error; a bad one must give a one-line reason and no pixels. The claiming
 * helpers start from a valid encoding and overwrite just the header fields they need.
 */
#include "platform/Picture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <cstdint>
#include <string>

namespace wr {
namespace {

using ::testing::HasSubstr;

std::string encode(bool png, int w, int h) {
  std::vector<uint8_t> rgba(size_t(w) * h * 4);
  // Every fourth byte is an opaque alpha; the rest follow a pattern that can be worked out again,
  // such as byte 4, which is 148.
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i % 4 == 3 ? 255 : (i * 37) % 251);
  std::string out;
  // Appends, because the writer may hand over its output in several pieces; the first argument is
  // the address of the output string.
  auto put = [](void* into, void* data, int size) { static_cast<std::string*>(into)->append(static_cast<char*>(data), size); };
  if (png)
    stbi_write_png_to_func(put, &out, w, h, 4, rgba.data(), w * 4);
  else
    stbi_write_jpg_to_func(put, &out, w, h, 4, rgba.data(), 90);
  return out;
}

uint32_t crc32(std::string_view bytes) {
  uint32_t c = 0xffffffffu;
  for (unsigned char b : bytes) {
    c ^= b;
    // The subtraction gives all ones when the low bit is set and zero otherwise, so the polynomial
    // is mixed in without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// Overwrites four bytes in place, highest first, so the string must already reach past them.
void putBe32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (24 - 8 * i));
}

// A PNG whose header claims another size, its checksum made right so only the size is wrong.
std::string pngClaiming(uint32_t w, uint32_t h) {
  std::string png = encode(true, 4, 4);
  putBe32(png, 16, w);
  putBe32(png, 20, h);
  // The header chunk's type starts at byte 12 and its 13 data bytes follow, so the checksum covers
  // 17 bytes and is stored at 29. It has to come after both sizes are written.
  putBe32(png, 29, crc32(std::string_view(png).substr(12, 17)));
  return png;
}

// A JPEG whose frame header claims another size.
std::string jpegClaiming(uint16_t w, uint16_t h) {
  std::string jpg = encode(false, 8, 8);
  size_t sof = jpg.find("\xff\xc0");
  if (sof == std::string::npos) return jpg;
  // After the two marker bytes come a two-byte length and one precision byte, so height is at
  // offset 5 and width at 7, the reverse of the PNG order. Without the marker the picture is
  // returned unchanged.
  jpg[sof + 5] = char(h >> 8), jpg[sof + 6] = char(h);
  jpg[sof + 7] = char(w >> 8), jpg[sof + 8] = char(w);
  return jpg;
}

TEST(PictureTest, PngAndJpegDecodeToTheirPixels) {
  for (bool png : {true, false}) {
    DecodedPicture d = decodePicture(encode(png, 16, 8), 2048, 2048 * 2048);
    EXPECT_EQ(d.error, "") << (png ? "png" : "jpeg");
    EXPECT_EQ(d.width, 16);
    EXPECT_EQ(d.height, 8);
    EXPECT_EQ(d.pixels.size(), 16u * 8 * 4);
    EXPECT_EQ(d.pixels[3], 255);
  }
  // An exact colour is checked for PNG alone, because JPEG is lossy.
  EXPECT_EQ(decodePicture(encode(true, 2, 2), 2048, 2048 * 2048).pixels[4], 37 * 4 % 251);
}

// Answers a hostile server might send: each is refused with a reason, before any pixel of
// the size it claims is allocated, and nothing is read past its end.
TEST(PictureTest, HostilePicturesAreRefused) {
  const std::string png = encode(true, 64, 64), jpeg = encode(false, 64, 64);
  struct Case {
    const char* name;
    std::string bytes;
    // Part of the expected message, matched as a substring, so the wording around it may change.
    const char* says;
  } cases[] = {
      {"16-bit grey PGM header without pixels", "P5\n2048 2048\n65535\n", "not a picture the game reads"},
      {"GIF", "GIF89a\x01\x00\x01\x00\x00\x00\x00;", "not a picture the game reads"},
      {"BMP", "BM" + std::string(60, '\0'), "not a picture the game reads"},
      {"empty", "", "not a picture the game reads"},
      {"PNG signature alone", png.substr(0, 8), "the PNG could not be read"},
      {"PNG cut short", png.substr(0, png.size() / 2), "the PNG could not be decoded"},
      {"PNG claiming 100000 x 100000", pngClaiming(100000, 100000), "more than the limit of 2048 a side"},
      {"PNG claiming 2048 x 4000", pngClaiming(2048, 4000), "more than the limit"},
      {"JPEG cut short", jpeg.substr(0, jpeg.size() / 2), "the JPEG is damaged or cut short"},
      {"JPEG signature alone", jpeg.substr(0, 3), "the JPEG could not be decoded"},
      {"JPEG claiming 60000 x 60000", jpegClaiming(60000, 60000), "more than the limit of 2048 a side"},
  };
  for (const Case& c : cases) {
    DecodedPicture d = decodePicture(c.bytes, 2048, 2048 * 2048);
    EXPECT_THAT(d.error, HasSubstr(c.says)) << c.name;
    EXPECT_TRUE(d.pixels.empty()) << c.name;
    EXPECT_EQ(d.error.find('\n'), std::string::npos) << c.name;
  }
}

}  // namespace
}  // namespace wr
