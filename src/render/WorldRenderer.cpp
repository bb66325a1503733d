#include "render/WorldRenderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/Animation.hpp"
#include "platform/Camera.hpp"
#include "platform/Engine.hpp"
#include "platform/Physics.hpp"
#include "platform/Visuals.hpp"
#include "render/Models.hpp"

namespace wr {

namespace {

const glm::vec3 skyColor{0.62f, 0.78f, 0.92f};

const char* vertexSource = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in mat4 iWorld;
layout(location = 7) in vec4 iColor;
uniform mat4 uViewProj;
out vec3 vNormal;
out vec3 vColor;
out vec3 vWorld;
void main() {
  vec4 w = iWorld * vec4(aPos, 1.0);
  vWorld = w.xyz;
  vNormal = mat3(iWorld) * aNormal;
  vColor = mix(aColor.rgb, aColor.rgb * iColor.rgb, aColor.a);
  gl_Position = uViewProj * w;
}
)";

const char* fragmentSource = R"(
in vec3 vNormal;
in vec3 vColor;
in vec3 vWorld;
uniform vec3 uEye;
uniform vec3 uSky;
out vec4 fragColor;
void main() {
  vec3 n = normalize(vNormal);
  // Two-sided, so thin parts and scaled-flat tiles light the same from either side.
  float sun = abs(dot(n, normalize(vec3(0.35, 1.0, 0.25))));
  vec3 c = vColor * (0.45 + 0.6 * sun);
  float fog = clamp((distance(vWorld, uEye) - 150.0) / 450.0, 0.0, 1.0);
  fragColor = vec4(mix(c, uSky, fog), 1.0);
}
)";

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

float bob(const GameObject& o, double time) {
  return moving(o) ? 0.06f * float(std::abs(std::sin(time * 6.0))) : 0.0f;
}

}  // namespace

WorldRenderer::~WorldRenderer() {
  for (auto& [m, mesh] : meshes_) {
    glDeleteBuffers(1, &mesh.vbo);
    glDeleteVertexArrays(1, &mesh.vao);
  }
  if (instances_) glDeleteBuffers(1, &instances_);
  if (program_) glDeleteProgram(program_);
}

bool WorldRenderer::init(std::string& error) {
  program_ = buildProgram(vertexSource, fragmentSource, error);
  if (!program_) return false;
  viewProj_ = glGetUniformLocation(program_, "uViewProj");
  eye_ = glGetUniformLocation(program_, "uEye");
  sky_ = glGetUniformLocation(program_, "uSky");
  glGenBuffers(1, &instances_);
  return true;
}

const WorldRenderer::Mesh& WorldRenderer::mesh(const Model& m) {
  auto [it, fresh] = meshes_.try_emplace(&m);
  if (!fresh) return it->second;
  Mesh& g = it->second;
  glGenVertexArrays(1, &g.vao);
  glGenBuffers(1, &g.vbo);
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m.vertices.size() * sizeof(ModelVertex)), m.vertices.data(), GL_STATIC_DRAW);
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
  g.count = GLsizei(m.vertices.size());
  return g;
}

