#pragma once
#include "core/Component.hpp"

namespace wr {

// The hold at the start of a level: the countdown stands still for the first seconds of
// play, then runs. The object switches itself off once it has let the countdown go.
class StartScene : public Component {
  WR_COMPONENT(StartScene)
public:
  float timer = 8.0f;  // s of the hold; the countdown starts once less than 1 s is left

  void start() override;
  void update() override;
};

}  // namespace wr
