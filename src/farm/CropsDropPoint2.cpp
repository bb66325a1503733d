/*
 * Switches the load objects on a "Car Collider" entry, then leaves the level's completion to
 * LevelFlow.
 */
#include "farm/CropsDropPoint2.hpp"

#include "core/GameObject.hpp"
#include "level/LevelFlow.hpp"
#include "physics/Physics.hpp"

namespace wr {

WR_REGISTER(CropsDropPoint2, t) {
  t.field("cartStraw", &CropsDropPoint2::cartStraw);
  t.field("horseStraw", &CropsDropPoint2::horseStraw);
}

void CropsDropPoint2::onTriggerEnter(Collider& other) {
  if (!other.gameObject().compareTag("Car Collider")) return;
  cartStraw->setActive(false);
  horseStraw->setActive(true);
  // The swap above is immediate; only completion waits the 3 s.
  LevelFlow::of(engine()).completeAfter(*this, completionDelay);
}

}  // namespace wr
