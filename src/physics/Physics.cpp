#include "physics/Physics.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace wr {

namespace {

glm::quat rotationOf(const WorldBox& b) { return glm::quat_cast(b.axes); }

bool overlaps(glm::vec3 alo, glm::vec3 ahi, glm::vec3 blo, glm::vec3 bhi) {
  return glm::all(glm::lessThanEqual(alo, bhi)) && glm::all(glm::lessThanEqual(blo, ahi));
}

}  // namespace

// ---- colliders

WR_REGISTER(BoxCollider, t) {
  t.enabledTogether(&BoxCollider::enableAll);
  t.field("size", &BoxCollider::size, "m");
  t.field("center", &BoxCollider::center, "m");
  t.field("solid", &BoxCollider::solid);
  t.property("isTrigger", &BoxCollider::isTrigger, &BoxCollider::setTrigger);
}

Body* BoxCollider::body() const { return world().bodyOf(*this); }
GameObject* BoxCollider::bodyObject() const {
  Body* b = body();
  return b ? &b->gameObject() : nullptr;
}

// Most colliders sit in chains of objects that neither turn nor scale (a field's tiles under
// their field): there the matrices only add offsets, root first, and adding them directly gives
// the same floats for a fraction of the work. Returns how many objects the chain from o up holds,
// or 0 where one turns or scales, or the chain is deeper than is followed.
// Inline: every moving collider's box is worked out through it at every step.
[[gnu::always_inline]] inline size_t Physics::plainPlace(const GameObject& o, glm::vec3& at) {
  const Transform* chain[deepestChain];
  size_t depth = 0;
  for (const GameObject* p = &o; p; p = p->parent()) {
    const Transform& t = p->transform();
    if (depth == deepestChain || !unturnedUnscaled(t)) return 0;
    chain[depth++] = &t;
  }
  at = chain[depth - 1]->localPosition;
  for (size_t i = depth - 1; i-- > 0;) at = at + chain[i]->localPosition;
  return depth;
}

WorldBox BoxCollider::worldBox() const {
  glm::vec3 at;
  if (Physics::plainPlace(gameObject(), at) > 0) return boxAt(at);
  glm::vec3 m[4];
  worldAffine(transform(), m);
  WorldBox b;
  b.center = (m[0] * center.x + m[1] * center.y) + (m[2] * center.z + m[3]);  // in glm's order for a matrix and a point
  for (int i = 0; i < 3; ++i) {
    glm::vec3 axis(m[i]);
    float len = glm::length(axis);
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
    Physics& p = world();
    p.removeCollider(*this, false);
    p.addCollider(*this);
  }
}

// One world an engine, which lives as long as its engine: the objects go before it.
Physics& BoxCollider::world() const { return Physics::of(engine()); }
void BoxCollider::onEnable() { world().addCollider(*this); }
void BoxCollider::enableAll(Component* const* colliders, size_t count) {
  Physics::of(colliders[0]->engine()).addColliders(colliders, count);
}
void BoxCollider::onDisable() {
  if (registered_) world().removeCollider(*this, true);
}
BoxCollider::~BoxCollider() {
  if (!registered_ && staticId_ == none) return;  // never joined a world, or has left it
  Physics& p = world();
  if (registered_) p.removeCollider(*this, true);
  if (staticId_ != none) p.filedIn(*this).release(staticId_);
}

// The first body in component order on o that is switched on, or null. Bodies are few: most
// objects are answered by the list of them, inline, without reading their components.
[[gnu::always_inline]] inline Body* Physics::bodyAt(GameObject& o) const {
  constexpr size_t fewBodies = 16;
  if (bodies_.size() <= fewBodies) {
    bool any = false;
    for (const Body* b : bodies_) any |= &b->gameObject() == &o;
    if (!any) return nullptr;
  }
  return bodyAmong(o);
}

Body* Physics::bodyAmong(GameObject& o) const {
  for (auto& comp : o.components())
    if (isA<Body>(*comp) && static_cast<Body*>(comp.get())->registered_) return static_cast<Body*>(comp.get());
  return nullptr;
}

