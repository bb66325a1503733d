/*
 * Keeps scene colliders and bodies in step with a Bullet world, which does the blocking, and with
 * two bounding-box trees, which find trigger contacts. Each frame is cut into fixed steps: changed
 * body shapes are rebuilt, scene transforms go into Bullet, the simulation runs, results come
 * back, and the new sorted pair list is compared with the last one to raise enter and exit events.
 * A collider belongs to the nearest registered body at or above its object, or else counts as
 * static, so switching a body on or off registers the colliders below it again. Character movement
 * instead sweeps a box through the Bullet world and slides along what it hits.
 */
#include "platform/Physics.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/BroadphaseCollision/btDbvt.h>

namespace wr {

namespace {

btVector3 bt(glm::vec3 v) { return {v.x, v.y, v.z}; }
glm::vec3 gl(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion bt(glm::quat q) { return {q.x, q.y, q.z, q.w}; }
// glm's quaternion constructor takes w first and Bullet's takes it last, hence the different
// argument order in the two directions.
glm::quat gl(const btQuaternion& q) { return {q.w(), q.x(), q.y(), q.z()}; }
btTransform bt(glm::vec3 p, glm::quat q) { return btTransform(bt(q), bt(p)); }

// Solid statics block bodies; bodies block each other and are blocked by statics.
constexpr int groupBody = btBroadphaseProxy::DefaultFilter;
constexpr int groupStatic = btBroadphaseProxy::StaticFilter;

// The world-aligned box around a turned one: each axis adds its absolute share to the extent. Half
// sizes of 1 turned 45 degrees about Y give 0.707 + 0.707 = 1.414 in X and Z, and 1 in Y.
btDbvtVolume volumeOf(const WorldBox& b) {
  glm::vec3 e{0.0f};
  for (int i = 0; i < 3; ++i) e += glm::abs(b.axes[i]) * b.half[i];
  return btDbvtVolume::FromCE(bt(b.center), bt(e));
}

// A quaternion cannot carry scale; worldBox has already moved it out of the axes and into half.
glm::quat rotationOf(const WorldBox& b) { return glm::quat_cast(b.axes); }

}  // namespace

// Separating axes of two oriented boxes: their 3 + 3 face axes and 9 edge crossings.
bool WorldBox::overlaps(const WorldBox& o) const {
  // Near-parallel edges have a crossing close to zero, where rounding alone could claim a gap. The
  // margin tips such cases, and boxes that just touch, towards overlapping.
  constexpr float eps = 1e-6f;
  float R[3][3], A[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      R[i][j] = glm::dot(axes[i], o.axes[j]);
      A[i][j] = std::abs(R[i][j]) + eps;
    }
  // From here on everything is measured in this box's own frame: t is the offset between centres
  // and the columns of R are the other box's axes.
  glm::vec3 d = o.center - center;
  float t[3] = {glm::dot(d, axes[0]), glm::dot(d, axes[1]), glm::dot(d, axes[2])};
  const glm::vec3& a = half;
  const glm::vec3& b = o.half;
  for (int i = 0; i < 3; ++i)
    if (std::abs(t[i]) > a[i] + b[0] * A[i][0] + b[1] * A[i][1] + b[2] * A[i][2]) return false;
  // The other box's face axes: t is projected onto each through R, and the roles of the two half
  // sizes swap.
  for (int j = 0; j < 3; ++j)
    if (std::abs(t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j]) >
        a[0] * A[0][j] + a[1] * A[1][j] + a[2] * A[2][j] + b[j])
      return false;
  // The crossing of this box's axis i with the other's axis j has no component along i, so only
  // the two remaining axes, i1 and i2, enter the distance and this box's radius; the same holds
  // for j1 and j2 on the other side.
  for (int i = 0; i < 3; ++i) {
    int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      float ra = a[i1] * A[i2][j] + a[i2] * A[i1][j];
      float rb = b[j1] * A[i][j2] + b[j2] * A[i][j1];
      if (std::abs(t[i2] * R[i1][j] - t[i1] * R[i2][j]) > ra + rb) return false;
    }
  }
  return true;
}

