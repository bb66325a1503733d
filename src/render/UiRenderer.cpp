#include "render/UiRenderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "core/Engine.hpp"
#include "core/Handle.hpp"
#include "core/Transform.hpp"
#include "physics/Pedal.hpp"
#include "physics/Physics.hpp"
#include "render/Gl.hpp"
#include "render/Models.hpp"
#include "render/ObjectScan.hpp"
#include "render/TextRenderer.hpp"
#include "scene/Camera.hpp"
#include "scene/MiniMap.hpp"
#include "scene/Ui.hpp"
#include "scene/UiHit.hpp"
#include "scene/Visuals.hpp"

namespace wr {

namespace {

// Three programs share one vertex layout: shapes (flat colour, mode 0; rounded boxes, 2; rings,
// 3), glyphs (the font atlas as coverage, mode 1) and pictures (mode 0 on a picture). A batch
// draws with one texture, so the program follows the texture: a software renderer runs every
// branch of a shader for every pixel, and one program for all would pay for each pixel's
// texture fetch and a ring's angle everywhere.
const char* const vertexSource = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in float aMode;
layout(location = 4) in vec4 aShape;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
#ifdef SHAPES
out vec4 vShape;
out vec4 vGap;
out vec2 vRing;  // 1 for a ring; the gap's length in turns
const float tau = 6.2831853;
vec2 clockwise(float turn) { return vec2(sin(turn * tau), -cos(turn * tau)); }
#endif
void main() {
  vUv = aUv;
  vColor = aColor;
#ifdef SHAPES
  vShape = aShape;
  bool ring = aMode > 2.5;
  // Flat colour is a box the quad lies well inside.
  if (aMode < 0.5) {
    vUv = vec2(0.0);
    vShape = vec4(1.0, 1.0, 0.0, 0.5);
  }
  // The gap's ends, as directions from the centre: the angle per corner, not per pixel.
  vGap = vec4(clockwise(aShape.z), clockwise(aShape.w));
  vRing = vec2(ring ? 1.0 : 0.0, ring ? aShape.w - aShape.z : 0.0);
#endif
  gl_Position = vec4(aPos.x / uScreen.x * 2.0 - 1.0, 1.0 - aPos.y / uScreen.y * 2.0, 0.0, 1.0);
}
)";

const char* const fragmentSource = R"(
in vec2 vUv;
in vec4 vColor;
out vec4 fragColor;
#ifdef SHAPES
in vec4 vShape;
in vec4 vGap;
in vec2 vRing;
void main() {
  // A rounded box: uv px from its centre, shape = (half width, half height, radius, softness).
  vec2 q = abs(vUv) - vShape.xy + vShape.z;
  float box = 1.0 - smoothstep(-vShape.w, vShape.w, length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - vShape.z);
  // A ring: shape = (radius, thickness, gap start, gap end) with the gap in turns clockwise
  // from twelve o'clock; an empty gap when start >= end.
  float ring = clamp(0.5 - abs(length(vUv) - vShape.x) + vShape.y * 0.5, 0.0, 1.0);
  // Past the gap's start and before its end (both, for a gap under half a turn; either, over).
  bool after = vGap.x * vUv.y - vGap.y * vUv.x > 0.0, before = vUv.x * vGap.w - vUv.y * vGap.z > 0.0;
  bool gap = vRing.y > 0.0 && (vRing.y > 0.5 ? after || before : after && before);
  float cover = vRing.x > 0.5 ? (gap ? 0.0 : ring) : box;
  fragColor = vec4(vColor.rgb, vColor.a * cover);
}
#else
uniform sampler2D uTex;
void main() {
#ifdef GLYPHS
  fragColor = vec4(vColor.rgb, vColor.a * texture(uTex, vUv).r);
#else
  fragColor = vColor * texture(uTex, vUv);
#endif
}
#endif
)";

struct Vertex {
  glm::vec2 pos, uv;
  glm::vec4 color;
  float mode;
  glm::vec4 shape{0};
};

glm::vec4 shaded(glm::vec4 c, float k) { return {glm::min(glm::vec3(c) * k, glm::vec3(1)), c.a}; }

constexpr float pi = 3.14159265f;

}  // namespace

struct UiRenderer::Impl {
  explicit Impl(Engine& e) : engine(e) {}

  Engine& engine;
  TextRenderer text;
  UiPointers pointers;
  enum { shapeProgram, glyphProgram, pictureProgram };
  GLuint programs[3] = {0, 0, 0}, vao = 0, vbo = 0, ebo = 0, white = 0, font = 0;
  GLint screenUniforms[3] = {-1, -1, -1};
  glm::vec2 screen{1};
  std::vector<Vertex> vertices;
  // The batch's triangles by their corners: a quad's two share two, and a software GL shades
  // each corner sent once.
  std::vector<GLuint> indices;
  GLuint boundTexture = 0;
  int drawCalls = 0;
  std::vector<GLuint> texturesUsed;  // this frame's, each once
  struct Cached {
    uint32_t generation = 0;
    GLuint texture = 0;
  };
  std::map<uint32_t, Cached> pictures;                       // by the Texture's slot
  std::map<std::string, glm::vec4, std::less<>> footprints;  // a model's x-z extent: min x, min z, max x, max z

  bool init();
  void release();
  void draw(int width, int height, const CameraView& view);
  void drawElement(GameObject& o);
  void drawImage(const Image& image, Rect r, float alpha, float shade, const GameObject& o);
  void drawIcon(const std::string& icon, Rect r, glm::vec4 color, const GameObject& o);
  void drawPicture(const Picture& p, Rect r, float alpha);
  void drawMiniMap(const MiniMap& m, Rect r, float alpha);
  void drawMapWorld(const MiniMap::Frame& f, glm::vec2 centre, float perMetre, float reach, float alpha);
  struct MapShape {
    glm::vec3 at;    // world centre of the footprint
    glm::vec2 half;  // m along the object's right and forward
    glm::vec2 axis;  // the object's right in world X-Z
    glm::vec4 color;
    float area;
  };
  std::vector<MapShape> mapShapesCache;
  double mapShapesAt = -1;
  ObjectScan worldTextObjects;  // the objects with texts off the canvases
  ObjectScan canvasObjects;     // the objects with canvases
  const std::vector<MapShape>& mapShapes();
  glm::vec4 footprint(const std::string& mesh);
  void drawLabel(const Text& t, Rect r, float alpha, float scale);
  void drawWorldTexts(const CameraView& view);
  void drawBubble(const Text& t, glm::vec2 at, float zoom);
  GLuint pictureTexture(const Texture& t);
  void forgetDeadPictures();

