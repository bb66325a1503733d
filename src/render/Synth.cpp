#include "render/Synth.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace wr::synth {

namespace {

constexpr float tau = 6.2831853f;

float decay(float t, float rate) { return std::exp(-t * rate); }

// 0 to 1 along a half cosine: a start or an end without a corner, so nothing clicks.
float ease(float u) { return u <= 0 ? 0.0f : u >= 1 ? 1.0f : 0.5f - 0.5f * std::cos(3.14159265f * u); }

// A note's loudness: a soft attack, a fall while it sounds, and a release that reaches zero
// exactly at its end.
float envelope(float u, float len, float attack, float fall) {
  if (u <= 0 || u >= len) return 0;
  float release = std::min(0.25f * len, 0.08f);
  return ease(u / attack) * decay(u, fall / len) * ease((len - u) / release);
}

// A plucked or blown tone: the fundamental with a little of its next two harmonics.
float tone(float t, float f, float start, float len, float bright = 0.25f, float attack = 0.008f, float fall = 2.5f) {
  float u = t - start;
  if (u <= 0 || u >= len) return 0;
  float x = tau * f * u;
  return (std::sin(x) + bright * std::sin(2 * x) + 0.4f * bright * std::sin(3 * x)) * envelope(u, len, attack, fall);
}

// One-pole low-pass: `state` follows `in` with a corner near `hz`.
float lowPass(float& state, float in, float hz, int rate) {
  state += (in - state) * (1 - std::exp(-tau * hz / float(rate)));
  return state;
}

float smooth(float& state, float target, float seconds, int rate) {
  state += (target - state) * (1 - std::exp(-1 / (seconds * float(rate))));
  return state;
}

// An animal's call: a voice gliding from f0 to f1 (and back up by `rise` in the middle), with a
// throat of a few harmonics. Phase is carried from sample to sample so that the glide is smooth.
Recipe call(double length, float f0, float f1, float rise, float vibrato, float vibratoHz,
            std::vector<float> harmonics) {
  auto phase = std::make_shared<double>(0);
  auto last = std::make_shared<float>(-1);
  return {length, [=](float t) {
            if (t < *last) *phase = 0;  // made again from the start
            float dt = *last < 0 ? 0 : t - *last;
            *last = t;
            float u = t / float(length);
            float f = f0 + (f1 - f0) * u + rise * std::sin(3.14159265f * u) + vibrato * std::sin(tau * vibratoHz * t);
            *phase += double(f * dt);
            float x = tau * float(std::fmod(*phase, 1.0));
            float v = 0;
            for (size_t k = 0; k < harmonics.size(); ++k) v += harmonics[k] * std::sin(float(k + 1) * x);
            float env = ease(t / 0.12f) * ease((float(length) - t) / 0.3f) * (0.8f + 0.2f * std::sin(3.14159265f * u));
            return 0.42f * v * env;
          }};
}

// The tune: four bars of four beats at 120 beats a minute, every note ending inside the loop, so
// that its end meets its start at silence and the loop has no seam.
constexpr float beat = 0.5f;
constexpr int beats = 16;
struct Note {
  float at, len, f;
};
const Note melody[] = {
    {0, 1, 659.25f},     {1, 0.5f, 587.33f},     {1.5f, 0.5f, 523.25f}, {2, 1, 587.33f},    {3, 1, 392.0f},
    {4, 1, 440.0f},      {5, 0.5f, 523.25f},     {5.5f, 0.5f, 659.25f}, {6, 1.5f, 587.33f}, {7.5f, 0.5f, 523.25f},
    {8, 1, 440.0f},      {9, 1, 523.25f},        {10, 1, 698.46f},      {11, 1, 659.25f},   {12, 1, 587.33f},
    {13, 0.5f, 493.88f}, {13.5f, 0.5f, 587.33f}, {14, 1.5f, 783.99f},
};
// Each bar's chord: its root for the bass, its three tones for the pad.
const float chords[4][4] = {
    {130.81f, 261.63f, 329.63f, 392.0f},  // C
    {110.0f, 220.0f, 261.63f, 329.63f},   // A minor
    {87.31f, 174.61f, 220.0f, 261.63f},   // F
    {98.0f, 196.0f, 246.94f, 293.66f},    // G
};

float music(float t) {
  float v = 0;
  for (const Note& n : melody) v += 0.34f * tone(t, n.f, n.at * beat, n.len * beat * 0.95f, 0.2f, 0.01f, 2.0f);
  int bar = std::clamp(int(t / (4 * beat)), 0, 3);
  float barStart = float(bar) * 4 * beat;
  for (int b = 0; b < 4; ++b)
    v += 0.3f * tone(t, chords[bar][0], barStart + float(b) * beat, beat * 0.9f, 0.35f, 0.01f, 3.0f);
  for (int k = 1; k < 4; ++k) v += 0.09f * tone(t, chords[bar][k], barStart, 4 * beat, 0.1f, 0.3f, 0.6f);
  return v;
}

}  // namespace

