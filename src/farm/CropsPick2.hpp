#pragma once
#include "core/Component.hpp"

namespace wr {

// A pick-up point with an arrow leading to it: the arrow goes once the cart is here, the crop
// moves from the ground onto the cart and the next point opens.
class CropsPick2 : public Component {
  WR_COMPONENT(CropsPick2)
public:
  Handle<GameObject> crop1;       // the crop lying on the ground
  Handle<GameObject> cartCrop;    // the load shown on the cart
  Handle<GameObject> DropPoint1;  // the next point
  Handle<GameObject> arrow;       // the arrow leading here

  void start() override;
  void onTriggerEnter(Collider& other) override;
};

}  // namespace wr
