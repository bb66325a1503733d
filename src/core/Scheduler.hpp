#pragma once
#include <functional>
#include <vector>

#include "core/Component.hpp"
#include "core/GameClock.hpp"
#include "core/Handle.hpp"
#include "core/Routine.hpp"

namespace wr {

class Engine;

// The timed routines and delayed calls of one engine. A routine runs at once up to its first
// wait; afterwards the frame loop's pass resumes, in the order they were started, those whose
// wait is over. A routine ends with its body, or when its component's object leaves the
// hierarchy or is destroyed.
class Scheduler {
public:
  Scheduler(Engine& engine, const GameClock& clock) : engine_(engine), clock_(clock) {}
  ~Scheduler() { clear(); }
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  void start(Component& owner, Routine r);
  // Calls fn after t seconds of scaled game time, on the same terms as a routine.
  void invoke(Component& owner, std::function<void()> fn, double t);
  void stop(Component& owner);
  // The frame's turn: resumes every routine whose wait is over.
  void pass();
  // Ends the routines whose component is gone, while the memory their locals may refer to is
  // still there.
  void dropOrphans();
  void clear();

private:
  struct Scheduled {
    Handle<Component> owner;
    uint32_t epoch = 0;
    Routine::Handle routine;
  };
  bool resume(Scheduled& s);  // false once the routine has ended
  bool ready(const Routine::promise_type& p) const;

  Engine& engine_;
  const GameClock& clock_;
  std::vector<Scheduled> scheduled_;
  Routine::Handle running_;  // the routine being resumed, if any
  bool stopRunning_ = false;
};

}  // namespace wr
