/*
 * Puts level 9 straight into its driving state in start(), with no timed sequence, and publishes
 * the component through a static handle so that other code can reach the same objects.
 */
#include "level/Level9Field.hpp"

#include "core/GameObject.hpp"

namespace wr {

Handle<Level9Field> Level9Field::instance;

WR_REGISTER(Level9Field, t) {
  t.field("StoryBanner", &Level9Field::StoryBanner);
  t.field("uiButtons", &Level9Field::uiButtons, "button group");
  t.field("uiButtons1", &Level9Field::uiButtons1, "button group");
  t.field("cartBanda", &Level9Field::cartBanda);
  t.field("arrow", &Level9Field::arrow);
  t.field("bandaCamera", &Level9Field::bandaCamera, "camera object");
}

// The last one to awake wins: it replaces an earlier instance.
void Level9Field::awake() { instance = this; }

void Level9Field::start() {
  StoryBanner->setActive(true);
  uiButtons->setActive(true);
  uiButtons1->setActive(false);
  cartBanda->setActive(true);
  arrow->setActive(true);
  bandaCamera->setActive(true);
}

}  // namespace wr
