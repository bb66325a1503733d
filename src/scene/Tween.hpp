#pragma once
#include <cstdint>

#include <glm/glm.hpp>
#include <tweeny/tweeny.h>

#include "core/Component.hpp"

namespace wr {

// Grows or shrinks its object's local scale to a target with an exponential ease-out, in
// scaled game time: a pause holds it, and so does deactivating the object (it runs in update).
class ScaleTween : public Component {
  WR_COMPONENT(ScaleTween)
public:
  glm::vec3 target{1.0f};  // local scale at the end
  float duration = 1.0f;   // s of scaled game time

  // "Scale to X over 2 s": adds the tween if the object has none and (re)starts it from the
  // current scale. Zero seconds or less sets the scale at once.
  static ScaleTween& scaleTo(GameObject& o, glm::vec3 target, float seconds);

  float elapsed() const { return float(elapsed_); }  // s since the start
  bool running() const { return running_; }

  void update() override;
  bool resting() const override { return !running_; }

  // From the current scale to target over duration.
  void restart();
  // Holds the scale where it is.
  void stop() { setRunningFlag(false); }
  void setRunning(bool on);
  // Jumps to a time into the tween (scenarios, skipping ahead); the end finishes it.
  void setElapsed(float seconds);

private:
  void apply();
  void setRunningFlag(bool on) {
    if (on == running_) return;
    running_ = on;
    restingChanged();
  }

  glm::vec3 from_{1.0f};
  double elapsed_ = 0.0;  // summed in double so that 120 frames of 1/60 s make 2 s
  bool running_ = false;
};

}  // namespace wr
