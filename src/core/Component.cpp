/*
 * Switches components on and off and forwards their requests to the object and engine they belong
 * to. The forwarding goes through object_, so a component must be attached before it is used.
 */
#include "core/Component.hpp"

#include "core/Engine.hpp"

namespace wr {

Transform& Component::transform() const { return object_->transform(); }
Engine& Component::engine() const { return object_->engine(); }

void Component::setEnabled(bool on) {
  if (enabled_ == on || destroyed_) return;
  enabled_ = on;
  engine().liveChanged();
  // Before awake, or under an inactive object, the flag alone changes; Engine::componentWoken
  // reads it later and calls onEnable then.
  if (!awoken_ || !object_->activeInHierarchy()) return;
  Engine& e = engine();
  if (on) {
    e.guarded(*this, "onEnable", [&] { onEnable(); });
    // Queued after onEnable, and ignored for a component that has started, so switching off and on
    // does not run start twice.
    e.queueStart(*this);
  } else {
    e.guarded(*this, "onDisable", [&] { onDisable(); });
  }
}

void Component::restingChanged() const { engine().liveChanged(); }

bool Component::isActiveAndEnabled() const { return enabled_ && !destroyed_ && object_->activeInHierarchy(); }

std::string Component::path() const { return object_->path() + " (" + type().name + ")"; }

void Component::startRoutine(Routine r) { engine().scheduler().start(*this, std::move(r)); }
void Component::stopRoutines() { engine().scheduler().stop(*this); }
void Component::invoke(std::function<void()> fn, double t) { engine().scheduler().invoke(*this, std::move(fn), t); }
void Component::log(std::string line) const { object_->engine().log().write(std::move(line)); }
bool Component::logHeard() const { return object_->engine().log().heard(); }
float Component::deltaTime() const { return object_->engine().deltaTime(); }
double Component::time() const { return object_->engine().time(); }

}  // namespace wr
