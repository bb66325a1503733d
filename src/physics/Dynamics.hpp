#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

// The rigid-body dynamics the physics hands its bodies to, behind a small interface: the
// program loads its implementation (wheatroad-physics.so, Bullet) only with the first world, so
// a run that plays no level never loads Bullet. Tests, benchmarks and the browser link it in.
namespace wr {

// A box in some space: half its size, its centre and its turn.
struct DynamicsBox {
  glm::vec3 half{0.5f};
  glm::vec3 center{0.0f};
  glm::quat rotation{1, 0, 0, 0};
};

struct DynamicsBodySettings {
  float mass = 1.0f;  // kg; 0 for a kinematic body
  float friction = 0.5f;
  float drag = 0.0f;  // 1/s
  bool kinematic = false;
  bool useGravity = true;
  float sleepingSpeed = 0.01f;  // m/s and rad/s under which a dynamic body may sleep
  float sleepingTurn = 0.01f;
  glm::vec3 position{0.0f};
  glm::quat rotation{1, 0, 0, 0};
  glm::vec3 velocity{0.0f};  // ignored for a kinematic body
};

// One rigid body in the world; freeing it takes it out.
class DynamicsBody {
public:
  virtual ~DynamicsBody() = default;
  // Places the body; `restart` also makes the place the step's start and wakes it (a teleport).
  virtual void place(glm::vec3 position, glm::quat rotation, bool restart) = 0;
  virtual void pose(glm::vec3& position, glm::quat& rotation) const = 0;
  virtual glm::vec3 velocity() const = 0;
  virtual void setVelocity(glm::vec3 v) = 0;
  virtual glm::vec3 angularVelocity() const = 0;
  virtual void setAngularVelocity(glm::vec3 v) = 0;
  virtual void applyImpulse(glm::vec3 impulse) = 0;
  virtual bool active() const = 0;
  virtual void activate() = 0;
  // Which ways it may move and turn: 1 free, 0 held.
  virtual void setFactors(glm::vec3 linear, glm::vec3 angular) = 0;
  virtual bool hasShape() const = 0;
  // Its shape's bounds where it stands now, and those the broadphase last saw.
  virtual void shapeBounds(glm::vec3& lo, glm::vec3& hi) const = 0;
  virtual void bounds(glm::vec3& lo, glm::vec3& hi) const = 0;
};

class DynamicsWorld {
public:
  virtual ~DynamicsWorld() = default;
  virtual void setGravity(glm::vec3 g) = 0;
  virtual void step(float h) = 0;
  // Fixed boxes that block bodies, kept in a list: adding puts one last, removing moves the last
  // one into its place.
  virtual void addFixed(const DynamicsBox& box) = 0;
  virtual void removeFixed(uint32_t at) = 0;
  virtual std::unique_ptr<DynamicsBody> addBody(const DynamicsBodySettings& s) = 0;
  virtual void removeBody(DynamicsBody& b) = 0;
  // Its shape: boxes in its own space (none: it blocks nothing), with its mass for the inertia.
  virtual void setShape(DynamicsBody& b, const std::vector<DynamicsBox>& parts, float mass, bool useGravity) = 0;
  // What a step does for a kinematic body when nothing else needs the step: its speed from its
  // last place, and its bounds brought up to date.
  virtual void idleKinematic(DynamicsBody& b, float h) = 0;
};

// The world, or null with `error` saying why it could not be loaded.
std::unique_ptr<DynamicsWorld> makeDynamicsWorld(std::string& error);

// Bullet's own step with none of the game world's shortcuts, which must leave every float as
// this one computes it; the tests hold the two side by side (linked in, never the module).
std::unique_ptr<DynamicsWorld> makeReferenceDynamicsWorld();

}  // namespace wr

// What the module exports (and what a program that links the dynamics in calls directly).
extern "C" wr::DynamicsWorld* wr_dynamics_create();
