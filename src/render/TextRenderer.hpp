#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "scene/Ui.hpp"

namespace wr {

// Lays text out as textured quads on one font atlas: DejaVu Sans, regular and bold, baked at
// a few sizes so that small labels stay sharp and titles stay smooth. No GL here: the UI
// renderer uploads the atlas and draws the quads.
class TextRenderer {
public:
  struct Quad {
    glm::vec2 p0, p1;  // px, top left and bottom right
    glm::vec2 t0, t1;  // atlas coordinates 0..1
  };

  // Reads the fonts and bakes the atlas; false with the reason in `error`.
  bool init(std::string& error);
  int atlasSize() const { return atlasSize_; }
  const std::vector<uint8_t>& atlas() const { return atlas_; }  // one byte of coverage a pixel

  // The text of a label inside its rect: wrapped at word boundaries to the rect's width,
  // lines aligned "left", "center" or "right", the block centred vertically. fontSize is the
  // label's own, which also picks the face (titles bold); zoom scales it to the screen.
  std::vector<Quad> layout(const std::string& text, float fontSize, const std::string& alignment, Rect box,
                           float zoom = 1.0f) const;
  // Width in px of one line of text at fontSize.
  float lineWidth(const std::string& line, float fontSize, bool bold) const;
  static bool boldAt(float fontSize) { return fontSize >= 28; }

private:
  // One font at one size: the glyphs of codepoints 32..255 as packed into the atlas.
  struct Glyph {
    glm::vec2 t0, t1;            // atlas px
    glm::vec2 offset0, offset1;  // px from the pen at the baseline
    float advance = 0;
  };
  struct Baked {
    float size = 0;
    bool bold = false;
    std::vector<Glyph> glyphs;
  };
  static constexpr uint32_t firstCode = 32, codeCount = 224;
  const Baked& bakedFor(float fontSize, bool bold) const;
  float advance(const Baked& b, uint32_t codepoint, float scale) const;

  int atlasSize_ = 2048;
  std::vector<uint8_t> atlas_;
  std::vector<Baked> baked_;
  std::vector<uint8_t> fontData_[2];
};

}  // namespace wr
