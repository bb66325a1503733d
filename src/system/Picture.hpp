#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wr {

// A picture from outside the game (a promotion picture from the network), decoded to RGBA.
// Only PNG and JPEG are read, chosen by their signature bytes, each by its own library made
// for untrusted input; any other bytes are refused. The size is checked from the decoder's
// own reading of the header, before a pixel is allocated.
struct DecodedPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // width * height * 4 bytes
  std::string error;            // "" on success; one line for the log otherwise
};

DecodedPicture decodePicture(std::string_view bytes, int maxSide, int64_t maxPixels);

}  // namespace wr
