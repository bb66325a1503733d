#pragma once
#include "core/Component.hpp"

namespace wr {

// The two buttons of the extra-time offer: watch a rewarded video, or give up the level.
class EarnTime : public Component {
  WR_COMPONENT(EarnTime)
public:
  Handle<GameObject> RewardScreen;    // the offer panel
  Handle<GameObject> GameOverScreen;  // the game-over panel

  void EarnReward();
  void NoThanks();
};

}  // namespace wr
