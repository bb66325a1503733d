#pragma once
#include "core/Engine.hpp"

namespace wr {

class SettingsStore;

// The player's progress, mirrored in the settings store: the level to play, a score, the
// number of main-menu visits and the highest unlocked level. One per engine, made on first
// use and alive across scene loads; every setter saves all four values and flushes at once.
class Preferences : public System {
public:
  // The first use loads the stored values, over the defaults of level 1 and unlock 1.
  explicit Preferences(Engine& engine);
  static Preferences& of(Engine& e) { return e.system<Preferences>(); }
  // The running engine's.
  static Preferences& Instance() { return of(Engine::current()); }

  void Load();   // "level", "score", "rateUs", "levelUnlock"
  void Save();   // "level", "rateUs", "levelUnlock", "score", then a flush
  void Reset();  // deletes every key of the store, flushes, loads the defaults

  int Level();  // re-reads the store first
  void setLevel(int v);
  int Score() const { return _score; }
  void setScore(int v);
  int RateUs() const { return _rateUs; }
  void setRateUs(int v);
  int LevelUnlock() const { return _levelUnlock; }
  void setLevelUnlock(int v);

private:
  // The engine's store, whichever it holds now (a run with --data-dir sets its own).
  SettingsStore& store() { return engine_.store(); }
  Engine& engine_;
  int _level = 1;
  int _score = 0;
  int _rateUs = 0;
  int _levelUnlock = 1;
};

}  // namespace wr
