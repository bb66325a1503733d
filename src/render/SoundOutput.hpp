#pragma once
#include <memory>

namespace wr {

class Engine;

// Plays what the audio model says: each AudioSource's clip, synthesized in code, on a
// mixer channel of its own; the global pause pauses every channel.
class SoundOutput {
public:
  explicit SoundOutput(Engine& engine);
  bool init();
  void update();  // once a frame, after the engine's step
  ~SoundOutput();

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace wr
