#pragma once
#include "core/Component.hpp"

namespace wr {

// The last drop point of a haul: the load moves off the cart and the level completes a little
// later. Every entry of the cart starts its own wait.
class CropsDropPoint2 : public Component {
  WR_COMPONENT(CropsDropPoint2)
public:
  Handle<GameObject> cartStraw;   // the load on the cart
  Handle<GameObject> horseStraw;  // the load shown where it is dropped

  static constexpr double completionDelay = 3.0;  // s of game time from the drop to completion

  void onTriggerEnter(Collider& other) override;
};

}  // namespace wr
