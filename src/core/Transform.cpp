#include "core/Transform.hpp"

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

glm::mat4 Transform::localMatrix() const {
  glm::mat4 m = glm::translate(glm::mat4(1.0f), localPosition) * glm::mat4_cast(localRotation);
  return glm::scale(m, localScale);
}

glm::mat4 Transform::worldMatrix() const {
  const Transform* p = parent();
  return p ? p->worldMatrix() * localMatrix() : localMatrix();
}

glm::vec3 Transform::position() const {
  const Transform* p = parent();
  return p ? glm::vec3(p->worldMatrix() * glm::vec4(localPosition, 1.0f)) : localPosition;
}

glm::quat Transform::rotation() const {
  const Transform* p = parent();
  return p ? p->rotation() * localRotation : localRotation;
}

glm::vec3 Transform::lossyScale() const {
  const Transform* p = parent();
  return p ? p->lossyScale() * localScale : localScale;
}

void Transform::setPosition(const glm::vec3& world) {
  const Transform* p = parent();
  localPosition = p ? glm::vec3(glm::inverse(p->worldMatrix()) * glm::vec4(world, 1.0f)) : world;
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
  // as up, which keeps the heading. One of them is off the new direction.
  for (const glm::vec3& up : {worldUp, forward(), this->up()}) {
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
