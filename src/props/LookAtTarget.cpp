/*
 * start replaces the registered target only when an object named "Magic Light" is found; otherwise
 * the scene's choice stays.
 */
#include "props/LookAtTarget.hpp"

#include "core/Engine.hpp"

namespace wr {

WR_REGISTER(LookAtTarget, t) { t.field("target", &LookAtTarget::target, "transform"); }

void LookAtTarget::start() {
  if (GameObject* light = engine().find("Magic Light")) target = &light->transform();
}

void LookAtTarget::update() {
  if (Transform* t = target.get()) transform().lookAt(t->position(), {0, 1, 0});
}

}  // namespace wr