// The body a collider on `own` moves with: the nearest object up from it with a body on. A
// level's colliders are switched on together, many under one parent: the answer for the parent
// is kept while neither the bodies nor the tree change.
[[gnu::always_inline]] inline Body* Physics::bodyFor(GameObject& own) {
  if (bodies_.empty()) return nullptr;
  if (Body* body = bodyAt(own)) return body;
  GameObject* up = own.parent();
  if (!up) return nullptr;
  const uint64_t tree = engine_.treeVersion();
  if (up != lastParent_ || tree != lastTree_ || bodiesVersion_ != lastBodies_) {
    lastParent_ = up;
    lastTree_ = tree;
    lastBodies_ = bodiesVersion_;
    lastParentBody_ = nullptr;
    for (GameObject* o = up; o && !lastParentBody_; o = o->parent()) lastParentBody_ = bodyAt(*o);
  }
  return lastParentBody_;
}

// A level's colliders, switched on together: mostly siblings (a field's tiles), so where their
// parent sits is worked out once for all of them. Nothing moves while they go in.
void Physics::addColliders(Component* const* colliders, size_t count) {
  // Room only: what is not filled is never touched.
  staticTriggers_.reserve(count);
  staticOthers_.reserve(count);
  const GameObject* parent = nullptr;
  glm::vec3 parentAt{0.0f};
  size_t parentDepth = 0;
  for (size_t i = 0; i < count; ++i) {
    Collider& c = static_cast<Collider&>(*colliders[i]);
    if (c.registered_) continue;
    const GameObject& o = c.gameObject();
    const GameObject* up = o.parent();
    if (up && up != parent) {
      parent = up;
      parentDepth = plainPlace(*up, parentAt);
    }
    const Transform& t = o.transform();
    if (up && parentDepth > 0 && parentDepth < deepestChain && unturnedUnscaled(t))
      enterAt(c, parentAt + t.localPosition);
    else
      enter(c, c.worldBox());
  }
}

void Physics::addCollider(Collider& c) {
  if (!c.registered_) enter(c, c.worldBox());
}

// One that is not yet registered joins: the body it moves with, or null for a static one.
[[gnu::always_inline]] inline Body* Physics::join(Collider& c) {
  c.registered_ = true;
  ++colliderCount_;
  return bodyFor(c.gameObject());
}

void Physics::enter(Collider& c, const WorldBox& box) {
  if (Body* body = join(c)) return enterMoving(c, box, *body);
  if (c.staticId_ == Collider::none || c.filedAsTrigger_ != c.trigger_ ||
      !staticsOf(c.trigger_).revive(c.staticId_, box, c.trigger_)) {
    if (c.staticId_ != Collider::none) filedIn(c).release(c.staticId_);
    c.filedAsTrigger_ = c.trigger_;
    c.staticId_ = staticsOf(c.trigger_).add(box, c.trigger_, &c, c.slot());
  }
  if (c.solid && !c.trigger_) enterFixed(c, box);
}

// The same for a collider whose box is boxAt(place), as most of a level's are: a static one
// new to the world is filed by its bounds, without making the box.
[[gnu::always_inline]] inline void Physics::enterAt(Collider& c, glm::vec3 place) {
  if (c.staticId_ != Collider::none) return enter(c, c.boxAt(place));
  if (Body* body = join(c)) return enterMoving(c, c.boxAt(place), *body);
  const glm::vec3 center = place + c.center, half = glm::abs(c.size) * 0.5f;
  c.filedAsTrigger_ = c.trigger_;
  c.staticId_ = staticsOf(c.trigger_).addAligned(center - half, center + half, c.trigger_, &c, c.slot());
  if (c.solid && !c.trigger_) enterFixed(c, c.boxAt(place));
}

