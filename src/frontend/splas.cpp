/*
 * Starts a routine that waits three seconds, then loads the main screen.
 */
#include "frontend/splas.hpp"

#include "core/Engine.hpp"

namespace wr {

WR_REGISTER(splas, t) {}

void splas::start() { startRoutine(splashtoNext()); }

Routine splas::splashtoNext() {
  co_await seconds(3);
  engine().loadScene("MainScreen");
}

}  // namespace wr
