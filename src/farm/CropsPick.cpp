#include "farm/CropsPick.hpp"

#include "core/GameObject.hpp"
#include "physics/Physics.hpp"

namespace wr {

WR_REGISTER(CropsPick, t) {
  t.field("crop1", &CropsPick::crop1);
  t.field("cartCrop", &CropsPick::cartCrop);
  t.field("DropPoint2", &CropsPick::DropPoint2, "next point");
}

// The cart sets out empty, whatever the scene shows on it.
void CropsPick::start() { cartCrop->setActive(false); }

void CropsPick::onTriggerEnter(Collider& other) {
  if (!other.gameObject().compareTag("Car Collider")) return;
  crop1->setActive(false);
  cartCrop->setActive(true);
  DropPoint2->setActive(true);
}

}  // namespace wr