// Member order matters: dynamics is built from pointers to the four members above it, and as
// members are destroyed in reverse, it goes before they do.
struct Physics::World {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &config};
  // Switched-on colliders for trigger queries, in two trees: statics are many and never move,
  // so the few moving leaves updated every step stay cheap whatever the size of the field.
  btDbvt statics;
  btDbvt moving;
};

// ---- colliders

WR_REGISTER(BoxCollider, t) {
  t.field("size", &BoxCollider::size, "m");
  t.field("center", &BoxCollider::center, "m");
  t.field("solid", &BoxCollider::solid);
  t.property("isTrigger", &BoxCollider::isTrigger, &BoxCollider::setTrigger);
}

GameObject* BoxCollider::bodyObject() const { return body_ ? &body_->gameObject() : nullptr; }

// Scale ends up in half and the axes stay unit length: a size of 2 under a world scale of 3 gives
// a half size of 3. A negative size counts as its absolute value.
WorldBox BoxCollider::worldBox() const {
  glm::mat4 m = transform().worldMatrix();
  WorldBox b;
  b.center = glm::vec3(m * glm::vec4(center, 1.0f));
  for (int i = 0; i < 3; ++i) {
    glm::vec3 axis(m[i]);
    float len = glm::length(axis);
    // An axis scaled to zero has no direction to normalise. A world axis stands in, and half is
    // zero there, giving a flat box instead of NaNs.
    b.axes[i] = len > 0 ? axis / len : glm::vec3(i == 0, i == 1, i == 2);
    b.half[i] = std::abs(size[i]) * 0.5f * len;
  }
  return b;
}

void BoxCollider::setTrigger(bool on) {
  if (trigger_ == on) return;
  trigger_ = on;
  if (registered_) {
    // Contacts carry on: a volume that becomes a trigger is the same volume.
    physics_->removeCollider(*this, false);
    // Registering again does the whole switch: a static collider gains or loses its Bullet object,
    // and a body is marked to have its shape rebuilt with or without this box.
    physics_->addCollider(*this);
  }
}

void BoxCollider::onEnable() { Physics::of(engine()).addCollider(*this); }
void BoxCollider::onDisable() {
  if (registered_) physics_->removeCollider(*this, true);
}
// Covers a collider freed while still registered; the trees and lists hold raw pointers to it.
// After onDisable the flag is clear and nothing happens.
BoxCollider::~BoxCollider() {
  if (registered_) physics_->removeCollider(*this, true);
}

void Physics::addCollider(Collider& c) {
  if (c.registered_) return;
  c.physics_ = this;
  c.registered_ = true;
  ++colliderCount_;
  c.body_ = nullptr;
  // Nearest body wins, starting at the collider's own object. A body not yet registered is passed
  // over; its onEnable later calls refreshBody, which brings the collider here again.
  for (GameObject* o = &c.gameObject(); o && !c.body_; o = o->parent())
    for (auto& comp : o->components())
      if (auto* b = dynamic_cast<Body*>(comp.get()); b && b->registered_) {
        c.body_ = b;
        break;
      }
  WorldBox box = c.worldBox();
  c.box_ = box;
  // Remembers which tree holds the leaf. body_ cannot tell at removal time, because ~Body may have
  // cleared it while the collider was still registered.
  c.movingLeaf_ = c.body_ != nullptr;
  if (c.body_) {
    c.leaf_ = w_->moving.insert(volumeOf(box), &c);
    c.body_->colliders_.push_back(&c);
    c.body_->shapeDirty_ = true;
    moving_.push_back(&c);
  } else {
    // A static waits here without a leaf until flushStatics. Its own index is stored so that
    // removal needs no search.
    c.pendingAt_ = pendingStatics_.size();
    pendingStatics_.push_back(&c);
  }
  // Only solid statics get a Bullet object of their own. A body's solid boxes become parts of its
  // compound in rebuildShape, and triggers stay out of Bullet.
  if (!c.body_ && c.solid && !c.trigger_) {
    c.shape_ = std::make_unique<btBoxShape>(bt(box.half));
    c.fixed_ = std::make_unique<btCollisionObject>();
    c.fixed_->setCollisionShape(c.shape_.get());
    c.fixed_->setWorldTransform(bt(box.center, rotationOf(box)));
    c.fixed_->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
    c.fixed_->setUserPointer(&c);
    w_->dynamics.addCollisionObject(c.fixed_.get(), groupStatic, groupBody);
  }
}

