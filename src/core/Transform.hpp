#pragma once
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "core/Component.hpp"

namespace wr {

// Position, rotation and scale relative to the parent object. World values are
// worked out from the parents on demand.
class Transform : public Component {
  WR_COMPONENT(Transform)
public:
  glm::vec3 localPosition{0.0f};
  glm::quat localRotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 localScale{1.0f};

  glm::mat4 localMatrix() const;
  glm::mat4 worldMatrix() const;
  glm::vec3 position() const;
  glm::quat rotation() const;
  glm::vec3 lossyScale() const;
  void setPosition(const glm::vec3& world);
  void setRotation(const glm::quat& world);
  glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
  glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }
  glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }
  void translate(const glm::vec3& worldDelta) { setPosition(position() + worldDelta); }
  void rotate(const glm::vec3& eulerDegrees);  // about the object's own axes
  void lookAt(const glm::vec3& worldTarget, const glm::vec3& worldUp = {0, 1, 0});

  Transform* parent() const;
  Transform* find(std::string_view path) const;
  size_t childCount() const;
  Transform* child(size_t i) const;

  // World-space accessors for the registry.
  glm::vec3 getPosition() const { return position(); }
  void setPositionField(glm::vec3 p) { setPosition(p); }
  glm::vec3 getScale() const { return lossyScale(); }
  void setActiveOp(int on);  // 1 shows the object, 0 hides it
};

// The object's world matrix as worldMatrix() gives it, to the bit, without its fourth row, which
// in a chain of places, turns and scales is always 0 0 0 1: the same sums in the same order, less
// the ones that only add zeros. Columns: the three axes, then the place.
void worldAffine(const Transform& t, glm::vec3 (&m)[4]);

}  // namespace wr
