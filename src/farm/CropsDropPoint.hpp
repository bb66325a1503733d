#pragma once
#include "core/Component.hpp"

namespace wr {

// A drop point along the way: the cart's load moves onto the horse cart and the arrow to the
// next point shows. The level goes on.
class CropsDropPoint : public Component {
  WR_COMPONENT(CropsDropPoint)
public:
  Handle<GameObject> cartStraw;   // the load on the cart
  Handle<GameObject> horseStraw;  // the load shown on the horse cart
  Handle<GameObject> ArrowNext;   // the arrow to the next point

  void onTriggerEnter(Collider& other) override;
};

}  // namespace wr
