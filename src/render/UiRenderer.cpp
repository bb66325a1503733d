#include "render/UiRenderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "platform/Camera.hpp"
#include "platform/Engine.hpp"
#include "platform/MiniMap.hpp"
#include "platform/Pedal.hpp"
#include "platform/Transform.hpp"
#include "platform/Ui.hpp"
#include "platform/UiHit.hpp"
#include "render/Gl.hpp"
#include "render/TextRenderer.hpp"

namespace wr {

namespace {

// Coloured quads, glyphs and pictures all go through one program: mode 0 multiplies the
// texture (a white pixel for flat colour), mode 1 takes the font atlas as coverage.
const char* const vertexSource = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in float aMode;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
out float vMode;
void main() {
  vUv = aUv;
  vColor = aColor;
  vMode = aMode;
  gl_Position = vec4(aPos.x / uScreen.x * 2.0 - 1.0, 1.0 - aPos.y / uScreen.y * 2.0, 0.0, 1.0);
}
)";

const char* const fragmentSource = R"(
in vec2 vUv;
in vec4 vColor;
in float vMode;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
  vec4 t = texture(uTex, vUv);
  fragColor = vMode > 0.5 ? vec4(vColor.rgb, vColor.a * t.r) : vColor * t;
}
)";

struct Vertex {
  glm::vec2 pos, uv;
  glm::vec4 color;
  float mode;
};

constexpr float pi = 3.14159265f;

}  // namespace

struct UiRenderer::Impl {
  explicit Impl(Engine& e) : engine(e) {}

  Engine& engine;
  TextRenderer text;
  UiPointers pointers;
  GLuint program = 0, vao = 0, vbo = 0, white = 0, font = 0;
  GLint screenUniform = -1;
  glm::vec2 screen{1};
  std::vector<Vertex> vertices;
  GLuint boundTexture = 0;
  struct Cached {
    uint32_t generation = 0;
    GLuint texture = 0;
  };
  std::map<uint32_t, Cached> pictures;  // by the Texture's slot

  bool init();
  void release();
  void draw(int width, int height, const CameraView& view);
  void drawElement(GameObject& o);
  void drawImage(const Image& image, Rect r, float alpha, float shade, const GameObject& o);
  void drawIcon(const std::string& icon, Rect r, glm::vec4 color, const GameObject& o);
  void drawPicture(const Picture& p, Rect r, float alpha);
  void drawMiniMap(const MiniMap& m, Rect r, float alpha);
  void drawLabel(const Text& t, Rect r, float alpha, float scale);
  void drawWorldTexts(const CameraView& view);
  void drawBubble(const Text& t, glm::vec2 at, float zoom);
  GLuint pictureTexture(const Texture& t);
  void forgetDeadPictures();

  void use(GLuint texture);
  void flush();
  void quad(Rect r, glm::vec4 color, glm::vec2 t0 = {0, 0}, glm::vec2 t1 = {1, 1}, float mode = 0);
  void triangle(glm::vec2 a, glm::vec2 b, glm::vec2 c, glm::vec4 color);
  void disc(glm::vec2 centre, float radius, glm::vec4 color, float fraction = 1);
  void frame(Rect r, float thickness, glm::vec4 color);
};

bool UiRenderer::Impl::init() {
  std::string error;
  if (!text.init(error)) {
    engine.log().write("ui: " + error);
    return false;
  }
  std::string vs = std::string(glslHeader()) + vertexSource, fs = std::string(glslHeader()) + fragmentSource;
  program = buildProgram(vs.c_str(), fs.c_str(), error);
  if (!program) {
    engine.log().write("ui: shader: " + error);
    return false;
  }
  screenUniform = glGetUniformLocation(program, "uScreen");
  glUseProgram(program);
  glUniform1i(glGetUniformLocation(program, "uTex"), 0);

  glGenVertexArrays(1, &vao);
  glGenBuffers(1, &vbo);
  glBindVertexArray(vao);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  auto attribute = [](GLuint index, int count, size_t offset) {
    glVertexAttribPointer(index, count, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(offset));
    glEnableVertexAttribArray(index);
  };
  attribute(0, 2, offsetof(Vertex, pos));
  attribute(1, 2, offsetof(Vertex, uv));
  attribute(2, 4, offsetof(Vertex, color));
  attribute(3, 1, offsetof(Vertex, mode));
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
  if (vao) glDeleteVertexArrays(1, &vao);
  if (program) glDeleteProgram(program);
  white = font = vbo = vao = program = 0;
}

void UiRenderer::Impl::use(GLuint texture) {
  if (texture != boundTexture && !vertices.empty()) flush();
  boundTexture = texture;
}

void UiRenderer::Impl::flush() {
  if (vertices.empty()) return;
  glBindTexture(GL_TEXTURE_2D, boundTexture);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STREAM_DRAW);
  glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size()));
  vertices.clear();
}

