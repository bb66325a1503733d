#include "render/WorldRenderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "core/Engine.hpp"
#include "frontend/SettingsPanel.hpp"
#include "physics/Physics.hpp"
#include "physics/Vehicle.hpp"
#include "render/Models.hpp"
#include "scene/Animation.hpp"
#include "scene/Camera.hpp"
#include "scene/Visuals.hpp"
#include "system/SettingsStore.hpp"

namespace wr {

namespace {

// Toward the sun: high in the south-east of the fields, so shadows fall back and to the side
// of a vehicle driving up the field.
const glm::vec3 sunDirection = glm::normalize(glm::vec3(0.55f, 0.72f, 0.35f));
// The shadow map covers this far around the point the camera looks at.
constexpr float shadowReach = 42.0f;
// Models: plain, swaying in the wind, grass. Each has its own programs, the kind a constant in
// them: a software renderer runs both sides of a branch for every corner and pixel, so one
// program for all would pay for the wheat's sway on every corner and the grass's variation on
// every pixel.
constexpr int kindSolid = 0, kindSways = 1, kindGrass = 2;

// Colour is lit in linear light and written as sRGB by the shaders themselves, so the same
// code works where the framebuffer cannot convert (GLES 3.0, WebGL 2).
const char* commonSource = R"(
precision highp float;
precision highp int;
const vec3 sunLight = vec3(1.8, 1.55, 1.18);
const vec3 skyAmbient = vec3(0.30, 0.38, 0.52);
const vec3 groundAmbient = vec3(0.16, 0.14, 0.09);
const vec3 zenith = vec3(0.05, 0.19, 0.64);
const vec3 horizon = vec3(0.58, 0.69, 0.80);
// Gamma 2 stands in for sRGB's curve: close to it, and far cheaper where GL runs in software.
vec3 toLinear(vec3 c) { return c * c; }
vec3 toSrgb(vec3 c) { return sqrt(clamp(c, 0.0, 1.0)); }
// Value noise on a hash without sin(): software GL spends most of a frame in the pixel shaders,
// and this costs a few multiplies where sin costs a polynomial. The hash of a lattice point p is
// fract((q.x + q.y) * q.z) with q = fract(p.xyx * 0.1031) moved by dot(q, q.yzx + 33.33); for
// q = (a, b, a) that dot is a * (a + 2b + 66.66) + 33.33b, and the four corners around a pixel
// share their two a and two b: worked out together, they cost about half as much.
float noise(vec2 p) {
  vec2 i = floor(p), f = fract(p);
  f = f * f * (3.0 - 2.0 * f);
  vec2 ax = fract(vec2(i.x, i.x + 1.0) * 0.1031), by = fract(vec2(i.y, i.y + 1.0) * 0.1031);
  vec4 a = ax.xyxy, b = by.xxyy;  // the corners i, i + (1, 0), i + (0, 1), i + (1, 1)
  vec4 d = a * (a + 2.0 * b + 66.66) + 33.33 * b;
  vec4 h = fract((a + b + 2.0 * d) * (a + d));
  return mix(mix(h.x, h.y, f.x), mix(h.z, h.w, f.x), f.y);
}
vec3 skyGradient(vec3 dir, vec3 sun) {
  float up = max(dir.y, 0.0);
  vec3 c = mix(horizon, zenith, pow(up, 0.45));
  // The glow round the sun: a sixth power by products, which cost a software GL's corner far
  // less than pow's logarithm and exponential.
  float s = max(dot(dir, sun), 0.0), s2 = s * s;
  c += vec3(1.0, 0.78, 0.5) * (s2 * s2 * s2 * 0.22);
  return c;
}
// How much of that a point this far away takes.
float fogAt(float d) { return 1.0 - exp(-max(d - 45.0, 0.0) * 0.0016); }
// What the distance fades into: the sky just above the horizon in that direction.
vec3 haze(vec3 dir, vec3 sun) { return skyGradient(normalize(vec3(dir.x, max(dir.y, 0.0) * 0.35, dir.z)), sun); }
)";

const char* placeSource = R"(
precision highp float;
precision highp int;
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in mat4 iWorld;
layout(location = 7) in vec4 iColor;
uniform mat4 uViewProj;
uniform float uTime;
// Where the corner is in the world: crops lean with the wind, more the higher they reach.
vec4 place() {
  vec4 w = iWorld * vec4(aPos, 1.0);
  if (uKind == 1) {
    float h = clamp(aPos.y + 0.45, 0.0, 1.5);
    float phase = uTime * 1.7 + w.x * 0.35 + w.z * 0.23;
    w.xz += vec2(sin(phase), 0.5 * cos(phase * 0.73 + 1.3)) * (0.16 * h * h);
  }
  return w;
}
)";

// The light is worked out per corner: the models are faceted, so over a face it is the same
// everywhere, and the pixel shaders (software GL's cost) only add the shadow, the grass's
// variation and, on the ground's wide faces, the distance haze; on anything smaller the haze
// changes too slowly over a face to be worth a pixel's time. SHADOWS is defined for the programs
// that sample the map; without it, a model that is not grass has its colour finished per corner
// (LIT_PER_CORNER) and the pixel shader only writes it.
const char* vertexSource = R"(
uniform mat4 uSunViewProj;
uniform vec3 uSun;
uniform vec3 uEye;
#ifdef LIT_PER_CORNER
out vec3 vColor;
#else
out vec3 vAmbient;
out vec3 vDirect;
out vec3 vHaze;
#if KIND == 2
out vec3 vWorld;
#else
out float vFog;
#endif
#endif
#ifdef SHADOWS
out vec3 vSun;
#endif
void main() {
  vec4 w = place();
  vec3 toEye = uEye - w.xyz;
  // The colour distance fades into changes slowly over a surface.
  vec3 hazeColor = haze(normalize(-toEye), uSun);
  // Through the inverse of the object's scale, so stretched tiles keep their slopes' light.
  vec3 s2 = vec3(dot(iWorld[0].xyz, iWorld[0].xyz), dot(iWorld[1].xyz, iWorld[1].xyz), dot(iWorld[2].xyz, iWorld[2].xyz));
  vec3 n = normalize(mat3(iWorld) * (aNormal / max(s2, vec3(1e-10))));
  // Two-sided, so thin parts and flat tiles light the same from either side.
  if (dot(n, toEye) < 0.0) n = -n;
  vec3 albedo = toLinear(mix(aColor.rgb, aColor.rgb * iColor.rgb, aColor.a));
  if (uKind == 2) albedo = mix(albedo, vec3(dot(albedo, vec3(0.3, 0.6, 0.1))), 0.25);
  vec3 direct = albedo * sunLight * max(dot(n, uSun), 0.0);
  vec3 ambient = albedo * mix(groundAmbient, skyAmbient, n.y * 0.5 + 0.5);
#ifdef LIT_PER_CORNER
  vColor = toSrgb(mix(ambient + direct, hazeColor, fogAt(length(toEye))));
#else
  vAmbient = ambient;
  vDirect = direct;
  vHaze = hazeColor;
#if KIND == 2
  vWorld = w.xyz;
#else
  vFog = fogAt(length(toEye));
#endif
#endif
#ifdef SHADOWS
  // A little toward the sun, so a surface does not shadow itself. The sun's view is
  // orthographic: no division by w.
  vSun = (uSunViewProj * vec4(w.xyz + uSun * 0.06, 1.0)).xyz * 0.5 + 0.5;
#endif
  gl_Position = uViewProj * w;
}
)";