std::map<std::string, Recipe> recipes() {
  auto noise = std::make_shared<std::minstd_rand>(7);
  auto rnd = [noise] { return std::uniform_real_distribution<float>(-1, 1)(*noise); };
  return {
      {"click", {0.05, [](float t) { return std::sin(tau * 1400 * t) * decay(t, 90) * ease(t / 0.002f); }}},
      // A hitch: the clank of metal on metal, then the hook's ring.
      {"couple",
       {0.4,
        [rnd](float t) {
          float clank = (0.6f * rnd() + std::sin(tau * 110 * t)) * decay(t, 30) * ease(t / 0.003f);
          return 0.6f * clank + 0.4f * tone(t, 660, 0.12f, 0.28f);
        }}},
      {"uncouple",
       {0.4,
        [rnd](float t) {
          float u = std::max(0.0f, t - 0.15f);
          return 0.4f * tone(t, 520, 0, 0.2f) +
                 0.6f * (0.5f * rnd() + std::sin(tau * 90 * u)) * decay(u, 30) * ease(u / 0.003f);
        }}},
      {"silence", {1.0, [](float) { return 0.0f; }}},  // what the live voices' channels play under their effects
      // The level's done: a short call of brass, three rising notes and a held chord.
      {"complete",
       {1.6,
        [](float t) {
          float v = 0.45f *
                    (tone(t, 392, 0, 0.16f, 0.6f, 0.015f) + tone(t, 523.25f, 0.17f, 0.16f, 0.6f, 0.015f) +
                     tone(t, 659.25f, 0.34f, 0.16f, 0.6f, 0.015f) + tone(t, 783.99f, 0.51f, 1.05f, 0.6f, 0.02f, 1.5f));
          v += 0.2f *
               (tone(t, 261.63f, 0.51f, 1.05f, 0.4f, 0.03f, 1.5f) + tone(t, 329.63f, 0.51f, 1.05f, 0.4f, 0.03f, 1.5f));
          return 0.85f * v;
        }}},
      // The countdown's last seconds: a wooden tick each second, a deeper tock for the last three.
      {"tick",
       {0.09,
        [](float t) {
          return 0.7f * (std::sin(tau * 1900 * t) + 0.4f * std::sin(tau * 2850 * t)) * decay(t, 55) *
                 ease(t / 0.0015f) * ease((0.09f - t) / 0.02f);
        }}},
      {"tock",
       {0.14,
        [](float t) {
          return 0.7f * (std::sin(tau * 1250 * t) + 0.35f * std::sin(tau * 1875 * t)) * decay(t, 35) *
                 ease(t / 0.0015f) * ease((0.14f - t) / 0.03f);
        }}},
      {"moo", call(1.4, 150, 112, 18, 3, 5, {1, 0.7f, 0.5f, 0.3f, 0.15f})},
      {"bullmoo", call(1.5, 112, 84, 12, 2, 4, {1, 0.8f, 0.55f, 0.35f, 0.2f})},
      {"neigh", call(1.1, 720, 480, 260, 90, 17, {1, 0.35f, 0.15f})},
      {"music", {double(beats) * beat, music}},
  };
}

float EngineVoice::next(float pace, float load, bool running) {
  if (smooth(level_, running ? 1.0f : 0.0f, 0.15f, rate_) < 1e-4f && !running) return 0;
  smooth(pace_, pace, 0.35f, rate_);  // the revs rise and fall over a fraction of a second
  smooth(load_, load, 0.2f, rate_);
  phase_ = std::fmod(phase_ + (40.0 + 55.0 * pace_ + 14.0 * load_) / rate_, 1.0);
  beat_ = std::fmod(beat_ + (8.0 + 16.0 * pace_ + 5.0 * load_) / rate_, 1.0);
  const float p = float(phase_), pulse = 0.5f + 0.5f * std::sin(tau * float(beat_));
  std::uniform_real_distribution<float> hiss(-1, 1);
  // Under load the engine growls: more of its upper harmonics and of its rasp.
  float v = 0.4f * std::sin(tau * p) + (0.22f + 0.1f * load_) * std::sin(2 * tau * p) * pulse +
            (0.06f + 0.12f * load_) * std::sin(3 * tau * p) + (0.02f + 0.03f * load_) * hiss(noise_);
  return v * (0.35f + 0.35f * pace_ + 0.3f * load_) * level_;
}