void WorldRenderer::gather() {
  for (auto& [key, list] : groups_) list.clear();
  ++frame_;
  double time = engine_.time();  // game time: a paused game holds its animals and dust still
  engine_.forEachObject([&](GameObject& o) {
    if (!o.activeInHierarchy()) return;
    auto* r = o.getComponent<MeshRenderer>();
    if (!r || !r->enabled()) return;
    const Model& m = model(r->mesh);
    const Material* mat = r->material.get();
    glm::mat4 world = o.transform().worldMatrix();
    glm::vec4 color = mat ? mat->color : glm::vec4(0.8f, 0.8f, 0.8f, 1);
    if (m.postEvery > 0) addPosts(o, m, world, color);
    if (!m.wheels.empty()) addWheels(o, m, world);
    if (!m.legs.empty()) addLegs(o, m, world, color, time);
    if (m.fitsCollider)
      if (auto* box = o.getComponent<BoxCollider>())
        world = glm::scale(glm::translate(world, box->center), box->size);
    if (float b = bob(o, time); b > 0 && m.legs.empty()) world = glm::translate(glm::mat4(1), {0, b, 0}) * world;
    groups_[{&m, mat}].push_back({world, color});
  });
  // Objects gone or hidden start rolling afresh when they show again.
  std::erase_if(rolls_, [this](const auto& r) { return r.second.frame != frame_; });
  gatherParticles();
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
  if (!fresh && glm::length(moved) < 5.0f) roll.distance += glm::dot(moved, o.transform().forward());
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

// Each playing effect shows a short puff of small cubes rising from its object.
void WorldRenderer::gatherParticles() {
  const Model& cube = model("cube");
  double time = engine_.time();
  engine_.forEachObject([&](GameObject& o) {
    if (!o.activeInHierarchy()) return;
    auto* p = o.getComponent<ParticleEffect>();
    if (!p || !p->isPlaying()) return;
    glm::vec3 at = o.transform().position();
    int n = std::clamp(int(p->rate), 4, 24);
    auto& list = groups_[{&cube, p}];
    for (int i = 0; i < n; ++i) {
      float life = float(std::fmod(time * 0.8 + i * 0.618, 1.0));
      float a = float(i) * 2.4f;
      glm::vec3 q = at + glm::vec3(std::cos(a) * life * 0.8f, 0.2f + life * 1.5f, std::sin(a) * life * 0.8f);
      float s = 0.18f * (1.0f - life) + 0.04f;
      list.push_back({glm::scale(glm::translate(glm::mat4(1), q), glm::vec3(s)), p->color});
    }
  });
}

void WorldRenderer::drawGroup(const Mesh& m, size_t first, size_t count) {
  glBindVertexArray(m.vao);
  glBindBuffer(GL_ARRAY_BUFFER, instances_);
  size_t base = first * sizeof(Instance);
  for (GLuint c = 0; c < 4; ++c)
    glVertexAttribPointer(3 + c, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), reinterpret_cast<void*>(base + c * sizeof(glm::vec4)));
  glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), reinterpret_cast<void*>(base + offsetof(Instance, color)));
  glDrawArraysInstanced(GL_TRIANGLES, 0, m.count, GLsizei(count));
  ++drawCalls_;
}

void WorldRenderer::draw(int width, int height, const CameraView& view) {
  glViewport(0, 0, width, height);
  glClearColor(skyColor.r, skyColor.g, skyColor.b, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);

  gather();
  // The land beyond the scene's own ground, so no view ever ends at the sky below the horizon.
  const Model& cube = model("cube");
  glm::vec3 under{view.eye.x, -0.06f, view.eye.z};
  groups_[{&cube, nullptr}].push_back(
      {glm::scale(glm::translate(glm::mat4(1), under), {4000, 0.1f, 4000}), {0.3f, 0.5f, 0.22f, 1}});

  flat_.clear();
  for (auto& [key, list] : groups_) flat_.insert(flat_.end(), list.begin(), list.end());
  glBindBuffer(GL_ARRAY_BUFFER, instances_);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(flat_.size() * sizeof(Instance)), flat_.data(), GL_STREAM_DRAW);

  glUseProgram(program_);
  glm::mat4 vp = view.projection(float(width) / float(height > 0 ? height : 1)) * view.view();
  glUniformMatrix4fv(viewProj_, 1, GL_FALSE, glm::value_ptr(vp));
  glUniform3fv(eye_, 1, glm::value_ptr(view.eye));
  glUniform3fv(sky_, 1, glm::value_ptr(skyColor));
  drawCalls_ = 0;
  size_t first = 0;
  for (auto& [key, list] : groups_) {
    if (!list.empty()) drawGroup(mesh(*key.first), first, list.size());
    first += list.size();
  }
  glBindVertexArray(0);
  glUseProgram(0);
}

}  // namespace wr
