/*
 * Prepares the level in two steps: awake() publishes this object through instance, and start()
 * aims the maps at the horse and switches off what the level does not use.
 */
#include "level/Level6Script.hpp"

#include "core/GameObject.hpp"
#include "scene/MiniMap.hpp"

namespace wr {

Handle<Level6Script> Level6Script::instance;

WR_REGISTER(Level6Script, t) {
  t.field("cow", &Level6Script::cow);
  t.field("cowCamera", &Level6Script::cowCamera, "camera object");
  t.field("AttacthButton", &Level6Script::AttacthButton, "button object");
  t.field("plowButton", &Level6Script::plowButton, "button object");
  t.field("horse", &Level6Script::horse);
  t.field("minimap", &Level6Script::minimap, "object with MiniMap");
  t.field("minimapFull", &Level6Script::minimapFull);
  t.field("HorseCam", &Level6Script::HorseCam, "camera object");
}

// The latest one to wake replaces any earlier one.
void Level6Script::awake() { instance = this; }

void Level6Script::start() {
  // Unlike the full map below, the mini-map is required: neither the object nor its MiniMap is
  // tested.
  Handle<MiniMap>(minimap->getComponent<MiniMap>())->setTarget(horse.get());
  // The full map, where the level has one, follows the horse too: it shows the horse's way.
  if (GameObject* full = minimapFull.get())
    if (MiniMap* map = full->getComponent<MiniMap>()) map->setTarget(horse.get());
  cow->setActive(false);
  cowCamera->setActive(false);
  AttacthButton->setActive(false);
  plowButton->setActive(false);
}

}  // namespace wr