const char* fragmentSource = R"(
out vec4 fragColor;
#ifdef LIT_PER_CORNER
in vec3 vColor;
void main() { fragColor = vec4(vColor, 1.0); }
#else
precision highp sampler2DShadow;
in vec3 vAmbient;
in vec3 vDirect;
in vec3 vHaze;
#if KIND == 2
in vec3 vWorld;
uniform vec3 uEye;
#else
in float vFog;
#endif
#ifdef SHADOWS
in vec3 vSun;
uniform float uTexel;
uniform sampler2DShadow uShadowMap;
// Two filtered taps (each already a 2x2 blend): soft edges, fading out toward the border of the map.
float sunlit(vec3 s) {
  float edge = min(min(s.x, 1.0 - s.x), min(s.y, 1.0 - s.y));
  if (edge <= 0.0 || s.z >= 1.0) return 1.0;
  vec2 t = vec2(uTexel * 0.75, -uTexel * 0.25);
  float sum = texture(uShadowMap, vec3(s.xy + t, s.z)) + texture(uShadowMap, vec3(s.xy - t, s.z));
  return mix(1.0, sum * 0.5, smoothstep(0.0, 0.06, edge));
}
#endif
void main() {
  vec3 c = vAmbient;
#ifdef SHADOWS
  if (vDirect.r + vDirect.g > 0.0) c += vDirect * sunlit(vSun);
#else
  c += vDirect;
#endif
#if KIND == 2
  vec2 p = vWorld.xz;
  c *= mix(0.62, 1.25, 0.6 * noise(p * 0.045) + 0.4 * noise(p * 0.37));
  c = mix(c, c * vec3(1.35, 1.1, 0.55), 0.55 * smoothstep(0.58, 0.9, noise(p * 0.011 + 7.0)));
  float fog = fogAt(length(uEye - vWorld));
#else
  float fog = vFog;
#endif
  c = mix(c, vHaze, fog);
  fragColor = vec4(toSrgb(c), 1.0);
}
#endif
)";

const char* depthVertexSource = R"(
void main() { gl_Position = uViewProj * place(); }
)";

const char* depthFragmentSource = R"(
precision mediump float;
void main() {}
)";

// A triangle over the whole screen at the far plane: the sky shows wherever nothing else is.
const char* skyVertexSource = R"(
uniform mat4 uInverse;
out vec4 vFar;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  // The point on the far plane behind each pixel: linear over the screen, so it is worked out
  // at the corners only.
  vFar = uInverse * vec4(p, 1.0, 1.0);
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

const char* skyFragmentSource = R"(
in vec4 vFar;
uniform vec3 uEye;
uniform vec3 uSun;
uniform float uTime;
out vec4 fragColor;
float clouds(vec2 p) {
  float v = 0.0, a = 0.55;
  for (int i = 0; i < 4; ++i) {
    v += a * noise(p);
    p = p * 2.03 + vec2(17.1, 5.3);
    a *= 0.5;
  }
  return v;
}
void main() {
  vec3 dir = normalize(vFar.xyz / vFar.w - uEye);
  vec3 c = skyGradient(dir, uSun);
  float toward = dot(dir, uSun);
  c += vec3(1.0, 0.9, 0.72) * smoothstep(0.9990, 0.9996, toward) * 3.0;
  if (dir.y > 0.01) {  // below, the clouds' cover is nil
    vec2 p = dir.xz / (dir.y + 0.15) * 1.3 + vec2(uTime * 0.006, uTime * 0.002);
    float cover = smoothstep(0.56, 0.82, clouds(p)) * smoothstep(0.01, 0.22, dir.y);
    vec3 cloud = mix(vec3(0.78, 0.82, 0.9), vec3(1.05, 1.0, 0.94), smoothstep(0.3, 0.0, dir.y) * 0.5 + 0.5 * max(toward, 0.0));
    c = mix(c, cloud, cover * 0.85);
  }
  fragColor = vec4(toSrgb(c), 1.0);
}
)";

// Soft round puffs that face the camera (dust, spray, smoke).
const char* puffVertexSource = R"(
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 iPlace;
layout(location = 2) in vec4 iColor;
uniform mat4 uViewProj;
uniform vec3 uRight;
uniform vec3 uUp;
out vec2 vCorner;
out vec4 vColor;
void main() {
  vCorner = aCorner;
  vColor = iColor;
  gl_Position = uViewProj * vec4(iPlace.xyz + (uRight * aCorner.x + uUp * aCorner.y) * iPlace.w, 1.0);
}
)";

const char* puffFragmentSource = R"(
in vec2 vCorner;
in vec4 vColor;
uniform vec3 uSun;
out vec4 fragColor;
void main() {
  float r = dot(vCorner, vCorner);
  if (r >= 1.0) discard;
  float a = vColor.a * (1.0 - r) * (1.0 - r);
  vec3 c = toLinear(vColor.rgb) * (sunLight * (0.45 + 0.3 * uSun.y) + skyAmbient);
  fragColor = vec4(toSrgb(c), a);
}
)";

std::string withCommon(const char* a, const char* b = "") { return std::string(commonSource) + a + b; }
std::string kindDefine(int kind) {
  const std::string k = std::to_string(kind);
  return "#define KIND " + k + "\nconst int uKind = " + k + ";\n";
}

// A walking animal bobs; its model has no bones, so the gait shows as a small hop.
bool walks(const std::string& name) {
  for (const char* gait : {"alk", "run", "Run", "rot"})
    if (name.find(gait) != std::string::npos) return true;
  return false;
}

