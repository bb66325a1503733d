#include "farm/CropsPick2.hpp"

#include "core/GameObject.hpp"
#include "physics/Physics.hpp"

namespace wr {

WR_REGISTER(CropsPick2, t) {
  t.field("crop1", &CropsPick2::crop1);
  t.field("cartCrop", &CropsPick2::cartCrop);
  t.field("DropPoint1", &CropsPick2::DropPoint1, "next point");
  t.field("arrow", &CropsPick2::arrow, "arrow leading here");
}

// The cart sets out empty, whatever the scene shows on it.
void CropsPick2::start() { cartCrop->setActive(false); }

void CropsPick2::onTriggerEnter(Collider& other) {
  if (!other.gameObject().compareTag("Car Collider")) return;
  arrow->setActive(false);
  crop1->setActive(false);
  cartCrop->setActive(true);
  DropPoint1->setActive(true);
}

}  // namespace wr
