#include "render/SoundOutput.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <dlfcn.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "level/GameManager.hpp"
#include "level/Time_Manager.hpp"
#include "platform/Audio.hpp"
#include "platform/Engine.hpp"
#include "platform/Pedal.hpp"
#include "platform/Vehicle.hpp"
#include "platform/Visuals.hpp"

namespace wr {

namespace {

constexpr float tau = 6.2831853f;
constexpr int channelCount = 32;
constexpr int humChannel = 0;  // kept for the engine hum, outside the sources' voices
constexpr float warnFrom = 10;  // s left on the countdown when the warning beeps start

// A sound as a function of time in seconds, -1..1, over `length` seconds.
struct Recipe {
  double length;
  std::function<float(float t)> wave;
};

float decay(float t, float rate) { return std::exp(-t * rate); }

float note(float t, float f, float start, float len) {
  if (t < start || t > start + len) return 0;
  float u = t - start;
  return std::sin(tau * f * u) * std::min(1.0f, u * 200) * decay(u, 4 / len);
}

std::map<std::string, Recipe> recipes() {
  auto noise = std::make_shared<std::minstd_rand>(7);
  auto rnd = [noise] { return std::uniform_real_distribution<float>(-1, 1)(*noise); };
  return {
      {"click", {0.05, [](float t) { return std::sin(tau * 1400 * t) * decay(t, 90); }}},
      // A hitch: the clank of metal on metal, then the hook's ring.
      {"couple", {0.4, [rnd](float t) {
         float clank = (0.6f * rnd() + std::sin(tau * 110 * t)) * decay(t, 30);
         return 0.6f * clank + 0.4f * note(t, 660, 0.12f, 0.28f);
       }}},
      {"uncouple", {0.4, [rnd](float t) {
         return 0.4f * note(t, 520, 0, 0.2f) + 0.6f * (0.5f * rnd() + std::sin(tau * 90 * t)) * decay(std::max(0.0f, t - 0.15f), 30) * (t > 0.15f);
       }}},
      // One second of a diesel's beat, whole cycles of each partial so that it loops without a seam.
      {"engine", {1.0, [rnd](float t) {
         float beat = 0.5f + 0.5f * std::sin(tau * 12 * t);
         return 0.35f * std::sin(tau * 48 * t) + 0.25f * std::sin(tau * 96 * t) * beat + 0.1f * std::sin(tau * 144 * t) +
                0.05f * rnd();
       }}},
      {"silence", {1.0, [](float) { return 0.0f; }}},  // what the hum's channel plays under its effect
      {"complete", {1.2, [](float t) {
         return 0.5f * (note(t, 523, 0, 0.5f) + note(t, 659, 0.15f, 0.5f) + note(t, 784, 0.3f, 0.5f) + note(t, 1047, 0.45f, 0.75f));
       }}},
      {"warning", {0.3, [](float t) { return 0.6f * (note(t, 880, 0, 0.12f) + note(t, 880, 0.16f, 0.12f)); }}},
      {"music", {4.8, [](float t) {
         static const float tune[] = {392, 440, 523, 587, 523, 440, 392, 330, 392, 440, 392, 330, 294, 330, 392, 392};
         float sum = 0;
         for (int i = 0; i < 16; ++i) sum += note(t, tune[i], 0.3f * float(i), 0.3f) + 0.5f * note(t, tune[i] / 2, 0.3f * float(i), 0.3f);
         return 0.3f * sum;
       }}},
  };
}

// The engine hum, made on the mixer's thread sample by sample so that its pitch can follow
// the tractor's speed without a seam: it writes over the silent clip of its channel.
struct Hum {
  std::atomic<float> pace{0};  // 0 idle .. 1 top speed, set by the main thread
  int rate = 44100, channels = 2;
  float smoothed = 0;
  double phase = 0, beat = 0;
  std::minstd_rand noise{11};
};

void humEffect(int, void* stream, int len, void* data) {
  Hum& h = *static_cast<Hum*>(data);
  auto* out = static_cast<int16_t*>(stream);
  const int frames = len / int(sizeof(int16_t)) / h.channels;
  const float target = h.pace.load(std::memory_order_relaxed);
  std::uniform_real_distribution<float> hiss(-1, 1);
  for (int i = 0; i < frames; ++i) {
    h.smoothed += (target - h.smoothed) * 0.0002f;  // the revs rise and fall over a fraction of a second
    h.phase = std::fmod(h.phase + (42.0 + 58.0 * h.smoothed) / h.rate, 1.0);
    h.beat = std::fmod(h.beat + (9.0 + 16.0 * h.smoothed) / h.rate, 1.0);
    const float p = float(h.phase), pulse = 0.5f + 0.5f * std::sin(tau * float(h.beat));
    float v = 0.35f * std::sin(tau * p) + 0.25f * std::sin(2 * tau * p) * pulse + 0.1f * std::sin(3 * tau * p) +
              0.04f * hiss(h.noise);
    for (int k = 0; k < h.channels; ++k) out[i * h.channels + k] = int16_t(std::clamp(v, -1.0f, 1.0f) * 20000);
  }
}

}  // namespace

struct SoundOutput::Impl {
  explicit Impl(Engine& e) : engine(e) {}

