#pragma once
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "core/Coroutine.hpp"
#include "core/GameClock.hpp"

namespace wr {

// What a routine can wait for: a web download. The network layer derives from it;
// a routine only needs to know when it is done.
class Download {
public:
  virtual ~Download() = default;
  virtual bool isDone() const { return done_; }
  void finish() { done_ = true; }

private:
  bool done_ = false;
};

// A timed routine: a C++20 coroutine owned by the engine's scheduler once started.
class Routine {
public:
  struct promise_type {
    enum class Wait { None, Seconds, NextFrame, Download };
    Wait wait = Wait::None;
    double wakeTime = 0;        // scaled game time, for Wait::Seconds
    uint64_t suspendFrame = 0;  // a routine never resumes in the frame it suspended in
    std::shared_ptr<const Download> download;
    const GameClock* clock = nullptr;  // the clock of the scheduler that runs it
    std::exception_ptr error;

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    co::suspend_always initial_suspend() noexcept { return {}; }
    co::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = co::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  ~Routine() { reset(); }
  Handle release() { return std::exchange(h_, {}); }

private:
  void reset() {
    if (h_) h_.destroy();
    h_ = {};
  }
  Handle h_;
};

// Marks the routine as waiting; the scheduler decides when it resumes.
struct RoutineWait {
  Routine::promise_type::Wait wait;
  double seconds = 0;
  std::shared_ptr<const Download> download;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) {
    auto& p = h.promise();
    p.wait = wait;
    p.wakeTime = p.clock->time() + seconds;
    p.suspendFrame = p.clock->frameCount();
    p.download = std::move(download);
  }
  void await_resume() const noexcept {}
};

// Seconds of scaled game time; 0 resumes in the next frame; time scale 0 holds the wait.
inline RoutineWait seconds(double t) { return {Routine::promise_type::Wait::Seconds, t, nullptr}; }
inline RoutineWait nextFrame() { return {Routine::promise_type::Wait::NextFrame, 0, nullptr}; }
// Polled every frame whatever the time scale.
inline RoutineWait done(std::shared_ptr<const Download> d) {
  return {Routine::promise_type::Wait::Download, 0, std::move(d)};
}

}  // namespace wr