void Physics::enterMoving(Collider& c, const WorldBox& box, Body& body) {
  if (c.staticId_ != Collider::none) filedIn(c).release(c.staticId_);
  c.staticId_ = Collider::none;
  c.setMovingAt(uint32_t(moving_.size()));
  Mover m{&c, &body, box, {}, {}, c.trigger_, isA<RigidBody>(body)};
  m.box.bounds(m.lo, m.hi);
  moving_.push_back(m);
  body.colliders_.push_back(&c);
  body.shapeDirty_ = true;
}

void Physics::enterFixed(Collider& c, const WorldBox& box) {
  if (w_) w_->addFixed(DynamicsBox{box.half, box.center, rotationOf(box)});
  c.setSolidAt(uint32_t(fixed_.size()));
  fixed_.push_back(Fixed{&c, box, solids_.add(box, false, &c, 0)});
  wakeBodies();
}

void Physics::removeCollider(Collider& c, bool forgetPairs) {
  if (!c.registered_) return;
  c.registered_ = false;
  --colliderCount_;
  if (c.staticId_ != Collider::none) filedIn(c).switchOff(c.staticId_);
  if (const uint32_t at = c.solidAt(); at != Collider::none) {
    if (w_) w_->removeFixed(at);
    solids_.release(fixed_[at].gridId);
    fixed_[at] = fixed_.back();
    fixed_[at].collider->setSolidAt(at);
    fixed_.pop_back();
    wakeBodies();  // what lay on it falls
    c.setSolidAt(Collider::none);
  }
  Body* body = nullptr;
  if (const uint32_t at = c.movingAt(); at != Collider::none) {
    body = moving_[at].body;
    moving_[at] = std::move(moving_.back());
    moving_[at].collider->setMovingAt(at);
    moving_.pop_back();
    c.setMovingAt(Collider::none);
  }
  if (body) {
    std::erase(body->colliders_, &c);
    body->shapeDirty_ = true;
  }
  // A collider that goes away leaves its contacts without an exit event.
  if (forgetPairs) std::erase_if(pairs_, [&](const Pair& p) { return p.a == &c || p.b == &c; });
}

// ---- bodies

void Body::onEnable() {
  Physics& p = physics_ ? *physics_ : Physics::of(engine());
  physics_ = &p;
  registered_ = true;
  p.bodies_.push_back(this);
  ++p.bodiesVersion_;
  attach(p);
  p.refreshBody(*this);
}

void Body::onDisable() {
  if (!registered_) return;
  registered_ = false;
  std::erase(physics_->bodies_, this);
  ++physics_->bodiesVersion_;
  detach(*physics_);
  physics_->refreshBody(*this);
}

Body::~Body() {
  if (physics_) {
    std::erase(physics_->bodies_, this);
    ++physics_->bodiesVersion_;
  }
  if (registered_) detach(*physics_);
  // Colliders of this body may outlive it by a moment while their objects are freed.
  for (Collider* c : colliders_)
    if (const uint32_t at = c->movingAt(); at != Collider::none) physics_->moving_[at].body = nullptr;
}