  Engine& engine;
  bool open = false;
  int rate = 44100, channels = 2;
  struct Clip {
    std::vector<int16_t> samples;
    Mix_Chunk* chunk = nullptr;
  };
  std::map<std::string, Clip> clips;
  struct Playing {
    int channel;
    bool seen;
  };
  std::map<uint64_t, Playing> voices;        // by the AudioSource voice's id
  std::map<int, uint64_t> channelOwner;       // which voice last started on a channel
  Hum humState;
  bool paused = false;
  bool completeShown = false;
  int lastWarnSecond = -1;

  Mix_Chunk* chunkFor(const std::string& sound);
  void synthesize(const std::string& name, const Recipe& r);
  void playVoices();
  void hum();
  void cues();
  void playOnce(const std::string& sound);
};

void SoundOutput::Impl::synthesize(const std::string& name, const Recipe& r) {
  Clip& c = clips[name];
  const size_t frames = size_t(r.length * rate);
  c.samples.resize(frames * size_t(channels));
  for (size_t i = 0; i < frames; ++i) {
    float v = std::clamp(r.wave(float(i) / float(rate)), -1.0f, 1.0f);
    for (int k = 0; k < channels; ++k) c.samples[i * size_t(channels) + size_t(k)] = int16_t(v * 20000);
  }
  c.chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(c.samples.data()), Uint32(c.samples.size() * sizeof(int16_t)));
}

Mix_Chunk* SoundOutput::Impl::chunkFor(const std::string& sound) {
  auto it = clips.find(sound);
  // A sound the synthesizer does not know sounds like a click rather than not at all.
  if (it == clips.end()) it = clips.find("click");
  return it->second.chunk;
}

void SoundOutput::Impl::playOnce(const std::string& sound) {
  int ch = Mix_PlayChannel(-1, chunkFor(sound), 0);
  if (ch < 0) return;
  if (paused) Mix_Pause(ch);
  channelOwner.erase(ch);
}

// Each voice of each source on a channel of its own, for as long as the source plays it.
void SoundOutput::Impl::playVoices() {
  for (auto& [id, p] : voices) p.seen = false;
  engine.forEachObject([&](GameObject& o) {
    for (AudioSource* s : o.getComponents<AudioSource>())
      for (auto& v : s->voices()) {
        const AudioClip* clip = v.clip.get();
        if (!clip) continue;
        auto it = voices.find(v.id);
        if (it == voices.end()) {
          int ch = Mix_PlayChannel(-1, chunkFor(clip->sound), v.loop ? -1 : 0);
          if (ch < 0) continue;  // every channel busy: this one is not heard
          if (paused) Mix_Pause(ch);
          channelOwner[ch] = v.id;
          it = voices.emplace(v.id, Playing{ch, true}).first;
        }
        it->second.seen = true;
        Mix_Volume(it->second.channel, int(s->volume() * MIX_MAX_VOLUME));
      }
  });
  for (auto it = voices.begin(); it != voices.end();) {
    if (it->second.seen) {
      ++it;
      continue;
    }
    // Stopped, ended or gone with its scene: silence it unless the channel went on to another sound.
    auto owner = channelOwner.find(it->second.channel);
    if (owner != channelOwner.end() && owner->second == it->first) {
      Mix_HaltChannel(it->second.channel);
      channelOwner.erase(owner);
    }
    it = voices.erase(it);
  }
}

