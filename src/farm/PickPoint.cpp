/*
 * Plays out a finish when a "Player" collider enters: it looks up the vehicle, swaps the scene
 * objects, then asks LevelFlow to complete the level. The lookup is static because
 * Level9FinishPoint uses it too.
 */
#include "farm/PickPoint.hpp"

#include "core/GameObject.hpp"
#include "level/LevelFlow.hpp"
#include "physics/Physics.hpp"

namespace wr {

WR_REGISTER(PickPoint, t) {
  t.field("horse", &PickPoint::horse, "not read");
  t.field("horseDummy", &PickPoint::horseDummy);
  t.field("horseCamera", &PickPoint::horseCamera, "camera object");
  t.field("AnimationCamera", &PickPoint::AnimationCamera, "camera object");
}

GameObject* PickPoint::vehicleOf(const Collider& playerCollider) {
  // With vehicle > seat > collider the result is the vehicle; a collider with one parent or none
  // gives null, so callers must check.
  GameObject* seat = playerCollider.gameObject().parent();
  return seat ? seat->parent() : nullptr;
}

void PickPoint::onTriggerEnter(Collider& other) {
  if (!other.gameObject().compareTag("Player")) return;
  GameObject* vehicle = vehicleOf(other);
  // Without a vehicle to take away the closing scene would play around it: leave it all be.
  if (!vehicle) {
    log("PickPoint: the \"Player\" collider " + other.gameObject().path() +
        " has no vehicle two levels above it; nothing happens");
    return;
  }
  vehicle->setActive(false);
  horseCamera->setActive(false);
  horseDummy->setActive(true);
  AnimationCamera->setActive(true);
  // Only completion waits the 5 s.
  LevelFlow::of(engine()).completeAfter(*this, completionDelay);
}

}  // namespace wr
