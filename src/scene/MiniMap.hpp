#pragma once
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "core/Component.hpp"

namespace wr {

// Puts its object on the mini-map. The component's enabled flag says whether it shows.
class MapMarker : public Component {
  WR_COMPONENT(MapMarker)
public:
  std::string icon;       // sprite name for the map window
  glm::vec4 color{1.0f};  // tint, RGBA 0..1

  void awake() override;

  // Takes the marker off the map in this same frame (the component is destroyed now).
  void removeNow();
};

// The corner map: lists the markers around the followed object for the map window to draw.
class MiniMap : public Component {
  WR_COMPONENT(MiniMap)
public:
  Handle<GameObject> target;      // the followed object; no target, no blips
  float zoom = 100.0f;            // m of world shown across the map
  bool rotateWithTarget = false;  // turn the map so that the target's heading points up
  bool showRoute = false;         // the window draws the way from the target to each marker

  struct Blip {
    glm::vec2 offset;  // m from the target: x along world X (or its right), y along world Z (or its forward)
    std::string icon;
    glm::vec4 color;
  };

  void setTarget(GameObject* o) { target = o; }

  // The map's frame in the world: its centre and the world X-Z directions that are right and
  // up on it. False without a target.
  struct Frame {
    glm::vec3 centre;
    glm::vec2 right, up;
    glm::vec2 toMap(glm::vec3 world) const {  // m from the centre along right and up
      glm::vec2 d{world.x - centre.x, world.z - centre.z};
      return {glm::dot(d, right), glm::dot(d, up)};
    }
  };
  bool frame(Frame& out) const;

  // Every shown marker (enabled, on an object active in the hierarchy) within zoom/2 of the target.
  std::vector<Blip> blips() const;
};

}  // namespace wr
