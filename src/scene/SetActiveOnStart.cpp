#include "scene/SetActiveOnStart.hpp"

#include "core/GameObject.hpp"

namespace wr {

WR_REGISTER(SetActiveOnStart, t) {
  t.field("deactivate", &SetActiveOnStart::deactivate);
  t.field("activate", &SetActiveOnStart::activate);
}

void SetActiveOnStart::start() {
  // An object destroyed since the scene loaded has nothing left to switch.
  for (auto& o : deactivate)
    if (o) o->setActive(false);
  for (auto& o : activate)
    if (o) o->setActive(true);
}

}  // namespace wr
