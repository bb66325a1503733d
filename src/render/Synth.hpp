#pragma once
#include <functional>
#include <map>
#include <random>
#include <string>

namespace wr::synth {

// A one-shot or looped sound as a function of time in seconds, -1..1, over `length` seconds.
struct Recipe {
  double length;
  std::function<float(float t)> wave;
};

// Every clip the game asks for by name ("click", "couple", "music", "moo", "tick"...).
std::map<std::string, Recipe> recipes();

// What an implement sounds like while it works.
enum class Work { None, Plow, Seeder, Sprayer, Water, Harvester, Digger };

// Sounds that follow the game from frame to frame, made sample by sample on the mixer's thread
// so that pitch and level change without a seam. Each moves smoothly to the targets it is given,
// so a change never clicks.
class EngineVoice {
public:
  explicit EngineVoice(int rate) : rate_(rate) {}
  // pace: 0 idle .. 1 top speed; load: 0 coasting .. 1 full throttle with an implement at work;
  // running: false fades the engine out (no tractor is driven), true fades it in.
  float next(float pace, float load, bool running);

private:
  int rate_;
  float pace_ = 0, load_ = 0, level_ = 0;
  double phase_ = 0, beat_ = 0;
  std::minstd_rand noise_{11};
};

class WorkVoice {
public:
  explicit WorkVoice(int rate) : rate_(rate) {}
  // level: 0 silent .. 1 full; pace as for the engine, for the rattles that follow the wheels.
  float next(Work kind, float level, float pace);

private:
  int rate_;
  Work kind_ = Work::None;
  float level_ = 0, low_ = 0, high_ = 0, band_ = 0, tick_ = 0;
  double phase_ = 0, wobble_ = 0, clock_ = 0;
  std::minstd_rand noise_{23};
};

class HoofVoice {
public:
  explicit HoofVoice(int rate) : rate_(rate) {}
  // pace: 0 standing .. 1 the cart's top speed; the steps quicken with it.
  float next(float pace);

private:
  int rate_;
  float pace_ = 0, level_ = 0, low_ = 0;
  double clock_ = 0;
  float since_ = 1;  // s since the last hoof came down
  int step_ = 0;
  std::minstd_rand noise_{31};
};

}  // namespace wr::synth
