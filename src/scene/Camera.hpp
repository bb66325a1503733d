#pragma once
#include <glm/glm.hpp>

#include <vector>

#include "core/Component.hpp"
#include "core/Handle.hpp"

namespace wr {

class Engine;
class GameObject;

// Where the window looks from. The active camera with the highest depth draws; without a
// target it looks along its object's forward axis, with one it chases the target.
class Camera : public Component {
  WR_COMPONENT(Camera)
public:
  float fieldOfView = 60.0f;             // degrees, vertical
  float near = 0.3f;                     // m
  float far = 1500.0f;                   // m
  int depth = 0;                         // the highest active camera draws
  Handle<GameObject> target;             // chased object, or none for a fixed camera
  glm::vec3 offset{0.0f, 5.0f, -10.0f};  // m, in the target's space
  float lookAhead = 4.0f;                // m ahead of the target the camera aims at
};

// What one frame is seen through: worked out from the object model, never changing it.
struct CameraView {
  glm::vec3 eye{0.0f, 10.0f, -20.0f};
  glm::vec3 center{0.0f};
  float fieldOfView = 60.0f, near = 0.3f, far = 1500.0f;

  glm::mat4 view() const;
  glm::mat4 projection(float aspect) const;
};

CameraView viewOf(const Camera& c);
// The highest-depth active camera; else a chase camera on the vehicle whose pedals show, or
// on the "Player" tagged object; else a view of the origin, so menus still have sky and ground.
CameraView activeView(const Engine& engine);
// The same, choosing among the given objects, in scene order: those with a camera or a vehicle.
CameraView activeView(const Engine& engine, const std::vector<Handle<GameObject>>& candidates);

}  // namespace wr
