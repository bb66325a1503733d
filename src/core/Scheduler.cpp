#include "core/Scheduler.hpp"

#include "core/Engine.hpp"

namespace wr {

namespace {
// Sums of frame times, and waits written as 32-bit floats (0.2f is 0.2000000030), must not
// miss their frame by a rounding error; a microsecond is far below any frame time.
constexpr double timeEpsilon = 1e-6;
}  // namespace

bool Scheduler::ready(const Routine::promise_type& p) const {
  if (clock_.frameCount() <= p.suspendFrame) return false;
  switch (p.wait) {
    case Routine::promise_type::Wait::Seconds: return clock_.time() + timeEpsilon >= p.wakeTime;
    case Routine::promise_type::Wait::Download: return !p.download || p.download->isDone();
    default: return true;
  }
}

void Scheduler::start(Component& owner, Routine r) {
  Routine::Handle h = r.release();
  if (!h) return;
  h.promise().clock = &clock_;
  h.promise().suspendFrame = clock_.frameCount();
  Scheduled s{Handle<Component>(&owner), owner.activationEpoch(), h};
  if (!owner.gameObject().activeInHierarchy()) {
    // An inactive object cannot run routines.
    h.destroy();
    return;
  }
  if (resume(s)) scheduled_.push_back(std::move(s));
}

void Scheduler::invoke(Component& owner, std::function<void()> fn, double t) {
  // A delayed call is a routine without a body of its own; like a routine, it does not
  // outlive the object's deactivation.
  struct Call {
    static Routine run(std::function<void()> f, double wait) {
      co_await seconds(wait);
      f();
    }
  };
  start(owner, Call::run(std::move(fn), t));
}

void Scheduler::stop(Component& owner) {
  for (auto& s : scheduled_)
    if (s.owner.get() == &owner && s.routine) {
      if (s.routine == running_) {
        stopRunning_ = true;  // cannot destroy a coroutine from inside itself; resume() ends it
        continue;
      }
      s.routine.destroy();
      s.routine = {};
    }
}

bool Scheduler::resume(Scheduled& s) {
  Component* owner = s.owner.get();
  Routine::Handle outer = std::exchange(running_, s.routine);
  bool outerStop = std::exchange(stopRunning_, false);
  engine_.guarded(*owner, "routine", [&] {
    s.routine.resume();
    if (auto err = s.routine.promise().error) {
      s.routine.promise().error = nullptr;
      std::rethrow_exception(err);
    }
  });
  bool stopped = std::exchange(stopRunning_, outerStop);
  running_ = outer;
  if (s.routine.done() || stopped) {
    s.routine.destroy();
    s.routine = {};
    return false;
  }
  return true;
}

void Scheduler::pass() {
  // Routines started during this pass are appended and, having just suspended, wait for
  // the next frame.
  for (size_t i = 0; i < scheduled_.size(); ++i) {
    Scheduled& s = scheduled_[i];
    if (!s.routine) continue;
    Component* owner = s.owner.get();
    bool alive = owner && owner->activationEpoch() == s.epoch && owner->gameObject().activeInHierarchy();
    if (!alive) {
      s.routine.destroy();
      s.routine = {};
      continue;
    }
    if (!ready(s.routine.promise())) continue;
    Scheduled copy = s;  // resume may append to scheduled_ and move it
    bool running = resume(copy);
    scheduled_[i].routine = running ? copy.routine : Routine::Handle{};
  }
  std::erase_if(scheduled_, [](const Scheduled& s) { return !s.routine; });
}

void Scheduler::dropOrphans() {
  for (auto& s : scheduled_)
    if (s.routine && !s.owner) {
      s.routine.destroy();
      s.routine = {};
    }
  std::erase_if(scheduled_, [](const Scheduled& s) { return !s.routine; });
}

void Scheduler::clear() {
  for (auto& s : scheduled_)
    if (s.routine) s.routine.destroy();
  scheduled_.clear();
}

}  // namespace wr
