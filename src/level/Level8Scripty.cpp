/*
 * Points the mini-map at the horse, then switches the cow and its camera off, once in start().
 */
#include "level/Level8Scripty.hpp"

#include "core/GameObject.hpp"
#include "scene/MiniMap.hpp"

namespace wr {

WR_REGISTER(Level8Scripty, t) {
  t.field("cow", &Level8Scripty::cow);
  t.field("cowCamera", &Level8Scripty::cowCamera, "camera object");
  t.field("horse", &Level8Scripty::horse);
  t.field("minimap", &Level8Scripty::minimap, "object with MiniMap");
}

void Level8Scripty::start() {
  // The Handle is for an object without a MiniMap: a log line, not a crash.
  Handle<MiniMap>(minimap->getComponent<MiniMap>())->setTarget(horse.get());
  cow->setActive(false);
  cowCamera->setActive(false);
}

}  // namespace wr
