#pragma once
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "core/Engine.hpp"
#include "physics/Dynamics.hpp"
#include "physics/StaticGrid.hpp"

namespace wr {

class Body;
class Physics;

// A box collider. Without a body above it, it is static: it stays where it was when it
// was switched on. Triggers report what enters and leaves them; solid colliders block bodies.
class BoxCollider : public Component {
  WR_COMPONENT(BoxCollider)
public:
  // The flags first, in the component's last word: a field of a million tiles pays every byte
  // of a collider a million times.
  bool solid = true;  // a non-trigger that blocks bodies; false for things that are only sensed

private:
  bool trigger_ : 1 = false;
  bool registered_ : 1 = false;
  bool onBody_ : 1 = false;          // at_ is a place among the moving colliders
  bool filedAsTrigger_ : 1 = false;  // which of the statics' grids holds staticId_

public:
  glm::vec3 size{1.0f};    // m, in the object's space
  glm::vec3 center{0.0f};  // m, in the object's space

  bool isTrigger() const { return trigger_; }
  void setTrigger(bool on);
  Body* body() const;  // the body it moves with, or null
  GameObject* bodyObject() const;
  WorldBox worldBox() const;
  // For an object at that place, neither turned nor scaled.
  WorldBox boxAt(glm::vec3 objectPlace) const {
    WorldBox b;
    b.center = objectPlace + center;
    b.half = glm::abs(size) * 0.5f;
    return b;
  }

  void onEnable() override;
  void onDisable() override;
  static void enableAll(Component* const* colliders, size_t count);  // many onEnable calls as one
  ~BoxCollider() override;

private:
  friend class Physics;
  friend class Body;
  static constexpr uint32_t none = StaticGrid::none;
  // With a body: its place among the moving colliders; static and solid: its place among the
  // dynamics world's fixed objects. Never both at once, so one number and a flag.
  uint32_t movingAt() const { return onBody_ ? at_ : none; }
  uint32_t solidAt() const { return onBody_ ? none : at_; }
  void setMovingAt(uint32_t i) {
    onBody_ = i != none;
    at_ = i;
  }
  void setSolidAt(uint32_t i) {
    onBody_ = false;
    at_ = i;
  }
  // Its world: the engine's one, which every collider of the engine joins.
  Physics& world() const;
  uint32_t staticId_ = none;  // without a body: its entry among the statics, kept while off so it can come back
  uint32_t at_ = none;
};

// What colliders move with: a rigid body or a character body.
class Body : public Component {
public:
  const std::vector<Collider*>& colliders() const { return colliders_; }
  void onEnable() override;
  void onDisable() override;
  ~Body() override;

protected:
  friend class Physics;
  virtual void attach(Physics&) {}
  virtual void detach(Physics&) {}
  std::vector<Collider*> colliders_;
  bool registered_ = false;
  bool shapeDirty_ = true;
  Physics* physics_ = nullptr;
};

class RigidBody : public Body {
  WR_COMPONENT(RigidBody)
public:
  float mass = 1.0f;         // kg
  bool isKinematic = false;  // moved by game code, pushes others, is not pushed
  bool useGravity = true;
  bool upright = false;  // never tips over: turns about the vertical only (vehicles)
  float drag = 0.0f;     // 1/s
  float friction = 0.5f;

  glm::vec3 velocity() const;
  void setVelocity(glm::vec3 v);  // ignored while frozen
  glm::vec3 angularVelocity() const;
  void setAngularVelocity(glm::vec3 v);
  void addImpulse(glm::vec3 impulse);
  void freezeAll();   // no motion at all, whatever pushes or drives it
  void releaseAll();  // motion as the body's own settings allow
  bool frozen() const { return frozen_; }
  ~RigidBody() override;

private:
  friend class Physics;
  void attach(Physics&) override;
  void detach(Physics&) override;
  void applyFactors();
  static constexpr float sleepingSpeed = 0.01f;  // m/s, and rad/s, under which a body lies still
  static constexpr float sleepingTurn = 0.01f;
  bool frozen_ = false;
  std::unique_ptr<DynamicsBody> rb_;
  glm::vec3 startVelocity_{0.0f};  // set before the body is in the world (a scene file's value)
  glm::vec3 syncedPosition_{0.0f};
  glm::quat syncedRotation_{1, 0, 0, 0};
};

// A body that walks: moved by game code with collision, and knows whether it stands on the ground.
class CharacterBody : public Body {
  WR_COMPONENT(CharacterBody)
public:
  float skin = 0.02f;         // m kept between the body and what it touches
  float groundProbe = 0.08f;  // m below the feet that still counts as standing

