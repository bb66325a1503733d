#include "level/EarnTime.hpp"

#include "core/GameObject.hpp"
#include "level/Time_Manager.hpp"

namespace wr {

WR_REGISTER(EarnTime, t) {
  t.field("RewardScreen", &EarnTime::RewardScreen);
  t.field("GameOverScreen", &EarnTime::GameOverScreen);
  t.op("EarnReward", &EarnTime::EarnReward);
  t.op("NoThanks", &EarnTime::NoThanks);
}

void EarnTime::EarnReward() { Time_Manager::instance->EarnTime(); }

// Declining only swaps the panels: the countdown stays stopped and the game clock runs on.
void EarnTime::NoThanks() {
  GameOverScreen->setActive(true);
  RewardScreen->setActive(false);
}

}  // namespace wr
