#pragma once
#include <vector>

#include <glm/glm.hpp>

#include "core/Component.hpp"
#include "core/Transform.hpp"
#include "physics/Physics.hpp"

namespace wr {

// Walks the character body on its object along a list of points, standing a while at each,
// turning gradually toward the next and falling while it is off the ground.
class WayPoint : public Component {
  WR_COMPONENT(WayPoint)
public:
  std::vector<Handle<Transform>> waypoint;  // the patrol points, in walking order
  float patrolSpeed = 3.0f;                 // m/s
  bool loop = true;                         // start again at the first point after the last
  float dampingLook = 6.0f;                 // 1/s: each frame turns deltaTime x this share of the remaining turn
  float pauseDuration = 0.0f;               // s to stand at each point
  bool deathState = false;                  // while set the character does nothing

  void start() override;
  void update() override;

  // What an editor view draws for the patrol: a green line from each point to the next.
  struct GuideLine {
    glm::vec3 from, to;
    glm::vec4 color;
  };
  std::vector<GuideLine> guideLines() const;

  float getCurTime() const { return curTime; }                // for the registry
  int getCurrentWaypoint() const { return currentWaypoint; }  // for the registry

  static constexpr float arriveDistance = 0.5f;  // m on the ground plane
  static constexpr float fallSpeed = 20.0f;      // m/s added downward while airborne, before scaling

private:
  void patrol();

  float curTime = 0.0f;     // game time of arrival at the current point; 0 while not waiting
  int currentWaypoint = 0;  // index of the point being walked to
  Handle<CharacterBody> character;
  Handle<GameObject> blood;  // for a death effect; nothing shows it yet
};

}  // namespace wr
