#pragma once
#include "core/Component.hpp"

namespace wr {

// Level 8's finish in the city: the closing camera shows and the level completes a little later.
class FinishPointlvl8 : public Component {
  WR_COMPONENT(FinishPointlvl8)
public:
  Handle<GameObject> AnimCamera;  // the closing-scene camera

  static constexpr double completionDelay = 3.0;  // s of game time from the entry to completion

  void onTriggerEnter(Collider& other) override;
};

}  // namespace wr
