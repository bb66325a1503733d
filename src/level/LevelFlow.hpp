#pragma once
#include "core/Engine.hpp"
#include "core/Event.hpp"

namespace wr {

class Component;

// Where a level ends, for the whole game: the finish points, the implement coupling and the
// level flow controller say when the level completes, the countdown says when it runs out,
// and the level flow controller, the sound and the window hear it here as events.
class LevelFlow : public System {
public:
  static constexpr int lastSeconds = 10;  // s: the countdown's last seconds, each one told

  explicit LevelFlow(Engine& engine)
      : levelCompleted(engine, "level completed"), countdownSecond(engine, "countdown second"),
        gameOver(engine, "game over"), engine_(engine) {}
  static LevelFlow& of(Engine& e) { return e.system<LevelFlow>(); }

  // "This level completes after t seconds" of scaled game time. The wait is the teller's, as
  // its own routine would be: it ends if the teller's object is deactivated first.
  void completeAfter(Component& teller, double t);
  // The level completes now.
  void complete();
  // The countdown shows `second` (lastSeconds down to 1) for the first time.
  void countdownAt(int second) { countdownSecond.raise(second); }
  // The countdown ran out with no extra time to offer: the level is lost.
  void lose();

  Event<> levelCompleted;
  Event<int> countdownSecond;
  Event<> gameOver;

private:
  Engine& engine_;
};

}  // namespace wr
