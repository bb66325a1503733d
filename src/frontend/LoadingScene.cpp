#include "frontend/LoadingScene.hpp"

#include "core/Engine.hpp"

namespace wr {

WR_REGISTER(LoadingScene, t) {}

// A game paused before the level selection must not stall the wait.
void LoadingScene::start() {
  engine().setTimeScale(1);
  startRoutine(Loading());
}

Routine LoadingScene::Loading() {
  co_await seconds(2);
  engine().loadScene("GamePlay");
}

}  // namespace wr