bool walking(const GameObject& o) {
  if (auto* a = o.getComponent<Animator>(); a && a->isActiveAndEnabled() && walks(a->state())) return true;
  auto* c = o.getComponent<ClipAnimation>();
  return c && c->isActiveAndEnabled() && c->isPlaying() && walks(c->clip);
}

// The animation may sit on the model's object or on the animal that carries it.
bool moving(const GameObject& o) { return walking(o) || (o.parent() && walking(*o.parent())); }

float bob(const GameObject& o, double time) { return moving(o) ? 0.06f * float(std::abs(std::sin(time * 6.0))) : 0.0f; }

}  // namespace

WorldRenderer::~WorldRenderer() {
  for (auto& [m, mesh] : meshes_) {
    glDeleteBuffers(1, &mesh.vbo);
    glDeleteBuffers(1, &mesh.ebo);
    glDeleteVertexArrays(1, &mesh.vao);
  }
  GLuint buffers[] = {instances_, puffQuad_, puffBuffer_};
  for (GLuint b : buffers)
    if (b) glDeleteBuffers(1, &b);
  GLuint arrays[] = {skyVao_, puffVao_};
  for (GLuint a : arrays)
    if (a) glDeleteVertexArrays(1, &a);
  for (GLuint p : {skyProgram_, puffProgram_})
    if (p) glDeleteProgram(p);
  for (int kind = 0; kind < kinds; ++kind)
    for (GLuint p : {programs_[0][kind], programs_[1][kind], depthPrograms_[kind]})
      if (p) glDeleteProgram(p);
  if (shadowMap_) glDeleteTextures(1, &shadowMap_);
  if (shadowFbo_) glDeleteFramebuffers(1, &shadowFbo_);
  if (msaaFbo_) glDeleteFramebuffers(1, &msaaFbo_);
  GLuint targets[] = {msaaColor_, msaaDepth_};
  for (GLuint t : targets)
    if (t) glDeleteRenderbuffers(1, &t);
}

namespace {
// Finds the uniforms every program of the instanced world shares.
template <class U>
U locate(GLuint program) {
  U u;
  u.viewProj = glGetUniformLocation(program, "uViewProj");
  u.sunViewProj = glGetUniformLocation(program, "uSunViewProj");
  u.eye = glGetUniformLocation(program, "uEye");
  u.time = glGetUniformLocation(program, "uTime");
  u.shadowMap = glGetUniformLocation(program, "uShadowMap");
  u.sun = glGetUniformLocation(program, "uSun");
  u.texel = glGetUniformLocation(program, "uTexel");
  return u;
}

int kindOf(const Model& m) { return m.sways ? kindSways : m.grassy ? kindGrass : kindSolid; }

float largestScale(const glm::mat4& w) {
  return std::sqrt(std::max({glm::dot(glm::vec3(w[0]), glm::vec3(w[0])), glm::dot(glm::vec3(w[1]), glm::vec3(w[1])),
                             glm::dot(glm::vec3(w[2]), glm::vec3(w[2]))}));
}

template <class I>
float distance2(const I& in, glm::vec3 eye) {
  glm::vec3 d = glm::vec3(in.world[3]) - eye;
  return glm::dot(d, d);
}

// How the screen winds a face that is wound outward and turned toward the eye: a left-handed
// camera mirrors it.
GLenum frontFace(const glm::mat4& vp, glm::vec3 eye, glm::vec3 center) {
  glm::vec3 ahead = center - eye;
  if (glm::dot(ahead, ahead) < 1e-8f) return GL_CCW;
  glm::vec3 f = glm::normalize(ahead);
  glm::vec3 r = glm::normalize(glm::cross(f, std::abs(f.y) > 0.99f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0)));
  glm::vec3 u = glm::cross(r, f);  // (r, u) winds toward the eye: its normal is -f
  glm::vec3 at = eye + f * 10.0f;
  auto screen = [&](glm::vec3 p) {
    glm::vec4 c = vp * glm::vec4(p, 1);
    return glm::vec2(c) / c.w;
  };
  glm::vec2 a = screen(at), b = screen(at + r) - a, c = screen(at + u) - a;
  return b.x * c.y - b.y * c.x >= 0 ? GL_CCW : GL_CW;
}

// The view's six planes, from its view-projection matrix, pointing inward.
struct Frustum {
  glm::vec4 planes[6];
  explicit Frustum(const glm::mat4& m) {
    glm::mat4 t = glm::transpose(m);
    for (int i = 0; i < 3; ++i) {
      planes[2 * i] = t[3] + t[i];
      planes[2 * i + 1] = t[3] - t[i];
    }
    for (glm::vec4& p : planes) p /= glm::length(glm::vec3(p));
  }
  bool sees(glm::vec3 centre, float radius) const {
    for (const glm::vec4& p : planes)
      if (glm::dot(glm::vec3(p), centre) + p.w < -radius) return false;
    return true;
  }
};
}  // namespace

