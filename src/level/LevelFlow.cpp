#include "level/LevelFlow.hpp"

#include "core/Component.hpp"

namespace wr {

namespace {
Routine completion(LevelFlow& flow, double t) {
  co_await seconds(t);
  flow.complete();
}
}  // namespace

void LevelFlow::completeAfter(Component& teller, double t) { teller.startRoutine(completion(*this, t)); }

// Without a level flow controller nothing would show the end: say so, as a broken scene would.
void LevelFlow::complete() {
  if (levelCompleted.raise() == 0)
    engine_.log().write("level flow: the level completed, but no GameManager is in the scene");
}

void LevelFlow::lose() {
  if (gameOver.raise() == 0) engine_.log().write("level flow: the level was lost, but no GameManager is in the scene");
}

}  // namespace wr
