#pragma once
#include <vector>

#include "core/Component.hpp"

namespace wr {

// Turns the gameplay scene into the stored level on its first frame: places the vehicle at
// the level's spawn, switches on the level's root and machine. Levels' length is the level count.
class LevelManager : public Component {
  WR_COMPONENT(LevelManager)
public:
  std::vector<Handle<GameObject>> Levels;        // root of each level: entry 0 is level 1
  Handle<GameObject> Player;                     // the player vehicle; may be empty
  bool respawnPlayer = true;                     // move the vehicle to the level's spawn
  std::vector<Handle<GameObject>> playerSpawns;  // one marker per level, indexed like Levels
  std::vector<Handle<GameObject>> Machines;      // see machineIndex()

  void start() override;

  int getCurLevel() const { return curLevel; }  // for the registry

  // Entry of Machines that a level switches on, or -1: levels 1..7 their own, 8 none, 9 entry 8.
  static int machineIndex(int level);

private:
  int curLevel = 0;  // the level read on the first frame
};

}  // namespace wr
