#include "scene/Tween.hpp"

#include <algorithm>
#include <cmath>

#include "core/Engine.hpp"

namespace wr {

namespace {
// tweeny counts time in whole 16-bit ticks; the progress (0..1) is given in this many, which
// keep the curve smooth whatever the duration in seconds.
constexpr uint16_t curveTicks = 60000;
constexpr double timeEpsilon = 1e-6;  // a sum of frame times must not miss the end by a rounding error
}  // namespace

WR_REGISTER(ScaleTween, t) {
  t.field("target", &ScaleTween::target, "local scale");
  t.field("duration", &ScaleTween::duration, "s");
  t.property("elapsed", &ScaleTween::elapsed, &ScaleTween::setElapsed, "s");
  t.property("running", &ScaleTween::running, &ScaleTween::setRunning);
  t.op("restart", &ScaleTween::restart);
  t.op("stop", &ScaleTween::stop);
}

ScaleTween& ScaleTween::scaleTo(GameObject& o, glm::vec3 target, float seconds) {
  ScaleTween* tween = o.getComponent<ScaleTween>();
  if (!tween) tween = &o.addComponent<ScaleTween>();
  tween->target = target;
  tween->duration = seconds;
  tween->restart();
  return *tween;
}

void ScaleTween::restart() {
  from_ = transform().localScale;
  elapsed_ = 0.0;
  setRunningFlag(true);
  // Nothing to ease over: there is no frame in which to show a middle value.
  if (duration <= 0.0f) apply();
}

void ScaleTween::setRunning(bool on) {
  if (on == running_) return;
  if (on)
    restart();
  else
    stop();
}

void ScaleTween::setElapsed(float seconds) {
  elapsed_ = std::max(double(seconds), 0.0);
  if (running_) apply();
}

void ScaleTween::update() {
  if (!running_) return;
  elapsed_ += engine().deltaTime();
  apply();
}

void ScaleTween::apply() {
  if (elapsed_ + timeEpsilon >= duration) {
    // The ease-out only nears its end value; the last frame lands on it exactly.
    transform().localScale = target;
    elapsed_ = std::max(double(duration), 0.0);
    setRunningFlag(false);
    return;
  }
  // The scale stays a function of start, target and progress, so edits to either field mid-way
  // move it onto the new curve rather than being lost. It is tweeny's ease-out at the point a
  // one-stretch tween of curveTicks reaches: the progress clipped, turned into whole ticks and
  // back as its seek does, then the easing itself for each value. Worked out here rather than
  // through the seek, which looks the stretch up and calls the easing through a type-erased
  // function per value, it gives the same floats for a fraction of the work.
  const float progress = std::max(0.0f, std::min(float(elapsed_ / duration), 1.0f));
  const float ticks = float(uint32_t(curveTicks));
  const uint32_t reached = uint32_t(int(curveTicks) - (ticks - progress * ticks));
  const float at = std::min(float(reached) / float(curveTicks), 1.0f);
  // tweeny's exponentialOut, (end - start) * (-powf(2, -10 * at) + 1) + start for each value, with
  // the power, the same for all three, worked out once.
  const float eased = -powf(2, -10 * at) + 1;
  auto ease = [eased](float start, float end) { return (end - start) * eased + start; };
  transform().localScale = {ease(from_.x, target.x), ease(from_.y, target.y), ease(from_.z, target.z)};
}

}  // namespace wr
