#include "physics/Pedal.hpp"

#include <algorithm>

#include "core/Engine.hpp"

namespace wr {

WR_REGISTER(Pedal, t) {
  t.field("riseTime", &Pedal::riseTime, "s");
  t.field("fallTime", &Pedal::fallTime, "s");
  t.property("amount", &Pedal::amount, &Pedal::setAmountField, "0..1");
}

void Pedal::hold(float upTo) {
  held_ = true;
  target_ = std::clamp(upTo, 0.0f, 1.0f);
}

void Pedal::release() {
  held_ = false;
  target_ = 0.0f;
}

void Pedal::holdAt(float a) {
  a = std::clamp(a, 0.0f, 1.0f);
  held_ = a > 0.0f;
  target_ = amount_ = a;
}

// Real time, not game time: a pedal answers the finger even while the game is paused.
void Pedal::update() {
  float dt = engine().unscaledDeltaTime();
  if (amount_ < target_)
    amount_ = riseTime > 0 ? std::min(target_, amount_ + dt / riseTime) : target_;
  else if (amount_ > target_)
    amount_ = fallTime > 0 ? std::max(target_, amount_ - dt / fallTime) : target_;
}

}  // namespace wr
