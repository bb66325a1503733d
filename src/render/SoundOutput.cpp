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
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Engine.hpp"
#include "core/Handle.hpp"
#include "farm/AttachedDttached.hpp"
#include "frontend/SettingsPanel.hpp"
#include "level/LevelFlow.hpp"
#include "physics/Vehicle.hpp"
#include "props/BandaController.hpp"
#include "props/CowAnimationController.hpp"
#include "props/HorseAnimationController.hpp"
#include "render/ObjectScan.hpp"
#include "render/Synth.hpp"
#include "scene/Audio.hpp"
#include "scene/Visuals.hpp"
#include "system/SettingsStore.hpp"

namespace wr {

namespace {

constexpr int channelCount = 32;
// Kept for the sounds made live, outside the sources' voices: the engine, the implement at
// work, the hooves of a cart's animals.
constexpr int engineChannel = 0, workChannel = 1, hoofChannel = 2, liveChannels = 3;
constexpr int tockFrom = 3;      // s left on the countdown when its ticking deepens
constexpr int stopFade = 25;     // ms a stopped sound takes to fall silent
constexpr double callEvery = 9;  // s between an animal's calls while its cart moves

// The parameters the main thread sets and the mixer's thread reads, and the voice they steer.
struct LiveEngine {
  LiveEngine(int rate, int ch) : voice(rate), channels(ch) {}
  synth::EngineVoice voice;
  int channels;
  std::atomic<float> pace{0}, load{0};
  std::atomic<bool> running{false};
  float sample() {
    return voice.next(pace.load(std::memory_order_relaxed), load.load(std::memory_order_relaxed),
                      running.load(std::memory_order_relaxed));
  }
};
struct LiveWork {
  LiveWork(int rate, int ch) : voice(rate), channels(ch) {}
  synth::WorkVoice voice;
  int channels;
  std::atomic<int> kind{0};
  std::atomic<float> level{0}, pace{0};
  float sample() {
    return voice.next(synth::Work(kind.load(std::memory_order_relaxed)), level.load(std::memory_order_relaxed),
                      pace.load(std::memory_order_relaxed));
  }
};
struct LiveHooves {
  LiveHooves(int rate, int ch) : voice(rate), channels(ch) {}
  synth::HoofVoice voice;
  int channels;
  std::atomic<float> pace{0};
  float sample() { return voice.next(pace.load(std::memory_order_relaxed)); }
};

// Writes a live voice over the silent clip of its channel, sample by sample.
template <class Live>
void liveEffect(int, void* stream, int len, void* data) {
  Live& live = *static_cast<Live*>(data);
  const int channels = live.channels;
  auto* out = static_cast<int16_t*>(stream);
  const int frames = len / int(sizeof(int16_t)) / channels;
  for (int i = 0; i < frames; ++i) {
    const auto v = int16_t(std::clamp(live.sample(), -1.0f, 1.0f) * 20000);
    for (int k = 0; k < channels; ++k) out[i * channels + k] = v;
  }
}

// The implement coupled to the tractor, if its work is switched on.
synth::Work workOf(const Vehicle& tractor) {
  const auto* hitch = tractor.gameObject().getComponent<AttachedDttached>();
  if (!hitch || !hitch->activator || !hitch->activator->isOn()) return synth::Work::None;
  const std::pair<const Handle<GameObject>*, synth::Work> kinds[] = {
      {&hitch->plowAttached, synth::Work::Plow},           {&hitch->seedingAttached, synth::Work::Seeder},
      {&hitch->killerAttached, synth::Work::Sprayer},      {&hitch->waterAttached, synth::Work::Water},
      {&hitch->harvestorAttached, synth::Work::Harvester}, {&hitch->diggerAttached, synth::Work::Digger}};
  for (auto [object, kind] : kinds)
    if (const GameObject* o = object->get(); o && o->activeInHierarchy()) return kind;
  return synth::Work::None;
}

// The call of the animals that draw a cart, "" for a vehicle without them.
std::string animalCall(const GameObject& o) {
  if (o.getComponent<HorseAnimationController>()) return "neigh";
  if (o.getComponent<BandaController>()) return "bullmoo";
  if (o.getComponent<CowAnimationController>()) return "moo";
  return "";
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
  std::map<uint64_t, Playing> voices;    // by the AudioSource voice's id
  ObjectScan sourceObjects;              // the objects with sources
  ObjectScan vehicleObjects;             // and those with vehicles
  std::map<int, uint64_t> channelOwner;  // which voice last started on a channel
  std::unique_ptr<LiveEngine> engineLive;
  std::unique_ptr<LiveWork> workLive;
  std::unique_ptr<LiveHooves> hoofLive;
  bool paused = false;
  Subscription completed, ticks;  // the level's moments, heard from its level flow
  float musicGain = 1, soundGain = 1;
  const GameObject* cart = nullptr;  // the animal cart last heard moving
  double nextCall = 0;               // unscaled s when its animals call again

  Mix_Chunk* chunkFor(const std::string& sound);
  void synthesize(const std::string& name, const synth::Recipe& r);
  void volumes();
  void playVoices();
  void live();
  void listen();
  void playOnce(const std::string& sound);
};

void SoundOutput::Impl::synthesize(const std::string& name, const synth::Recipe& r) {
  Clip& c = clips[name];
  const size_t frames = size_t(std::lround(r.length * rate));
  c.samples.resize(frames * size_t(channels));
  for (size_t i = 0; i < frames; ++i) {
    float v = std::clamp(r.wave(float(double(i) / rate)), -1.0f, 1.0f);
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

// The player's volumes from the settings, read each frame so that a change is heard at once.
void SoundOutput::Impl::volumes() {
  const SettingsStore& store = engine.store();
  musicGain = float(std::clamp(store.getInt(SettingsPanel::musicKey, SettingsPanel::musicDefault), 0, 100)) / 100;
  soundGain = float(std::clamp(store.getInt(SettingsPanel::soundKey, SettingsPanel::soundDefault), 0, 100)) / 100;
  for (int ch = 0; ch < liveChannels; ++ch) Mix_Volume(ch, int(soundGain * MIX_MAX_VOLUME));
}

void SoundOutput::Impl::playOnce(const std::string& sound) {
  int ch = Mix_PlayChannel(-1, chunkFor(sound), 0);
  if (ch < 0) return;
  Mix_Volume(ch, int(soundGain * MIX_MAX_VOLUME));
  if (paused) Mix_Pause(ch);
  channelOwner.erase(ch);
}

// Each voice of each source on a channel of its own, for as long as the source plays it.
void SoundOutput::Impl::playVoices() {
  for (auto& [id, p] : voices) p.seen = false;
  auto withSources = [](const GameObject& o) { return o.getComponent<AudioSource>() != nullptr; };
  for (const Handle<GameObject>& h : sourceObjects.of(engine, withSources)) {
    GameObject* o = h.get();
    if (!o) continue;
    for (AudioSource* s : o->getComponents<AudioSource>())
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
        const float gain = clip->sound == "music" ? musicGain : soundGain;
        Mix_Volume(it->second.channel, int(s->volume() * gain * MIX_MAX_VOLUME));
      }
  }
  for (auto it = voices.begin(); it != voices.end();) {
    if (it->second.seen) {
      ++it;
      continue;
    }
    // Stopped, ended or gone with its scene: silence it unless the channel went on to another
    // sound, fading over a few milliseconds rather than cutting it off with a click.
    auto owner = channelOwner.find(it->second.channel);
    if (owner != channelOwner.end() && owner->second == it->first) {
      Mix_FadeOutChannel(it->second.channel, stopFade);
      channelOwner.erase(owner);
    }
    it = voices.erase(it);
  }
}

// What the vehicle being driven sounds like: the tractor's engine higher and louder with its
// speed and its load (the gas pressed, an implement at work) and the implement itself; a cart's
// hooves quickening with its pace, and now and then its animals' call.
void SoundOutput::Impl::live() {
  const Vehicle* driven =
      drivenVehicle(vehicleObjects.of(engine, [](GameObject& o) { return o.getComponent<Vehicle>() != nullptr; }));
  const bool motor = driven && driven->hum == "engine";
  const std::string animals = driven ? animalCall(driven->gameObject()) : "";
  const float pace =
      driven && driven->topSpeed > 0 ? std::min(1.0f, std::abs(driven->speed()) / driven->topSpeed) : 0.0f;
  const synth::Work work = motor ? workOf(*driven) : synth::Work::None;
  const float gas = motor ? driven->throttle() : 0.0f;
  engineLive->pace.store(motor ? pace : 0.0f, std::memory_order_relaxed);
  engineLive->load.store(motor ? std::min(1.0f, 0.65f * gas + (work != synth::Work::None ? 0.35f : 0.0f)) : 0.0f,
                         std::memory_order_relaxed);
  // An implement at work sounds even at a crawl, and fuller as the ground passes faster.
  workLive->kind.store(int(work), std::memory_order_relaxed);
  workLive->level.store(0.45f + 0.55f * pace, std::memory_order_relaxed);
  workLive->pace.store(pace, std::memory_order_relaxed);
  hoofLive->pace.store(animals.empty() ? 0.0f : pace, std::memory_order_relaxed);
  // The idle engine still murmurs; it falls silent only when no vehicle with an engine hum is driven.
  engineLive->running.store(motor, std::memory_order_relaxed);

  const bool moving = !animals.empty() && pace > 0.05f && !paused;
  const double now = engine.unscaledTime();
  if (!moving) return;
  if (&driven->gameObject() != cart || now >= nextCall) {
    if (&driven->gameObject() != cart || nextCall > 0) playOnce(animals);
    cart = &driven->gameObject();
    nextCall = now + callEvery;
  }
}

// The level's moments that have no source of their own: the level completing, and the
// last seconds of the countdown ticking away.
void SoundOutput::Impl::listen() {
  LevelFlow& flow = LevelFlow::of(engine);
  completed = flow.levelCompleted.subscribe([this] { playOnce("complete"); });
  ticks = flow.countdownSecond.subscribe([this](int second) { playOnce(second <= tockFrom ? "tock" : "tick"); });
}

SoundOutput::SoundOutput(Engine& engine) : impl_(std::make_unique<Impl>(engine)) {}

SoundOutput::~SoundOutput() {
  if (!impl_->open) return;
  Mix_HaltChannel(-1);
  for (int ch = 0; ch < liveChannels; ++ch) Mix_UnregisterAllEffects(ch);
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
  Impl& s = *impl_;
  // The device may have its own rate and channel count: the clips are made to match it.
  Uint16 format = 0;
  Mix_QuerySpec(&s.rate, &format, &s.channels);
  s.open = true;
  Mix_AllocateChannels(channelCount);
  Mix_ReserveChannels(liveChannels);
  s.engineLive = std::make_unique<LiveEngine>(s.rate, s.channels);
  s.workLive = std::make_unique<LiveWork>(s.rate, s.channels);
  s.hoofLive = std::make_unique<LiveHooves>(s.rate, s.channels);
  for (auto& [name, r] : synth::recipes()) s.synthesize(name, r);
  Mix_RegisterEffect(engineChannel, liveEffect<LiveEngine>, nullptr, s.engineLive.get());
  Mix_RegisterEffect(workChannel, liveEffect<LiveWork>, nullptr, s.workLive.get());
  Mix_RegisterEffect(hoofChannel, liveEffect<LiveHooves>, nullptr, s.hoofLive.get());
  for (int ch = 0; ch < liveChannels; ++ch) Mix_PlayChannel(ch, s.chunkFor("silence"), -1);
  s.listen();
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
  s.volumes();
  s.playVoices();
  s.live();
}

}  // namespace wr