  void use(GLuint texture);
  void flush();
  void corners(const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& d);
  void quad(Rect r, glm::vec4 color, glm::vec2 t0 = {0, 0}, glm::vec2 t1 = {1, 1}, float mode = 0);
  void triangle(glm::vec2 a, glm::vec2 b, glm::vec2 c, glm::vec4 color);
  void disc(glm::vec2 centre, float radius, glm::vec4 color, float fraction = 1);
  void frame(Rect r, float thickness, glm::vec4 color);
  // Antialiased shapes: a rounded box turned to `axis` (its local x), coloured from top to
  // bottom of its own frame (softness at least half a pixel); a ring, optionally with a gap.
  void box(glm::vec2 centre, glm::vec2 half, float radius, glm::vec4 top, glm::vec4 bottom, glm::vec2 axis = {1, 0},
           float soft = 0.75f);
  void roundRect(Rect r, float radius, glm::vec4 top, glm::vec4 bottom, float soft = 0.75f);
  void bar(glm::vec2 a, glm::vec2 b, float width, glm::vec4 color);
  void ring(glm::vec2 centre, float radius, float thickness, glm::vec4 color, float gap0 = 0, float gap1 = 0);
  void drawStyled(const Sprite& sprite, Rect r, glm::vec4 color, float scale, bool pressed, float fill);
  Rect besideIcon(const GameObject& o, Rect r) const;
  void drawSwitch(const Toggle& t, Rect r, float alpha, float scale);
  void drawText(const std::string& s, float fontSize, const std::string& align, Rect r, float scale, glm::vec4 color,
                bool title);
};

bool UiRenderer::Impl::init() {
  std::string error;
  if (!text.init(error)) {
    engine.log().write("ui: " + error);
    return false;
  }
  const char* defines[3] = {"#define SHAPES 1\n", "#define GLYPHS 1\n", ""};
  for (int i = 0; i < 3; ++i) {
    const std::string head = std::string(glslHeader()) + defines[i];
    programs[i] = buildProgram((head + vertexSource).c_str(), (head + fragmentSource).c_str(), error);
    if (!programs[i]) {
      engine.log().write("ui: shader: " + error);
      return false;
    }
    screenUniforms[i] = glGetUniformLocation(programs[i], "uScreen");
    glUseProgram(programs[i]);
    if (GLint tex = glGetUniformLocation(programs[i], "uTex"); tex >= 0) glUniform1i(tex, 0);
  }

  glGenVertexArrays(1, &vao);
  glGenBuffers(1, &vbo);
  glGenBuffers(1, &ebo);
  glBindVertexArray(vao);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
  auto attribute = [](GLuint index, int count, size_t offset) {
    glVertexAttribPointer(index, count, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(offset));
    glEnableVertexAttribArray(index);
  };
  attribute(0, 2, offsetof(Vertex, pos));
  attribute(1, 2, offsetof(Vertex, uv));
  attribute(2, 4, offsetof(Vertex, color));
  attribute(3, 1, offsetof(Vertex, mode));
  attribute(4, 4, offsetof(Vertex, shape));
  glBindVertexArray(0);

  auto makeTexture = [](GLenum internal, GLenum format, int w, int h, const void* pixels) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), w, h, 0, format, GL_UNSIGNED_BYTE, pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return t;
  };
  const uint8_t whitePixel[4] = {255, 255, 255, 255};
  white = makeTexture(GL_RGBA8, GL_RGBA, 1, 1, whitePixel);
  font = makeTexture(GL_R8, GL_RED, text.atlasSize(), text.atlasSize(), text.atlas().data());
  return true;
}

void UiRenderer::Impl::release() {
  for (auto& [slot, c] : pictures) glDeleteTextures(1, &c.texture);
  pictures.clear();
  if (white) glDeleteTextures(1, &white);
  if (font) glDeleteTextures(1, &font);
  if (vbo) glDeleteBuffers(1, &vbo);
  if (ebo) glDeleteBuffers(1, &ebo);
  if (vao) glDeleteVertexArrays(1, &vao);
  for (GLuint& p : programs) {
    if (p) glDeleteProgram(p);
    p = 0;
  }
  white = font = vbo = ebo = vao = 0;
}

void UiRenderer::Impl::use(GLuint texture) {
  if (texture != boundTexture && !vertices.empty()) flush();
  boundTexture = texture;
}

void UiRenderer::Impl::flush() {
  if (vertices.empty()) return;
  const int kind = boundTexture == white ? shapeProgram : boundTexture == font ? glyphProgram : pictureProgram;
  glUseProgram(programs[kind]);
  ++drawCalls;
  if (std::find(texturesUsed.begin(), texturesUsed.end(), boundTexture) == texturesUsed.end())
    texturesUsed.push_back(boundTexture);
  glUniform2f(screenUniforms[kind], screen.x, screen.y);
  if (kind != shapeProgram) glBindTexture(GL_TEXTURE_2D, boundTexture);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STREAM_DRAW);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(GLuint)), indices.data(), GL_STREAM_DRAW);
  glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_INT, nullptr);
  vertices.clear();
  indices.clear();
}

