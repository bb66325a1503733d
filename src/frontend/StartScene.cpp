#include "frontend/StartScene.hpp"

#include "core/GameObject.hpp"
#include "core/Number.hpp"
#include "level/Time_Manager.hpp"

namespace wr {

WR_REGISTER(StartScene, t) { t.field("timer", &StartScene::timer, "s"); }

void StartScene::start() { Time_Manager::instance->TimerOn = false; }

// Frame time is 0 while the game is paused, so the hold waits with it.
void StartScene::update() {
  if (timer > 0) {
    timer -= deltaTime();
    if (logHeard()) log(numberText(timer));
  }
  if (timer < 1) {
    Time_Manager::instance->TimerOn = true;
    gameObject().setActive(false);
  }
}

}  // namespace wr
