/*
 * Handles a "Player" entry in one of two ways, chosen by LevelComplete: a delayed request to
 * LevelFlow, or a swap of scene objects. The swap needs the vehicle, which PickPoint::vehicleOf
 * finds from the collider, and asks for no completion.
 */
#include "farm/Level9FinishPoint.hpp"

#include "core/GameObject.hpp"
#include "farm/PickPoint.hpp"
#include "level/LevelFlow.hpp"
#include "physics/Physics.hpp"

namespace wr {

WR_REGISTER(Level9FinishPoint, t) {
  t.field("horse", &Level9FinishPoint::horse);
  t.field("horseDummy", &Level9FinishPoint::horseDummy, "not read");
  t.field("horseCamera", &Level9FinishPoint::horseCamera, "camera object");
  t.field("AnimationCamera", &Level9FinishPoint::AnimationCamera, "not read");
  t.field("FieldLoading", &Level9FinishPoint::FieldLoading);
  t.field("FinishPoint2", &Level9FinishPoint::FinishPoint2, "not read");
  t.field("LevelComplete", &Level9FinishPoint::LevelComplete, "completes the level");
}

void Level9FinishPoint::onTriggerEnter(Collider& other) {
  if (!other.gameObject().compareTag("Player")) return;
  // Returns before the vehicle lookup, so a completing point also accepts a collider with no
  // vehicle above it, and it hides nothing.
  if (LevelComplete) {
    LevelFlow::of(engine()).completeAfter(*this, completionDelay);
    return;
  }
  GameObject* vehicle = PickPoint::vehicleOf(other);
  // Checked before anything goes: a point that hid itself and then stopped would be lost.
  if (!vehicle) {
    log("Level9FinishPoint: the \"Player\" collider " + other.gameObject().path() +
        " has no vehicle two levels above it; nothing happens");
    return;
  }
  // Hiding the point does not end this call; the lines below still run.
  gameObject().setActive(false);
  vehicle->setActive(false);
  horse->setActive(false);
  horseCamera->setActive(false);
  FieldLoading->setActive(true);
}

}  // namespace wr
