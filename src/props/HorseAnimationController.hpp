#pragma once
#include "core/Component.hpp"

namespace wr {

class Animator;

// The horse follows its pedals: while one is pressed it walks (it never trots), the animated
// parts run and the body may move; with both released it stands and the body is frozen in place.
class HorseAnimationController : public Component {
  WR_COMPONENT(HorseAnimationController)
public:
  Handle<GameObject> GasControllerOfDrive;    // the accelerate pedal button (carries a Pedal)
  Handle<GameObject> BrakeControllerOfDrive;  // the brake pedal button (carries a Pedal)
  Handle<GameObject> nasal1;                  // an animated part (carries an Animator)
  Handle<GameObject> nasal2;                  // the other animated part
  Handle<Animator> anim;                      // the horse's, with booleans "idle", "walk", "trot"

  void start() override;
  void update() override;
};

}  // namespace wr
