#pragma once
#include "core/Component.hpp"

namespace wr {

class ClipAnimation;

// The pair of cows follows its pedals: while one is pressed both cows walk and the body may
// move; with both released they stand idle and the body is frozen in place.
class CowAnimationController : public Component {
  WR_COMPONENT(CowAnimationController)
public:
  Handle<GameObject> UIControllerOfDrive;      // the accelerate pedal button (carries a Pedal)
  Handle<GameObject> UIControllerOfDriveback;  // the brake and reverse pedal button (carries a Pedal)
  Handle<ClipAnimation> cow1anim;              // clips "Arm_cow|idle_1" and "Arm_cow|walk"
  Handle<ClipAnimation> cow2anim;              // the same clips

  static constexpr float fadeLength = 0.3f;  // s of each cross-fade between the cows' clips

  void start() override;
  void update() override;
};

}  // namespace wr
