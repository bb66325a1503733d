#pragma once
#include "core/Component.hpp"

namespace wr {

// A pick-up point: the cart that drives in takes the crop off the ground, shows it as its load,
// and the next point opens.
class CropsPick : public Component {
  WR_COMPONENT(CropsPick)
public:
  Handle<GameObject> crop1;       // the crop lying on the ground
  Handle<GameObject> cartCrop;    // the load shown on the cart
  Handle<GameObject> DropPoint2;  // the next point

  void start() override;
  void onTriggerEnter(Collider& other) override;
};

}  // namespace wr
