/*
 * Switches the cow, its camera and the mini-map off in start(), through handles registered as
 * scene fields.
 */
#include "level/Level7Script.hpp"

#include "core/GameObject.hpp"

namespace wr {

WR_REGISTER(Level7Script, t) {
  t.field("cow", &Level7Script::cow);
  t.field("cowCamera", &Level7Script::cowCamera, "camera object");
  t.field("minimap", &Level7Script::minimap, "object with MiniMap");
}

void Level7Script::start() {
  cow->setActive(false);
  cowCamera->setActive(false);
  minimap->setActive(false);
}

}  // namespace wr
