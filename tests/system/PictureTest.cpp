/*
 * Checks decodePicture() from both sides: generated PNG and JPEG files must come back as RGBA
 * pixels, and malformed or oversized input must give an error text and no pixels. The JPEG helpers
 * start from a valid picture and overwrite chosen bytes, so each file is wrong in one known place.
 */
#include "system/Picture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/PictureBytes.hpp"

namespace wr {
namespace {

using ::testing::HasSubstr;

std::string encode(bool png, int w, int h) { return encodePicture(png, w, h); }

// A JPEG whose first Huffman table lists 16 x 32 = 512 codes, more than a table can hold.
std::string jpegWithOverfullHuffmanTable() {
  std::string jpg = encode(false, 8, 8);
  size_t dht = jpg.find("\xff\xc4");
  // Without the marker the JPEG goes back undamaged, and the case that uses it then fails because
  // no error is reported.
  if (dht == std::string::npos) return jpg;
  // Two marker bytes, two length bytes and a table id come first, so the 16 counts start at offset
  // 5.
  for (size_t i = 0; i < 16; ++i) jpg[dht + 5 + i] = 32;
  return jpg;
}

// A JPEG whose frame header claims another size.
std::string jpegClaiming(uint16_t w, uint16_t h) {
  std::string jpg = encode(false, 8, 8);
  size_t sof = jpg.find("\xff\xc0");
  if (sof == std::string::npos) return jpg;
  // The frame header stores height before width, high byte first: 60000 is 0xea60, written as ea
  // and then 60.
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
    // JPEG stores no alpha, so the decoder has to fill in 255 itself.
    EXPECT_EQ(d.pixels[3], 255);
  }
  // PNG is lossless, so a byte can be compared exactly: byte 4 is the second pixel's red, 148 %
  // 251 = 148.
  EXPECT_EQ(decodePicture(encode(true, 2, 2), 2048, 2048 * 2048).pixels[4], 37 * 4 % 251);
}

// Answers a hostile server might send: each is refused with a reason, before any pixel of
// the size it claims is allocated, and nothing is read past its end.
TEST(PictureTest, HostilePicturesAreRefused) {
  const std::string png = encode(true, 64, 64), jpeg = encode(false, 64, 64);
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"16-bit grey PGM header without pixels", "P5\n2048 2048\n65535\n", "not a picture the game reads"},
      {"PPM whose width overflows an int", "P6\n99999999999999999999 1\n255\n" + std::string(64, 'x'),
       "not a picture the game reads"},
      {"JPEG whose Huffman table lists 512 codes", jpegWithOverfullHuffmanTable(), "the JPEG"},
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
    // The reason must fit on one line, whatever bytes the input held.
    EXPECT_EQ(d.error.find('\n'), std::string::npos) << c.name;
  }
}

}  // namespace
}  // namespace wr