bool WorldRenderer::init(std::string& error) {
  for (int kind : {kindSolid, kindSways, kindGrass}) {
    for (int shadowed : {0, 1}) {
      std::string define = (shadowed            ? "#define SHADOWS 1\n"
                            : kind != kindGrass ? "#define LIT_PER_CORNER 1\n"
                                                : "") +
                           kindDefine(kind);
      GLuint& program = programs_[shadowed][kind];
      program = buildProgram((define + withCommon(placeSource, vertexSource)).c_str(),
                             (define + withCommon(fragmentSource)).c_str(), error);
      if (!program) return false;
      lit_[shadowed][kind] = locate<Uniforms>(program);
    }
    depthPrograms_[kind] =
        buildProgram((kindDefine(kind) + placeSource + depthVertexSource).c_str(), depthFragmentSource, error);
    if (!depthPrograms_[kind]) return false;
    depth_[kind] = locate<Uniforms>(depthPrograms_[kind]);
  }
  skyProgram_ = buildProgram(skyVertexSource, withCommon(skyFragmentSource).c_str(), error);
  if (!skyProgram_) return false;
  skyInverse_ = glGetUniformLocation(skyProgram_, "uInverse");
  skyEye_ = glGetUniformLocation(skyProgram_, "uEye");
  skyTime_ = glGetUniformLocation(skyProgram_, "uTime");
  skySun_ = glGetUniformLocation(skyProgram_, "uSun");
  puffProgram_ = buildProgram(puffVertexSource, withCommon(puffFragmentSource).c_str(), error);
  if (!puffProgram_) return false;
  puffViewProj_ = glGetUniformLocation(puffProgram_, "uViewProj");
  puffRight_ = glGetUniformLocation(puffProgram_, "uRight");
  puffUp_ = glGetUniformLocation(puffProgram_, "uUp");
  puffSun_ = glGetUniformLocation(puffProgram_, "uSun");
  glGenBuffers(1, &instances_);
  glGenVertexArrays(1, &skyVao_);

  // The puffs: one quad, instanced.
  const float corners[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
  glGenVertexArrays(1, &puffVao_);
  glGenBuffers(1, &puffQuad_);
  glGenBuffers(1, &puffBuffer_);
  glBindVertexArray(puffVao_);
  glBindBuffer(GL_ARRAY_BUFFER, puffQuad_);
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
  glBindBuffer(GL_ARRAY_BUFFER, puffBuffer_);
  for (GLuint loc : {1u, 2u}) {
    glEnableVertexAttribArray(loc);
    glVertexAttribDivisor(loc, 1);
    glVertexAttribPointer(loc, 4, GL_FLOAT, GL_FALSE, sizeof(Puff),
                          reinterpret_cast<void*>((loc - 1) * sizeof(glm::vec4)));
  }
  glBindVertexArray(0);

  // The sun's depth map; a driver without one draws without shadows.
  glGenTextures(1, &shadowMap_);
  glBindTexture(GL_TEXTURE_2D, shadowMap_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadowSize_, shadowSize_, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
               nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &shadowFbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowMap_, 0);
  GLenum none = GL_NONE;
  glDrawBuffers(1, &none);
  glReadBuffer(GL_NONE);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    engine_.log().write("window: the driver cannot draw a shadow map; drawing without shadows");
    glDeleteFramebuffers(1, &shadowFbo_);
    shadowFbo_ = 0;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glGetIntegerv(GL_MAX_SAMPLES, &samples_);
  samples_ = std::min(samples_, 4);
  // A software rasteriser pays for every sample of every pixel: there antialiasing would cost
  // more than all the rest of the frame, so it draws without.
  auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  std::string_view name = renderer ? renderer : "";
  for (std::string_view software : {"llvmpipe", "softpipe", "swrast", "SwiftShader"})
    if (name.find(software) != std::string_view::npos) {
      engine_.log().write("window: " + std::string(name) + " draws in software; no antialiasing");
      samples_ = 0;
    }
  readQuality();
  return true;
}

// Each corner is sent once and the triangles index it: GL then shades a corner that faces
// share once rather than once per triangle.
const WorldRenderer::Mesh& WorldRenderer::mesh(const Model& m) {
  auto [it, fresh] = meshes_.try_emplace(&m);
  if (!fresh) return it->second;
  Mesh& g = it->second;
  std::vector<ModelVertex> corners;
  std::vector<GLuint> indices;
  std::unordered_map<std::string_view, GLuint> seen;
  for (const ModelVertex& v : m.vertices) {
    std::string_view key(reinterpret_cast<const char*>(&v), sizeof v);
    // Keyed on the model's own copy of the corner, which stays put meanwhile.
    auto [at, added] = seen.try_emplace(key, GLuint(corners.size()));
    if (added) corners.push_back(v);
    indices.push_back(at->second);
  }
  if (&m == &land_) landIndices_ = indices;
  glGenVertexArrays(1, &g.vao);
  glGenBuffers(1, &g.vbo);
  glGenBuffers(1, &g.ebo);
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(corners.size() * sizeof(ModelVertex)), corners.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(GLuint)), indices.data(), GL_STATIC_DRAW);
  auto attrib = [](GLuint loc, int n, size_t offset) {
    glEnableVertexAttribArray(loc);
    glVertexAttribPointer(loc, n, GL_FLOAT, GL_FALSE, sizeof(ModelVertex), reinterpret_cast<void*>(offset));
  };
  attrib(0, 3, offsetof(ModelVertex, position));
  attrib(1, 3, offsetof(ModelVertex, normal));
  attrib(2, 4, offsetof(ModelVertex, color));
  for (GLuint loc = 3; loc < 8; ++loc) {
    glEnableVertexAttribArray(loc);
    glVertexAttribDivisor(loc, 1);
  }
  glBindVertexArray(0);
  g.count = GLsizei(indices.size());
  for (const ModelVertex& v : corners) g.radius = std::max(g.radius, glm::length(v.position));
  return g;
}

void WorldRenderer::gather() {
  for (auto& [key, list] : groups_) list.clear();
  ++frame_;
  double time = engine_.time();  // game time: a paused game holds its animals and dust still
  glm::vec2 lo(1e9f), hi(-1e9f);
  engine_.forEachObject([&](GameObject& o) {
    if (!o.activeInHierarchy()) return;
    auto* r = o.getComponent<MeshRenderer>();
    if (!r || !r->enabled()) return emitFrom(o, nullptr);
    const Material* mat = r->material.get();
    const Model& m = model(r->mesh.str(), mat ? std::string_view(mat->name) : std::string_view());
    glm::mat4 world = o.transform().worldMatrix();
    glm::vec4 color = mat ? mat->color : glm::vec4(0.8f, 0.8f, 0.8f, 1);
    if (m.postEvery > 0) addPosts(o, m, world, color);
    if (!m.wheels.empty()) addWheels(o, m, world);
    if (!m.legs.empty()) addLegs(o, m, world, color, time);
    if (m.fitsCollider)
      if (auto* box = o.getComponent<BoxCollider>()) world = glm::scale(glm::translate(world, box->center), box->size);
    if (float b = bob(o, time); b > 0 && m.legs.empty()) world = glm::translate(glm::mat4(1), {0, b, 0}) * world;
    if (m.sways) noteWheat(o, world);
    if (m.grassy) {
      // The scene's own ground: the land beyond stays level up to its edges.
      for (float x : {-0.5f, 0.5f})
        for (float z : {-0.5f, 0.5f}) {
          glm::vec4 c = world * glm::vec4(x, 0, z, 1);
          lo = glm::min(lo, glm::vec2(c.x, c.z));
          hi = glm::max(hi, glm::vec2(c.x, c.z));
        }
      landColor_ = color;
    }
    groups_[{&m, mat}].push_back({world, color});
    emitFrom(o, r);
  });
  // Objects gone or hidden start rolling afresh when they show again.
  std::erase_if(rolls_, [this](const auto& r) { return r.second.frame != frame_; });
  if (lo.x > hi.x) lo = glm::vec2(-150), hi = glm::vec2(150);  // no ground: level around the origin
  glm::vec4 flat(lo, hi);
  if (land_.vertices.empty() || glm::any(glm::greaterThan(glm::abs(flat - landFlat_), glm::vec4(1.0f))))
    buildLand(flat);
  groups_[{&land_, nullptr}].push_back({glm::mat4(1), landColor_});
  addStubble();
  addRowEnds();
  gatherPuffs();
}

