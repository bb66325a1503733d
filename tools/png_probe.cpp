// Reads pixel regions of PNG screenshots for the window tests: no golden images, only
// "is anything drawn here" and "do these two pictures differ here".
//   png_probe stats FILE [X Y W H]      -> size W H mean R G B spread S
//   png_probe diff FILE1 FILE2 X Y W H  -> diff D (mean absolute channel difference, 0..255)
#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

struct Picture {
  int w = 0, h = 0;
  std::unique_ptr<unsigned char, void (*)(void*)> px{nullptr, stbi_image_free};
  const unsigned char* at(int x, int y) const { return px.get() + (size_t(y) * size_t(w) + size_t(x)) * 3; }
};

bool load(const char* file, Picture& p) {
  int n = 0;
  p.px.reset(stbi_load(file, &p.w, &p.h, &n, 3));
  if (!p.px) std::fprintf(stderr, "png_probe: cannot read %s: %s\n", file, stbi_failure_reason());
  return bool(p.px);
}

struct Region {
  int x = 0, y = 0, w = 0, h = 0;
};

// A region that does not fit the picture is an error, not a silently smaller region.
bool fits(const Picture& p, const Region& r) {
  if (r.w > 0 && r.h > 0 && r.x >= 0 && r.y >= 0 && r.x + r.w <= p.w && r.y + r.h <= p.h) return true;
  std::fprintf(stderr, "png_probe: region %d %d %d %d is outside the %dx%d picture\n", r.x, r.y, r.w, r.h, p.w, p.h);
  return false;
}

Region regionArgs(char** argv, const Picture& p, bool given) {
  if (!given) return {0, 0, p.w, p.h};
  return {std::atoi(argv[0]), std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3])};
}

int stats(const Picture& p, const Region& r) {
  double sum[3] = {0, 0, 0};
  int lo = 255, hi = 0;
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x) {
      const unsigned char* c = p.at(x, y);
      for (int k = 0; k < 3; ++k) sum[k] += c[k];
      int luma = (c[0] * 3 + c[1] * 6 + c[2]) / 10;
      lo = std::min(lo, luma);
      hi = std::max(hi, luma);
    }
  double n = double(r.w) * r.h;
  std::printf("size %d %d mean %d %d %d spread %d\n", p.w, p.h, int(sum[0] / n), int(sum[1] / n), int(sum[2] / n), hi - lo);
  return 0;
}

int diff(const Picture& a, const Picture& b, const Region& r) {
  double sum = 0;
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x)
      for (int k = 0; k < 3; ++k) sum += std::abs(int(a.at(x, y)[k]) - int(b.at(x, y)[k]));
  std::printf("diff %d\n", int(sum / (double(r.w) * r.h * 3)));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "stats" && (argc == 3 || argc == 7)) {
    Picture p;
    if (!load(argv[2], p)) return 2;
    Region r = regionArgs(argv + 3, p, argc == 7);
    return fits(p, r) ? stats(p, r) : 2;
  }
  if (cmd == "diff" && argc == 8) {
    Picture a, b;
    if (!load(argv[2], a) || !load(argv[3], b)) return 2;
    if (a.w != b.w || a.h != b.h) {
      std::fprintf(stderr, "png_probe: the pictures differ in size\n");
      return 2;
    }
    Region r = regionArgs(argv + 4, a, true);
    return fits(a, r) ? diff(a, b, r) : 2;
  }
  std::fprintf(stderr, "usage: png_probe stats FILE [X Y W H] | png_probe diff FILE1 FILE2 X Y W H\n");
  return 2;
}
