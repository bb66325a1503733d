/*
 * Keeps playback as names and clocks for other code to read: one component enters listed states
 * and switches the objects tied to them, the other runs one named clip at a time. A name is
 * checked against the scene's list before it is entered, and an unlisted one is logged and leaves
 * everything as it was. Once something plays, update() only advances its clock and, for clips,
 * ends a fade that has run its length. Read-only properties are registered with setters that
 * throw.
 */
#include "scene/Animation.hpp"

#include <algorithm>

#include "core/Engine.hpp"

namespace wr {

namespace {
std::string listed(const std::vector<std::string>& names) {
  if (names.empty()) return "none listed";
  std::string out;
  for (auto& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}
[[noreturn]] void readOnly(const char* what) { throw std::invalid_argument(std::string("cannot be set: ") + what); }
}  // namespace

// ---- state machine

WR_REGISTER(Animator, t) {
  t.field("states", &Animator::states);
  t.field("shows", &Animator::shows, "objects shown, one list per state");
  t.field("speed", &Animator::speed, "x");
  t.property("state", &Animator::getState, &Animator::setStateField, "read-only");
}

void Animator::awake() {
  if (!shows.empty() && shows.size() != states.size()) {
    log(path() + ": `shows` has " + std::to_string(shows.size()) + " lists for " + std::to_string(states.size()) +
        " states: what each state shows is ignored");
    // showFor() indexes `shows` by a state's position: with three states but two lists, entering
    // the third would read past the end.
    shows.clear();
  }
}

void Animator::play(const std::string& state) {
  auto at = std::find(states.begin(), states.end(), state);
  if (at == states.end()) {
    log(path() + ": no state `" + state + "` to play (states: " + listed(states) + ")");
    return;
  }
  // Done on a repeat too, so objects switched elsewhere in the meantime go back to what the state
  // shows.
  showFor(size_t(at - states.begin()));
  // Played again, the state goes on: nothing of it to copy.
  if (state != state_) {
    stateTime_ = 0;
    state_ = state;
  }
  // A state played every frame must not grow the history without end.
  if (history_.size() >= 2 * historyKept) history_.erase(history_.begin(), history_.end() - historyKept);
  // When 1024 names are held the trim leaves the latest 512 and this adds one, so the next trim is
  // 512 plays away.
  history_.push_back(state);
}

// Hides first, so that an object listed by this state and another ends up shown.
void Animator::showFor(size_t state) {
  if (shows.empty()) return;
  for (size_t i = 0; i < shows.size(); ++i)
    if (i != state)
      for (auto& o : shows[i])
        if (o) o->setActive(false);
  for (auto& o : shows[state])
    if (o) o->setActive(true);
}

void Animator::setBool(const std::string& name, bool value) { bools_[name] = value; }

bool Animator::getBool(const std::string& name) const { return boolParam(name).value_or(false); }

std::optional<bool> Animator::boolParam(const std::string& name) const {
  auto it = bools_.find(name);
  if (it == bools_.end()) return std::nullopt;
  return it->second;
}

void Animator::update() {
  if (!state_.empty()) stateTime_ += double(deltaTime()) * speed;
}

void Animator::setStateField(std::string) { readOnly("play a state instead"); }

// ---- clips

WR_REGISTER(ClipAnimation, t) {
  t.field("clips", &ClipAnimation::clips);
  t.field("clip", &ClipAnimation::clip, "default clip");
  t.field("playAutomatically", &ClipAnimation::playAutomatically);
  t.field("wrapLoop", &ClipAnimation::wrapLoop);
  t.property("isPlaying", &ClipAnimation::isPlaying, &ClipAnimation::setIsPlayingField, "read-only");
  t.property("lastFadeLength", &ClipAnimation::lastFadeLength, &ClipAnimation::setLastFadeLengthField, "s, read-only");
  t.op("play", &ClipAnimation::playDefault);
  t.op("stop", static_cast<void (ClipAnimation::*)()>(&ClipAnimation::stop));
}

bool ClipAnimation::known(const std::string& name, const char* action) const {
  if (std::find(clips.begin(), clips.end(), name) != clips.end()) return true;
  log(path() + ": no clip `" + name + "` to " + action + " (clips: " + listed(clips) + ")");
  return false;
}

// While `idle` plays, a fade of 0.3 to `walk` leaves fadeFrom_ `idle`, clip `walk` and clipTime_
// 0. Entering the clip already playing drops any fade and keeps its time, but after stop() the
// same clip starts again from 0.
void ClipAnimation::enter(const std::string& name, float fade) {
  const bool same = playing_ && clip == name;
  if (fade > 0 && playing_ && !same)
    fadeFrom_ = clip;
  else
    fadeFrom_.clear();
  if (!same) {
    clipTime_ = 0;
    clip = name;
  }
  playing_ = true;
}

void ClipAnimation::play(const std::string& name) {
  if (known(name, "play")) enter(name, 0.0f);
}

// enter() overwrites `clip`, so after another clip has played this picks that one, not the scene's
// default. An unlisted `clip` is logged, with no fallback to the first.
void ClipAnimation::playDefault() {
  if (!clip.empty())
    play(clip);
  else if (!clips.empty())
    play(clips.front());
}

void ClipAnimation::crossFade(const std::string& name, float fadeLength) {
  if (!known(name, "fade to")) return;
  lastFade_ = std::max(fadeLength, 0.0f);
  enter(name, lastFade_);
}

void ClipAnimation::stop() {
  playing_ = false;
  fadeFrom_.clear();
}

void ClipAnimation::stop(const std::string& name) {
  if (playing_ && clip == name) stop();
}

void ClipAnimation::start() {
  // Code that played a clip before this first frame has the last word.
  if (playAutomatically && !playing_) playDefault();
}

void ClipAnimation::update() {
  if (!playing_) return;
  clipTime_ += deltaTime();
  // enter() zeroed clipTime_ when the fade began, so it measures the fade as well: 0.5 s is over
  // after two frames of 0.25 s.
  if (!fadeFrom_.empty() && clipTime_ >= lastFade_) fadeFrom_.clear();
}

void ClipAnimation::setIsPlayingField(bool) { readOnly("use the play and stop operations"); }
void ClipAnimation::setLastFadeLengthField(float) { readOnly("it is the length of the last cross-fade"); }

}  // namespace wr
