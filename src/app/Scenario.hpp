#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Engine.hpp"
#include "platform/Vehicle.hpp"

namespace wr {

// Runs a scenario script: one command a line, as a player or tester would act and check.
// Verbs and conditions are each one table entry; later subsystems add their own.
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

  using Args = std::vector<std::string>;
  // A verb acts; it throws Failure to stop the scenario.
  using Verb = std::function<void(const Args&)>;
  // A condition answers whether it holds and, if not, what was found instead.
  struct Check {
    bool holds = false;
    std::string found;
  };
  using Condition = std::function<Check(const Args&)>;
  struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
  };

  // Subsystems add their own verbs and conditions once, from their own source file:
  //   static const bool added = ScenarioRunner::extend([](ScenarioRunner& r) { r.addVerb(...); });
  static bool extend(std::function<void(ScenarioRunner&)> addTo);
  Engine& engine() { return e_; }
  double frameTime() const { return dt_; }

  void addVerb(std::string name, size_t minArgs, Verb v);
  // The same from the verb's usage, as the README writes it ("drive PATH to X Z within T"):
  // the name is its first word and each later word not in [brackets] is an argument it needs;
  // the lower-case words stand as written, and a scenario that differs is refused before it runs.
  void addVerb(std::string_view usage, Verb v);
  void addCondition(std::string name, size_t minArgs, Condition c);
  // Runs frames of the fixed frame time.
  void runFrames(long n);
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
  // The frames that `seconds` of game time take; fails past 24 h, so no number written in
  // a scenario can run it for ever or overflow the count.
  long framesFor(double seconds) const;
  static constexpr double maxSeconds = 24 * 3600;
  static Args tokenize(const std::string& line);  // throws Failure on an unclosed quote
  // A word as written: quoted texts come out of tokenize() marked; this takes the mark off.
  static std::string plain(const std::string& word);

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
  static double number(const std::string& s);
  static long integer(const std::string& s);

private:
  void addEngineVerbs();
  void addEngineConditions();
  Check evaluate(const Args& condition);
  void execute(const Args& cmd);
  // Why a command cannot run, read before the scenario starts; "" when it can.
  std::string problem(const Args& cmd) const;
  std::string conditionProblem(const Args& condition) const;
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
  struct VerbEntry {
    size_t minArgs;
    Verb fn;
    std::string usage;  // "" where none was given
  };
  struct CondEntry {
    size_t minArgs;
    Condition fn;
  };
  std::map<std::string, VerbEntry> verbs_;
  std::map<std::string, CondEntry> conditions_;
};

}  // namespace wr
