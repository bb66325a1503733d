#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/Component.hpp"
#include "core/Handle.hpp"

namespace wr {

// An animation state machine as the game sees it: named states the scene lists, the one
// last played, and boolean parameters. The window poses the model from these; nothing
// here moves bones. Disabling the component freezes it.
// A state may also carry what it shows: `shows` lists, state by state in the order of
// `states`, the objects that state shows; every object any state lists is hidden by the
// states that do not list it. A menu is then one panel per state, as data.
class Animator : public Component {
  WR_COMPONENT(Animator)
public:
  std::vector<std::string> states;
  std::vector<std::vector<Handle<GameObject>>> shows;  // empty, or one list per state
  float speed = 1.0f;

  // Enters a listed state; an unknown name is logged and changes nothing. Playing the
  // current state again goes on from where it is.
  void play(const std::string& state);
  const std::string& state() const { return state_; }  // "" until a state is played
  // Every state played, oldest first; only the latest ones are kept.
  const std::vector<std::string>& history() const { return history_; }
  double stateTime() const { return stateTime_; }  // s of animation in the current state

  void setBool(const std::string& name, bool value);
  bool getBool(const std::string& name) const;  // false for a parameter never set
  std::optional<bool> boolParam(const std::string& name) const;

  void awake() override;
  void update() override;

  std::string getState() const { return state_; }  // for the registry
  void setStateField(std::string);                 // refuses: states change by play()

  static constexpr size_t historyKept = 512;

private:
  void showFor(size_t state);

  std::string state_;
  std::vector<std::string> history_;
  std::map<std::string, bool, std::less<>> bools_;
  double stateTime_ = 0;
};

// Named clips played one at a time, with cross-fades between them.
class ClipAnimation : public Component {
  WR_COMPONENT(ClipAnimation)
public:
  std::vector<std::string> clips;
  std::string clip;               // the clip playing or being faded to; the scene's value is the default clip
  bool playAutomatically = true;  // on the first frame, plays the default clip or else the first one
  bool wrapLoop = false;

  bool isPlaying() const { return playing_; }
  bool isPlayingClip(const std::string& name) const { return playing_ && clip == name; }
  // Switches to a listed clip at once; the clip already playing goes on without rewinding.
  // An unknown name is logged and changes nothing.
  void play(const std::string& name);
  void playDefault();
  // Blends to a listed clip over fadeLength seconds of game time.
  void crossFade(const std::string& name, float fadeLength = 0.3f);
  void stop();
  void stop(const std::string& name);  // only if that clip is the one playing

  float lastFadeLength() const { return lastFade_; }
  const std::string& fadingFrom() const { return fadeFrom_; }  // "" once a fade is over
  double clipTime() const { return clipTime_; }                // s since the clip started

  void start() override;
  void update() override;

  void setIsPlayingField(bool);        // refuses
  void setLastFadeLengthField(float);  // refuses

private:
  bool known(const std::string& name, const char* action) const;
  void enter(const std::string& name, float fade);

  bool playing_ = false;
  float lastFade_ = 0.0f;
  std::string fadeFrom_;
  double clipTime_ = 0;
};

}  // namespace wr