// The tractor the player drives hums higher and louder the faster it goes; carts drawn by
// animals are quiet.
void SoundOutput::Impl::hum() {
  const Vehicle* driven = nullptr;
  engine.forEachObject([&](GameObject& o) {
    if (driven || !o.activeInHierarchy()) return;
    const Vehicle* v = o.getComponent<Vehicle>();
    if (!v || !v->isActiveAndEnabled() || !v->gasPedal || !v->gasPedal->gameObject().activeInHierarchy()) return;
    for (auto* m : o.getComponents<MeshRenderer>())
      if (m->mesh == "tractor") driven = v;
  });
  if (!driven) {
    Mix_HaltChannel(humChannel);
    return;
  }
  if (!Mix_Playing(humChannel)) {
    Mix_PlayChannel(humChannel, chunkFor("silence"), -1);
    if (paused) Mix_Pause(humChannel);
  }
  float pace = driven->topSpeed > 0 ? std::min(1.0f, std::abs(driven->speed()) / driven->topSpeed) : 0.0f;
  humState.pace.store(pace, std::memory_order_relaxed);
  Mix_Volume(humChannel, int((0.3f + 0.5f * pace) * MIX_MAX_VOLUME));
}

// The level's moments that have no source of their own: the complete panel opening, and the
// last seconds of the countdown.
void SoundOutput::Impl::cues() {
  const GameManager* gm = GameManager::instance.get();
  bool shown = gm && gm->pnLevelComplete && gm->pnLevelComplete->activeInHierarchy();
  if (shown && !completeShown) playOnce("complete");
  completeShown = shown;

  const Time_Manager* tm = Time_Manager::instance.get();
  if (!tm || !tm->TimerOn || tm->EndingTime <= 0 || tm->EndingTime > warnFrom) {
    lastWarnSecond = -1;
    return;
  }
  int second = int(std::ceil(tm->EndingTime));
  if (second != lastWarnSecond) {
    if (lastWarnSecond != -1) playOnce("warning");
    lastWarnSecond = second;
  }
}

SoundOutput::SoundOutput(Engine& engine) : impl_(std::make_unique<Impl>(engine)) {}

SoundOutput::~SoundOutput() {
  if (!impl_->open) return;
  Mix_HaltChannel(-1);
  Mix_UnregisterAllEffects(humChannel);
  for (auto& [name, c] : impl_->clips) Mix_FreeChunk(c.chunk);
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

namespace {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
void ignoreAlsa(const char*, int, const char*, int, const char*, ...) {}

// ALSA prints its own lines for every device it cannot find, where SDL already says why the
// sound did not open; its library lets a program take those lines instead. SDL loads the
// same library afterwards, so the handler set here is the one it reports through.
void quietAlsa() {
  void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
  if (!lib) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  if (auto set = reinterpret_cast<int (*)(Handler)>(dlsym(lib, "snd_lib_error_set_handler"))) set(&ignoreAlsa);
}
#else
void quietAlsa() {}
#endif

bool openAudio(std::string& error) {
  quietAlsa();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return false;
  }
  if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
    error = Mix_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  return true;
}
}  // namespace

bool SoundOutput::init() {
  std::string error;
  if (!openAudio(error)) {
    // No sound device (a server, a virtual display): mix into nothing, so that every source
    // still plays, loops and pauses exactly as it would be heard.
    impl_->engine.log().warn("sound: " + error + "; mixing silently");
    if (std::getenv("SDL_AUDIODRIVER") || SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy") == SDL_FALSE ||
        !openAudio(error)) {
      impl_->engine.log().write("sound: " + error);
      return false;
    }
  }
  // The device may have its own rate and channel count: the clips are made to match it.
  Uint16 format = 0;
  Mix_QuerySpec(&impl_->rate, &format, &impl_->channels);
  impl_->open = true;
  Mix_AllocateChannels(channelCount);
  Mix_ReserveChannels(1);
  impl_->humState.rate = impl_->rate;
  impl_->humState.channels = impl_->channels;
  Mix_RegisterEffect(humChannel, humEffect, nullptr, &impl_->humState);
  for (auto& [name, r] : recipes()) impl_->synthesize(name, r);
  return true;
}

void SoundOutput::update() {
  Impl& s = *impl_;
  if (!s.open) return;
  const bool pause = s.engine.audioPaused();
  if (pause != s.paused) {
    pause ? Mix_Pause(-1) : Mix_Resume(-1);
    s.paused = pause;
  }
  s.playVoices();
  s.hum();
  s.cues();
}

}  // namespace wr
