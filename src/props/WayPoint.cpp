/*
 * Each update does nothing while deathState is set, and otherwise takes one patrol step toward the
 * current point. patrol waits at a point it has reached, then raises the index. Once the index is
 * past the last point, update spends one frame setting it back to 0 if loop is on; if not, the
 * character is no longer moved.
 */
#include "props/WayPoint.hpp"

#include <algorithm>

#include <glm/gtc/quaternion.hpp>

#include "core/GameObject.hpp"

namespace wr {

WR_REGISTER(WayPoint, t) {
  t.field("waypoint", &WayPoint::waypoint, "patrol points in order");
  t.field("patrolSpeed", &WayPoint::patrolSpeed, "m/s");
  t.field("loop", &WayPoint::loop);
  t.field("dampingLook", &WayPoint::dampingLook, "1/s");
  t.field("pauseDuration", &WayPoint::pauseDuration, "s");
  t.field("deathState", &WayPoint::deathState);
  t.readOnly("curTime", &WayPoint::getCurTime, "s of game time, 0 while walking");
  t.readOnly("currentWaypoint", &WayPoint::getCurrentWaypoint, "index");
}

void WayPoint::start() { character = getComponent<CharacterBody>(); }

void WayPoint::update() {
  if (deathState) return;
  if (currentWaypoint < int(waypoint.size()))
    patrol();
  else if (loop)
    currentWaypoint = 0;
}

void WayPoint::patrol() {
  Transform& self = transform();
  const glm::vec3 pos = self.position();
  glm::vec3 goal = waypoint[size_t(currentWaypoint)]->position();
  goal.y = pos.y;
  glm::vec3 moveDirection = goal - pos;

  if (glm::length(moveDirection) < arriveDistance) {
    // Kept in the same float as curTime, so that a zero pause moves on in the frame of arrival.
    const float now = float(time());
    if (curTime == 0) curTime = now;
    // With arrival at 10 s and a pause of 2 s, the index moves on in the first frame at 12 s or
    // later.
    if (now - curTime >= pauseDuration) {
      curTime = 0;
      ++currentWaypoint;
    }
    return;
  }

  // The early return above leaves a length of at least 0.5 m, so normalizing never divides by
  // zero.
  const glm::quat wanted = glm::quatLookAtLH(glm::normalize(moveDirection), glm::vec3(0, 1, 0));
  // A long frame finishes the turn rather than swinging past it.
  self.setRotation(glm::slerp(self.rotation(), wanted, std::min(1.0f, deltaTime() * dampingLook)));
  // A frame of 0.02 s adds -0.4 to y. This tilts the step downward without lengthening it, since
  // the sum is normalized before it is scaled.
  if (!character->isGrounded()) moveDirection.y += deltaTime() * -fallSpeed;
  character->move(glm::normalize(moveDirection) * patrolSpeed * deltaTime());
}

std::vector<WayPoint::GuideLine> WayPoint::guideLines() const {
  std::vector<GuideLine> lines;
  for (size_t i = 0; i + 1 < waypoint.size(); ++i) {
    const Transform* a = waypoint[i].get();
    const Transform* b = waypoint[i + 1].get();
    if (a && b) lines.push_back({a->position(), b->position(), {0.0f, 1.0f, 0.0f, 1.0f}});
  }
  return lines;
}

}  // namespace wr
