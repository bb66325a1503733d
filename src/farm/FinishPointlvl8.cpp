/*
 * Answers a "Player" entry with a camera switch and a delayed completion request to LevelFlow.
 */
#include "farm/FinishPointlvl8.hpp"

#include "core/GameObject.hpp"
#include "level/LevelFlow.hpp"
#include "physics/Physics.hpp"

namespace wr {

WR_REGISTER(FinishPointlvl8, t) { t.field("AnimCamera", &FinishPointlvl8::AnimCamera, "camera object"); }

void FinishPointlvl8::onTriggerEnter(Collider& other) {
  if (!other.gameObject().compareTag("Player")) return;
  // Switched on before the request, so it shows during the wait.
  AnimCamera->setActive(true);
  LevelFlow::of(engine()).completeAfter(*this, completionDelay);
}

}  // namespace wr
