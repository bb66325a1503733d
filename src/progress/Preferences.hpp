#pragma once

namespace wr {

class SettingsStore;

// The player's progress, mirrored in the settings store: the level to play, a score, the
// number of main-menu visits and the highest unlocked level. One object per process,
// made on first use; every setter saves all four values and flushes at once.
class Preferences {
public:
  static Preferences& Instance();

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

  // Tests start each case from a fresh object on a fresh store.
  static void forgetForTests();

private:
  Preferences();
  static SettingsStore& store();
  static Preferences* _instance;
  int _level = 1;
  int _score = 0;
  int _rateUs = 0;
  int _levelUnlock = 1;
};

}  // namespace wr
