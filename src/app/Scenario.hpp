#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/ScenarioGrammar.hpp"
#include "platform/Engine.hpp"
#include "platform/Vehicle.hpp"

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

  using Args = ScenarioArgs;
  using Check = ScenarioCheck;
  using Failure = ScenarioFailure;

  Engine& engine() { return e_; }
  double frameTime() const { return dt_; }
  // Runs frames of the fixed frame time.
  void runFrames(long n);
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

  Engine& e_;
  double dt_;
  size_t logMark_ = 0;
  bool ranBefore_ = false;
  int checks_ = 0;
};

}  // namespace wr