void Physics::removeCollider(Collider& c, bool forgetPairs) {
  if (!c.registered_) return;
  c.registered_ = false;
  --colliderCount_;
  if (c.leaf_) (c.movingLeaf_ ? w_->moving : w_->statics).remove(c.leaf_);
  c.leaf_ = nullptr;
  // Swap with the last entry and pop: taking B out of A, B, C puts C at index 1 and tells it so.
  // If c is itself the last, the swap changes nothing, and SIZE_MAX must be written afterwards to
  // stick.
  if (c.pendingAt_ != SIZE_MAX) {
    Collider* last = pendingStatics_.back();
    pendingStatics_[c.pendingAt_] = last;
    last->pendingAt_ = c.pendingAt_;
    pendingStatics_.pop_back();
    c.pendingAt_ = SIZE_MAX;
  }
  if (c.fixed_) {
    // Out of the world first, then the object, then the shape it points at.
    w_->dynamics.removeCollisionObject(c.fixed_.get());
    c.fixed_.reset();
    c.shape_.reset();
  }
  if (c.body_) {
    std::erase(c.body_->colliders_, &c);
    c.body_->shapeDirty_ = true;
    c.body_ = nullptr;
  }
  std::erase(moving_, &c);
  // A collider that goes away leaves its contacts without an exit event.
  if (forgetPairs) std::erase_if(pairs_, [&](const Pair& p) { return p.ra == &c || p.rb == &c; });
}

// ---- bodies

void Body::onEnable() {
  Physics& p = Physics::of(engine());
  physics_ = &p;
  // Must be set before refreshBody, since addCollider accepts registered bodies only.
  registered_ = true;
  attach(p);
  p.refreshBody(*this);
}

void Body::onDisable() {
  if (!registered_) return;
  // Cleared before refreshBody, so that the colliders pass this body over and join one further up,
  // or become static.
  registered_ = false;
  detach(*physics_);
  physics_->refreshBody(*this);
}

Body::~Body() {
  if (registered_) detach(*physics_);
  // Colliders of this body may outlive it by a moment while their objects are freed.
  for (Collider* c : colliders_) c->body_ = nullptr;
}

// Colliders below a body that changed find the body they now move with.
void Physics::refreshBody(Body& b) {
  // A copy, because removeCollider erases from b.colliders_ while the loop below runs. The walk
  // adds colliders that were static or belonged to another body; those under a nested registered
  // body simply find it again.
  std::vector<Collider*> affected = b.colliders_;
  std::function<void(GameObject&)> walk = [&](GameObject& o) {
    for (auto& comp : o.components())
      if (auto* c = dynamic_cast<Collider*>(comp.get()); c && c->registered_ &&
                                                          std::find(affected.begin(), affected.end(), c) == affected.end())
        affected.push_back(c);
    for (auto& k : o.children()) walk(*k);
  };
  walk(b.gameObject());
  for (Collider* c : affected) {
    // One that stays on keeps its contacts; one going away with the body's object leaves silently.
    bool stays = c->isActiveAndEnabled();
    removeCollider(*c, !stays);
    if (stays) addCollider(*c);
  }
  b.shapeDirty_ = true;
}

WR_REGISTER(RigidBody, t) {
  t.field("mass", &RigidBody::mass, "kg");
  t.field("isKinematic", &RigidBody::isKinematic);
  t.field("useGravity", &RigidBody::useGravity);
  t.field("upright", &RigidBody::upright);
  t.field("drag", &RigidBody::drag, "1/s");
  t.field("friction", &RigidBody::friction);
  t.property("velocity", &RigidBody::velocity, &RigidBody::setVelocity, "m/s");
  t.readOnly("frozen", &RigidBody::frozen);
  t.op("freezeAll", &RigidBody::freezeAll);
  t.op("releaseAll", &RigidBody::releaseAll);
}

