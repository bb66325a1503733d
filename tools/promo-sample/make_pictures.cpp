// Draws the sample promotion pictures: a sky, hills and a field in each game's colours.
// Run once after changing it: wheatroad-promo-pictures tools/promo-sample/pictures
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

namespace {

struct Rgb {
  float r, g, b;
};

// Gives a at t = 0 and b at t = 1; t is not clamped. A sky red of 0.45 mixed half with white gives
// 0.725.
Rgb mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

struct Look {
  const char* file;
  Rgb sky, hill, field, stripe;
  float stripes;  // furrows across the field
};

bool draw(const std::string& dir, const Look& k, int size) {
  std::vector<uint8_t> px(size_t(size) * size * 4);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      float u = float(x) / size, v = float(y) / size;
      // The ridge lies at 0.45 give or take 0.09 of the height, and v grows downwards.
      float hill = 0.45f + 0.06f * std::sin(u * 6.3f) + 0.03f * std::sin(u * 17.0f);
      Rgb c;
      if (v < hill) {
        // The sky pales from its full colour at the top to half white at the ridge.
        c = mix(k.sky, {1, 1, 1}, v / hill * 0.5f);
      } else if (v < hill + 0.08f) {
        c = k.hill;
      } else {
        // Furrows that meet at a point on the horizon, as a field seen from its edge.
        float across = (u - 0.5f) / (v - hill + 0.05f);
        // A furrow takes 35% of each period, mirrored by abs around the middle. Here v is at least
        // hill + 0.08, so the divisor above stays at 0.13 or more.
        bool furrow = std::fmod(std::abs(across) * k.stripes, 1.0f) < 0.35f;
        c = furrow ? k.stripe : k.field;
      }
      uint8_t* p = &px[(size_t(y) * size + x) * 4];
      // Colours must lie within 0 to 1 to fit a byte; fractions are cut off, so 0.70 becomes 178.
      p[0] = uint8_t(c.r * 255), p[1] = uint8_t(c.g * 255), p[2] = uint8_t(c.b * 255), p[3] = 255;
    }
  std::string path = dir + "/" + k.file;
  bool ok = stbi_write_png(path.c_str(), size, size, 4, px.data(), size * 4) != 0;
  std::printf("%s %s\n", ok ? "wrote" : "could not write", path.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: wheatroad-promo-pictures DIR\n");
    return 2;
  }
  const Look looks[] = {
      {"orchard.png", {0.45f, 0.70f, 0.95f}, {0.25f, 0.50f, 0.20f}, {0.40f, 0.65f, 0.25f}, {0.80f, 0.20f, 0.20f}, 3},
      {"wheatroad.png", {0.55f, 0.75f, 0.95f}, {0.35f, 0.55f, 0.25f}, {0.85f, 0.70f, 0.25f}, {0.65f, 0.50f, 0.15f}, 5},
      {"mill.png", {0.95f, 0.65f, 0.40f}, {0.45f, 0.35f, 0.30f}, {0.70f, 0.60f, 0.35f}, {0.50f, 0.40f, 0.25f}, 4},
      {"harbour.png", {0.35f, 0.55f, 0.80f}, {0.20f, 0.35f, 0.45f}, {0.15f, 0.35f, 0.60f}, {0.85f, 0.90f, 0.95f}, 6},
  };
  bool ok = true;
  // draw stands before && so that the remaining pictures are still written after one has failed.
  for (const Look& k : looks) ok = draw(argv[1], k, 256) && ok;
  return ok ? 0 : 1;
}
