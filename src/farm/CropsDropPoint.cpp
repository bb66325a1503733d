/*
 * Swaps the load objects and shows the arrow when a "Car Collider" enters.
 */
#include "farm/CropsDropPoint.hpp"

#include "core/GameObject.hpp"
#include "physics/Physics.hpp"

namespace wr {

WR_REGISTER(CropsDropPoint, t) {
  t.field("cartStraw", &CropsDropPoint::cartStraw);
  t.field("horseStraw", &CropsDropPoint::horseStraw);
  t.field("ArrowNext", &CropsDropPoint::ArrowNext, "arrow to the next point");
}

void CropsDropPoint::onTriggerEnter(Collider& other) {
  // Other colliders change nothing; a repeated entry sets the same three states again.
  if (!other.gameObject().compareTag("Car Collider")) return;
  cartStraw->setActive(false);
  horseStraw->setActive(true);
  ArrowNext->setActive(true);
}

}  // namespace wr
