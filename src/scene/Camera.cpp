#include "scene/Camera.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include "core/Engine.hpp"
#include "physics/Vehicle.hpp"

namespace wr {

WR_REGISTER(Camera, t) {
  t.field("fieldOfView", &Camera::fieldOfView, "degrees");
  t.field("near", &Camera::near, "m");
  t.field("far", &Camera::far, "m");
  t.field("depth", &Camera::depth, "highest draws");
  t.field("target", &Camera::target);
  t.field("offset", &Camera::offset, "m, target space");
  t.field("lookAhead", &Camera::lookAhead, "m");
}

namespace {

// Chasing follows the target's heading only: a vehicle tipping on a bump must not roll the view.
CameraView chase(const Transform& target, glm::vec3 offset, float lookAhead) {
  glm::vec3 fwd = target.forward();
  fwd.y = 0;
  fwd = glm::length(fwd) > 1e-4f ? glm::normalize(fwd) : glm::vec3(0, 0, 1);
  glm::vec3 right = glm::cross(glm::vec3(0, 1, 0), fwd);
  CameraView v;
  glm::vec3 p = target.position();
  v.eye = p + right * offset.x + glm::vec3(0, offset.y, 0) + fwd * offset.z;
  v.center = p + fwd * lookAhead;
  return v;
}

}  // namespace

glm::mat4 CameraView::view() const {
  glm::vec3 up(0, 1, 0);
  // Looking straight down needs another up.
  if (glm::length(glm::cross(glm::normalize(center - eye), up)) < 1e-4f) up = {0, 0, 1};
  // The game's axes are left-handed (+X is to the right of a driver facing +Z); a right-handed
  // view would show the world mirrored, turning left on screen when the right key is held.
  return glm::lookAtLH(eye, center, up);
}

glm::mat4 CameraView::projection(float aspect) const {
  return glm::perspectiveLH_NO(glm::radians(fieldOfView), aspect > 0 ? aspect : 1.0f, near, far);
}

CameraView viewOf(const Camera& c) {
  CameraView v;
  if (GameObject* t = c.target.get())
    v = chase(t->transform(), c.offset, c.lookAhead);
  else {
    v.eye = c.transform().position();
    v.center = v.eye + c.transform().forward();
  }
  v.fieldOfView = c.fieldOfView;
  v.near = c.near;
  v.far = c.far;
  return v;
}

CameraView activeView(const Engine& engine) {
  std::vector<Handle<GameObject>> candidates;
  engine.forEachObject([&](GameObject& o) {
    if (o.getComponent<Camera>() || o.getComponent<Vehicle>()) candidates.emplace_back(&o);
  });
  return activeView(engine, candidates);
}

CameraView activeView(const Engine& engine, const std::vector<Handle<GameObject>>& candidates) {
  const Camera* best = nullptr;
  for (const Handle<GameObject>& h : candidates) {
    GameObject* o = h.get();
    if (!o || !o->activeInHierarchy() || !o->getComponent<Camera>()) continue;
    for (Camera* c : o->getComponents<Camera>())
      if (c->enabled() && (!best || c->depth > best->depth)) best = c;
  }
  if (best) return viewOf(*best);
  if (Vehicle* driven = drivenVehicle(candidates)) return chase(driven->transform(), {0, 5, -10}, 4);
  if (GameObject* player = engine.findWithTag("Player")) return chase(player->transform(), {0, 5, -10}, 4);
  return CameraView{};
}

}  // namespace wr
