#pragma once
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "core/Handle.hpp"
#include "render/Gl.hpp"
#include "render/Models.hpp"

namespace wr {

class Engine;
class GameObject;
class MeshRenderer;
class ParticleEffect;
struct CameraView;

// Draws the 3D world from the object model: every shown MeshRenderer (instanced: one draw call
// per model and material, again from the sun for the shadow map), the rolling land beyond the
// scene's ground, the sky and the playing particle effects. Reads only.
class WorldRenderer {
public:
  explicit WorldRenderer(Engine& engine) : engine_(engine) {}
  ~WorldRenderer();
  WorldRenderer(const WorldRenderer&) = delete;
  WorldRenderer& operator=(const WorldRenderer&) = delete;

  bool init(std::string& error);  // after the GL context exists
  void draw(int width, int height, const CameraView& view);
  int drawCalls() const { return drawCalls_; }
  // What the last frame may draw in as many calls: one per model and material with an
  // instance in view, one per model and material in the sun's pass, the sky and the puffs.
  int callsAllowed() const { return callsAllowed_; }
  bool highQuality() const { return high_; }

private:
  struct Instance {
    glm::mat4 world;
    glm::vec4 color;
  };
  struct Mesh {
    GLuint vao = 0, vbo = 0, ebo = 0;
    GLsizei count = 0;  // indices
    float radius = 0;   // of the model, about its origin
  };
  // One soft, camera-facing particle.
  struct Puff {
    glm::vec4 place;  // xyz, size
    glm::vec4 color;  // linear-ready colour and opacity
  };
  struct Particle {
    glm::vec3 at, velocity;
    float age, life, size;
  };
  struct Emitter {
    std::vector<Particle> particles;
    double last = -1;
    float owed = 0;  // particles due but not yet born
    unsigned frame = 0;
    glm::vec3 color{1.0f};
    float opacity = 1;
  };
  const Mesh& mesh(const Model& m);
  void gather();
  void emitFrom(GameObject& o, const MeshRenderer* r);
  void gatherPuffs();
  void addPosts(const GameObject& o, const Model& m, const glm::mat4& world, glm::vec4 color);
  void addWheels(const GameObject& o, const Model& m, const glm::mat4& world);
  void addLegs(const GameObject& o, const Model& m, const glm::mat4& world, glm::vec4 color, double time);
  void drawGroup(const Mesh& m, size_t first, size_t count);
  struct Drawn;
  static constexpr int kinds = 3;  // of model: solid, swaying, grass
  void drawGroups(const std::vector<Drawn>& groups, GLenum front, const GLuint (&programs)[kinds]);

  void addRowEnds();
  void readQuality();
  void noteWheat(const GameObject& o, const glm::mat4& world);
  void addStubble();
  void emit(const void* key, glm::vec3 at, glm::vec3 drift, float rate, float life, float size, glm::vec4 color);
  void buildLand(glm::vec4 flat);
  bool fitTargets(int width, int height);
  void drawShadows(const CameraView& view, glm::mat4& sunViewProj);
  void drawSky(const glm::mat4& viewProj, const CameraView& view);
  void drawParticles(const glm::mat4& viewProj, const CameraView& view);

  Engine& engine_;
  GLuint programs_[2][kinds] = {}, instances_ = 0;  // the world's programs without and with shadows, by kind
  std::map<const Model*, Mesh> meshes_;
  // Built each frame: the instances of one model and material sit together.
  std::map<std::pair<const Model*, const void*>, std::vector<Instance>> groups_;
  std::vector<Instance> flat_;
  // Where a crop's rows of tiles end, worked out again only when its tiles change.
  struct Rows {
    std::vector<Instance> tiles, ends;
  };
  std::map<std::pair<const Model*, const void*>, Rows> rows_;
  int drawCalls_ = 0, callsAllowed_ = 0;
  // How far each wheeled object has rolled, from its movement between drawn frames.
  struct Roll {
    glm::vec3 last{0.0f};
    float distance = 0;
    unsigned frame = 0;
    float speed = 0;  // m/s, smoothed
    double time = 0;
  };
  std::unordered_map<const GameObject*, Roll> rolls_;
  unsigned frame_ = 0;

  // Light and air.
  struct Uniforms {
    GLint viewProj = -1, sunViewProj = -1, eye = -1, time = -1, shadowMap = -1, sun = -1, texel = -1;
  };
  Uniforms lit_[2][kinds], depth_[kinds];
  GLuint depthPrograms_[kinds] = {}, skyProgram_ = 0, puffProgram_ = 0;
  GLint skyInverse_ = -1, skyEye_ = -1, skyTime_ = -1, skySun_ = -1;
  GLint puffViewProj_ = -1, puffRight_ = -1, puffUp_ = -1, puffSun_ = -1;
  GLuint skyVao_ = 0, puffVao_ = 0, puffQuad_ = 0, puffBuffer_ = 0;
  GLuint shadowFbo_ = 0, shadowMap_ = 0;
  int shadowSize_ = 1024;
  GLuint msaaFbo_ = 0, msaaColor_ = 0, msaaDepth_ = 0;
  int msaaWidth_ = 0, msaaHeight_ = 0, samples_ = 0;
  bool high_ = true, msaaBroken_ = false;
  unsigned qualityRead_ = 0;
  // The frame's groups in the order they are drawn, each with its instances in view.
  struct Drawn {
    const Model* model;
    size_t first, count;
    float nearest;  // squared distance of its nearest instance to the eye
    bool mirrored;  // an instance turned inside out: its faces' winding flips
  };
  std::vector<Drawn> order_;
  // The shadow pass's instances per group, after the frame's own in the instance buffer.
  std::vector<Drawn> shadowRanges_;

  // The land beyond the scene's ground, rebuilt when that ground moves.
  Model land_;
  // The land in blocks of neighbouring squares, each a run of its triangles, so only those in
  // view are sent: the rest would be shaded and clipped away every frame. One draw still.
  struct LandBlock {
    glm::vec3 centre;
    float radius;
    size_t first, count;  // in the land's corners, three a triangle
  };
  std::vector<LandBlock> landBlocks_;
  std::vector<GLuint> landIndices_, landShown_, shownScratch_;
  void showLand(const glm::mat4& viewProj);
  glm::vec4 landFlat_{0.0f};
  glm::vec4 landColor_{0.36f, 0.6f, 0.27f, 1.0f};

  // Harvested wheat leaves stubble while its field lasts.
  struct Sown {
    Handle<GameObject> tile, field;
    glm::mat4 world;
  };
  struct Stubble {
    Handle<GameObject> field;
    glm::mat4 world;
  };
  std::unordered_map<const GameObject*, Sown> sown_;
  std::vector<Stubble> stubble_;

  std::unordered_map<const void*, Emitter> emitters_;
  std::vector<Puff> puffs_;
  unsigned seed_ = 12345;
};

}  // namespace wr
