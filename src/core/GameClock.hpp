#pragma once
#include <cstdint>

namespace wr {

// The game clock: scaled and real time, the frame's step and the frame count. The engine moves
// it on once at the start of each frame; everything else only reads it.
class GameClock {
public:
  double time() const { return time_; }  // scaled seconds since the engine started
  double unscaledTime() const { return unscaledTime_; }
  float deltaTime() const { return deltaTime_; }
  float unscaledDeltaTime() const { return unscaledDelta_; }
  float timeScale() const { return timeScale_; }
  void setTimeScale(float s) { timeScale_ = s < 0 ? 0 : s; }
  uint64_t frameCount() const { return frame_; }

  // One frame of realDt seconds of real time.
  void advance(double realDt) {
    ++frame_;
    unscaledDelta_ = float(realDt);
    deltaTime_ = float(realDt * timeScale_);
    time_ += realDt * timeScale_;
    unscaledTime_ += realDt;
  }

private:
  double time_ = 0, unscaledTime_ = 0;
  float deltaTime_ = 0, unscaledDelta_ = 0, timeScale_ = 1;
  uint64_t frame_ = 0;
};

}  // namespace wr
