#include "farm/FinishPointlvl8.hpp"

#include "level/GameManager.hpp"
#include "platform/GameObject.hpp"
#include "platform/Physics.hpp"

namespace wr {

WR_REGISTER(FinishPointlvl8, t) { t.field("AnimCamera", &FinishPointlvl8::AnimCamera, "camera object"); }

void FinishPointlvl8::onTriggerEnter(Collider& other) {
  if (!other.gameObject().compareTag("Player")) return;
  AnimCamera->setActive(true);
  startRoutine(CompleteMyLevel());
}

Routine FinishPointlvl8::CompleteMyLevel() {
  co_await seconds(completionDelay);
  GameManager::instance->LevelComplete();
}

}  // namespace wr
