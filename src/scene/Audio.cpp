/*
 * Models what a source plays as a list of voices with positions. play() replaces the one main
 * voice, playOneShot() stacks others beside it, and update() moves them on and drops those that
 * have ended, so a source counts as playing while the list is not empty. Disabling clears the
 * list, so enabling again starts the clip anew or not at all.
 */
#include "scene/Audio.hpp"

#include <cmath>

#include "core/Engine.hpp"

namespace wr {

namespace {
uint64_t nextVoiceId = 1;
constexpr double endEpsilon = 1e-6;  // frame times summed in float must not miss a clip's end
[[noreturn]] void readOnly(const char* what) { throw std::invalid_argument(std::string("cannot be set: ") + what); }
}  // namespace

WR_REGISTER(AudioSource, t) {
  t.field("clip", &AudioSource::clip);
  t.field("loop", &AudioSource::loop);
  t.field("playOnAwake", &AudioSource::playOnAwake);
  t.property("volume", &AudioSource::volume, &AudioSource::setVolume, "0..1");
  t.property("isPlaying", &AudioSource::isPlaying, &AudioSource::setIsPlayingField, "read-only");
  t.property("playCount", &AudioSource::playCount, &AudioSource::setPlayCountField, "read-only");
  t.property("oneShotCount", &AudioSource::oneShotCount, &AudioSource::setOneShotCountField, "read-only");
  t.op("play", &AudioSource::play);
  t.op("stop", &AudioSource::stop);
}

// NaN compares false with both bounds and would pass through the clamp, so it becomes silence.
void AudioSource::setVolume(float v) { volume_ = std::isnan(v) ? 0.0f : glm::clamp(v, 0.0f, 1.0f); }

bool AudioSource::audible() const { return isPlaying() && !engine().audioPaused(); }

void AudioSource::addVoice(Handle<AudioClip> c, bool main) {
  voices_.push_back({c, 0.0, main && loop, main, nextVoiceId++, engine().frameCount()});
}

void AudioSource::play() {
  ++playCount_;
  // The old main voice goes before the checks, so a call that is then refused still ends it;
  // one-shots play on.
  std::erase_if(voices_, [](const Voice& v) { return v.main; });
  if (!clip) return;
  if (!isActiveAndEnabled()) {
    log(path() + ": cannot play while inactive or disabled");
    return;
  }
  addVoice(clip, true);
}

void AudioSource::stop() { voices_.clear(); }

void AudioSource::playOneShot(Handle<AudioClip> shot) {
  ++oneShotCount_;
  if (!shot) return;
  if (!isActiveAndEnabled()) {
    log(path() + ": cannot play a one-shot while inactive or disabled");
    return;
  }
  addVoice(shot, false);
}

void AudioSource::onEnable() {
  if (playOnAwake) play();
}

void AudioSource::onDisable() { stop(); }

void AudioSource::update() {
  if (voices_.empty() || engine().audioPaused()) return;
  const double dt = engine().unscaledDeltaTime();
  const uint64_t frame = engine().frameCount();
  std::erase_if(voices_, [&](Voice& v) {
    const AudioClip* c = v.clip.get();
    if (!c) return true;  // the clip went with its scene
    // Taken over each frame, so clearing `loop` during playback lets the current round finish and
    // then ends the voice.
    if (v.main) v.loop = loop;
    // A sound started this frame has not played any of it yet.
    if (v.startFrame != frame) v.position += dt;
    if (!v.loop) return v.position + endEpsilon >= c->length;
    // The overshoot carries into the next round: at 2.25 s of a 2 s clip it goes on from 0.25 s. A
    // length of 0 would make fmod give NaN.
    if (c->length > 0) v.position = std::fmod(v.position, c->length);
    return false;
  });
}

void AudioSource::setIsPlayingField(bool) { readOnly("use the play and stop operations"); }
void AudioSource::setPlayCountField(int) { readOnly("it counts calls of play"); }
void AudioSource::setOneShotCountField(int) { readOnly("it counts calls of playOneShot"); }

}  // namespace wr