// Posts of a fixed size along the fence's longer side, however long the fence is.
void WorldRenderer::addPosts(const GameObject& o, const Model& m, const glm::mat4& world, glm::vec4 color) {
  auto* box = o.getComponent<BoxCollider>();
  glm::vec3 size = box ? box->size : glm::vec3(1);
  glm::mat4 at = glm::translate(world, box ? box->center : glm::vec3(0));
  bool alongX = size.x >= size.z;
  float length = alongX ? size.x : size.z;
  int gaps = std::max(1, int(std::round(length / m.postEvery)));
  auto& list = groups_[{&model("fencepost"), nullptr}];
  for (int i = 0; i <= gaps; ++i) {
    float s = -length / 2 + length * float(i) / float(gaps);
    glm::vec3 offset = alongX ? glm::vec3(s, 0, 0) : glm::vec3(0, 0, s);
    list.push_back({glm::scale(glm::translate(at, offset), {0.16f, size.y, 0.16f}), color});
  }
}

// Each wheel turns by the distance its object rolled forward over the wheel's radius.
void WorldRenderer::addWheels(const GameObject& o, const Model& m, const glm::mat4& world) {
  glm::vec3 pos = o.transform().position();
  auto [it, fresh] = rolls_.try_emplace(&o, Roll{pos, 0, frame_});
  Roll& roll = it->second;
  glm::vec3 moved = pos - roll.last;
  // A jump (a new level placing the vehicle) is not rolling.
  if (!fresh && glm::length(moved) < 5.0f) {
    roll.distance += glm::dot(moved, o.transform().forward());
    double dt = engine_.time() - roll.time;
    if (dt > 0) roll.speed = glm::mix(roll.speed, glm::length(moved) / float(dt), 0.2f);
  }
  roll.time = engine_.time();
  roll.last = pos;
  roll.frame = frame_;
  auto& list = groups_[{&model("wheel"), nullptr}];
  for (const Wheel& w : m.wheels) {
    glm::mat4 at = glm::rotate(glm::translate(world, w.centre), roll.distance / w.radius, {1, 0, 0});
    list.push_back({glm::scale(at, {w.width, w.radius, w.radius}), glm::vec4(1)});
  }
}

// Legs hang from their hips and swing while the animal (or person) walks; standing, they hang straight.
void WorldRenderer::addLegs(const GameObject& o, const Model& m, const glm::mat4& world, glm::vec4 color, double time) {
  bool walks = moving(o);
  const Model& legModel = model("leg");
  for (const Leg& leg : m.legs) {
    glm::mat4 at = glm::rotate(glm::translate(world, leg.hip), legSwing(leg, time, walks), {1, 0, 0});
    glm::vec4 tint = glm::mix(leg.color, leg.color * color, leg.color.a);
    groups_[{&legModel, nullptr}].push_back({glm::scale(at, {leg.width, leg.length, leg.width}), {glm::vec3(tint), 1}});
  }
}

// Each playing effect streams soft puffs from its object; a driving tractor smokes from its
// exhaust. The puffs stay where they were born, so a moving implement leaves a trail. Called on
// the same walk of the scene as the models, after an object's wheels have rolled.
void WorldRenderer::emitFrom(GameObject& o, const MeshRenderer* r) {
  if (auto* p = o.getComponent<ParticleEffect>(); p && p->isPlaying()) {
    glm::vec3 at = o.transform().position();
    // Water sprays fine and falls; dust billows up from the ground.
    bool water = p->color.b > p->color.r;
    emit(p, at, water ? glm::vec3(0, 0.3f, 0) : glm::vec3(0, 0.9f, 0), std::min(p->rate, 32.0f), water ? 0.9f : 1.6f,
         water ? 0.45f : 1.1f, glm::vec4(glm::vec3(p->color), water ? 0.35f : 0.5f));
  }
  if (!r) return;
  const Model& m = model(r->mesh.str());
  if (m.exhausts.empty()) return;
  auto* v = o.getComponent<Vehicle>();
  auto roll = rolls_.find(&o);
  float speed = roll != rolls_.end() ? roll->second.speed : 0.0f;
  if (!(v && std::abs(v->throttle()) > 0.01f) && speed < 0.3f) return;
  glm::mat4 world = o.transform().worldMatrix();
  for (size_t i = 0; i < m.exhausts.size(); ++i)
    emit(reinterpret_cast<const char*>(&o) + i + 1, glm::vec3(world * glm::vec4(m.exhausts[i], 1)),
         glm::vec3(0, 1.3f, 0), 14.0f, 1.8f, 0.8f, glm::vec4(0.32f, 0.31f, 0.3f, 0.42f));
}

// The live puffs of every effect still playing this frame.
void WorldRenderer::gatherPuffs() {
  puffs_.clear();
  for (auto it = emitters_.begin(); it != emitters_.end();) {
    Emitter& e = it->second;
    if (e.frame != frame_) {  // its effect stopped: the rest of its puffs go too
      it = emitters_.erase(it);
      continue;
    }
    for (const Particle& q : e.particles) {
      float t = q.age / q.life;
      puffs_.push_back(
          {glm::vec4(q.at, q.size * (0.35f + 0.65f * std::sqrt(t))), glm::vec4(e.color, e.opacity * (1.0f - t))});
    }
    ++it;
  }
}

void WorldRenderer::emit(const void* key, glm::vec3 at, glm::vec3 drift, float rate, float life, float size,
                         glm::vec4 color) {
  Emitter& e = emitters_[key];
  double now = engine_.time();
  float dt = e.last < 0 ? 0.0f : float(std::clamp(now - e.last, 0.0, 0.1));
  e.last = now;
  e.frame = frame_;
  e.color = glm::vec3(color);
  e.opacity = color.a;
  for (Particle& q : e.particles) {
    q.age += dt;
    q.at += q.velocity * dt;
    q.velocity *= 1.0f - std::min(1.0f, 1.5f * dt);
  }
  std::erase_if(e.particles, [](const Particle& q) { return q.age >= q.life; });
  e.owed += rate * dt;
  auto random = [this] {
    seed_ = seed_ * 1664525u + 1013904223u;
    return float(seed_ >> 8) / float(1u << 24) * 2.0f - 1.0f;
  };
  for (; e.owed >= 1.0f; e.owed -= 1.0f) {
    glm::vec3 spread(random(), random() * 0.3f, random());
    e.particles.push_back({at + spread * 0.3f, drift * (0.7f + 0.3f * random()) + spread * glm::vec3(0.6f, 0.2f, 0.6f),
                           0.0f, life * (0.8f + 0.2f * random()), size * (0.8f + 0.2f * random())});
  }
}

