#pragma once
#include "core/Component.hpp"

namespace wr {

// A finish point of level 9. With LevelComplete set it only completes the level a little
// later; without, it hands over: the point, the player's vehicle, the horse and its camera go
// and FieldLoading shows.
class Level9FinishPoint : public Component {
  WR_COMPONENT(Level9FinishPoint)
public:
  Handle<GameObject> horse;            // the horse, hidden on a hand-over
  Handle<GameObject> horseDummy;       // not read
  Handle<GameObject> horseCamera;      // hidden on a hand-over
  Handle<GameObject> AnimationCamera;  // not read
  Handle<GameObject> FieldLoading;     // shown on a hand-over
  Handle<GameObject> FinishPoint2;     // not read
  bool LevelComplete = false;          // whether this point completes the level

  static constexpr double completionDelay = 2.0;  // s of game time from the entry to completion

  void onTriggerEnter(Collider& other) override;
};

}  // namespace wr
