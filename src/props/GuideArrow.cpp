/*
 * Places the arrow anew in each update from the positions of vehicle and goal, leaving height
 * differences out of the direction.
 */
#include "props/GuideArrow.hpp"

#include <cmath>

#include <glm/gtc/quaternion.hpp>

namespace wr {

WR_REGISTER(GuideArrow, t) {
  t.field("vehicle", &GuideArrow::vehicle);
  t.field("goal", &GuideArrow::goal);
  t.field("height", &GuideArrow::height, "m");
  t.field("ahead", &GuideArrow::ahead, "m");
  t.field("bob", &GuideArrow::bob, "m");
}

void GuideArrow::update() {
  const Transform* from = vehicle.get();
  const Transform* to = goal.get();
  if (!from || !to) return;  // left where the scene put it
  const glm::vec3 base = from->position();
  glm::vec3 way = to->position() - base;
  way.y = 0;
  const float distance = glm::length(way);
  // Within 1 cm of the goal the offset is too short to give a direction, so the vehicle's forward
  // is used.
  const glm::vec3 dir = distance > 0.01f ? way / distance : from->forward();
  const float lift = bob * float(std::sin(time() * 2 * 3.14159265));
  // With ahead at 11 and the goal 4 m away, the arrow stops at 4 m, over the goal.
  transform().setPosition(base + glm::vec3(0, height + lift, 0) + dir * std::min(ahead, distance));
  transform().setRotation(glm::quatLookAtLH(dir, glm::vec3(0, 1, 0)));
}

}  // namespace wr
