#pragma once
#include <exception>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "app/Scenario.hpp"
#include "core/Coroutine.hpp"
#include "core/Engine.hpp"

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
  // Plays it all, stepping the engine itself.
  Result run();
  // The same for a loop that steps the engine (the browser's, which must get each frame
  // back): start(), then afterFrame() after every engine step while busy(); then result().
  void start();
  bool busy() const { return play_.h && !play_.h.done(); }
  void afterFrame();
  const Result& result() const { return r_; }

  // Verbs a plan may use: what a player can do, and waiting and looking.
  static bool playerVerb(const std::string& verb);
  // scenarios/autoplay next to the scene folder, as the package and a build folder have them.
  static std::filesystem::path findPlans(const std::filesystem::path& scenesDir);
  // How many levels the plans can play: level1.plan, level2.plan, ... without a gap.
  static int levelPlans(const std::filesystem::path& plans);

private:
  // The whole play as one routine that waits while a plan runs.
  struct Play {
    struct promise_type {
      std::exception_ptr error;
      Play get_return_object() { return Play{co::coroutine_handle<promise_type>::from_promise(*this)}; }
      co::suspend_always initial_suspend() noexcept { return {}; }
      co::suspend_always final_suspend() noexcept { return {}; }
      void return_void() {}
      void unhandled_exception() { error = std::current_exception(); }
    };
    co::coroutine_handle<promise_type> h;
    Play() = default;
    explicit Play(co::coroutine_handle<promise_type> handle) : h(handle) {}
    Play(Play&& o) noexcept : h(std::exchange(o.h, {})) {}
    Play& operator=(Play&& o) noexcept;
    ~Play();
  };
  // `co_await plan(...)` gives the plan's failure, or "" once it passed.
  struct PlanDone {
    Autoplay& a;
    std::string refused;  // why the plan could not start
    bool await_ready() const { return !refused.empty() || !a.runner_.busy(); }
    void await_suspend(co::coroutine_handle<>) const {}
    std::string await_resume() const;
  };
  Play play();
  void resume();
  // Starts one plan file, LEVEL replaced by level.
  PlanDone plan(const std::string& name, int level = 0);
  // The level's line; true if it was completed.
  bool report(Level& l, double wallSeconds);

  Engine& engine_;
  Options o_;
  std::ostream& out_;
  ScenarioRunner runner_;
  Result r_;
  Play play_;
};

}  // namespace wr
