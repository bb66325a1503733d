#pragma once
#include "core/Component.hpp"

namespace wr {

// A finish point with a closing scene: the player's vehicle and the horse camera go, a dummy
// horse and the closing camera show, and the level completes a little later.
class PickPoint : public Component {
  WR_COMPONENT(PickPoint)
public:
  Handle<GameObject> horse;            // not read: the vehicle is the one that drove in
  Handle<GameObject> horseDummy;       // the dummy horse of the closing scene
  Handle<GameObject> horseCamera;      // the camera following the horse
  Handle<GameObject> AnimationCamera;  // the closing-scene camera

  static constexpr double completionDelay = 5.0;  // s of game time from the entry to completion

  void onTriggerEnter(Collider& other) override;

  // The vehicle that carries a "Player" collider: the object two levels above it. Null when the
  // collider sits higher up (the tractor's own body, say), which makes it no vehicle's seat.
  static GameObject* vehicleOf(const Collider& playerCollider);
};

}  // namespace wr