// Once ~Body runs, a detach call no longer reaches this class's version, so the Bullet body is
// taken out here. Clearing registered_ keeps ~Body from detaching a second time.
RigidBody::~RigidBody() {
  if (registered_) detach(*physics_);
  registered_ = false;
}

void RigidBody::attach(Physics& p) {
  glm::vec3 pos = transform().position();
  glm::quat rot = transform().rotation();
  compound_ = std::make_unique<btCompoundShape>();
  // Bullet needs a shape from the start; this small sphere serves until rebuildShape finds solid
  // colliders, and again whenever there are none.
  placeholder_ = std::make_unique<btSphereShape>(0.05f);
  // Zero mass is how Bullet marks a body that forces do not move. There is no motion state
  // (nullptr), so pushTransforms and pullTransforms copy places by hand.
  btRigidBody::btRigidBodyConstructionInfo info(isKinematic ? 0.0f : mass, nullptr, placeholder_.get());
  info.m_friction = friction;
  info.m_linearDamping = drag;
  rb_ = std::make_unique<btRigidBody>(info);
  rb_->setWorldTransform(bt(pos, rot));
  rb_->setInterpolationWorldTransform(rb_->getWorldTransform());  // else a kinematic body's first step is a leap from the origin
  // Bullet never puts the body to sleep, so a velocity or place set by game code always takes
  // effect.
  rb_->setActivationState(DISABLE_DEACTIVATION);
  if (isKinematic) rb_->setCollisionFlags(rb_->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
  // step sets the world's gravity each time, and Bullet passes it on to active bodies that lack
  // this flag.
  if (!useGravity) rb_->setFlags(rb_->getFlags() | BT_DISABLE_WORLD_GRAVITY);
  rb_->setUserPointer(this);
  // The last place both sides agreed on; pushTransforms compares against it to notice moves made
  // by game code.
  syncedPosition_ = pos;
  syncedRotation_ = rot;
  p.w_->dynamics.addRigidBody(rb_.get(), groupBody, 0);  // blocks nothing until it has a shape
  if (!useGravity) rb_->setGravity(btVector3(0, 0, 0));
  p.rigid_.push_back(this);
  shapeDirty_ = true;
  // A velocity set while the body was off is used once and then cleared, so a later re-enable
  // starts at rest unless a new one is set.
  if (!isKinematic) rb_->setLinearVelocity(bt(startVelocity_));
  startVelocity_ = glm::vec3(0.0f);
  applyFactors();
}

void RigidBody::detach(Physics& p) {
  if (rb_) p.w_->dynamics.removeRigidBody(rb_.get());
  std::erase(p.rigid_, this);
  // Freed from the user down: the body points at the compound, which points at its parts.
  rb_.reset();
  compound_.reset();
  parts_.clear();
}

void Physics::rebuildShape(RigidBody& r) {
  r.shapeDirty_ = false;
  if (!r.rb_) return;
  // The filter mask is given when a body is added, so gaining or losing a shape takes a removal
  // and a new add. Bullet also expects mass changes to be made outside the world.
  w_->dynamics.removeRigidBody(r.rb_.get());
  auto compound = std::make_unique<btCompoundShape>();
  r.parts_.clear();
  glm::vec3 bodyPos = r.transform().position();
  glm::quat inv = glm::inverse(r.transform().rotation());
  for (Collider* c : r.colliders_) {
    if (c->trigger_ || !c->solid) continue;
    WorldBox box = c->worldBox();
    auto part = std::make_unique<btBoxShape>(bt(box.half));
    // Child boxes are placed relative to the body. With the body at (10, 0, 0) turned 90 degrees
    // about Y, a box centred at (10, 0, 2) lands at (-2, 0, 0). The body's scale is already in
    // box.half.
    compound->addChildShape(bt(inv * (box.center - bodyPos), inv * rotationOf(box)), part.get());
    r.parts_.push_back(std::move(part));
  }
  bool hasShape = compound->getNumChildShapes() > 0;
  r.compound_ = std::move(compound);
  r.rb_->setCollisionShape(hasShape ? static_cast<btCollisionShape*>(r.compound_.get()) : r.placeholder_.get());
  float m = r.isKinematic ? 0.0f : r.mass;
  btVector3 inertia(0, 0, 0);
  if (m > 0) r.rb_->getCollisionShape()->calculateLocalInertia(m, inertia);
  r.rb_->setMassProps(m, inertia);
  r.rb_->updateInertiaTensor();
  // With only the placeholder the mask is 0, so the body moves but touches nothing.
  w_->dynamics.addRigidBody(r.rb_.get(), groupBody, hasShape ? (groupBody | groupStatic) : 0);
  if (!r.useGravity) r.rb_->setGravity(btVector3(0, 0, 0));
  r.applyFactors();
}

void RigidBody::applyFactors() {
  if (!rb_) return;
  // Zero factors stop Bullet from turning forces and impulses into motion; the velocities are
  // cleared too, as existing speed would carry on. After a release the body therefore starts from
  // rest.
  if (frozen_) {
    rb_->setLinearFactor(btVector3(0, 0, 0));
    rb_->setAngularFactor(btVector3(0, 0, 0));
    rb_->setLinearVelocity(btVector3(0, 0, 0));
    rb_->setAngularVelocity(btVector3(0, 0, 0));
  } else {
    rb_->setLinearFactor(btVector3(1, 1, 1));
    // An upright body may spin about world Y only, so a contact cannot tip it over.
    rb_->setAngularFactor(upright ? btVector3(0, 1, 0) : btVector3(1, 1, 1));
  }
}

glm::vec3 RigidBody::velocity() const { return rb_ ? gl(rb_->getLinearVelocity()) : startVelocity_; }
// Ignored while frozen; with no Bullet body yet, the value waits in startVelocity_ for attach.
void RigidBody::setVelocity(glm::vec3 v) {
  if (frozen_) return;
  if (rb_)
    rb_->setLinearVelocity(bt(v));
  else
    startVelocity_ = v;
}
glm::vec3 RigidBody::angularVelocity() const { return rb_ ? gl(rb_->getAngularVelocity()) : glm::vec3(0.0f); }
void RigidBody::setAngularVelocity(glm::vec3 v) {
  if (rb_ && !frozen_) rb_->setAngularVelocity(bt(v));
}
// The change in speed is impulse over mass: 10 on a body of 2 kg adds 5 m/s. Nothing is stored
// while the body is frozen or off.
void RigidBody::addImpulse(glm::vec3 impulse) {
  if (rb_ && !frozen_) rb_->applyCentralImpulse(bt(impulse));
}
void RigidBody::freezeAll() {
  frozen_ = true;
  applyFactors();
}
void RigidBody::releaseAll() {
  frozen_ = false;
  applyFactors();
}

// ---- character bodies

WR_REGISTER(CharacterBody, t) {
  t.field("skin", &CharacterBody::skin, "m");
  t.field("groundProbe", &CharacterBody::groundProbe, "m");
  t.readOnly("grounded", &CharacterBody::isGrounded);
}

// The first solid, non-trigger collider stands for the whole character. Without one, a box 0.6 m
// wide and 1 m high is used, with its base at the object's position.
WorldBox CharacterBody::shapeBox() const {
  for (Collider* c : colliders_)
    if (!c->isTrigger() && c->solid) return c->worldBox();
  WorldBox b;
  b.center = transform().position() + glm::vec3(0, 0.5f, 0);
  b.half = glm::vec3(0.3f, 0.5f, 0.3f);
  return b;
}

void CharacterBody::move(glm::vec3 delta) {
  Physics& p = Physics::of(engine());
  WorldBox box = shapeBox();
  glm::vec3 moved{0.0f}, remaining = delta;
  // Up to three sweeps, enough to meet a floor and two walls in one move; whatever motion is left
  // after the third is dropped.
  for (int i = 0; i < 3 && glm::length(remaining) > 1e-6f; ++i) {
    Physics::SweepHit hit = p.sweep(box, remaining);
    if (!hit.hit) {
      moved += remaining;
      break;
    }
    float len = glm::length(remaining);
    // The skin is kept along the normal, not along the motion: an oblique move would end closer.
    float approach = std::max(-glm::dot(remaining / len, hit.normal), 1e-3f);
    // With skin 0.02, a motion of length 1 and a hit at 0.5, a head-on approach of 1 stops at
    // 0.48. At an approach of 0.5 it stops at 0.46, and those 0.04 along the motion are again 0.02
    // along the normal. Clamping at zero means a character already too close stays put rather than
    // backing off.
    float f = std::max(0.0f, hit.fraction - skin / (len * approach));
    moved += remaining * f;
    box.center += remaining * f;
    remaining *= 1.0f - f;
    remaining -= hit.normal * glm::dot(remaining, hit.normal);  // slide along what stopped us
  }
  transform().setPosition(transform().position() + moved);
  // Read again at the new place: the branch that hits nothing leaves box behind.
  box = shapeBox();
  // The probe is longer by skin because move leaves that gap above the floor. The result holds
  // until the next move.
  grounded_ = p.sweep(box, glm::vec3(0, -groundProbe - skin, 0)).hit;
}

// ---- the world

Physics::Physics(Engine& engine) : engine_(engine), w_(std::make_unique<World>()) {
  w_->dynamics.setGravity(bt(gravity));
  // The hook captures this object's address, so the object must stay in place for as long as the
  // engine can run the hook.
  engine_.addHook(Phase::Physics, [this] { frame(); });
}

// Defined here, where World is complete, as its unique_ptr needs for deletion.
Physics::~Physics() = default;

void Physics::frame() {
  float dt = engine_.deltaTime();
  if (dt <= 0) return;
  accumulator_ += dt;
  int n = 0;
  // The small tolerance lets a frame that falls short by rounding still take its step, and the
  // clamp keeps the remainder from going negative. If a step were 0.02 s, a frame of 0.03 s would
  // run one and carry 0.01 s over.
  while (accumulator_ >= fixedStep * (1.0f - 1e-4f) && n < maxStepsPerFrame) {
    accumulator_ = std::max(0.0f, accumulator_ - fixedStep);
    step(fixedStep);
    ++n;
  }
  if (n == maxStepsPerFrame) accumulator_ = 0;  // a slow frame drops time rather than spiral
}

void Physics::step(float h) {
  ++steps_;
  w_->dynamics.setGravity(bt(gravity));
  for (RigidBody* r : rigid_)
    if (r->shapeDirty_) rebuildShape(*r);
  pushTransforms();
  // With zero substeps Bullet advances by exactly h and keeps no time of its own; frame already
  // does the accumulating.
  w_->dynamics.stepSimulation(h, 0, h);
  pullTransforms();
  updateMovingLeaves();

  std::vector<Pair>& now = scratch_;
  now.clear();
  findPairs(now);
  std::vector<Pair> exits, enters;
  // set_difference needs both lists sorted the same way, which findPairs ensures: pairs only in
  // the old list have ended, pairs only in the new one have begun.
  std::set_difference(pairs_.begin(), pairs_.end(), now.begin(), now.end(), std::back_inserter(exits));
  std::set_difference(now.begin(), now.end(), pairs_.begin(), pairs_.end(), std::back_inserter(enters));
  // Swapped before any callback runs, so a collider removed by a callback is struck from the
  // current list. The loops below walk local copies that such a removal does not disturb.
  pairs_.swap(now);
  for (auto& p : exits) dispatch(p, false);
  for (auto& p : enters) dispatch(p, true);
}

void Physics::pushTransforms() {
  for (RigidBody* r : rigid_) {
    glm::vec3 pos = r->transform().position();
    glm::quat rot = r->transform().rotation();
    // The dot product is the cosine of half the angle between the rotations, so this limit is
    // about 0.16 degrees. Its absolute value is taken because q and -q are the same rotation.
    bool moved = glm::any(glm::greaterThan(glm::abs(pos - r->syncedPosition_), glm::vec3(1e-4f))) ||
                 std::abs(glm::dot(rot, r->syncedRotation_)) < 1.0f - 1e-6f;
    if (!r->isKinematic && !moved) continue;
    // Game code placed the body (a teleport, or a kinematic body's own motion). A kinematic
    // body keeps its last place as the step's start, so Bullet sees its speed and it pushes.
    r->rb_->setWorldTransform(bt(pos, rot));
    if (!r->isKinematic) r->rb_->setInterpolationWorldTransform(r->rb_->getWorldTransform());
    r->syncedPosition_ = pos;
    r->syncedRotation_ = rot;
  }
}

void Physics::pullTransforms() {
  for (RigidBody* r : rigid_) {
    // A kinematic body's place belongs to game code and is only ever pushed.
    if (r->isKinematic) continue;
    if (r->frozen_) r->applyFactors();
    const btTransform& t = r->rb_->getWorldTransform();
    glm::vec3 pos = gl(t.getOrigin());
    glm::quat rot = gl(t.getRotation());
    r->transform().setPosition(pos);
    r->transform().setRotation(rot);
    // Recording what was just written keeps the next pushTransforms from taking Bullet's own
    // result for a teleport.
    r->syncedPosition_ = pos;
    r->syncedRotation_ = rot;
  }
}

// Runs after pullTransforms so that the boxes follow their bodies' new places. Every collider in
// moving_ has a leaf, as addCollider makes both together.
void Physics::updateMovingLeaves() {
  for (Collider* c : moving_) {
    c->box_ = c->worldBox();
    btDbvtVolume v = volumeOf(c->box_);
    w_->moving.update(c->leaf_, v);
  }
}

// Statics switched on since the last query go into their tree together, in bit-reversed order:
// one by one in scene order (a field is laid out row by row) they would pile up a deep tree.
void Physics::flushStatics() {
  const size_t n = pendingStatics_.size();
  if (n == 0) return;
  // Enough bits to index n entries. For n = 5 that is 3 bits: i from 0 to 7 reverses to 0, 4, 2,
  // 6, 1, 5, 3, 7, and dropping those past the end inserts 0, 4, 2, 1, 3. For n = 1 it is 0 bits
  // and a single pass.
  const unsigned bits = unsigned(std::bit_width(n - 1));
  for (size_t i = 0; i < (size_t(1) << bits); ++i) {
    size_t j = 0;
    for (unsigned b = 0; b < bits; ++b)
      if (i >> b & 1) j |= size_t(1) << (bits - 1 - b);
    if (j >= n) continue;
    Collider* c = pendingStatics_[j];
    c->leaf_ = w_->statics.insert(volumeOf(c->box_), c);
    c->pendingAt_ = SIZE_MAX;
  }
  pendingStatics_.clear();
}

void Physics::findPairs(std::vector<Pair>& out) {
  struct Query : btDbvt::ICollide {
    Collider* self;
    WorldBox box;
    std::vector<Pair>* out;
    void Process(const btDbvtNode* leaf) override {
      auto* other = static_cast<Collider*>(leaf->data);
      // Boxes of one body never pair with each other, and a pair without a trigger is left to
      // Bullet.
      if (other == self || (other->body_ && other->body_ == self->body_)) return;
      if (!self->trigger_ && !other->trigger_) return;
      if (!box.overlaps(other->box_)) return;
      // The lower slot goes first, so a pair has one key whichever side found it: slots 7 and 3
      // both ways give 3 in the high half and 7 in the low.
      Collider* a = self->slot() < other->slot() ? self : other;
      Collider* b = a == self ? other : self;
      out->push_back(Pair{(uint64_t(a->slot()) << 32) | b->slot(), a, b, a, b});
    }
  };
  flushStatics();
  // Only colliders with a body ask, so two statics never form a pair.
  for (Collider* c : moving_) {
    Query q;
    q.self = c;
    q.box = c->box_;
    q.out = &out;
    btDbvtVolume v = volumeOf(q.box);
    w_->statics.collideTV(w_->statics.m_root, v, q);
    w_->moving.collideTV(w_->moving.m_root, v, q);
  }
  // Two moving colliders find each other twice; sorting puts the copies side by side for unique,
  // and step relies on the order as well.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end(), [](const Pair& x, const Pair& y) { return x.key == y.key; }),
            out.end());
}

