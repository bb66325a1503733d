#pragma once
#include <glm/gtc/quaternion.hpp>

#include "physics/StaticGrid.hpp"

namespace wr {

// An oriented box from its centre, half sizes and turn, as the physics tests write them.
inline WorldBox box(glm::vec3 center, glm::vec3 half, glm::quat turn = {1, 0, 0, 0}) {
  WorldBox b;
  b.center = center;
  b.half = half;
  b.axes = glm::mat3_cast(turn);
  return b;
}

}  // namespace wr