// Colliders below a body that changed find the body they now move with.
void Physics::refreshBody(Body& b) {
  std::vector<Collider*> affected = b.colliders_;
  std::function<void(GameObject&)> walk = [&](GameObject& o) {
    for (auto& comp : o.components()) {
      if (!isA<Collider>(*comp)) continue;
      auto* c = static_cast<Collider*>(comp.get());
      if (c->registered_ && std::find(affected.begin(), affected.end(), c) == affected.end()) affected.push_back(c);
    }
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

RigidBody::~RigidBody() {
  if (registered_) detach(*physics_);
  registered_ = false;
}

void RigidBody::attach(Physics& p) {
  if (!p.w_) return;  // without the dynamics the run is stopping: the body stays as the scene left it
  DynamicsBodySettings s;
  s.mass = isKinematic ? 0.0f : mass;
  s.friction = friction;
  s.drag = drag;
  s.kinematic = isKinematic;
  s.useGravity = useGravity;
  s.sleepingSpeed = sleepingSpeed;
  s.sleepingTurn = sleepingTurn;
  s.position = transform().position();
  s.rotation = transform().rotation();
  s.velocity = startVelocity_;
  syncedPosition_ = s.position;
  syncedRotation_ = s.rotation;
  rb_ = p.w_->addBody(s);
  p.rigid_.push_back(this);
  shapeDirty_ = true;
  startVelocity_ = glm::vec3(0.0f);
  applyFactors();
}

void RigidBody::detach(Physics& p) {
  if (rb_) p.w_->removeBody(*rb_);
  std::erase(p.rigid_, this);
  p.wakeBodies();
  rb_.reset();
}

void Physics::rebuildShape(RigidBody& r) {
  r.shapeDirty_ = false;
  if (!r.rb_) return;
  std::vector<DynamicsBox> parts;
  glm::vec3 bodyPos = r.transform().position();
  glm::quat inv = glm::inverse(r.transform().rotation());
  for (Collider* c : r.colliders_) {
    if (c->trigger_ || !c->solid) continue;
    WorldBox box = c->worldBox();
    parts.push_back(DynamicsBox{box.half, inv * (box.center - bodyPos), inv * rotationOf(box)});
  }
  w_->setShape(*r.rb_, parts, r.isKinematic ? 0.0f : r.mass, r.useGravity);
  r.applyFactors();
  wakeBodies();
}

void RigidBody::applyFactors() {
  if (!rb_) return;
  if (frozen_) {
    rb_->setFactors(glm::vec3(0.0f), glm::vec3(0.0f));
    rb_->setVelocity(glm::vec3(0.0f));
    rb_->setAngularVelocity(glm::vec3(0.0f));
  } else {
    rb_->setFactors(glm::vec3(1.0f), upright ? glm::vec3(0, 1, 0) : glm::vec3(1.0f));
  }
}

glm::vec3 RigidBody::velocity() const { return rb_ ? rb_->velocity() : startVelocity_; }
// A speed a sleeping body would sleep at (a parked vehicle held at rest) leaves it asleep.
void RigidBody::setVelocity(glm::vec3 v) {
  if (frozen_) return;
  if (!rb_) {
    startVelocity_ = v;
    return;
  }
  if (!rb_->active() && glm::length(v) >= sleepingSpeed) rb_->activate();
  rb_->setVelocity(v);
}
glm::vec3 RigidBody::angularVelocity() const { return rb_ ? rb_->angularVelocity() : glm::vec3(0.0f); }
void RigidBody::setAngularVelocity(glm::vec3 v) {
  if (!rb_ || frozen_) return;
  if (!rb_->active() && glm::length(v) >= sleepingTurn) rb_->activate();
  rb_->setAngularVelocity(v);
}
void RigidBody::addImpulse(glm::vec3 impulse) {
  if (!rb_ || frozen_) return;
  rb_->activate();
  rb_->applyImpulse(impulse);
}
void RigidBody::freezeAll() {
  frozen_ = true;
  applyFactors();
}
void RigidBody::releaseAll() {
  frozen_ = false;
  if (rb_) rb_->activate();
  applyFactors();
}

// ---- character bodies

WR_REGISTER(CharacterBody, t) {
  t.field("skin", &CharacterBody::skin, "m");
  t.field("groundProbe", &CharacterBody::groundProbe, "m");
  t.readOnly("grounded", &CharacterBody::isGrounded);
}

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
  const glm::vec3 start = box.center;
  glm::vec3 moved{0.0f}, remaining = delta;
  for (int i = 0; i < 3 && glm::length(remaining) > 1e-6f; ++i) {
    Physics::SweepHit hit = p.sweep(box, remaining);
    if (!hit.hit) {
      moved += remaining;
      break;
    }
    float len = glm::length(remaining);
    // The skin is kept along the normal, not along the motion: an oblique move would end closer.
    float approach = std::max(-glm::dot(remaining / len, hit.normal), 1e-3f);
    float f = std::max(0.0f, hit.fraction - skin / (len * approach));
    moved += remaining * f;
    box.center += remaining * f;
    remaining *= 1.0f - f;
    remaining -= hit.normal * glm::dot(remaining, hit.normal);  // slide along what stopped us
  }
  transform().setPosition(transform().position() + moved);
  box.center = start + moved;  // where the shape now is, without working the world box out again
  grounded_ = p.sweep(box, glm::vec3(0, -groundProbe - skin, 0)).hit;
}

// ---- the world

Physics::Physics(Engine& engine) : engine_(engine) {
  std::string error;
  w_ = makeDynamicsWorld(error);
  if (!w_) {
    // Nothing in a level stands, falls or is sensed without it: stop rather than play a broken
    // one. The frame that asked goes on without physics; the program then exits as it always does.
    engine_.log().warn("physics: " + error + "; a level cannot play without it, stopping");
    engine_.quit(1);
    return;
  }
  w_->setGravity(gravity);
  engine_.addHook(Phase::Physics, [this] { frame(); });
  // Room for a level's moving colliders and contacts, so its first step grows none of the lists.
  constexpr size_t fewMovers = 16, fewPairs = 64;
  moving_.reserve(fewMovers);
  for (auto* list : {&pairs_, &touches_, &next_, &exits_, &enters_}) list->reserve(fewPairs);
}

Physics::~Physics() {
  if (lastPhysics_ == this) lastEngine_ = nullptr, lastPhysics_ = nullptr;
}

void Physics::frame() {
  float dt = engine_.deltaTime();
  if (dt <= 0) return;
  accumulator_ += dt;
  int n = 0;
  while (accumulator_ >= fixedStep * (1.0f - 1e-4f) && n < maxStepsPerFrame) {
    accumulator_ = std::max(0.0f, accumulator_ - fixedStep);
    step(fixedStep);
    ++n;
  }
  if (n == maxStepsPerFrame) accumulator_ = 0;  // a slow frame drops time rather than spiral
}

void Physics::wakeBodies() {
  for (RigidBody* r : rigid_)
    if (!r->isKinematic && r->rb_) r->rb_->activate();
}

// The dynamics world's step moves what is dynamic and lets kinematic bodies push it; it leaves sleeping
// bodies out, so with nothing dynamic, or every dynamic body asleep and no kinematic one
// reaching any, there is nothing for it to do, and a field of sensors costs only its queries.
bool Physics::solverNeeded() const {
  bool sleepers = false;
  for (const RigidBody* r : rigid_)
    if (!r->isKinematic) {
      if (r->rb_->active()) return true;
      sleepers = true;
    }
  if (!sleepers) return false;
  for (const RigidBody* k : rigid_) {
    if (!k->isKinematic || !k->rb_->hasShape()) continue;
    glm::vec3 klo, khi;
    k->rb_->shapeBounds(klo, khi);
    for (const RigidBody* r : rigid_) {
      if (r->isKinematic) continue;
      glm::vec3 lo, hi;
      r->rb_->bounds(lo, hi);
      if (overlaps(klo, khi, lo, hi)) return true;
    }
  }
  return false;
}

void Physics::step(float h) {
  ++steps_;
  for (RigidBody* r : rigid_)
    if (r->shapeDirty_) rebuildShape(*r);
  pushTransforms();
  // The dynamics world hands a new gravity only to the bodies awake, so they are all woken first;
  // a body keeps what it was given while the gravity stays.
  if (gravity != appliedGravity_) {
    appliedGravity_ = gravity;
    wakeBodies();
    w_->setGravity(gravity);
  }
  if (solverNeeded()) {
    ++solverSteps_;
    w_->step(h);
    pullTransforms();
  } else {
    for (RigidBody* r : rigid_)
      if (r->isKinematic) w_->idleKinematic(*r->rb_, h);  // the others are asleep
  }
  updateMovers();

  touches_.clear();
  findPairs(touches_);
  // Most steps touch what the step before touched (or nothing at all): no enter, no exit.
  if (touches_.size() == pairs_.size() && std::equal(touches_.begin(), touches_.end(), pairs_.begin(),
                                                     [](const Pair& x, const Pair& y) { return x.key == y.key; }))
    return;
  next_.clear();
  exits_.clear();
  enters_.clear();
  size_t i = 0, j = 0;
  while (i < pairs_.size() || j < touches_.size()) {
    if (j == touches_.size() || (i < pairs_.size() && pairs_[i].key < touches_[j].key)) {
      exits_.push_back(pairs_[i++]);
    } else if (i == pairs_.size() || touches_[j].key < pairs_[i].key) {
      enters_.push_back(touches_[j]);
      next_.push_back(touches_[j++]);
    } else {
      next_.push_back(pairs_[i++]);
      ++j;
    }
  }
  pairs_.swap(next_);
  for (auto& p : exits_) dispatch(p, false);
  for (auto& p : enters_) dispatch(p, true);
}

void Physics::pushTransforms() {
  for (RigidBody* r : rigid_) {
    glm::vec3 pos = r->transform().position();
    glm::quat rot = r->transform().rotation();
    bool moved = glm::any(glm::greaterThan(glm::abs(pos - r->syncedPosition_), glm::vec3(1e-4f))) ||
                 std::abs(glm::dot(rot, r->syncedRotation_)) < 1.0f - 1e-6f;
    if (!r->isKinematic && !moved) continue;
    // Game code placed the body (a teleport, or a kinematic body's own motion). A kinematic
    // body keeps its last place as the step's start, so the dynamics world sees its speed and it pushes.
    r->rb_->place(pos, rot, !r->isKinematic);
    r->syncedPosition_ = pos;
    r->syncedRotation_ = rot;
  }
}

void Physics::pullTransforms() {
  for (RigidBody* r : rigid_) {
    if (r->isKinematic) continue;
    if (r->frozen_) r->applyFactors();
    glm::vec3 pos;
    glm::quat rot;
    r->rb_->pose(pos, rot);
    r->transform().setPosition(pos);
    r->transform().setRotation(rot);
    r->syncedPosition_ = pos;
    r->syncedRotation_ = rot;
  }
}

void Physics::updateMovers() {
  for (Mover& m : moving_) {
    WorldBox now = m.collider->worldBox();
    m.still = std::memcmp(&now, &m.box, sizeof now) == 0;
    m.moved = now.center - m.box.center;
    m.box = now;
    m.box.bounds(m.lo, m.hi);
  }
}

// Each moving collider asks the statics under its box, then meets the other moving ones: few,
// so one by one, bounds first.
void Physics::findPairs(std::vector<Pair>& out) {
  auto touch = [&](Collider* x, uint32_t xSlot, Collider* y, uint32_t ySlot) {
    if (xSlot < ySlot)
      out.push_back(Pair{(uint64_t(xSlot) << 32) | ySlot, x, y});
    else
      out.push_back(Pair{(uint64_t(ySlot) << 32) | xSlot, y, x});
  };
  for (size_t i = 0; i < moving_.size(); ++i) {
    Mover& m = moving_[i];
    const uint32_t slot = m.collider->slot();
    // A box that stood still over statics that did not change meets what it met: the pairs are
    // sorted below, so the order they were found in does not matter.
    const uint64_t statics = staticsVersion();
    if (m.still && m.seen == statics) {
      for (auto& [other, otherSlot] : m.found) touch(m.collider, slot, other, otherSlot);
    } else {
      m.found.clear();
      m.seen = statics;
      // What the box will meet in the next steps (its box moved on by two steps' motion) is
      // fetched in the same walk, while this step goes on: on a large field an entered tile's
      // object and parts are in no cache. The node pools put an object, its component list and
      // the components made after it side by side around its collider, so the lines about the
      // collider hold what the events will read.
      auto meet = [&](StaticGrid& grid) {
        grid.queryAhead(
            m.box, m.lo, m.hi, m.moved * 2.0f, false,
            [&](void* other, uint32_t otherSlot) {
              m.found.emplace_back(static_cast<Collider*>(other), otherSlot);
              touch(m.collider, slot, static_cast<Collider*>(other), otherSlot);
            },
            [](void* other) {
              const char* at = static_cast<const char*>(other);
              for (int line = -4; line <= 3; ++line) __builtin_prefetch(at + line * 64);
            });
      };
      if (staticTriggers_.live() > 0) meet(staticTriggers_);
      if (m.trigger && staticOthers_.live() > 0) meet(staticOthers_);
    }
    for (size_t j = i + 1; j < moving_.size(); ++j) {
      const Mover& o = moving_[j];
      if ((!m.trigger && !o.trigger) || m.body == o.body) continue;
      if (o.lo.x > m.hi.x || o.hi.x < m.lo.x || o.lo.z > m.hi.z || o.hi.z < m.lo.z || o.lo.y > m.hi.y ||
          o.hi.y < m.lo.y)
        continue;
      if (m.box.overlaps(o.box)) touch(m.collider, slot, o.collider, o.collider->slot());
    }
  }
  std::sort(out.begin(), out.end());
}

// The event goes to the components of both colliders' objects and of each body's object.
void Physics::dispatch(const Pair& p, bool enter) {
  Collider* a = p.a;
  Collider* b = p.b;
  // An earlier callback of this step may have switched one of them off: the pair is gone.
  if (!a->registered_ || !b->registered_) return;
  // Nothing is freed before the frame ends, so plain pointers last the step; a callback's
  // destroy shows in the destroyed flags, as it does in the handles.
  GameObject* objects[4];
  Collider* others[4];
  size_t count = 0;
  auto add = [&](GameObject* o, Collider* other) {
    if (!o) return;
    for (size_t i = 0; i < count; ++i)
      if (objects[i] == o) return;
    objects[count] = o;
    others[count++] = other;
  };
  // The world is at hand here: a collider's body need not look it up again.
  auto bodyObject = [&](const Collider* c) -> GameObject* {
    Body* body = bodyOf(*c);
    return body ? &body->gameObject() : nullptr;
  };
  add(&a->gameObject(), b);
  add(bodyObject(a), b);
  add(&b->gameObject(), a);
  add(bodyObject(b), a);
  const char* name = enter ? "onTriggerEnter" : "onTriggerExit";
  for (size_t k = 0; k < count; ++k) {
    GameObject* o = objects[k];
    Collider* other = others[k];
    if (!o->activeInHierarchy()) continue;
    // From 1: the transform, always first, hears no trigger events.
    for (size_t i = 1; i < o->components().size(); ++i) {
      Component* c = o->components()[i].get();
      if (!c->type().hasTriggerEvents || c->destroyed() || other->destroyed()) continue;
      engine_.guarded(*c, name, [&] { enter ? c->onTriggerEnter(*other) : c->onTriggerExit(*other); });
    }
  }
}

// Under a translation two boxes overlap exactly while their projections overlap on every
// separating axis (their face axes and the crosses of their edges), so the first contact is
// the latest time the motion enters one of those intervals, if it has not left another by then.
Physics::SweepHit Physics::sweepBox(const WorldBox& a, glm::vec3 delta, const WorldBox& b) {
  SweepHit out;
  float enter = -INFINITY, exit = INFINITY;
  glm::vec3 enterNormal{0.0f};
  float shallowest = INFINITY;  // for a box that starts inside: the axis it is least deep along
  glm::vec3 outward{0.0f};
  const glm::vec3 d = a.center - b.center;
  auto radius = [](const WorldBox& box, glm::vec3 axis) {
    return box.half.x * std::abs(glm::dot(box.axes[0], axis)) + box.half.y * std::abs(glm::dot(box.axes[1], axis)) +
           box.half.z * std::abs(glm::dot(box.axes[2], axis));
  };
  auto axis = [&](glm::vec3 l) {  // false once the boxes can no longer meet
    const float s = glm::dot(d, l), r = radius(a, l) + radius(b, l), v = glm::dot(delta, l);
    if (r - std::abs(s) < shallowest) {
      shallowest = r - std::abs(s);
      outward = s > 0 || (s == 0 && v < 0) ? l : -l;
    }
    // Across an axis it does not move along, a box that only touches slides past: a wall
    // built of boxes set face to face does not catch what slides along it.
    if (std::abs(v) < 1e-12f) return std::abs(s) < r;
    const float in = (-std::copysign(r, v) - s) / v, out = (std::copysign(r, v) - s) / v;
    if (in > enter) {
      enter = in;
      enterNormal = v < 0 ? l : -l;
    }
    exit = std::min(exit, out);
    return enter <= exit && enter <= 1.0f && exit >= 0.0f;
  };
  for (int i = 0; i < 3; ++i)
    if (!axis(a.axes[i])) return out;
  // Boxes turned alike have only their own faces. With one axis in common (upright boxes
  // turned about it) the crosses of the edges are all face axes again, and only the other
  // box's two other faces are left to try.
  if (a.axes != b.axes) {
    int shared = -1;
    for (int j = 0; j < 3 && shared < 0; ++j)
      for (int i = 0; i < 3; ++i)
        if (a.axes[i] == b.axes[j]) shared = j;
    for (int j = 0; j < 3; ++j)
      if (j != shared && !axis(b.axes[j])) return out;
    if (shared < 0)
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
          // Edges that are (nearly) parallel make no axis of their own: the face axes cover them.
          glm::vec3 l = glm::cross(a.axes[i], b.axes[j]);
          const float len2 = glm::dot(l, l);
          if (len2 < 1e-6f) continue;
          if (!axis(l / std::sqrt(len2))) return out;
        }
  }
  if (enter >= 0.0f) {
    if (enter >= 1.0f) return out;
    out.hit = true;
    out.fraction = enter;
    out.normal = enterNormal;
  } else if (glm::dot(outward, delta) < 0.0f) {
    out.hit = true;
    out.fraction = 0.0f;
    out.normal = outward;
  }
  return out;
}