  // Moves by delta (world metres), stopping at and sliding along solid colliders.
  void move(glm::vec3 delta);
  bool isGrounded() const { return grounded_; }

private:
  WorldBox shapeBox() const;
  bool grounded_ = false;
};

// The physics world: one per engine, made when the first collider or body appears. It
// steps at a fixed step inside the frame and stands still at time scale 0.
class Physics : public System {
public:
  explicit Physics(Engine& engine);
  ~Physics() override;
  // Every collider and body asks for its world once; the last answer is kept, as a scene's
  // colliders all ask the same engine.
  static Physics& of(Engine& e) {
    if (&e != lastEngine_) {
      lastPhysics_ = &e.system<Physics>();
      lastEngine_ = &e;
    }
    return *lastPhysics_;
  }

  float fixedStep = 1.0f / 60.0f;  // s
  int maxStepsPerFrame = 8;
  glm::vec3 gravity{0.0f, -9.81f, 0.0f};

  uint64_t steps() const { return steps_; }
  uint64_t solverSteps() const { return solverSteps_; }  // steps that ran the dynamics world
  size_t colliderCount() const { return colliderCount_; }
  size_t contactCount() const { return pairs_.size(); }

  // The closest solid collider hit by a box moving from `box` by `delta`, as a fraction of delta.
  struct SweepHit {
    float fraction = 1.0f;
    glm::vec3 normal{0.0f};
    bool hit = false;
  };
  // Solid statics and the solid colliders of rigid bodies count; hits whose normal does not
  // oppose the motion (sliding along a floor, leaving a wall) do not.
  SweepHit sweep(const WorldBox& box, glm::vec3 delta);
  // The same for one fixed box: where `moving`, moved by `delta`, first meets `fixed`. A box
  // that starts touching or inside it hits at 0 if it moves against the face it is least deep in.
  static SweepHit sweepBox(const WorldBox& moving, glm::vec3 delta, const WorldBox& fixed);
  // Colliders whose boxes overlap `box`, by the broadphase; moving ones where the last step left them.
  std::vector<Collider*> overlap(const WorldBox& box);

private:
  friend class BoxCollider;
  friend class Body;
  friend class RigidBody;
  friend class CharacterBody;
  // Plain pointers: a collider leaves its pairs before it is freed, and one switched off by an
  // earlier callback of the step shows it in its registered flag.
  struct Pair {
    uint64_t key;  // the two handle slots, lower first
    Collider* a;
    Collider* b;
    bool operator<(const Pair& o) const { return key < o.key; }
  };
  // A collider that moves with a body, with its box as of the last step; kept together so the
  // step's queries read one array.
  struct Mover {
    Collider* collider;
    Body* body;
    WorldBox box;
    glm::vec3 lo, hi;  // bounds of box
    bool trigger;
    bool rigid;             // on a rigid body, so sweeps meet it when solid
    glm::vec3 moved{0.0f};  // in the last step
    // A box that stands still (a parked implement, a cart waiting) meets the same statics until
    // they change: what its last query found, and the statics' version it found it at (0: none).
    bool still = false;  // its box is the one of the step before, to the bit
    uint64_t seen = 0;
    std::vector<std::pair<Collider*, uint32_t>> found{};
  };

