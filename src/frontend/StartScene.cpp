#include "frontend/StartScene.hpp"

#include <charconv>

#include "level/Time_Manager.hpp"
#include "platform/GameObject.hpp"

namespace wr {

WR_REGISTER(StartScene, t) { t.field("timer", &StartScene::timer, "s"); }

void StartScene::start() { Time_Manager::instance->TimerOn = false; }

// Frame time is 0 while the game is paused, so the hold waits with it.
void StartScene::update() {
  if (timer > 0) {
    timer -= deltaTime();
    char buf[32];
    log(std::string(buf, std::to_chars(buf, buf + sizeof buf, timer).ptr));
  }
  if (timer < 1) {
    Time_Manager::instance->TimerOn = true;
    gameObject().setActive(false);
  }
}

}  // namespace wr