Physics::SweepHit Physics::sweep(const WorldBox& box, glm::vec3 delta) {
  SweepHit best;
  if (glm::length(delta) < 1e-7f) return best;
  // The box's reach over the whole move, a little wider so a face just touched at the end is met.
  glm::vec3 lo, hi;
  box.bounds(lo, hi);
  lo = glm::min(lo, lo + delta) - 1e-4f;
  hi = glm::max(hi, hi + delta) + 1e-4f;
  WorldBox reach;
  reach.center = (lo + hi) * 0.5f;
  reach.half = (hi - lo) * 0.5f;
  auto consider = [&](const WorldBox& other) {
    SweepHit h = sweepBox(box, delta, other);
    if (h.hit && h.fraction < best.fraction) best = h;
  };
  solids_.query(reach, false,
                [&](void* owner, uint32_t) { consider(fixed_[static_cast<Collider*>(owner)->solidAt()].box); });
  for (const Mover& m : moving_) {
    if (!m.rigid || m.trigger || !m.collider->solid) continue;
    if (m.lo.x > hi.x || m.hi.x < lo.x || m.lo.z > hi.z || m.hi.z < lo.z || m.lo.y > hi.y || m.hi.y < lo.y) continue;
    consider(m.box);
  }
  return best;
}

std::vector<Collider*> Physics::overlap(const WorldBox& box) {
  std::vector<Collider*> found;
  for (StaticGrid* g : {&staticTriggers_, &staticOthers_})
    g->query(box, false, [&](void* c, uint32_t) { found.push_back(static_cast<Collider*>(c)); });
  glm::vec3 lo, hi;
  box.bounds(lo, hi);
  for (const Mover& m : moving_)
    if (!(m.lo.x > hi.x || m.hi.x < lo.x || m.lo.z > hi.z || m.hi.z < lo.z || m.lo.y > hi.y || m.hi.y < lo.y) &&
        box.overlaps(m.box))
      found.push_back(m.collider);
  return found;
}

}  // namespace wr
