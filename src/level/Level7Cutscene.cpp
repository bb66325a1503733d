/*
 * Plays a timed hand-over between two sets of scene objects. start() puts them in their opening
 * state and starts StreamText(), which shows the second bubble after one pause and, after another,
 * swaps the cameras and switches on the objects for driving.
 */
#include "level/Level7Cutscene.hpp"

#include "core/GameObject.hpp"

namespace wr {

WR_REGISTER(Level7Cutscene, t) {
  t.field("maleBubble1", &Level7Cutscene::maleBubble1);
  t.field("maleBubble2", &Level7Cutscene::maleBubble2);
  t.field("AnimCamera", &Level7Cutscene::AnimCamera, "camera object");
  t.field("cartBanda", &Level7Cutscene::cartBanda);
  t.field("bandaCamera", &Level7Cutscene::bandaCamera, "camera object");
  t.field("uiButtons", &Level7Cutscene::uiButtons, "button group");
  t.field("uiButtons1", &Level7Cutscene::uiButtons1, "button group");
  t.field("StoryBanner", &Level7Cutscene::StoryBanner);
  t.field("arrow", &Level7Cutscene::arrow);
}

void Level7Cutscene::start() {
  uiButtons->setActive(false);
  uiButtons1->setActive(false);
  cartBanda->setActive(false);
  bandaCamera->setActive(false);
  arrow->setActive(false);
  AnimCamera->setActive(true);
  maleBubble1->setActive(true);
  startRoutine(StreamText());
}

Routine Level7Cutscene::StreamText() {
  co_await seconds(bubblePause);
  maleBubble2->setActive(true);
  co_await seconds(bubblePause);
  AnimCamera->setActive(false);
  StoryBanner->setActive(true);
  uiButtons->setActive(true);
  cartBanda->setActive(true);
  arrow->setActive(true);
  bandaCamera->setActive(true);
  // This has to stay last: a routine's wait ends when its object is deactivated, so a co_await
  // placed after it would not resume.
  gameObject().setActive(false);
}

}  // namespace wr