// The event goes to the components of both colliders' objects and of each body's object.
void Physics::dispatch(const Pair& p, bool enter) {
  Collider* a = p.a.get();
  Collider* b = p.b.get();
  // An earlier callback of this step may have switched one of them off: the pair is gone.
  if (!a || !b || !a->registered_ || !b->registered_) return;
  struct Target {
    Handle<GameObject> object;
    Collider* other;
  };
  // At most four: two colliders' objects and two bodies' objects. An object that appears twice,
  // such as a body carrying its own collider, is told once.
  Target targets[4];
  size_t count = 0;
  auto add = [&](GameObject* o, Collider* other) {
    if (!o) return;
    for (size_t i = 0; i < count; ++i)
      if (targets[i].object.get() == o) return;
    targets[count++] = {Handle<GameObject>(o), other};
  };
  add(&a->gameObject(), b);
  add(a->bodyObject(), b);
  add(&b->gameObject(), a);
  add(b->bodyObject(), a);
  const char* name = enter ? "onTriggerEnter" : "onTriggerExit";
  for (size_t k = 0; k < count; ++k) {
    const Target& t = targets[k];
    GameObject* o = t.object.get();
    if (!o || !o->activeInHierarchy()) continue;
    Handle<Collider> other(t.other);
    // By index with the size read afresh, since a callback may add or remove components and
    // invalidate iterators. It may also destroy the other collider, hence the handle check on each
    // pass.
    for (size_t i = 0; i < o->components().size(); ++i) {
      Component* c = o->components()[i].get();
      if (c->destroyed() || !other) continue;
      engine_.guarded(*c, name, [&] { enter ? c->onTriggerEnter(*other) : c->onTriggerExit(*other); });
    }
  }
}

