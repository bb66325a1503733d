#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/ScenarioGrammar.hpp"
#include "core/Engine.hpp"
#include "physics/Vehicle.hpp"

namespace wr {

// Runs a scenario script: one command a line, as a player or tester would act and check.
// The verbs and conditions are declared in the scenario grammar (ScenarioGrammar.hpp); the
// engine's own are in EngineScenario.cpp, and each subsystem adds its own beside its code.
class ScenarioRunner {
public:
  ScenarioRunner(Engine& engine, double dt);

  // Runs the script; returns the closing line ("scenario passed: N checks") or the failure
  // ("FILE:LINE: ..."), and whether it passed.
  struct Result {
    bool passed = false;
    std::string message;
  };
  Result runFile(const std::string& file);
  Result runText(const std::string& file, const std::string& text);

  // The same one frame at a time, for a loop that steps the engine itself (the browser's):
  // begin() reads the text and runs it up to its first wait; after each engine step the loop
  // calls afterFrame(), which runs on once the wait is over. busy() holds until the text ends;
  // then result() tells how it went. runText() is begin(), then stepping while busy().
  void begin(const std::string& file, const std::string& text);
  bool busy() const { return busy_; }
  void afterFrame();
  const Result& result() const { return result_; }

  using Args = ScenarioArgs;
  using Check = ScenarioCheck;
  using Failure = ScenarioFailure;

  Engine& engine() { return e_; }
  double frameTime() const { return dt_; }
  // Ends the verb with a wait of up to `frames` frames: the next command runs once `over`
  // holds (checked before the first frame and after each) or the frames are used up; `each`
  // runs after every frame, and `then` (which may throw Failure) when the wait ends.
  struct Wait {
    long frames = 0;
    std::function<bool()> over;
    std::function<void()> each;
    std::function<void()> then;
  };
  void wait(Wait w);
  // A wait of n frames and nothing else.
  void waitFrames(long n) { wait({n, {}, {}, {}}); }
  // A wait of one frame, then `then` (which may wait again: a key down, a frame, then up).
  void oneFrameThen(std::function<void()> then);
  // A wait of `seconds` of wall-clock time, real time passing between frames as in play; it
  // ends early once `over` holds (when given). `then` runs at its end either way.
  void waitWallClock(double seconds, std::function<bool()> over, std::function<void()> then);
  // The frames that `seconds` of game time take; fails past 24 h, so no number written in
  // a scenario can run it for ever or overflow the count.
  long framesFor(double seconds) const;
  static constexpr double maxSeconds = 24 * 3600;
  static Words tokenize(const std::string& line);  // throws Failure on an unclosed quote

  // What `expect` and `until` are made of: a condition's words checked now, one check counted.
  Check evaluate(const Words& condition);
  void countCheck() { ++checks_; }
  // Log conditions see the lines from the mark on.
  size_t logMark() const { return logMark_; }
  void markLog() { logMark_ = e_.log().size(); }

  // Helpers for verbs and conditions.
  GameObject& object(const std::string& path) const;  // active or not; fails if absent
  Component& component(const std::string& path, const std::string& type) const;
  std::pair<Component*, const FieldInfo*> field(const std::string& path, const std::string& compDotField) const;
  // Drives the vehicle at PATH along the route with its autopilot; fails after limit seconds.
  // With hands, the autopilot only says what it wants and hands presses it after each frame,
  // as a player at the keys or the screen would.
  using Hands = std::function<void(const Autopilot&, Vehicle&)>;
  void driveRoute(const std::string& path, std::vector<glm::vec3> route, double limit, const std::string& goal,
                  const Hands& hands = {});
  static std::vector<glm::vec3> serpentine(float x0, float z0, float x1, float z1, float step);
  // The route a driving verb names, and what it means to do: `to X Z` or `X0 Z0 X1 Z1 STEP` lanes.
  struct Route {
    std::vector<glm::vec3> points;
    std::string goal;
  };
  static Route routeTo(const Args& a);
  static Route sweepRoute(const Args& a);
  static double number(const std::string& s);
  static long integer(const std::string& s);

private:
  Result run(const std::string& file, const std::string& text, bool mustCheck);
  // Reads the text and runs it up to its first wait (or to its end, or its first failure).
  void start(const std::string& file, const std::string& text, bool mustCheck);
  // Runs commands from the next line on until one leaves a wait, or the text ends.
  void runOn();
  // Ends the wait when it is over; false while it goes on.
  bool waitOver();
  void finish(Result r);

  Engine& e_;
  double dt_;
  size_t logMark_ = 0;
  bool ranBefore_ = false;
  int checks_ = 0;
  // The text being run: its lines, the next one, and the wait the last command left.
  std::string file_;
  std::vector<std::string> lines_;
  size_t next_ = 0;
  std::optional<Wait> wait_;
  long waited_ = 0;
  bool busy_ = false;
  Result result_;
};

}  // namespace wr
