#include "core/Transform.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>

#include "core/GameObject.hpp"

namespace wr {

WR_REGISTER(Transform, t) {
  t.field("localPosition", &Transform::localPosition, "m");
  t.field("localRotation", &Transform::localRotation, "degrees");
  t.field("localScale", &Transform::localScale);
  t.property("position", &Transform::getPosition, &Transform::setPositionField, "m, world");
  // Every object has a transform, so scenes switch any object from a button through it.
  t.op("setActive", &Transform::setActiveOp);
}

void Transform::setActiveOp(int on) { gameObject().setActive(on != 0); }

namespace {

// The local matrix without its fourth row, as glm's translate, turn and scale would give it:
// an unturned object's axes are its scales, exactly what multiplying by the identity gives.
// True when the axes are the identity's (no turn, no scale).
bool localAffine(const Transform& t, glm::vec3 (&m)[4]) {
  const glm::vec3& s = t.localScale;
  m[3] = t.localPosition;
  if (t.localRotation == glm::quat(1.0f, 0.0f, 0.0f, 0.0f)) {
    m[0] = {s.x, 0.0f, 0.0f};
    m[1] = {0.0f, s.y, 0.0f};
    m[2] = {0.0f, 0.0f, s.z};
    return s == glm::vec3(1.0f);
  }
  const glm::mat3 r = glm::mat3_cast(t.localRotation);
  m[0] = r[0] * s.x;
  m[1] = r[1] * s.y;
  m[2] = r[2] * s.z;
  return false;
}

// An object's local columns (plain: its axes the identity's) become its world ones under
// columns that turn or scale, as the full product gives them.
void underTurned(const glm::vec3 (&above)[4], bool plain, glm::vec3 (&m)[4]) {
  const glm::vec3 at = m[3];
  if (plain) {
    for (int i = 0; i < 3; ++i) m[i] = above[i];
  } else {
    const glm::vec3 local[3] = {m[0], m[1], m[2]};
    for (int i = 0; i < 3; ++i) m[i] = above[0] * local[i].x + above[1] * local[i].y + above[2] * local[i].z;
  }
  m[3] = above[0] * at.x + above[1] * at.y + above[2] * at.z + above[3];
}

// The same, one object at a time from the top, for a chain deeper than chainAffine follows.
bool deepChainAffine(const Transform& t, glm::vec3 (&m)[4]) {
  const Transform* p = t.parent();
  if (!p) return localAffine(t, m);
  glm::vec3 above[4];
  const bool plainAbove = deepChainAffine(*p, above);
  const bool plain = localAffine(t, m);
  if (plainAbove) {
    m[3] = m[3] + above[3];
    return plain;
  }
  underTurned(above, plain, m);
  return false;
}

// Whether localAffine would find the axes the identity's. Most objects hold exactly the
// identity's bits, which are compared first; a zero of either sign still counts after.
bool plainLocal(const Transform& t) {
  static constexpr glm::quat unturned(1.0f, 0.0f, 0.0f, 0.0f);
  static constexpr glm::vec3 unscaled(1.0f);
  if (std::memcmp(&t.localRotation, &unturned, sizeof unturned) == 0 &&
      std::memcmp(&t.localScale, &unscaled, sizeof unscaled) == 0)
    return true;
  return t.localRotation == unturned && t.localScale == unscaled;
}

// Products with identity axes on either side only copy columns and add places: the terms they
// leave out are zeros, so the floats are those of the full product. True when the world axes
// are the identity's. Worked root first without recursion: the run of objects from the root
// that neither turn nor scale only adds places (each its own place plus the sum above it), and
// below it every object is multiplied in as the full product would.
bool chainAffine(const Transform& t, glm::vec3 (&m)[4]) {
  constexpr size_t deepest = 32;
  const Transform* chain[deepest];
  size_t n = 0;
  for (const Transform* p = &t; p; p = p->parent()) {
    if (n == deepest) return deepChainAffine(t, m);
    chain[n++] = p;
  }
  size_t k = n;
  glm::vec3 at = chain[--k]->localPosition;
  if (plainLocal(*chain[k])) {
    while (k > 0 && plainLocal(*chain[k - 1])) {
      --k;
      at = chain[k]->localPosition + at;
    }
    if (k == 0) {
      m[0] = {1.0f, 0.0f, 0.0f};
      m[1] = {0.0f, 1.0f, 0.0f};
      m[2] = {0.0f, 0.0f, 1.0f};
      m[3] = at;
      return true;
    }
    // The first that turns or scales, under the plain run.
    localAffine(*chain[--k], m);
    m[3] = m[3] + at;
  } else {
    localAffine(*chain[k], m);
  }
  while (k > 0) {
    const glm::vec3 above[4] = {m[0], m[1], m[2], m[3]};
    const bool plainHere = localAffine(*chain[--k], m);
    underTurned(above, plainHere, m);
  }
  return false;
}

bool finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

glm::mat4 toMatrix(const glm::vec3 (&m)[4]) {
  return glm::mat4(glm::vec4(m[0], 0.0f), glm::vec4(m[1], 0.0f), glm::vec4(m[2], 0.0f), glm::vec4(m[3], 1.0f));
}

}  // namespace

void worldAffine(const Transform& t, glm::vec3 (&m)[4]) { chainAffine(t, m); }

glm::mat4 Transform::localMatrix() const {
  glm::vec3 m[4];
  localAffine(*this, m);
  return toMatrix(m);
}

glm::mat4 Transform::worldMatrix() const {
  glm::vec3 m[4];
  worldAffine(*this, m);
  return toMatrix(m);
}

glm::vec3 Transform::position() const {
  const Transform* p = parent();
  if (!p) return localPosition;
  glm::vec3 m[4];
  if (chainAffine(*p, m)) return localPosition + m[3];
  // A matrix times a point pairs its terms as (x + y) + (z + w).
  return (m[0] * localPosition.x + m[1] * localPosition.y) + (m[2] * localPosition.z + m[3]);
}

glm::quat Transform::rotation() const {
  const Transform* p = parent();
  return p ? p->rotation() * localRotation : localRotation;
}

glm::vec3 Transform::lossyScale() const {
  const Transform* p = parent();
  return p ? p->lossyScale() * localScale : localScale;
}

namespace {

// The inverse of a parent's world matrix m, as glm works it out. Objects placed every frame (a
// patrolling animal, a body the physics moves) sit under parents that stay put, so the last few
// inverses are kept by the matrix they came from: the same bits in give the same bits out.
glm::mat4 inverseOfWorld(const glm::vec3 (&m)[4]) {
  struct Kept {
    glm::vec3 m[4];
    glm::mat4 inverse;
  };
  constexpr size_t keep = 4;
  thread_local Kept kept[keep];
  thread_local size_t filled = 0, next = 0;
  for (size_t i = 0; i < filled; ++i)
    if (std::memcmp(kept[i].m, m, sizeof m) == 0) return kept[i].inverse;
  Kept& k = kept[next];
  std::memcpy(k.m, m, sizeof m);
  k.inverse = glm::inverse(toMatrix(m));
  next = (next + 1) % keep;
  filled = std::max(filled, next == 0 ? keep : next);
  return k.inverse;
}

}  // namespace

void Transform::setPosition(const glm::vec3& world) {
  const Transform* p = parent();
  if (!p) {
    localPosition = world;
    return;
  }
  glm::vec3 m[4];
  if (chainAffine(*p, m) && finite(world) && finite(m[3])) {
    // Under parents that only move, the inverse is the place negated, with ones and zeros
    // around it, and its product with the point adds only zeros to world - place: the same
    // floats, but for the sign of a zero, which the sums may give otherwise. So a zero takes
    // the full product.
    const glm::vec3 local = world - m[3];
    if (local.x != 0 && local.y != 0 && local.z != 0) {
      localPosition = local;
      return;
    }
  }
  localPosition = glm::vec3(inverseOfWorld(m) * glm::vec4(world, 1.0f));
}

void Transform::setRotation(const glm::quat& world) {
  const Transform* p = parent();
  localRotation = p ? glm::normalize(glm::inverse(p->rotation()) * world) : world;
}

void Transform::rotate(const glm::vec3& eulerDegrees) {
  localRotation = glm::normalize(localRotation * glm::quat(glm::radians(eulerDegrees)));
}

void Transform::lookAt(const glm::vec3& target, const glm::vec3& worldUp) {
  glm::vec3 dir = target - position();
  if (glm::dot(dir, dir) < 1e-12f) return;
  dir = glm::normalize(dir);
  // Looking along the up axis leaves the roll open: then the current forward (or up) serves
  // as up, which keeps the heading. One of them is off the new direction; they are worked out
  // only when the one before would not do.
  for (int i = 0; i < 3; ++i) {
    const glm::vec3 up = i == 0 ? worldUp : i == 1 ? forward() : this->up();
    glm::vec3 side = glm::cross(up, dir);
    if (glm::dot(side, side) > 1e-8f) {
      setRotation(glm::quatLookAtLH(dir, glm::normalize(up)));
      return;
    }
  }
}

Transform* Transform::parent() const {
  GameObject* p = gameObject().parent();
  return p ? &p->transform() : nullptr;
}

Transform* Transform::find(std::string_view path) const {
  GameObject* o = gameObject().find(path);
  return o ? &o->transform() : nullptr;
}

size_t Transform::childCount() const { return gameObject().children().size(); }
Transform* Transform::child(size_t i) const { return &gameObject().children().at(i)->transform(); }

}  // namespace wr
