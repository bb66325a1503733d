/*
 * Sets the scene up for the stored level in one pass of start(). The number comes from
 * Preferences, is brought into the range of Levels and stored back if it had to change, then picks
 * the spawn, the level root and the machine. A missing spawn or machine entry is logged and does
 * not stop the set-up.
 */
#include "level/LevelManager.hpp"

#include <string>

#include "core/Engine.hpp"
#include "progress/Preferences.hpp"

namespace wr {

WR_REGISTER(LevelManager, t) {
  t.field("Levels", &LevelManager::Levels, "level roots, level 1 first");
  t.field("Player", &LevelManager::Player);
  t.field("respawnPlayer", &LevelManager::respawnPlayer);
  t.field("playerSpawns", &LevelManager::playerSpawns, "spawn markers, level 1 first");
  t.field("Machines", &LevelManager::Machines, "machines by level: 1..7, 9 -> entry 8");
  t.readOnly("curLevel", &LevelManager::getCurLevel, "level");
}

// Entry 7 is skipped, so Machines needs nine entries before level 9 gets its machine.
int LevelManager::machineIndex(int level) {
  if (level >= 1 && level <= 7) return level - 1;
  if (level == 9) return 8;
  return -1;
}

void LevelManager::start() {
  Preferences& prefs = Preferences::of(engine());
  const int count = int(Levels.size());
  // Without this return the correction below would choose level 0 and index Levels out of range.
  if (count == 0) {
    log("LevelManager: `Levels` lists no level roots; no level is set up");
    return;
  }
  curLevel = prefs.Level();
  // A store from another build or an edited file may name a level this scene lacks. Play the
  // nearest level there is and store it, so the level flow agrees on what is being played.
  if (curLevel < 1 || curLevel > count) {
    // With 9 levels, a stored 12 becomes 9 and a stored 0 becomes 1.
    int playable = curLevel < 1 ? 1 : count;
    engine().log().warn("stored level " + std::to_string(curLevel) + " is not a level of this scene (1 to " +
                        std::to_string(count) + "): playing level " + std::to_string(playable));
    prefs.setLevel(playable);
    curLevel = playable;
  }

  if (Player && respawnPlayer) {
    size_t i = size_t(curLevel - 1);
    if (i < playerSpawns.size()) {
      Transform& spawn = playerSpawns[i]->transform();
      Player->transform().setPosition(spawn.position());
      Player->transform().setRotation(spawn.rotation());
    } else {
      log("LevelManager: no spawn for level " + std::to_string(curLevel) + " in `playerSpawns`; the vehicle stays");
    }
  }

  // curLevel lies within 1 to count by now, so this index needs no check.
  Levels[size_t(curLevel - 1)]->setActive(true);
  log("level " + std::to_string(prefs.Level()));

  const int level = prefs.Level();
  const int m = machineIndex(level);
  // Having no machine is a normal case here, so it is not logged.
  if (m < 0) return;
  if (size_t(m) < Machines.size())
    Machines[size_t(m)]->setActive(true);
  else
    log("LevelManager: no machine for level " + std::to_string(level) + " (`Machines` needs entry " +
        std::to_string(m) + ")");
}

}  // namespace wr