// A crop's tiles are drawn without the ends of their rows, which lie inside the next tile;
// where no tile continues a row, its end is drawn apart (turned half round at -Z).
void WorldRenderer::addRowEnds() {
  for (auto& [key, list] : groups_) {
    const Model* ends = key.first->ends;
    if (!ends) continue;
    if (list.empty()) {
      rows_.erase(key);
      continue;
    }
    Rows& rows = rows_[key];
    const bool same = rows.tiles.size() == list.size() &&
                      std::memcmp(rows.tiles.data(), list.data(), list.size() * sizeof(Instance)) == 0;
    if (!same) {
      rows.tiles = list;
      rows.ends.clear();
      float lo = 1e30f, hi = -1e30f;
      for (const ModelVertex& v : key.first->vertices) lo = std::min(lo, v.position.z), hi = std::max(hi, v.position.z);
      std::vector<glm::mat4> worlds;
      worlds.reserve(list.size());
      for (const Instance& in : list) worlds.push_back(in.world);
      const std::vector<RowEnds> found = rowEnds(worlds, hi - lo);
      for (size_t i = 0; i < list.size(); ++i) {
        if (!found[i].ahead) rows.ends.push_back(list[i]);
        if (!found[i].behind) {
          Instance turned = list[i];
          turned.world[0] = -turned.world[0];
          turned.world[2] = -turned.world[2];
          rows.ends.push_back(turned);
        }
      }
    }
    auto& out = groups_[{ends, key.second}];
    out.insert(out.end(), rows.ends.begin(), rows.ends.end());
  }
}

// A harvested tile's place, remembered from when it still grew.
void WorldRenderer::noteWheat(const GameObject& o, const glm::mat4& world) {
  sown_[&o] = {Handle<GameObject>(const_cast<GameObject*>(&o)), Handle<GameObject>(o.parent()), world};
}

void WorldRenderer::addStubble() {
  std::erase_if(sown_, [this](const auto& kv) {
    if (kv.second.tile.get()) return false;
    stubble_.push_back({kv.second.field, kv.second.world});  // gone: it was harvested
    return true;
  });
  std::erase_if(stubble_, [](const Stubble& s) { return !s.field.get(); });
  if (stubble_.empty()) return;
  auto& list = groups_[{&model("stubble"), nullptr}];
  for (const Stubble& s : stubble_)
    if (s.field->activeInHierarchy()) list.push_back({s.world, glm::vec4(1)});
}

// Rolling land from the scene ground's edges out to the horizon: level where the game is
// played, rising gently into hills beyond. Drawing only: no collider follows it.
void WorldRenderer::buildLand(glm::vec4 flat) {
  landFlat_ = flat;
  glm::vec2 lo(flat.x, flat.y), hi(flat.z, flat.w), mid = (lo + hi) * 0.5f, half = (hi - lo) * 0.5f;
  auto axis = [](float c, float h) {
    std::vector<float> v;
    for (int k = 0; k <= 4; ++k) v.push_back(c - h + 2 * h * float(k) / 4);
    for (float d = 0; d < 2600;) {
      d += 12 + 0.12f * d;  // rows widen with distance: far land is seen edge-on
      v.push_back(c + h + d);
      v.push_back(c - h - d);
    }
    std::sort(v.begin(), v.end());
    return v;
  };
  auto height = [&](float x, float z) {
    glm::vec2 out = glm::max(glm::abs(glm::vec2(x, z) - mid) - half, glm::vec2(0));
    float d = glm::length(out);
    float rise = glm::smoothstep(10.0f, 180.0f, d);
    float hills = 0.5f + 0.25f * std::sin(x * 0.012f + 0.8f * std::sin(z * 0.007f)) +
                  0.25f * std::sin(z * 0.015f + 1.7f + 0.5f * std::sin(x * 0.009f));
    return -0.06f + rise * (2.0f + 24.0f * hills * hills + 0.01f * d);
  };
  auto corner = [&](float x, float z) {
    float e = 2.0f;
    glm::vec3 n =
        glm::normalize(glm::vec3(height(x - e, z) - height(x + e, z), 2 * e, height(x, z - e) - height(x, z + e)));
    return ModelVertex{{x, height(x, z), z}, n, {1, 1, 1, 1}};
  };
  std::vector<float> xs = axis(mid.x, half.x), zs = axis(mid.y, half.y);
  land_.vertices.clear();
  land_.castsShadow = false;
  land_.grassy = true;
  land_.twoSided = true;  // wound facing down; lit by its corners' own normals
  landBlocks_.clear();
  constexpr size_t block = 4;
  for (size_t bi = 0; bi + 1 < xs.size(); bi += block)
    for (size_t bj = 0; bj + 1 < zs.size(); bj += block) {
      LandBlock b{glm::vec3(0), 0, land_.vertices.size(), 0};
      glm::vec3 low(1e30f), high(-1e30f);
      for (size_t i = bi; i < std::min(bi + block, xs.size() - 1); ++i)
        for (size_t j = bj; j < std::min(bj + block, zs.size() - 1); ++j) {
          // Under the scene's own ground the land would only be drawn over.
          if (xs[i] >= lo.x && xs[i + 1] <= hi.x && zs[j] >= lo.y && zs[j + 1] <= hi.y) continue;
          ModelVertex a = corner(xs[i], zs[j]), b = corner(xs[i + 1], zs[j]), c = corner(xs[i + 1], zs[j + 1]),
                      d = corner(xs[i], zs[j + 1]);
          for (const ModelVertex& v : {a, b, c, a, c, d}) {
            land_.vertices.push_back(v);
            low = glm::min(low, v.position);
            high = glm::max(high, v.position);
          }
        }
      b.count = land_.vertices.size() - b.first;
      if (!b.count) continue;
      b.centre = (low + high) * 0.5f;
      b.radius = glm::length(high - low) * 0.5f;
      landBlocks_.push_back(b);
    }
  landIndices_.clear();
  landShown_.clear();
  if (auto it = meshes_.find(&land_); it != meshes_.end()) {
    glDeleteBuffers(1, &it->second.vbo);
    glDeleteBuffers(1, &it->second.ebo);
    glDeleteVertexArrays(1, &it->second.vao);
    meshes_.erase(it);
  }
}

