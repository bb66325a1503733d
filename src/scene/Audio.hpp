#pragma once
#include <cstdint>
#include <vector>

#include "core/Assets.hpp"
#include "core/Component.hpp"

namespace wr {

// A sound emitter: one main clip, played once or looped, plus any number of one-shots on
// top. Playback runs on unscaled time, so a stopped game clock does not hold sounds; the
// engine's global audio pause silences every source and holds where each one was.
class AudioSource : public Component {
  WR_COMPONENT(AudioSource)
public:
  Handle<AudioClip> clip;
  bool loop = false;
  bool playOnAwake = false;  // plays the clip whenever the source becomes active and enabled

  float volume() const { return volume_; }
  void setVolume(float v);  // kept within 0..1

  bool isPlaying() const { return !voices_.empty(); }
  // Playing and not silenced by the global pause: what a listener would hear.
  bool audible() const;
  int playCount() const { return playCount_; }        // calls of play()
  int oneShotCount() const { return oneShotCount_; }  // calls of playOneShot()

  // Starts the main clip from its beginning; needs a clip and an active, enabled source.
  void play();
  // Ends the main clip and every one-shot.
  void stop();
  // Plays another clip once, over whatever already plays; the main clip stays as it is.
  void playOneShot(Handle<AudioClip> shot);

  // What the sound output mixes. Each voice keeps an id, so a restart is told from a
  // sound that goes on.
  struct Voice {
    Handle<AudioClip> clip;
    double position = 0;  // s played
    bool loop = false;
    bool main = false;
    uint64_t id = 0;
    uint64_t startFrame = 0;
  };
  const std::vector<Voice>& voices() const { return voices_; }

  void onEnable() override;
  void onDisable() override;
  void update() override;

  // Registry setters for values only playback changes: they refuse.
  void setIsPlayingField(bool);
  void setPlayCountField(int);
  void setOneShotCountField(int);

private:
  void addVoice(Handle<AudioClip> c, bool main);

  float volume_ = 1.0f;
  int playCount_ = 0;
  int oneShotCount_ = 0;
  std::vector<Voice> voices_;
};

}  // namespace wr
