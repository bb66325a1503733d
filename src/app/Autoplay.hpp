#pragma once
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "app/Scenario.hpp"
#include "platform/Engine.hpp"

namespace wr {

// Plays the game from the launch scene as a player would: plan files (scenario syntax, the
// player's verbs only) for the front end and for each level, one progress line per level
// and a closing summary.
class Autoplay {
public:
  struct Options {
    int from = 1;    // the first level to play; the levels before it count as unlocked
    int levels = 0;  // how many levels to play; 0 plays on to the last
    std::filesystem::path plans;
    double dt = 1.0 / 60.0;
  };
  struct Level {
    int level = 0;
    bool completed = false;
    double gameSeconds = 0;  // of the countdown, used until the level-complete panel
    double countdown = 0;    // the level's time
    double wallSeconds = 0;
    std::string failure;
  };
  struct Result {
    std::vector<Level> levels;
    bool gameComplete = false;  // the game-complete panel showed after the last level
    double gameSeconds = 0;     // frame time from the launch scene on
    double wallSeconds = 0;
    std::string failure;  // set when the front end or a level did not get through
    bool ok() const { return failure.empty(); }
    int completed() const;
  };

  Autoplay(Engine& engine, Options options, std::ostream& out);
  Result run();

  // Verbs a plan may use: what a player can do, and waiting and looking.
  static bool playerVerb(const std::string& verb);
  // scenarios/autoplay next to the scene folder, as the package and a build folder have them.
  static std::filesystem::path findPlans(const std::filesystem::path& scenesDir);
  // How many levels the plans can play: level1.plan, level2.plan, ... without a gap.
  static int levelPlans(const std::filesystem::path& plans);

private:
  // Runs one plan file, LEVEL replaced by level; returns the failure or "".
  std::string runPlan(const std::string& name, int level = 0);
  void runLevel(Result& r, int level, int last);

  Engine& engine_;
  Options o_;
  std::ostream& out_;
  ScenarioRunner runner_;
};

}  // namespace wr