// Two triangles, a-b-c and a-c-d.
void UiRenderer::Impl::corners(const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& d) {
  const auto first = GLuint(vertices.size());
  vertices.insert(vertices.end(), {a, b, c, d});
  indices.insert(indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
}

void UiRenderer::Impl::quad(Rect r, glm::vec4 color, glm::vec2 t0, glm::vec2 t1, float mode) {
  corners({{r.x, r.y}, t0, color, mode}, {{r.x + r.w, r.y}, {t1.x, t0.y}, color, mode},
          {{r.x + r.w, r.y + r.h}, t1, color, mode}, {{r.x, r.y + r.h}, {t0.x, t1.y}, color, mode});
}

void UiRenderer::Impl::triangle(glm::vec2 a, glm::vec2 b, glm::vec2 c, glm::vec4 color) {
  use(white);
  const auto first = GLuint(vertices.size());
  vertices.insert(vertices.end(), {{a, {0, 0}, color, 0}, {b, {0, 0}, color, 0}, {c, {0, 0}, color, 0}});
  indices.insert(indices.end(), {first, first + 1, first + 2});
}

// A disc, or the clockwise slice of it from twelve o'clock that `fraction` covers.
void UiRenderer::Impl::disc(glm::vec2 centre, float radius, glm::vec4 color, float fraction) {
  const int segments = std::max(1, int(std::ceil(24 * fraction)));
  for (int i = 0; i < segments; ++i) {
    float a0 = 2 * pi * fraction * float(i) / float(segments), a1 = 2 * pi * fraction * float(i + 1) / float(segments);
    triangle(centre, centre + radius * glm::vec2(std::sin(a0), -std::cos(a0)),
             centre + radius * glm::vec2(std::sin(a1), -std::cos(a1)), color);
  }
}

void UiRenderer::Impl::frame(Rect r, float t, glm::vec4 color) {
  use(white);
  quad({r.x, r.y, r.w, t}, color);
  quad({r.x, r.y + r.h - t, r.w, t}, color);
  quad({r.x, r.y + t, t, r.h - 2 * t}, color);
  quad({r.x + r.w - t, r.y + t, t, r.h - 2 * t}, color);
}

void UiRenderer::Impl::box(glm::vec2 c, glm::vec2 half, float radius, glm::vec4 top, glm::vec4 bottom, glm::vec2 axis,
                           float soft) {
  use(white);
  radius = std::clamp(radius, 0.0f, std::min(half.x, half.y));
  const glm::vec2 ax = glm::normalize(axis), ay{-ax.y, ax.x};
  const glm::vec2 e = half + glm::vec2(soft + 1);
  const glm::vec4 shape{half, radius, std::max(soft, 0.5f)};
  auto corner = [&](float sx, float sy) {
    glm::vec2 local{sx * e.x, sy * e.y};
    float k = (sy + 1) / 2;  // 0 at the top, 1 at the bottom
    return Vertex{c + ax * local.x + ay * local.y, local, glm::mix(top, bottom, k), 2, shape};
  };
  corners(corner(-1, -1), corner(1, -1), corner(1, 1), corner(-1, 1));
}

void UiRenderer::Impl::roundRect(Rect r, float radius, glm::vec4 top, glm::vec4 bottom, float soft) {
  box({r.x + r.w / 2, r.y + r.h / 2}, {r.w / 2, r.h / 2}, radius, top, bottom, {1, 0}, soft);
}

// A stroke from a to b with round ends.
void UiRenderer::Impl::bar(glm::vec2 a, glm::vec2 b, float width, glm::vec4 color) {
  glm::vec2 d = b - a;
  float len = glm::length(d);
  if (len < 1e-3f) d = {1, 0};
  box((a + b) * 0.5f, {len / 2 + width / 2, width / 2}, width / 2, color, color, d);
}

void UiRenderer::Impl::ring(glm::vec2 c, float radius, float thickness, glm::vec4 color, float gap0, float gap1) {
  use(white);
  const float e = radius + thickness + 1;
  const glm::vec4 shape{radius, thickness, gap0, gap1};
  auto v = [&](float sx, float sy) {
    return Vertex{c + glm::vec2(sx, sy) * e, glm::vec2(sx, sy) * e, color, 3, shape};
  };
  corners(v(-1, -1), v(1, -1), v(1, 1), v(-1, 1));
}

void UiRenderer::Impl::draw(int width, int height, const CameraView& view) {
  if (!programs[shapeProgram] || width <= 0 || height <= 0) return;
  screen = {float(width), float(height)};
  drawCalls = 0;
  texturesUsed.clear();
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(vao);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  forgetDeadPictures();
  drawWorldTexts(view);
  for (Canvas* c : drawnCanvases(canvasObjects.of(engine, [](GameObject& o) { return o.getComponent<Canvas>(); })))
    for (GameObject* o : canvasElements(*c)) drawElement(*o);
  flush();
  glBindVertexArray(0);
}

void UiRenderer::Impl::drawElement(GameObject& o) {
  const float alpha = groupAlpha(o);
  if (alpha <= 0) return;
  const Rect r = screenRect(o, screen);
  const float scale = uiScale(o, screen);
  const Button* button = o.getComponent<Button>();
  const Pedal* pedal = o.getComponent<Pedal>();
  const bool pressed = (button && button->pressed()) || (pedal && pedal->enabled() && pedal->amount() > 0);
  // A held button sinks in; one that cannot be used now is greyed down.
  const float shade = pressed ? 0.8f : !button || button->canInteract() ? 1.0f : 0.7f;
  if (const Image* i = o.getComponent<Image>(); i && i->enabled()) drawImage(*i, r, alpha, shade, o);
  if (const Picture* p = o.getComponent<Picture>(); p && p->enabled()) drawPicture(*p, r, alpha);
  if (const MiniMap* m = o.getComponent<MiniMap>(); m && m->enabled()) drawMiniMap(*m, r, alpha);
  if (pedal && pedal->enabled() && pedal->amount() > 0) {
    // How far the pedal is down, rising from its foot.
    const Image* i = o.getComponent<Image>();
    const Sprite* sp = i ? i->sprite.get() : nullptr;
    float h = r.h * pedal->amount();
    float radius = !sp || sp->style == "flat" ? 0 : sp->style == "round" ? std::min(r.w, r.h) / 2 : 14 * scale;
    roundRect({r.x, r.y + r.h - h, r.w, h}, std::min(radius, h / 2), {1, 1, 1, 0.1f * alpha}, {1, 1, 1, 0.35f * alpha});
  }
  if (const Toggle* t = o.getComponent<Toggle>(); t && t->enabled()) drawSwitch(*t, r, alpha, scale);
  if (const Text* t = o.getComponent<Text>(); t && t->enabled()) drawLabel(*t, besideIcon(o, r), alpha, scale);
}

namespace {
bool wideIcon(const GameObject& o, Rect r) {
  if (!o.getComponent<Button>() && !o.getComponent<Toggle>()) return false;
  const Image* i = o.getComponent<Image>();
  const Sprite* sp = i && i->enabled() ? i->sprite.get() : nullptr;
  return sp && !sp->icon.empty() && r.w > 2 * r.h;
}
}  // namespace

// A button's label shares the button with the icon at its left end: it centres in the rest.
Rect UiRenderer::Impl::besideIcon(const GameObject& o, Rect r) const {
  for (const GameObject* at : {&o, static_cast<const GameObject*>(o.parent())}) {
    if (!at) continue;
    const Rect b = screenRect(*at, screen);
    if (!wideIcon(*at, b)) continue;
    const float cut = std::max(0.0f, b.x + b.h * 0.95f - r.x);
    return {r.x + cut, r.y, std::max(0.0f, r.w - cut), r.h};
  }
  return r;
}

// An on/off switch at the toggle's left: a track that turns green and a knob that slides over.
void UiRenderer::Impl::drawSwitch(const Toggle& t, Rect r, float alpha, float scale) {
  const float h = std::min(r.h * 0.5f, 34.0f * scale), w = h * 1.8f;
  const Rect track{r.x + 12 * scale, r.y + (r.h - h) / 2, w, h};
  const bool on = t.isOn();
  const glm::vec4 fill = on ? glm::vec4(0.3f, 0.85f, 0.3f, alpha) : glm::vec4(0.25f, 0.25f, 0.25f, alpha);
  roundRect({track.x - 2 * scale, track.y - 2 * scale, w + 4 * scale, h + 4 * scale}, h, {0, 0, 0, 0.35f * alpha},
            {0, 0, 0, 0.35f * alpha});
  roundRect(track, h / 2, shaded(fill, 0.8f), shaded(fill, 1.1f));
  const glm::vec2 knob{on ? track.x + w - h / 2 : track.x + h / 2, track.y + h / 2};
  box(knob + glm::vec2(0, 2 * scale), glm::vec2(h / 2 - 2 * scale), h, {0, 0, 0, 0.3f * alpha}, {0, 0, 0, 0.3f * alpha},
      {1, 0}, 2 * scale);
  box(knob, glm::vec2(h / 2 - 3 * scale), h, {1, 1, 1, alpha}, {0.85f, 0.85f, 0.85f, alpha});
  drawText(on ? "ON" : "OFF", 14, "center", {on ? track.x : track.x + h, track.y, w - h, h}, scale,
           {1, 1, 1, 0.9f * alpha}, false);
}

void UiRenderer::Impl::drawImage(const Image& image, Rect r, float alpha, float shade, const GameObject& o) {
  const Sprite* sprite = image.sprite.get();
  glm::vec4 color = (sprite ? sprite->color : glm::vec4(1)) * image.color;
  color = {glm::vec3(color) * shade, color.a * alpha};
  const float fill = image.fillAmount();
  if (sprite && sprite->style != "flat") {
    drawStyled(*sprite, r, color, uiScale(o, screen), shade < 1, image.fillMethod == "horizontal" ? fill : 1);
  } else if (color.a > 0) {
    use(white);
    if (image.fillMethod == "radial") {
      disc({r.x + r.w / 2, r.y + r.h / 2}, std::min(r.w, r.h) / 2, color, fill);
    } else if (image.fillMethod == "vertical") {
      quad({r.x, r.y + r.h * (1 - fill), r.w, r.h * fill}, color);  // fills from the bottom up
    } else {
      quad({r.x, r.y, r.w * fill, r.h}, color);
    }
  }
  if (sprite && !sprite->icon.empty()) drawIcon(sprite->icon, r, {glm::vec3(0.96f) * shade, alpha}, o);
}

// The skin: cards are opaque whatever their colour's alpha, so nothing under a panel shows
// through it; buttons are lit from above and stand on a shadow.
void UiRenderer::Impl::drawStyled(const Sprite& sp, Rect r, glm::vec4 color, float scale, bool pressed, float fill) {
  const float a = color.a;
  if (sp.dim > 0) {
    use(white);
    quad({0, 0, screen.x, screen.y}, {0.02f, 0.03f, 0.05f, sp.dim * a});
  }
  if (fill < 1) r.w *= fill;
  if (r.w <= 0 || r.h <= 0) return;
  const glm::vec4 black{0, 0, 0, 1};
  if (sp.style == "card") {
    color.a = a;  // opaque
    const float radius = (sp.corner >= 0 ? sp.corner : 18) * scale, rim = 3 * scale;
    roundRect({r.x, r.y + 8 * scale, r.w, r.h}, radius, black * glm::vec4(1, 1, 1, 0.4f * a),
              black * glm::vec4(1, 1, 1, 0.4f * a), 14 * scale);
    roundRect(r, radius, shaded(color, 1.9f), shaded(color, 1.4f));
    roundRect({r.x + rim, r.y + rim, r.w - 2 * rim, r.h - 2 * rim}, radius - rim, shaded(color, 1.15f),
              shaded(color, 0.9f));
    return;
  }
  const float radius = sp.style == "round" ? std::min(r.w, r.h) / 2 : (sp.corner >= 0 ? sp.corner : 14) * scale;
  // The button's edge below it, blurred at its foot into a shadow: one layer for both, since a
  // software renderer pays for every pixel of every layer.
  const float lift = (pressed ? 1.5f : 4.0f) * scale;
  roundRect({r.x, r.y + lift, r.w, r.h + scale}, radius, shaded(color, 0.6f), {0, 0, 0, 0.45f * a}, 2 * scale);
  roundRect(r, radius, shaded(color, 1.2f), shaded(color, 0.9f));
  // A sheen on the upper half; on a disc it stays inside the rim.
  const float inset = sp.style == "round" ? r.w * 0.16f : 3 * scale;
  roundRect({r.x + inset, r.y + 3 * scale, r.w - 2 * inset, r.h * 0.42f}, radius - 3 * scale, {1, 1, 1, 0.22f * a},
            {1, 1, 1, 0.04f * a});
}

// The built-in pictures a sprite names, drawn as a few shapes in the middle of the rect.
void UiRenderer::Impl::drawIcon(const std::string& icon, Rect r, glm::vec4 c, const GameObject& o) {
  // On a wide button the icon sits at its left end, beside the button's label.
  if (r.w > 2 * r.h && o.getComponent<Button>()) r = {r.x + r.h * 0.2f, r.y + r.h * 0.1f, r.h * 0.8f, r.h * 0.8f};
  const float s = std::min(r.w, r.h) * 0.7f;
  const glm::vec2 m{r.x + r.w / 2, r.y + r.h / 2};
  const float scale = uiScale(o, screen);
  auto at = [&](float x, float y) { return m + glm::vec2(x, y) * s; };
  auto box = [&](float x, float y, float w, float h, glm::vec4 col) {
    quad({m.x + x * s, m.y + y * s, w * s, h * s}, col);
  };
  auto rbox = [&](float x, float y, float w, float h, float radius, glm::vec4 col) {
    roundRect({m.x + x * s, m.y + y * s, w * s, h * s}, radius * s, col, col);
  };
  auto tri = [&](glm::vec2 p, glm::vec2 q, glm::vec2 u, glm::vec4 col) {
    triangle(at(p.x, p.y), at(q.x, q.y), at(u.x, u.y), col);
  };
  const glm::vec4 gold{1.0f, 0.8f, 0.2f, c.a}, goldDark{0.8f, 0.55f, 0.1f, c.a};
  use(white);
  if (icon == "lock") {
    const glm::vec4 metal{0.95f, 0.85f, 0.5f, c.a};
    ring(at(0, -0.12f), 0.2f * s, 0.09f * s, shaded(metal, 0.8f), 0.25f, 0.75f);
    rbox(-0.32f, -0.1f, 0.64f, 0.5f, 0.08f, metal);
    rbox(-0.05f, 0.05f, 0.1f, 0.2f, 0.05f, shaded(metal, 0.5f));
  } else if (icon == "arrow") {
    const float dir = o.name().find("Left") != std::string::npos ? -1.0f : 1.0f;
    tri({dir * 0.38f, 0}, {-dir * 0.05f, -0.36f}, {-dir * 0.05f, 0.36f}, c);
    rbox(dir > 0 ? -0.36f : -0.04f, -0.12f, 0.4f, 0.24f, 0.04f, c);
  } else if (icon == "pedal") {
    for (int i = 0; i < 4; ++i) box(-0.3f, -0.4f + 0.22f * float(i), 0.6f, 0.1f, c);  // the tread's ridges
  } else if (icon == "gas" || icon == "brake") {
    // Told apart by shape and word as well as by colour.
    const float sy = r.h / s;  // the pedal is tall: place by its own height
    for (int i = 0; i < 3; ++i)
      rbox(-0.3f, sy * (-0.05f + 0.09f * float(i)), 0.6f, 0.05f * sy, 0.02f, {0, 0, 0, 0.18f * c.a});
    if (icon == "gas") {
      tri({0, -0.38f * sy}, {-0.3f, -0.2f * sy}, {0.3f, -0.2f * sy}, c);
      rbox(-0.1f, -0.21f * sy, 0.2f, 0.12f * sy, 0.02f, c);
    } else {
      rbox(-0.32f, -0.3f * sy, 0.64f, 0.1f * sy, 0.05f, c);
    }
    drawText(icon == "gas" ? "GAS" : "BRAKE", 20, "center", {r.x, r.y + r.h * 0.72f, r.w, r.h * 0.2f}, scale, c, false);
  } else if (icon == "pause") {
    rbox(-0.25f, -0.3f, 0.18f, 0.6f, 0.05f, c);
    rbox(0.07f, -0.3f, 0.18f, 0.6f, 0.05f, c);
  } else if (icon == "play") {
    tri({0.32f, 0}, {-0.22f, -0.34f}, {-0.22f, 0.34f}, c);
  } else if (icon == "info") {
    ring(m, 0.36f * s, 0.08f * s, c);
    disc(at(0, -0.17f), 0.06f * s, c);
    rbox(-0.05f, -0.06f, 0.1f, 0.3f, 0.04f, c);
  } else if (icon == "home") {
    tri({0, -0.42f}, {-0.42f, -0.02f}, {0.42f, -0.02f}, c);
    rbox(-0.28f, -0.06f, 0.56f, 0.42f, 0.03f, c);
    rbox(-0.08f, 0.12f, 0.16f, 0.24f, 0.03f, {0, 0, 0, 0.35f * c.a});
  } else if (icon == "retry") {
    ring(m, 0.28f * s, 0.1f * s, c, 0.0f, 0.14f);
    tri({0.02f, -0.44f}, {0.02f, -0.12f}, {0.22f, -0.28f}, c);
  } else if (icon == "next") {
    bar(at(-0.3f, 0), at(0.1f, 0), 0.14f * s, c);
    tri({0.36f, 0}, {0.02f, -0.3f}, {0.02f, 0.3f}, c);
  } else if (icon == "settings") {
    for (int i = 0; i < 8; ++i) {
      float t = float(i) * pi / 4;
      glm::vec2 d{std::cos(t), std::sin(t)};
      bar(m + d * (0.18f * s), m + d * (0.34f * s), 0.13f * s, c);
    }
    ring(m, 0.2f * s, 0.14f * s, c);
  } else if (icon == "sound") {
    rbox(-0.36f, -0.1f, 0.14f, 0.2f, 0.02f, c);
    tri({-0.24f, -0.02f}, {0.0f, -0.28f}, {0.0f, 0.28f}, c);
    tri({-0.24f, 0.02f}, {0.0f, 0.28f}, {-0.24f, -0.1f}, c);
    ring(at(0.02f, 0), 0.14f * s, 0.05f * s, c, 0.55f, 0.95f);
    ring(at(0.02f, 0), 0.27f * s, 0.05f * s, c, 0.55f, 0.95f);
  } else if (icon == "star" || icon == "starSlot") {
    // A five-pointed star on its own shadow; an unearned one is a dark slot of the same shape.
    const bool lit = icon == "star";
    glm::vec2 p[10];
    for (int i = 0; i < 10; ++i) {
      float t = float(i) * pi / 5, rr = (i % 2 ? 0.21f : 0.5f) * s;
      p[i] = m + rr * glm::vec2(std::sin(t), -std::cos(t));
    }
    auto fan = [&](glm::vec2 off, glm::vec4 col, int step) {
      for (int i = 0; i < 10; i += step) triangle(m + off, p[i] + off, p[(i + 1) % 10] + off, col);
    };
    fan({0, 0.05f * s}, {0, 0, 0, 0.35f * c.a}, 1);
    fan({0, 0}, lit ? gold : glm::vec4(0.08f, 0.12f, 0.1f, 0.8f * c.a), 1);
    if (lit) fan({0, 0}, {1, 0.93f, 0.55f, c.a}, 2);  // the lit half of each point
  } else if (icon == "trophy") {
    ring(at(-0.28f, -0.2f), 0.13f * s, 0.06f * s, goldDark);
    ring(at(0.28f, -0.2f), 0.13f * s, 0.06f * s, goldDark);
    rbox(-0.3f, -0.42f, 0.6f, 0.2f, 0.02f, gold);
    disc(at(0, -0.16f), 0.27f * s, gold);
    rbox(-0.2f, -0.38f, 0.08f, 0.3f, 0.04f, {1, 0.95f, 0.7f, 0.6f * c.a});  // a glint
    rbox(-0.06f, 0.0f, 0.12f, 0.25f, 0.02f, goldDark);
    rbox(-0.24f, 0.22f, 0.48f, 0.1f, 0.03f, gold);
    rbox(-0.3f, 0.3f, 0.6f, 0.12f, 0.03f, goldDark);
    // An ear of wheat on the cup: what the level was for.
    bar(at(0.08f, -0.02f), at(0.08f, -0.34f), 0.025f * s, shaded(goldDark, 0.7f));
    for (int i = 0; i < 3; ++i) {
      disc(at(0.04f, -0.3f + 0.08f * float(i)), 0.035f * s, shaded(goldDark, 0.7f));
      disc(at(0.12f, -0.3f + 0.08f * float(i)), 0.035f * s, shaded(goldDark, 0.7f));
    }
  } else if (icon == "field") {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        box(-0.45f + 0.32f * float(i), -0.45f + 0.32f * float(j), 0.26f, 0.26f, {0.85f, 0.7f, 0.3f, c.a});
  } else if (icon == "wheat") {
    // An ear of wheat: a stalk with grains leaning up and out on both sides.
    const glm::vec4 stalk{0.55f, 0.38f, 0.12f, c.a}, grain{0.72f, 0.5f, 0.14f, c.a};
    bar(at(0.02f, 0.48f), at(0, -0.3f), 0.05f * s, stalk);
    for (int i = 0; i < 4; ++i) {
      const float y = -0.2f + 0.15f * float(i);
      Impl::box(at(-0.1f, y), glm::vec2(0.11f, 0.05f) * s, 0.05f * s, grain, grain, {0.7f, 0.7f});
      Impl::box(at(0.1f, y), glm::vec2(0.11f, 0.05f) * s, 0.05f * s, grain, grain, {0.7f, -0.7f});
    }
    Impl::box(at(0, -0.36f), glm::vec2(0.05f, 0.11f) * s, 0.05f * s, grain, grain);
  } else if (icon == "city") {
    box(-0.45f, -0.1f, 0.25f, 0.6f, c);
    box(-0.15f, -0.5f, 0.3f, 1.0f, c);
    box(0.2f, -0.25f, 0.25f, 0.75f, c);
  }
}

GLuint UiRenderer::Impl::pictureTexture(const Texture& t) {
  Cached& c = pictures[t.slot()];
  if (c.texture && c.generation == t.generation()) return c.texture;
  if (c.texture) glDeleteTextures(1, &c.texture);
  c = {t.generation(), 0};
  glGenTextures(1, &c.texture);
  glBindTexture(GL_TEXTURE_2D, c.texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width, t.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.pixels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return c.texture;
}

// Textures go with their scenes and downloads; their GL copies go with them.
void UiRenderer::Impl::forgetDeadPictures() {
  for (auto it = pictures.begin(); it != pictures.end();) {
    if (Slots::generationOf(it->first) != it->second.generation) {
      glDeleteTextures(1, &it->second.texture);
      it = pictures.erase(it);
    } else {
      ++it;
    }
  }
}

void UiRenderer::Impl::drawPicture(const Picture& p, Rect r, float alpha) {
  const Texture* t = p.texture.get();
  // A picture still downloading, or pixels that do not match the stated size, draw nothing.
  if (!t || t->width <= 0 || t->height <= 0 || t->pixels.size() != size_t(t->width) * size_t(t->height) * 4) return;
  GLuint tex = pictureTexture(*t);
  use(tex);
  quad(r, {glm::vec3(p.color), p.color.a * alpha});
}

// The map seen from above: every model around the target as its footprint in its material's
// colour (the ground, fields tile by tile as they are worked, tracks, buildings), the markers as
// pulsing dots, the way to them when the map asks for it, and the target as an arrow.
void UiRenderer::Impl::drawMiniMap(const MiniMap& m, Rect r, float alpha) {
  const float scale = std::min(r.w, r.h) / 200.0f;  // the corner map's own size
  const float radius = 12 * std::min(scale, 1.5f);
  // A white rim, then grass where the scene has nothing: the land goes on beyond its own ground.
  const float rim = 3 * std::min(scale, 1.5f);
  roundRect(r, radius, {1, 1, 1, 0.85f * alpha}, {0.9f, 0.9f, 0.9f, 0.85f * alpha});
  r = {r.x + rim, r.y + rim, r.w - 2 * rim, r.h - 2 * rim};
  roundRect(r, radius - rim, {0.33f, 0.55f, 0.25f, alpha}, {0.3f, 0.5f, 0.23f, alpha});
  MiniMap::Frame f;
  const bool framed = m.frame(f) && m.zoom > 0;
  const glm::vec2 centre{r.x + r.w / 2, r.y + r.h / 2};
  const float perMetre = framed ? std::min(r.w, r.h) / m.zoom : 0;
  const float pulse = float(std::fmod(engine.unscaledTime(), 1.2) / 1.2);  // 0..1, round and round
  if (framed) {
    flush();
    glEnable(GL_SCISSOR_TEST);
    glScissor(GLint(r.x), GLint(screen.y - r.y - r.h), GLsizei(std::max(0.0f, r.w)), GLsizei(std::max(0.0f, r.h)));
    const float reach = 0.5f * std::max(r.w, r.h) / perMetre * 1.42f;
    drawMapWorld(f, centre, perMetre, reach, alpha);
    auto onMap = [&](glm::vec2 offset) { return centre + glm::vec2(offset.x, -offset.y) * perMetre; };
    const float dot = std::max(5.0f, 7 * scale);
    for (auto& b : m.blips()) {
      const glm::vec2 at = onMap(b.offset);
      if (m.showRoute) {
        // Dashes that run from the target to the marker: the way, and a sign the game runs on.
        const glm::vec2 d = at - centre;
        const float len = glm::length(d), dash = 12 * std::min(scale, 1.5f), clear = 2.5f * dash;
        for (float t = clear + pulse * 2 * dash; t + dash < len - clear; t += 2 * dash)
          bar(centre + d * (t / len), centre + d * ((t + dash) / len), 0.4f * dash, {1, 1, 1, 0.9f * alpha});
      }
      ring(at, dot + pulse * 3 * dot, 3 * scale, {glm::vec3(b.color), (1 - pulse) * 0.8f * alpha});
      box(at, glm::vec2(dot + 2 * scale), dot + 2, {1, 1, 1, alpha}, {1, 1, 1, alpha});
      box(at, glm::vec2(dot), dot, {glm::vec3(b.color), alpha}, {glm::vec3(b.color) * 0.8f, alpha});
    }
    flush();
    glDisable(GL_SCISSOR_TEST);
  }
  if (const GameObject* target = m.target.get()) {
    // The followed object as an arrow along its heading; a map that turns with it keeps it pointing up.
    glm::vec2 dir{0, -1};
    const glm::vec3 fw = target->transform().forward();
    if (!m.rotateWithTarget && fw.x * fw.x + fw.z * fw.z > 1e-6f) dir = glm::normalize(glm::vec2(fw.x, -fw.z));
    const glm::vec2 side{-dir.y, dir.x};
    const float k = std::max(8.0f, 11 * scale);
    ring(centre, k * 1.2f + pulse * k, 2 * scale, {1, 1, 1, (1 - pulse) * 0.7f * alpha});
    disc(centre, k * 1.15f, {0.1f, 0.1f, 0.1f, 0.75f * alpha});
    triangle(centre + dir * k, centre - dir * (0.7f * k) + side * (0.75f * k), centre - dir * (0.3f * k),
             {1, 1, 1, alpha});
    triangle(centre + dir * k, centre - dir * (0.3f * k), centre - dir * (0.7f * k) - side * (0.75f * k),
             {1, 1, 1, alpha});
  }
}

glm::vec4 UiRenderer::Impl::footprint(const std::string& mesh) {
  auto it = footprints.find(mesh);
  if (it != footprints.end()) return it->second;
  glm::vec4 e{1e9f, 1e9f, -1e9f, -1e9f};
  for (auto& v : model(mesh).vertices)
    e = {std::min(e.x, v.position.x), std::min(e.y, v.position.z), std::max(e.z, v.position.x),
         std::max(e.w, v.position.z)};
  if (e.x > e.z) e = {-0.5f, -0.5f, 0.5f, 0.5f};
  return footprints[mesh] = e;
}

// Every model as its footprint on the ground, largest first: the ground under the fields, the
// fields under what stands on them. Gathered a few times a second, not every frame: a tile's
// change of colour shows within a tenth of a second either way.
const std::vector<UiRenderer::Impl::MapShape>& UiRenderer::Impl::mapShapes() {
  const double now = engine.unscaledTime();
  if (mapShapesAt >= 0 && now - mapShapesAt < 0.1 && now >= mapShapesAt) return mapShapesCache;
  mapShapesAt = now;
  mapShapesCache.clear();
  engine.forEachObject([&](GameObject& o) {
    const MeshRenderer* mr = o.getComponent<MeshRenderer>();
    if (!mr || !mr->enabled() || !o.activeInHierarchy()) return;
    const Transform& t = o.transform();
    const glm::vec3 s = t.lossyScale();
    const Model& mdl = model(mr->mesh.str());
    glm::vec2 lo, hi;
    if (mdl.fitsCollider) {
      const BoxCollider* c = o.getComponent<BoxCollider>();
      glm::vec3 size = c ? c->size : glm::vec3(1), mid = c ? c->center : glm::vec3(0);
      lo = {mid.x - size.x / 2, mid.z - size.z / 2}, hi = {mid.x + size.x / 2, mid.z + size.z / 2};
    } else {
      glm::vec4 e = footprint(mr->mesh.str());
      lo = {e.x, e.y}, hi = {e.z, e.w};
    }
    lo *= glm::vec2(s.x, s.z), hi *= glm::vec2(s.x, s.z);
    const glm::vec2 half = (hi - lo) * 0.5f;
    if (half.x < 0.2f || half.y < 0.2f) return;  // too small to see
    const glm::vec3 right = t.right(), fwd = t.forward();
    const glm::vec2 right2{right.x, right.z};
    if (glm::dot(right2, right2) < 1e-6f) return;  // standing on its side
    const glm::vec2 midLocal = (hi + lo) * 0.5f;
    const glm::vec3 mid = t.position() + right * midLocal.x + fwd * midLocal.y;
    const glm::vec4 c = mr->material ? mr->material->color : glm::vec4(0.6f, 0.6f, 0.6f, 1);
    mapShapesCache.push_back({mid, half, glm::normalize(right2), c, half.x * half.y});
  });
  std::stable_sort(mapShapesCache.begin(), mapShapesCache.end(),
                   [](const MapShape& a, const MapShape& b) { return a.area > b.area; });
  return mapShapesCache;
}

void UiRenderer::Impl::drawMapWorld(const MiniMap::Frame& f, glm::vec2 centre, float perMetre, float reach,
                                    float alpha) {
  for (const MapShape& sh : mapShapes()) {
    const glm::vec2 d = f.toMap(sh.at);
    const float extent = reach + sh.half.x + sh.half.y;
    if (std::abs(d.x) > extent || std::abs(d.y) > extent) continue;
    const glm::vec2 axis{glm::dot(sh.axis, f.right), -glm::dot(sh.axis, f.up)};
    const glm::vec4 col{glm::vec3(sh.color), 0.95f * alpha};
    box(centre + glm::vec2(d.x, -d.y) * perMetre, glm::max(sh.half * perMetre, glm::vec2(0.6f)), 0, col, col, axis,
        0.5f);
  }
}

namespace {
bool onCanvas(const GameObject& o) {
  for (const GameObject* at = &o; at; at = at->parent())
    if (at->getComponent<Canvas>()) return true;
  return false;
}
}  // namespace

// A text placed in the world rather than on a canvas (a speech bubble) shows in a bubble just
// above where the camera sees its object, under the canvases, sized like the scenes' canvases.
void UiRenderer::Impl::drawWorldTexts(const CameraView& view) {
  const glm::mat4 viewProjection = view.projection(screen.x / screen.y) * view.view();
  const float zoom = scaleToFit({1280, 720}, screen);
  auto worldText = [](const GameObject& o) { return o.getComponent<Text>() && !onCanvas(o); };
  for (const Handle<GameObject>& h : worldTextObjects.of(engine, worldText)) {
    const GameObject* o = h.get();
    if (!o) continue;
    const Text* t = o->getComponent<Text>();
    if (!t || !t->enabled() || t->text.empty() || !o->activeInHierarchy()) continue;
    glm::vec4 clip = viewProjection * glm::vec4(o->transform().position(), 1.0f);
    if (clip.w <= 0.1f) continue;  // behind the camera
    glm::vec2 ndc = glm::vec2(clip) / clip.w;
    if (std::abs(ndc.x) > 1.1f || std::abs(ndc.y) > 1.1f) continue;
    drawBubble(*t, {(ndc.x + 1) / 2 * screen.x, (1 - ndc.y) / 2 * screen.y}, zoom);
  }
}

void UiRenderer::Impl::drawBubble(const Text& t, glm::vec2 at, float zoom) {
  const float pad = 12 * zoom, tail = 14 * zoom, width = 380 * zoom;
  auto glyphs = text.layout(t.text, t.fontSize, "center", {at.x - width / 2, 0, width, 0}, zoom);
  if (glyphs.empty()) return;
  glm::vec2 lo = glyphs[0].p0, hi = glyphs[0].p1;
  for (auto& q : glyphs) lo = glm::min(lo, q.p0), hi = glm::max(hi, q.p1);
  // Laid out around y = 0; moved so that the bubble's tail ends at the object.
  const float shift = at.y - tail - pad - hi.y;
  const glm::vec4 paper{1, 1, 1, 0.92f}, ink{0.12f, 0.12f, 0.1f, 1};
  const Rect card{lo.x - pad, lo.y + shift - pad, hi.x - lo.x + 2 * pad, hi.y - lo.y + 2 * pad};
  roundRect({card.x, card.y + 4 * zoom, card.w, card.h}, pad, {0, 0, 0, 0.25f}, {0, 0, 0, 0.25f}, 6 * zoom);
  roundRect(card, pad, paper, paper);
  triangle({at.x - tail * 0.6f, at.y - tail}, {at.x + tail * 0.6f, at.y - tail}, at, paper);
  use(font);
  for (auto& q : glyphs) quad({q.p0.x, q.p0.y + shift, q.p1.x - q.p0.x, q.p1.y - q.p0.y}, ink, q.t0, q.t1, 1);
}

void UiRenderer::Impl::drawLabel(const Text& t, Rect r, float alpha, float scale) {
  drawText(t.text, t.fontSize, t.alignment(), r, scale, {glm::vec3(t.color), t.color.a * alpha}, t.fontSize >= 40);
}

// Light text stands on a soft shadow so it reads over any scene; titles get a dark outline too.
void UiRenderer::Impl::drawText(const std::string& s, float fontSize, const std::string& align, Rect r, float scale,
                                glm::vec4 color, bool title) {
  if (color.a <= 0 || s.empty()) return;
  const auto glyphs = text.layout(s, fontSize, align, r, scale);
  use(font);
  const bool light = glm::dot(glm::vec3(color), glm::vec3(0.3f, 0.59f, 0.11f)) > 0.5f;
  auto pass = [&](glm::vec2 off, glm::vec4 col) {
    for (auto& q : glyphs) quad({q.p0.x + off.x, q.p0.y + off.y, q.p1.x - q.p0.x, q.p1.y - q.p0.y}, col, q.t0, q.t1, 1);
  };
  if (light) {
    const float drop = std::max(1.5f, fontSize * scale * 0.07f);
    pass({0, drop}, {0.05f, 0.05f, 0.03f, 0.55f * color.a});
    if (title) {
      const float o = std::max(1.5f, fontSize * scale * 0.045f);
      const glm::vec4 edge{0.12f, 0.09f, 0.04f, 0.8f * color.a};
      for (int i = 0; i < 8; ++i) {
        float a = float(i) * pi / 4;
        pass(o * glm::vec2(std::cos(a), std::sin(a)), edge);
      }
    }
  }
  pass({0, 0}, color);
}

UiRenderer::UiRenderer(Engine& engine) : impl_(std::make_unique<Impl>(engine)) {}

UiRenderer::~UiRenderer() {
  impl_->pointers.releaseAll();
  impl_->release();
}

bool UiRenderer::init() { return impl_->init(); }

void UiRenderer::releaseAll() { impl_->pointers.releaseAll(); }

int UiRenderer::drawCalls() const { return impl_->drawCalls; }

int UiRenderer::texturesUsed() const { return int(impl_->texturesUsed.size()); }

void UiRenderer::draw(int width, int height, const CameraView& view) { impl_->draw(width, height, view); }

bool UiRenderer::pointer(int id, glm::vec2 px, bool down, int width, int height) {
  return impl_->pointers.change(impl_->engine, id, px, down, {float(width), float(height)});
}

}  // namespace wr
