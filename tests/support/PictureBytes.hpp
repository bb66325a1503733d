#pragma once
// Picture files made in code for tests and benchmarks: real ones, and ones whose header lies.
#include <stb/stb_image_write.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wr {

// A w x h PNG (or JPEG) of RGBA pixels that differ from their neighbours.
inline std::string encodePicture(bool png, int w, int h) {
  std::vector<uint8_t> rgba(size_t(w) * h * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i % 4 == 3 ? 255 : (i * 37) % 251);
  std::string out;
  auto put = [](void* into, void* data, int size) {
    static_cast<std::string*>(into)->append(static_cast<char*>(data), size);
  };
  if (png)
    stbi_write_png_to_func(put, &out, w, h, 4, rgba.data(), w * 4);
  else
    stbi_write_jpg_to_func(put, &out, w, h, 4, rgba.data(), 90);
  return out;
}

inline uint32_t crc32(std::string_view bytes) {
  uint32_t c = 0xffffffffu;
  for (unsigned char b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
  }
  return ~c;
}

inline void putBe32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (24 - 8 * i));
}

// A PNG whose header claims another size, its checksum made right so only the size is wrong.
inline std::string pngClaiming(uint32_t w, uint32_t h) {
  std::string png = encodePicture(true, 4, 4);
  putBe32(png, 16, w);
  putBe32(png, 20, h);
  putBe32(png, 29, crc32(std::string_view(png).substr(12, 17)));
  return png;
}

}  // namespace wr
