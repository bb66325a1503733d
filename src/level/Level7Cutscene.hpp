#pragma once
#include "core/Component.hpp"

namespace wr {

// Level 7's opening: the cutscene camera with two speech bubbles, then the bull cart is the
// player's. Ten seconds of game time, so a pause holds it; it switches its own object off.
class Level7Cutscene : public Component {
  WR_COMPONENT(Level7Cutscene)
public:
  Handle<GameObject> maleBubble1;  // shown from the start
  Handle<GameObject> maleBubble2;  // shown after the first pause
  Handle<GameObject> AnimCamera;   // the cutscene camera
  Handle<GameObject> cartBanda;    // the bull cart the player drives afterwards
  Handle<GameObject> bandaCamera;  // the cart's camera
  Handle<GameObject> uiButtons;    // driving buttons, on after the cutscene
  Handle<GameObject> uiButtons1;   // second button group, kept off
  Handle<GameObject> StoryBanner;  // shown after the cutscene
  Handle<GameObject> arrow;        // direction arrow

  static constexpr double bubblePause = 5.0;  // s of game time each bubble has alone on screen

  void start() override;

private:
  Routine StreamText();
};

}  // namespace wr