void UiRenderer::Impl::quad(Rect r, glm::vec4 color, glm::vec2 t0, glm::vec2 t1, float mode) {
  Vertex a{{r.x, r.y}, t0, color, mode}, b{{r.x + r.w, r.y}, {t1.x, t0.y}, color, mode},
      c{{r.x + r.w, r.y + r.h}, t1, color, mode}, d{{r.x, r.y + r.h}, {t0.x, t1.y}, color, mode};
  vertices.insert(vertices.end(), {a, b, c, a, c, d});
}

void UiRenderer::Impl::triangle(glm::vec2 a, glm::vec2 b, glm::vec2 c, glm::vec4 color) {
  use(white);
  vertices.push_back({a, {0, 0}, color, 0});
  vertices.push_back({b, {0, 0}, color, 0});
  vertices.push_back({c, {0, 0}, color, 0});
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

void UiRenderer::Impl::draw(int width, int height, const CameraView& view) {
  if (!program || width <= 0 || height <= 0) return;
  screen = {float(width), float(height)};
  glUseProgram(program);
  glUniform2f(screenUniform, screen.x, screen.y);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(vao);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  forgetDeadPictures();
  drawWorldTexts(view);
  for (Canvas* c : drawnCanvases(engine))
    for (GameObject* o : canvasElements(*c)) drawElement(*o);
  flush();
  glBindVertexArray(0);
}

void UiRenderer::Impl::drawElement(GameObject& o) {
  const float alpha = groupAlpha(o);
  if (alpha <= 0) return;
  const Rect r = screenRect(o, screen);
  const Button* button = o.getComponent<Button>();
  // A held button sinks in; one that cannot be used now is greyed down.
  const float shade = !button ? 1.0f : button->pressed() ? 0.65f : button->canInteract() ? 1.0f : 0.75f;
  if (const Image* i = o.getComponent<Image>(); i && i->enabled()) drawImage(*i, r, alpha, shade, o);
  if (const Picture* p = o.getComponent<Picture>(); p && p->enabled()) drawPicture(*p, r, alpha);
  if (const MiniMap* m = o.getComponent<MiniMap>(); m && m->enabled()) drawMiniMap(*m, r, alpha);
  if (const Pedal* p = o.getComponent<Pedal>(); p && p->enabled() && p->amount() > 0) {
    // How far the pedal is down, rising from its foot.
    use(white);
    float h = r.h * p->amount();
    quad({r.x, r.y + r.h - h, r.w, h}, {1, 1, 1, 0.3f * alpha});
  }
  if (const Toggle* t = o.getComponent<Toggle>(); t && t->enabled()) {
    // A tick box at the toggle's left: filled when on.
    float s = std::min(r.h * 0.6f, 28.0f);
    Rect box{r.x + s * 0.3f, r.y + (r.h - s) / 2, s, s};
    frame(box, std::max(2.0f, s / 10), {1, 1, 1, alpha});
    if (t->isOn()) quad({box.x + s * 0.25f, box.y + s * 0.25f, s * 0.5f, s * 0.5f}, {0.35f, 0.85f, 0.35f, alpha});
  }
  if (const Text* t = o.getComponent<Text>(); t && t->enabled()) drawLabel(*t, r, alpha, uiScale(o, screen));
}

void UiRenderer::Impl::drawImage(const Image& image, Rect r, float alpha, float shade, const GameObject& o) {
  const Sprite* sprite = image.sprite.get();
  glm::vec4 color = (sprite ? sprite->color : glm::vec4(1)) * image.color;
  color = {glm::vec3(color) * shade, color.a * alpha};
  if (color.a <= 0) return;
  const float fill = image.fillAmount();
  use(white);
  if (image.fillMethod == "radial") {
    disc({r.x + r.w / 2, r.y + r.h / 2}, std::min(r.w, r.h) / 2, color, fill);
  } else if (image.fillMethod == "vertical") {
    quad({r.x, r.y + r.h * (1 - fill), r.w, r.h * fill}, color);  // fills from the bottom up
  } else {
    quad({r.x, r.y, r.w * fill, r.h}, color);
  }
  if (sprite && !sprite->icon.empty()) drawIcon(sprite->icon, r, {glm::vec3(0.92f) * shade, 0.9f * alpha}, o);
}

// The built-in pictures a sprite names, drawn as a few flat shapes in the middle of the rect.
void UiRenderer::Impl::drawIcon(const std::string& icon, Rect r, glm::vec4 c, const GameObject& o) {
  const float s = std::min(r.w, r.h) * 0.7f;
  const glm::vec2 m{r.x + r.w / 2, r.y + r.h / 2};
  auto box = [&](float x, float y, float w, float h, glm::vec4 col) { quad({m.x + x * s, m.y + y * s, w * s, h * s}, col); };
  use(white);
  if (icon == "lock") {
    box(-0.35f, -0.05f, 0.7f, 0.5f, c);  // body
    box(-0.25f, -0.4f, 0.1f, 0.35f, c);  // shackle
    box(0.15f, -0.4f, 0.1f, 0.35f, c);
    box(-0.25f, -0.45f, 0.5f, 0.1f, c);
  } else if (icon == "arrow") {
    const float dir = o.name().find("Left") != std::string::npos ? -1.0f : 1.0f;
    triangle({m.x + dir * s / 2, m.y}, {m.x - dir * s / 2, m.y - s / 2}, {m.x - dir * s / 2, m.y + s / 2}, c);
  } else if (icon == "pedal") {
    for (int i = 0; i < 4; ++i) box(-0.3f, -0.4f + 0.22f * float(i), 0.6f, 0.1f, c);  // the tread's ridges
  } else if (icon == "field") {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) box(-0.45f + 0.32f * float(i), -0.45f + 0.32f * float(j), 0.26f, 0.26f, {0.85f, 0.7f, 0.3f, c.a});
  } else if (icon == "wheat") {
    box(-0.03f, -0.5f, 0.06f, 1.0f, {0.55f, 0.4f, 0.15f, c.a});
    for (int i = 0; i < 4; ++i) {
      box(-0.2f, -0.4f + 0.18f * float(i), 0.15f, 0.1f, {0.7f, 0.5f, 0.18f, c.a});
      box(0.05f, -0.4f + 0.18f * float(i), 0.15f, 0.1f, {0.7f, 0.5f, 0.18f, c.a});
    }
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

void UiRenderer::Impl::drawMiniMap(const MiniMap& m, Rect r, float alpha) {
  use(white);
  quad(r, {0.08f, 0.12f, 0.08f, 0.6f * alpha});
  frame(r, 2, {1, 1, 1, 0.8f * alpha});
  const glm::vec2 centre{r.x + r.w / 2, r.y + r.h / 2};
  if (m.zoom > 0) {
    const glm::vec2 perMetre = glm::vec2(r.w, r.h) / m.zoom;
    // World forward (+Z) is up on the map.
    for (auto& b : m.blips())
      disc(centre + glm::vec2(b.offset.x, -b.offset.y) * perMetre, 5, {glm::vec3(b.color), b.color.a * alpha});
  }
  if (const GameObject* target = m.target.get()) {
    // The followed object as an arrow along its heading; a map that turns with it keeps it pointing up.
    glm::vec2 dir{0, -1};
    const glm::vec3 f = target->transform().forward();
    if (!m.rotateWithTarget && f.x * f.x + f.z * f.z > 1e-6f) dir = glm::normalize(glm::vec2(f.x, -f.z));
    const glm::vec2 side{-dir.y, dir.x};
    disc(centre, 9, {0, 0, 0, 0.6f * alpha});
    triangle(centre + dir * 9.0f, centre - dir * 6.0f + side * 6.0f, centre - dir * 6.0f - side * 6.0f, {1, 1, 1, alpha});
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
  engine.forEachObject([&](GameObject& o) {
    const Text* t = o.getComponent<Text>();
    if (!t || !t->enabled() || t->text.empty() || !o.activeInHierarchy() || onCanvas(o)) return;
    glm::vec4 clip = viewProjection * glm::vec4(o.transform().position(), 1.0f);
    if (clip.w <= 0.1f) return;  // behind the camera
    glm::vec2 ndc = glm::vec2(clip) / clip.w;
    if (std::abs(ndc.x) > 1.1f || std::abs(ndc.y) > 1.1f) return;
    drawBubble(*t, {(ndc.x + 1) / 2 * screen.x, (1 - ndc.y) / 2 * screen.y}, zoom);
  });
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
  use(white);
  quad({lo.x - pad, lo.y + shift - pad, hi.x - lo.x + 2 * pad, hi.y - lo.y + 2 * pad}, paper);
  triangle({at.x - tail * 0.6f, at.y - tail}, {at.x + tail * 0.6f, at.y - tail}, at, paper);
  use(font);
  for (auto& q : glyphs) quad({q.p0.x, q.p0.y + shift, q.p1.x - q.p0.x, q.p1.y - q.p0.y}, ink, q.t0, q.t1, 1);
}

void UiRenderer::Impl::drawLabel(const Text& t, Rect r, float alpha, float scale) {
  const glm::vec4 color{glm::vec3(t.color), t.color.a * alpha};
  if (color.a <= 0 || t.text.empty()) return;
  use(font);
  for (auto& q : text.layout(t.text, t.fontSize, t.alignment(), r, scale))
    quad({q.p0.x, q.p0.y, q.p1.x - q.p0.x, q.p1.y - q.p0.y}, color, q.t0, q.t1, 1);
}

UiRenderer::UiRenderer(Engine& engine) : impl_(std::make_unique<Impl>(engine)) {}

UiRenderer::~UiRenderer() {
  impl_->pointers.releaseAll();
  impl_->release();
}

bool UiRenderer::init() { return impl_->init(); }

void UiRenderer::releaseAll() { impl_->pointers.releaseAll(); }

void UiRenderer::draw(int width, int height, const CameraView& view) { impl_->draw(width, height, view); }

bool UiRenderer::pointer(int id, glm::vec2 px, bool down, int width, int height) {
  return impl_->pointers.change(impl_->engine, id, px, down, {float(width), float(height)});
}

}  // namespace wr
