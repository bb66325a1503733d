#pragma once
#include <cstdint>
#include <string>

#include "core/Component.hpp"

namespace wr {

class ClipAnimation;

// The bull cart follows its pedals: while one is pressed the bulls walk, the cart's parts run
// and the body may move; with both released everything stands and the body is frozen in place.
class BandaController : public Component {
  WR_COMPONENT(BandaController)
public:
  Handle<GameObject> UIControllerOfDrive;     // the accelerate pedal button (carries a Pedal)
  Handle<GameObject> BrakeControllerOfDrive;  // the brake pedal button (carries a Pedal)
  Handle<GameObject> cartanim1;               // an animated part of the cart (carries an Animator)
  Handle<GameObject> cartanime2;              // the other animated part
  Handle<ClipAnimation> bandaanim;            // the bulls: clips "idle" and "walk1"

  static constexpr float fadeLength = 0.3f;  // s of each cross-fade between the bulls' clips

  void start() override;
  void update() override;

private:
  // The pedal mostly holds still: its log line is written again only when its bits change.
  std::string speedLine_;
  uint32_t lineSpeedBits_ = 0;
};

}  // namespace wr
