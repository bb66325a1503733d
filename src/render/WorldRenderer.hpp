#pragma once
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "render/Gl.hpp"

namespace wr {

class Engine;
class GameObject;
struct CameraView;
struct Model;

// Draws the 3D world from the object model: sky, ground, every shown MeshRenderer (instanced:
// one draw call per model and material) and the playing particle effects. Reads only.
class WorldRenderer {
public:
  explicit WorldRenderer(Engine& engine) : engine_(engine) {}
  ~WorldRenderer();
  WorldRenderer(const WorldRenderer&) = delete;
  WorldRenderer& operator=(const WorldRenderer&) = delete;

  bool init(std::string& error);  // after the GL context exists
  void draw(int width, int height, const CameraView& view);
  int drawCalls() const { return drawCalls_; }

private:
  struct Instance {
    glm::mat4 world;
    glm::vec4 color;
  };
  struct Mesh {
    GLuint vao = 0, vbo = 0;
    GLsizei count = 0;
  };
  const Mesh& mesh(const Model& m);
  void gather();
  void gatherParticles();
  void addPosts(const GameObject& o, const Model& m, const glm::mat4& world, glm::vec4 color);
  void addWheels(const GameObject& o, const Model& m, const glm::mat4& world);
  void addLegs(const GameObject& o, const Model& m, const glm::mat4& world, glm::vec4 color, double time);
  void drawGroup(const Mesh& m, size_t first, size_t count);

  Engine& engine_;
  GLuint program_ = 0, instances_ = 0;
  GLint viewProj_ = -1, eye_ = -1, sky_ = -1;
  std::map<const Model*, Mesh> meshes_;
  // Built each frame: the instances of one model and material sit together.
  std::map<std::pair<const Model*, const void*>, std::vector<Instance>> groups_;
  std::vector<Instance> flat_;
  int drawCalls_ = 0;
  // How far each wheeled object has rolled, from its movement between drawn frames.
  struct Roll {
    glm::vec3 last{0.0f};
    float distance = 0;
    unsigned frame = 0;
  };
  std::unordered_map<const GameObject*, Roll> rolls_;
  unsigned frame_ = 0;
};

}  // namespace wr