  void frame();
  void step(float h);
  void addCollider(Collider& c);
  void addColliders(Component* const* colliders, size_t count);
  static constexpr size_t deepestChain = 32;  // objects a chain may hold for plainPlace
  static size_t plainPlace(const GameObject& o, glm::vec3& at);
  static bool unturnedUnscaled(const Transform& t) {
    static constexpr glm::quat unturned(1, 0, 0, 0);
    static constexpr float unscaled[3] = {1, 1, 1};
    return equalFloats(glm::value_ptr(t.localRotation), glm::value_ptr(unturned), 4) &&
           equalFloats(glm::value_ptr(t.localScale), unscaled, 3);
  }
  Body* bodyAt(GameObject& o) const;
  Body* bodyAmong(GameObject& o) const;
  Body* bodyFor(GameObject& own);
  Body* join(Collider& c);
  void enter(Collider& c, const WorldBox& box);
  void enterAt(Collider& c, glm::vec3 place);
  void enterMoving(Collider& c, const WorldBox& box, Body& body);
  void enterFixed(Collider& c, const WorldBox& box);
  void removeCollider(Collider& c, bool forgetPairs);
  void refreshBody(Body& b);  // its colliders find their bodies again
  void rebuildShape(RigidBody& rb);
  void pushTransforms();
  void pullTransforms();
  void updateMovers();
  bool solverNeeded() const;
  void wakeBodies();  // after a change the dynamics world does not notice: a floor taken away, a new shape
  void findPairs(std::vector<Pair>& out);
  void dispatch(const Pair& p, bool enter);

  inline static Engine* lastEngine_ = nullptr;  // main thread only, as engines are
  inline static Physics* lastPhysics_ = nullptr;
  Engine& engine_;
  std::unique_ptr<DynamicsWorld> w_;
  // Static solid colliders, which block bodies, in the order of the world's fixed boxes.
  struct Fixed {
    Collider* collider;
    WorldBox box;     // as it was switched on, for sweeps
    uint32_t gridId;  // its entry among the solids
  };
  std::vector<Fixed> fixed_;
  std::vector<Mover> moving_;  // colliders with a body, queried every step
  // The body a collider moves with: its place among the moving ones says, or it has none.
  Body* bodyOf(const Collider& c) const { return c.onBody_ ? moving_[c.at_].body : nullptr; }
  // Colliders without one, for those queries; their pairs are sorted, so the order of finds is free.
  // Triggers and the rest apart: a moving box that is no trigger meets only triggers, so it reads
  // none of the others (walls, the ground, sensed-only boxes, the worked tiles' neighbours).
  StaticGrid staticTriggers_{StaticGrid::FileLate{}};
  StaticGrid staticOthers_{StaticGrid::FileLate{}};
  StaticGrid& staticsOf(bool trigger) { return trigger ? staticTriggers_ : staticOthers_; }
  StaticGrid& filedIn(const Collider& c) { return staticsOf(c.filedAsTrigger_); }
  // Moves on with any change to either grid: both versions only grow.
  uint64_t staticsVersion() const { return staticTriggers_.version() + staticOthers_.version(); }
  StaticGrid solids_;           // the solid ones among them, for sweeps; owned by their fixed objects
  std::vector<Body*> bodies_;   // those switched on
  uint64_t bodiesVersion_ = 0;  // moves on whenever bodies_ changes
  // The body the last collider's parent moves with, while the bodies and the tree stay the same.
  GameObject* lastParent_ = nullptr;
  Body* lastParentBody_ = nullptr;
  uint64_t lastTree_ = 0, lastBodies_ = 0;
  std::vector<RigidBody*> rigid_;
  std::vector<Body*> dirtyBodies_;
  std::vector<Pair> pairs_;                            // sorted by key
  std::vector<Pair> touches_, next_, exits_, enters_;  // the step's; kept to save allocations per step
  glm::vec3 appliedGravity_{0.0f, -9.81f, 0.0f};
  float accumulator_ = 0.0f;
  uint64_t steps_ = 0, solverSteps_ = 0;
  size_t colliderCount_ = 0;
};

}  // namespace wr