Physics::SweepHit Physics::sweep(const WorldBox& box, glm::vec3 delta) const {
  SweepHit out;
  if (glm::length(delta) < 1e-7f) return out;
  struct Closest : btCollisionWorld::ClosestConvexResultCallback {
    btVector3 dir;
    Closest(btVector3 from, btVector3 to) : ClosestConvexResultCallback(from, to), dir(to - from) {}
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
      btVector3 n = normalInWorld ? r.m_hitNormalLocal
                                  : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
      // Returning without the base call leaves the closest fraction untouched, so the search goes
      // on past this surface. Otherwise a floor already in contact could stop a character walking
      // along it.
      if (n.dot(dir) >= 0) return 1;  // moving away from it, or along it
      return ClosestConvexResultCallback::addSingleResult(r, normalInWorld);
    }
  };
  btBoxShape shape(bt(box.half));
  glm::quat rot = rotationOf(box);
  btTransform from = bt(box.center, rot), to = bt(box.center + delta, rot);
  Closest cb(from.getOrigin(), to.getOrigin());
  // Bullet asks both sides: statics accept groupBody, while a body without a shape has mask 0 and
  // is passed through.
  cb.m_collisionFilterGroup = groupBody;
  cb.m_collisionFilterMask = groupBody | groupStatic;
  w_->dynamics.convexSweepTest(&shape, from, to, cb);
  if (cb.hasHit()) {
    out.hit = true;
    out.fraction = cb.m_closestHitFraction;
    out.normal = glm::normalize(gl(cb.m_hitNormalWorld));
  }
  return out;
}

// Returns triggers and solids alike. Moving colliders are tested where the last step, or their
// registration since, left them.
std::vector<Collider*> Physics::overlap(const WorldBox& box) {
  struct Query : btDbvt::ICollide {
    WorldBox box;
    std::vector<Collider*> found;
    void Process(const btDbvtNode* leaf) override {
      auto* c = static_cast<Collider*>(leaf->data);
      // The tree compares only world-aligned bounds; this is the exact test of the turned boxes.
      if (box.overlaps(c->box_)) found.push_back(c);
    }
  } q;
  q.box = box;
  flushStatics();
  btDbvtVolume v = volumeOf(box);
  w_->statics.collideTV(w_->statics.m_root, v, q);
  w_->moving.collideTV(w_->moving.m_root, v, q);
  return q.found;
}

}  // namespace wr
