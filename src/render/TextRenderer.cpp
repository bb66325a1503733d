/*
 * Bakes two fonts at several sizes into one single-channel atlas and turns strings into textured
 * quads cut from it. Nothing is measured or drawn until init has baked a size: before that, widths
 * are 0 and layouts are empty. Layout picks one bake for the whole label, breaks the text by
 * measuring with that same bake, then walks a pen along each line, scaling the baked metrics to
 * the wanted size.
 */
#include "render/TextRenderer.hpp"

#include <stb/stb_truetype.h>

#include <cmath>
#include <fstream>
#include <iterator>

namespace wr {

namespace {

const char* const fontFiles[2] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                  "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};

// The sizes baked, by font: labels come in small sizes, titles in large bold ones.
struct BakeSize {
  float size;
  // Index into fontFiles; 1 is the bold face, which init records as the bake's bold flag.
  int font;
};
constexpr BakeSize bakeSizes[] = {{14, 0}, {24, 0}, {48, 0}, {24, 1}, {48, 1}, {72, 1}};

// Decodes UTF-8; anything malformed or beyond the baked range reads as '?'.
std::vector<uint32_t> codepoints(const std::string& s) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size();) {
    auto c = uint8_t(s[i]);
    uint32_t cp = '?';
    // The lead byte's high bits give the sequence length. A stray continuation byte gives 0 and,
    // like a sequence cut off by the end of the string, yields one '?' and skips a single byte, so
    // decoding picks up again at the next one.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) {
      out.push_back('?');
      ++i;
      continue;
    }
    // The mask keeps the lead byte's payload, and each further byte adds six bits: C3 A9 gives 3,
    // then 3 * 64 + 41 = 233.
    cp = n == 1 ? c : c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (uint8_t(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return out;
}

}  // namespace

bool TextRenderer::init(std::string& error) {
  for (int f = 0; f < 2; ++f) {
    std::ifstream in(fontFiles[f], std::ios::binary);
    fontData_[f].assign(std::istreambuf_iterator<char>(in), {});
    // A file that cannot be opened also reads as empty, so this one check covers both cases.
    if (fontData_[f].empty()) {
      error = std::string("cannot read the font ") + fontFiles[f];
      return false;
    }
  }
  atlas_.assign(size_t(atlasSize_) * atlasSize_, 0);
  stbtt_pack_context pack;
  if (!stbtt_PackBegin(&pack, atlas_.data(), atlasSize_, atlasSize_, 0, 1, nullptr)) {
    error = "cannot start the font atlas";
    return false;
  }
  std::vector<stbtt_packedchar> chars(codeCount);
  for (auto [size, font] : bakeSizes) {
    if (!stbtt_PackFontRange(&pack, fontData_[font].data(), 0, size, firstCode, codeCount, chars.data())) {
      stbtt_PackEnd(&pack);
      error = "the font atlas is too small";
      return false;
    }
    // Corners stay in atlas pixels and offsets in pixels at the baked size; layout converts both.
    Baked b{size, font == 1, {}};
    for (auto& c : chars)
      b.glyphs.push_back(
          {{float(c.x0), float(c.y0)}, {float(c.x1), float(c.y1)}, {c.xoff, c.yoff}, {c.xoff2, c.yoff2}, c.xadvance});
    baked_.push_back(std::move(b));
  }
  stbtt_PackEnd(&pack);
  return true;
}

// Large labels are titles and read better bold; each is drawn from the smallest bake at
// least its size, so glyphs shrink rather than blur.
const TextRenderer::Baked& TextRenderer::bakedFor(float fontSize, bool bold) const {
  const Baked* best = nullptr;
  for (auto& b : baked_) {
    if (b.bold != bold) continue;
    // While the best is too small, any larger bake replaces it; after that only a smaller one that
    // still suffices does. Bold 30 goes from 24 to 48 and stays there; bold 100 ends at 72 and is
    // enlarged.
    if (!best || (best->size < fontSize && b.size > best->size) || (b.size >= fontSize && b.size < best->size))
      best = &b;
  }
  return *best;
}

float TextRenderer::advance(const Baked& b, uint32_t cp, float scale) const {
  if (cp < firstCode || cp >= firstCode + codeCount) cp = '?';
  return b.glyphs[cp - firstCode].advance * scale;
}

float TextRenderer::lineWidth(const std::string& line, float fontSize, bool bold) const {
  if (baked_.empty() || fontSize <= 0) return 0;
  const Baked& b = bakedFor(fontSize, bold);
  float w = 0;
  for (uint32_t cp : codepoints(line)) w += advance(b, cp, fontSize / b.size);
  return w;
}

std::vector<TextRenderer::Quad> TextRenderer::layout(const std::string& text, float fontSize,
                                                     const std::string& alignment, Rect box, float zoom) const {
  std::vector<Quad> out;
  // Weight is chosen before zooming, so zooming never switches a label between regular and bold.
  const bool bold = boldAt(fontSize);
  fontSize *= zoom;
  if (baked_.empty() || text.empty() || !(fontSize > 0) || !std::isfinite(fontSize)) return out;
  const Baked& b = bakedFor(fontSize, bold);
  const float scale = fontSize / b.size;

  // Break into lines: at newlines, and before a word that would run past the rect.
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    std::string para = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    std::string line;
    size_t at = 0;
    while (at < para.size()) {
      size_t sp = para.find(' ', at);
      std::string word = para.substr(at, sp == std::string::npos ? std::string::npos : sp - at);
      std::string tried = line.empty() ? word : line + " " + word;
      // A word alone on its line is kept even when wider than the box, as words are never split.
      if (!line.empty() && lineWidth(tried, fontSize, bold) > box.w) {
        lines.push_back(line);
        line = word;
      } else {
        line = tried;
      }
      if (sp == std::string::npos) break;
      at = sp + 1;
    }
    lines.push_back(line);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }

  // At size 20 lines are 24 apart; two of them in a box 100 high start 26 down, with the first
  // baseline at 45.
  const float lineHeight = fontSize * 1.2f;
  const float inv = 1.0f / float(atlasSize_);
  // The baseline of the first line: the block of lines centred in the rect.
  float baseline = box.y + (box.h - lineHeight * float(lines.size())) / 2 + fontSize * 0.95f;
  for (auto& line : lines) {
    float width = lineWidth(line, fontSize, bold);
    float x = alignment == "center"  ? box.x + (box.w - width) / 2
              : alignment == "right" ? box.x + box.w - width
                                     : box.x;
    for (uint32_t cp : codepoints(line)) {
      // The same fallback as in advance, so the drawn width matches the measured one.
      if (cp < firstCode || cp >= firstCode + codeCount) cp = '?';
      const Glyph& g = b.glyphs[cp - firstCode];
      if (cp != ' ')
        out.push_back({{x + g.offset0.x * scale, baseline + g.offset0.y * scale},
                       {x + g.offset1.x * scale, baseline + g.offset1.y * scale},
                       g.t0 * inv,
                       g.t1 * inv});
      x += g.advance * scale;
    }
    baseline += lineHeight;
  }
  return out;
}

}  // namespace wr