// The land's blocks in view into its index buffer, sent again only when that set changes.
void WorldRenderer::showLand(const glm::mat4& viewProj) {
  Mesh& m = const_cast<Mesh&>(mesh(land_));
  const Frustum frustum(viewProj);
  shownScratch_.clear();
  for (const LandBlock& b : landBlocks_)
    if (frustum.sees(b.centre, b.radius))
      shownScratch_.insert(shownScratch_.end(), landIndices_.begin() + std::ptrdiff_t(b.first),
                           landIndices_.begin() + std::ptrdiff_t(b.first + b.count));
  if (shownScratch_ == landShown_ && m.count == GLsizei(landShown_.size())) return;
  landShown_.swap(shownScratch_);
  glBindVertexArray(m.vao);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ebo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(landShown_.size() * sizeof(GLuint)), landShown_.data(),
               GL_DYNAMIC_DRAW);
  glBindVertexArray(0);
  m.count = GLsizei(landShown_.size());
}

void WorldRenderer::drawGroup(const Mesh& m, size_t first, size_t count) {
  if (!m.count) return;
  glBindVertexArray(m.vao);
  glBindBuffer(GL_ARRAY_BUFFER, instances_);
  size_t base = first * sizeof(Instance);
  for (GLuint c = 0; c < 4; ++c)
    glVertexAttribPointer(3 + c, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                          reinterpret_cast<void*>(base + c * sizeof(glm::vec4)));
  glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                        reinterpret_cast<void*>(base + offsetof(Instance, color)));
  glDrawElementsInstanced(GL_TRIANGLES, m.count, GL_UNSIGNED_INT, nullptr, GLsizei(count));
  ++drawCalls_;
}

// Closed models without the faces turned away (`front`: how the view winds the faces toward it).
void WorldRenderer::drawGroups(const std::vector<Drawn>& groups, GLenum front, const GLuint (&programs)[kinds]) {
  glFrontFace(front);
  GLuint current = 0;
  for (const Drawn& d : groups) {
    if (!d.count) continue;
    if (GLuint p = programs[kindOf(*d.model)]; p != current) glUseProgram(current = p);
    if (!d.model->twoSided && !d.mirrored)
      glEnable(GL_CULL_FACE);
    else
      glDisable(GL_CULL_FACE);
    drawGroup(mesh(*d.model), d.first, d.count);
  }
  glDisable(GL_CULL_FACE);
  glFrontFace(GL_CCW);
}

// The quality the player chose, looked up now and then so a change shows without a restart.
void WorldRenderer::readQuality() {
  qualityRead_ = frame_;
  high_ = engine_.store().getInt(SettingsPanel::qualityKey, SettingsPanel::qualityDefault) != 0;
}

// The multisampled target the world is drawn into at high quality; false draws straight to
// the window.
bool WorldRenderer::fitTargets(int width, int height) {
  if (!high_ || msaaBroken_ || samples_ < 2) return false;
  if (msaaFbo_ && width == msaaWidth_ && height == msaaHeight_) return true;
  if (!msaaFbo_) {
    glGenFramebuffers(1, &msaaFbo_);
    glGenRenderbuffers(1, &msaaColor_);
    glGenRenderbuffers(1, &msaaDepth_);
  }
  msaaWidth_ = width, msaaHeight_ = height;
  glBindRenderbuffer(GL_RENDERBUFFER, msaaColor_);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, GL_RGBA8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, msaaDepth_);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, GL_DEPTH_COMPONENT24, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaColor_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msaaDepth_);
  bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!ok) {
    msaaBroken_ = true;
    engine_.log().write("window: the driver cannot antialias the world; drawing without");
  }
  return ok;
}

// The sun's view of the play area around where the camera looks: the groups that cast, only
// their instances near enough to matter, into the depth map.
void WorldRenderer::drawShadows(const CameraView& view, glm::mat4& sunViewProj) {
  glm::vec3 focus = view.center;
  glm::mat4 sunView = glm::lookAt(focus + sunDirection * 150.0f, focus, glm::vec3(0, 1, 0));
  glm::mat4 ortho = glm::ortho(-shadowReach, shadowReach, -shadowReach, shadowReach, 1.0f, 320.0f);
  // Snapped to whole texels, so edges do not crawl as the camera moves.
  glm::vec2 origin = glm::vec2(ortho * sunView * glm::vec4(0, 0, 0, 1)) * float(shadowSize_ / 2);
  glm::vec2 shift = (glm::round(origin) - origin) / float(shadowSize_ / 2);
  ortho[3][0] += shift.x;
  ortho[3][1] += shift.y;
  sunViewProj = ortho * sunView;

  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  glViewport(0, 0, shadowSize_, shadowSize_);
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.5f, 3.0f);
  for (int kind = 0; kind < kinds; ++kind) {
    glUseProgram(depthPrograms_[kind]);
    glUniformMatrix4fv(depth_[kind].viewProj, 1, GL_FALSE, glm::value_ptr(sunViewProj));
    glUniform1f(depth_[kind].time, float(engine_.time()));
  }
  // The nearest surface the sun sees of a closed model is one it faces: the faces turned away
  // would not change the map.
  drawGroups(shadowRanges_, frontFace(sunViewProj, focus + sunDirection * 150.0f, focus), depthPrograms_);
  glDisable(GL_POLYGON_OFFSET_FILL);
}

void WorldRenderer::drawSky(const glm::mat4& viewProj, const CameraView& view) {
  glUseProgram(skyProgram_);
  glm::mat4 inverse = glm::inverse(viewProj);
  glUniformMatrix4fv(skyInverse_, 1, GL_FALSE, glm::value_ptr(inverse));
  glUniform3fv(skyEye_, 1, glm::value_ptr(view.eye));
  glUniform3fv(skySun_, 1, glm::value_ptr(sunDirection));
  glUniform1f(skyTime_, float(std::fmod(engine_.time(), 10000.0)));
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  glBindVertexArray(skyVao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++drawCalls_;
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LESS);
}

