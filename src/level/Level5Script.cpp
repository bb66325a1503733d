/*
 * Does its work once, in start(): aims the mini-map, then switches off four objects. These and
 * minimap are used without a test, so the scene must set them, and minimap must carry a MiniMap.
 */
#include "level/Level5Script.hpp"

#include "core/GameObject.hpp"
#include "scene/MiniMap.hpp"

namespace wr {

WR_REGISTER(Level5Script, t) {
  t.field("cow", &Level5Script::cow);
  t.field("cowCamera", &Level5Script::cowCamera, "camera object");
  t.field("AttacthButton", &Level5Script::AttacthButton, "button object");
  t.field("plowButton", &Level5Script::plowButton, "button object");
  t.field("minimap", &Level5Script::minimap, "object with MiniMap");
  t.field("flatbed", &Level5Script::flatbed);
}

void Level5Script::start() {
  Handle<MiniMap>(minimap->getComponent<MiniMap>())->setTarget(flatbed.get());
  cow->setActive(false);
  cowCamera->setActive(false);
  AttacthButton->setActive(false);
  plowButton->setActive(false);
}

}  // namespace wr
