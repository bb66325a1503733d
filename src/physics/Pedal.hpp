#pragma once
#include "core/Component.hpp"

namespace wr {

// An on-screen pedal: its pressed amount rises from 0 to 1 while it is held and falls
// back to 0 when released. Vehicles and the animal controllers read the amount.
class Pedal : public Component {
  WR_COMPONENT(Pedal)
public:
  float riseTime = 0.3f;   // s from released to fully pressed
  float fallTime = 0.15f;  // s from fully pressed to released

  float amount() const { return amount_; }
  bool held() const { return held_; }
  void hold(float upTo = 1.0f);  // pointer, touch or key down
  void release();
  // Held at exactly this amount until changed (scenarios, autopilot); 0 releases.
  void holdAt(float amount);

  void update() override;

  void setAmountField(float a) { holdAt(a); }

private:
  float amount_ = 0.0f;
  float target_ = 0.0f;
  bool held_ = false;
};

}  // namespace wr
