// The sounds made in code: none clips, each one-shot starts and ends at silence (no click),
// the music's loop meets itself at silence, and the engine's pitch rises with its pace.
#include <gtest/gtest.h>

#include <cmath>

#include "render/Synth.hpp"

namespace wr::synth {
namespace {

constexpr int rate = 44100;

TEST(SynthTest, EveryClipStaysInRangeAndStartsAndEndsSilent) {
  for (auto& [name, r] : recipes()) {
    const int n = int(std::lround(r.length * rate));
    float peak = 0;
    for (int i = 0; i < n; ++i) peak = std::max(peak, std::abs(r.wave(float(i) / rate)));
    EXPECT_LE(peak, 1.0f) << name << " clips";
    EXPECT_LT(std::abs(r.wave(0)), 0.01f) << name << " starts with a click";
    EXPECT_LT(std::abs(r.wave(float(n - 1) / rate)), 0.02f) << name << " ends with a click";
  }
}

TEST(SynthTest, MusicLoopsOnWholeBeatsWithoutAJump) {
  const Recipe music = recipes().at("music");
  const double beats = music.length / 0.5;
  EXPECT_DOUBLE_EQ(beats, std::round(beats));
  // Across the seam the samples run on as smoothly as anywhere inside the tune.
  const int n = int(std::lround(music.length * rate));
  float inside = 0, prev = music.wave(0);
  for (int i = 1; i < n; ++i) {
    float v = music.wave(float(i) / rate);
    inside = std::max(inside, std::abs(v - prev));
    prev = v;
  }
  const float seam = std::abs(music.wave(0) - music.wave(float(n - 1) / rate));
  EXPECT_LE(seam, inside);
}

float crossingsPerSecond(EngineVoice& e, float pace, float load) {
  for (int i = 0; i < rate; ++i) e.next(pace, load, true);  // let the revs settle
  int crossings = 0;
  float prev = 0;
  for (int i = 0; i < rate; ++i) {
    float v = e.next(pace, load, true);
    if ((prev < -0.05f && v >= 0.05f) || (prev > 0.05f && v <= -0.05f)) ++crossings;
    if (std::abs(v) >= 0.05f) prev = v;
  }
  return float(crossings);
}

TEST(SynthTest, EnginePitchRisesWithPaceAndLoad) {
  EngineVoice idle(rate), fast(rate), loaded(rate);
  const float atIdle = crossingsPerSecond(idle, 0, 0), atSpeed = crossingsPerSecond(fast, 1, 0),
              underLoad = crossingsPerSecond(loaded, 1, 1);
  EXPECT_GT(atSpeed, 1.5f * atIdle);
  EXPECT_GT(underLoad, atSpeed);
}

}  // namespace
}  // namespace wr::synth