float WorkVoice::next(Work kind, float level, float pace) {
  if (kind != Work::None) kind_ = kind;  // a stopping implement fades out in its own voice
  smooth(level_, kind == Work::None ? 0.0f : level, 0.12f, rate_);
  if (level_ < 1e-4f) return 0;
  std::uniform_real_distribution<float> white(-1, 1);
  const float n = white(noise_);
  const float dt = 1.0f / float(rate_);
  wobble_ += dt * (2.1 + 1.3 * std::sin(clock_ * 0.7));
  clock_ += dt;
  float v = 0;
  switch (kind_) {
    case Work::Plow: {  // soil scraping past the shares, swelling as clods break
      float scrape = lowPass(low_, n, 900, rate_) - lowPass(band_, n, 150, rate_);
      v = 1.6f * scrape * (0.65f + 0.35f * std::sin(tau * float(wobble_))) + 0.12f * std::sin(tau * 65 * float(clock_));
      break;
    }
    case Work::Seeder: {  // the metering wheel's rattle, as quick as the wheels turn
      phase_ += dt * (9.0 + 16.0 * pace);
      if (phase_ >= 1) phase_ -= 1, tick_ = 1;
      tick_ *= std::exp(-dt / 0.01f);
      float grit = n - lowPass(low_, n, 2500, rate_);
      v = 0.8f * grit * tick_ + 0.05f * std::sin(tau * 210 * float(clock_));
      break;
    }
    case Work::Sprayer: {  // a soft hiss from the boom's nozzles, with the pump's beat
      float hiss = lowPass(high_, n, 7000, rate_) - lowPass(low_, n, 2500, rate_);
      v = 0.9f * hiss * (0.85f + 0.15f * std::sin(tau * 4 * float(clock_)));
      break;
    }
    case Work::Water: {  // water pouring: a lower rush that gurgles
      float rush = lowPass(high_, n, 1600, rate_) - lowPass(low_, n, 300, rate_);
      v = 1.3f * rush * (0.6f + 0.4f * std::sin(tau * float(wobble_) * 3));
      break;
    }
    case Work::Harvester: {  // the reel and the threshing drum whirring
      phase_ = std::fmod(phase_ + dt * 150.0, 1.0);
      float drum = std::sin(tau * float(phase_)) + 0.4f * std::sin(2 * tau * float(phase_));
      v = 0.35f * drum * (0.75f + 0.25f * std::sin(tau * 21 * float(clock_))) + 0.5f * lowPass(low_, n, 1200, rate_);
      break;
    }
    case Work::Digger: {  // a deep churn of earth
      v = 1.8f * lowPass(low_, n, 350, rate_) * (0.7f + 0.3f * std::sin(tau * float(wobble_) * 0.5f)) +
          0.15f * std::sin(tau * 55 * float(clock_));
      break;
    }
    case Work::None: break;
  }
  return v * level_;
}

float HoofVoice::next(float pace) {
  smooth(pace_, pace, 0.2f, rate_);
  smooth(level_, pace > 0.03f ? 1.0f : 0.0f, 0.08f, rate_);
  const float dt = 1.0f / float(rate_);
  since_ += dt;
  clock_ += dt * (1.4 + 4.0 * pace_);  // steps a second: a walk to a trot
  if (clock_ >= 1 && level_ > 0.05f) {
    clock_ -= 1;
    since_ = 0;
    ++step_;
  }
  if (clock_ >= 1) clock_ -= 1;
  if (since_ > 0.12f) return 0;
  std::uniform_real_distribution<float> white(-1, 1);
  // Clip and clop: two hooves of slightly different knock, each a short woody thud.
  float f = step_ % 2 ? 480.0f : 390.0f;
  float knock = 0.6f * std::sin(tau * f * since_) + 0.5f * lowPass(low_, white(noise_), 1800, rate_);
  return knock * decay(since_, 40) * ease(since_ / 0.002f) * ease((0.12f - since_) / 0.03f) * level_;
}

}  // namespace wr::synth