// Puffs after everything solid, farthest first, blended over what they drift in front of.
void WorldRenderer::drawParticles(const glm::mat4& viewProj, const CameraView& view) {
  if (puffs_.empty()) return;
  glm::vec3 eye = view.eye;
  std::sort(puffs_.begin(), puffs_.end(), [&](const Puff& a, const Puff& b) {
    return glm::distance(glm::vec3(a.place), eye) > glm::distance(glm::vec3(b.place), eye);
  });
  glm::mat4 v = view.view();
  glm::vec3 right(v[0][0], v[1][0], v[2][0]), up(v[0][1], v[1][1], v[2][1]);
  glUseProgram(puffProgram_);
  glUniformMatrix4fv(puffViewProj_, 1, GL_FALSE, glm::value_ptr(viewProj));
  glUniform3fv(puffRight_, 1, glm::value_ptr(right));
  glUniform3fv(puffUp_, 1, glm::value_ptr(up));
  glUniform3fv(puffSun_, 1, glm::value_ptr(sunDirection));
  glBindBuffer(GL_ARRAY_BUFFER, puffBuffer_);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(puffs_.size() * sizeof(Puff)), puffs_.data(), GL_STREAM_DRAW);
  glBindVertexArray(puffVao_);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  glDrawArraysInstanced(GL_TRIANGLES, 0, 6, GLsizei(puffs_.size()));
  ++drawCalls_;
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}

void WorldRenderer::draw(int width, int height, const CameraView& view) {
  if (frame_ - qualityRead_ >= 30) readQuality();
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);

  gather();
  glm::mat4 vp = view.projection(float(width) / float(height > 0 ? height : 1)) * view.view();
  bool shadows = high_ && shadowFbo_;
  // This frame's instances in view, nearest first, so that what stands in front fills the
  // depth buffer before what it hides is shaded; then those the sun's pass draws: casters
  // near the play area.
  const Frustum frustum(vp);
  flat_.clear();
  order_.clear();
  for (auto& [key, list] : groups_) {
    Drawn d{key.first, flat_.size(), 0, 1e30f, false};
    float radius = mesh(*key.first).radius + (key.first->sways ? 0.5f : 0.0f);
    for (const Instance& in : list)
      if (frustum.sees(glm::vec3(in.world[3]), radius * largestScale(in.world))) {
        flat_.push_back(in);
        d.mirrored = d.mirrored || glm::determinant(glm::mat3(in.world)) < 0;
      }
    d.count = flat_.size() - d.first;
    auto begin = flat_.begin() + std::ptrdiff_t(d.first);
    std::sort(begin, flat_.end(),
              [&](const Instance& a, const Instance& b) { return distance2(a, view.eye) < distance2(b, view.eye); });
    if (d.count) d.nearest = distance2(*begin, view.eye);
    // Sorted nearest first, the instances far enough for the simpler look are the tail.
    if (const Model* far = key.first->distant) {
      float from2 = key.first->distantFrom * key.first->distantFrom;
      auto split =
          std::partition_point(begin, flat_.end(), [&](const Instance& in) { return distance2(in, view.eye) < from2; });
      size_t near = size_t(split - begin);
      if (near < d.count)
        order_.push_back({far, d.first + near, d.count - near, distance2(*split, view.eye), d.mirrored});
      d.count = near;
    }
    order_.push_back(d);
  }
  showLand(vp);
  shadowRanges_.clear();
  for (auto& [key, list] : groups_) {
    Drawn d{key.first, flat_.size(), 0, 0, false};
    if (shadows && key.first->castsShadow) {
      float radius = mesh(*key.first).radius;
      for (const Instance& in : list)
        if (glm::distance(glm::vec2(in.world[3].x, in.world[3].z), glm::vec2(view.center.x, view.center.z)) <
            shadowReach * 1.5f + radius * largestScale(in.world)) {
          flat_.push_back(in);
          d.mirrored = d.mirrored || glm::determinant(glm::mat3(in.world)) < 0;
        }
    }
    d.count = flat_.size() - d.first;
    shadowRanges_.push_back(d);
  }
  // Solid things nearest first, then the swaying crops, and the ground last: under the fields,
  // vehicles and buildings its pixels then fail the depth test before they are shaded, and on a
  // software renderer shading is the frame's cost. Kind by kind, the program changes twice.
  std::stable_sort(order_.begin(), order_.end(), [](const Drawn& a, const Drawn& b) {
    if (a.model->grassy != b.model->grassy) return b.model->grassy;
    if (a.model->sways != b.model->sways) return b.model->sways;
    return a.nearest < b.nearest;
  });
  glBindBuffer(GL_ARRAY_BUFFER, instances_);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(flat_.size() * sizeof(Instance)), flat_.data(), GL_STREAM_DRAW);

  drawCalls_ = 0;
  callsAllowed_ = 1 + (puffs_.empty() ? 0 : 1);
  for (const std::vector<Drawn>* pass : {&order_, &shadowRanges_})
    callsAllowed_ += int(std::count_if(pass->begin(), pass->end(), [](const Drawn& d) { return d.count > 0; }));
  glm::mat4 sunViewProj(1);
  if (shadows) drawShadows(view, sunViewProj);

  bool msaa = fitTargets(width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, msaa ? msaaFbo_ : 0);
  glViewport(0, 0, width, height);
  glClearColor(0.6f, 0.7f, 0.8f, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  const int set = shadows ? 1 : 0;
  for (int kind = 0; kind < kinds; ++kind) {
    const Uniforms& lit = lit_[set][kind];
    glUseProgram(programs_[set][kind]);
    glUniformMatrix4fv(lit.viewProj, 1, GL_FALSE, glm::value_ptr(vp));
    glUniformMatrix4fv(lit.sunViewProj, 1, GL_FALSE, glm::value_ptr(sunViewProj));
    glUniform3fv(lit.eye, 1, glm::value_ptr(view.eye));
    glUniform3fv(lit.sun, 1, glm::value_ptr(sunDirection));
    glUniform1f(lit.time, float(engine_.time()));
    glUniform1f(lit.texel, 1.0f / float(shadowSize_));
    glUniform1i(lit.shadowMap, 1);
  }
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, shadows ? shadowMap_ : 0);
  glActiveTexture(GL_TEXTURE0);
  // The faces a closed model turns away are hidden by those it turns toward the eye: culled,
  // they cost neither setup nor shading, about half of such a model's triangles.
  drawGroups(order_, frontFace(vp, view.eye, view.center), programs_[set]);
  drawSky(vp, view);
  drawParticles(vp, view);

  if (msaa) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, msaaFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (glGetError() != GL_NO_ERROR) {
      msaaBroken_ = true;
      engine_.log().write("window: the driver cannot resolve the antialiased world; drawing without");
    }
  }
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(0);
  glUseProgram(0);
}

}  // namespace wr
