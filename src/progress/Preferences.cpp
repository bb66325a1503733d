/*
 * Keeps four numbers in fields and copies them to and from the engine's settings store, where
 * setters write through at once.
 */
#include "progress/Preferences.hpp"

#include "core/Engine.hpp"
#include "system/SettingsStore.hpp"

namespace wr {

Preferences::Preferences(Engine& engine) : engine_(engine) {
  _level = 1;
  _levelUnlock = 1;
  Load();
}

void Preferences::Load() {
  SettingsStore& s = store();
  _level = s.getInt("level", 1);
  _score = s.getInt("score", 0);
  _rateUs = s.getInt("rateUs", 0);
  _levelUnlock = s.getInt("levelUnlock", 1);
}

void Preferences::Save() {
  SettingsStore& s = store();
  s.setInt("level", _level);
  s.setInt("rateUs", _rateUs);
  s.setInt("levelUnlock", _levelUnlock);
  s.setInt("score", _score);
  s.flush();
}

// With the keys gone, Load returns the fields to 1, 0, 0 and 1; without it the next setter would
// save the old progress again.
void Preferences::Reset() {
  store().deleteAll();
  store().flush();
  Load();
}

int Preferences::Level() {
  Load();
  return _level;
}

void Preferences::setLevel(int v) {
  _level = v;
  Save();
}

void Preferences::setScore(int v) {
  _score = v;
  Save();
}

void Preferences::setRateUs(int v) {
  _rateUs = v;
  Save();
}

void Preferences::setLevelUnlock(int v) {
  _levelUnlock = v;
  Save();
}

}  // namespace wr
