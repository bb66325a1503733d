/*
 * Plays the game through by running plan files one after another on a single ScenarioRunner. The
 * sequence is a coroutine, play(), which suspends at a co_await while the runner is busy with a
 * plan. Either run() or an outside loop steps the engine; after each step afterFrame() advances
 * the runner and, once the plan has ended, resumes the coroutine. Results gather in r_, which
 * start() clears, and a failure text there skips the remaining plans but not the closing summary.
 */
#include "app/Autoplay.hpp"

#include <chrono>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "app/Scenario.hpp"
#include "level/GameManager.hpp"
#include "level/Time_Manager.hpp"
#include "progress/Preferences.hpp"

namespace wr {

namespace {

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time during a run cannot distort the duration.
double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

std::string fixed(double v, int digits) {
  std::ostringstream s;
  s << std::fixed << std::setprecision(digits) << v;
  return s.str();
}

}  // namespace

int Autoplay::Result::completed() const {
  int n = 0;
  for (const Level& l : levels) n += l.completed;
  return n;
}

// runner_ is built from o_.dt, so o_ must stay declared before runner_ in the class: members are
// initialised in declaration order.
Autoplay::Autoplay(Engine& engine, Options options, std::ostream& out)
    : engine_(engine), o_(std::move(options)), out_(out), runner_(engine, o_.dt) {}

// The autoplay proves the game can be played, so it may only touch what a player can touch:
// the grammar marks those verbs.
bool Autoplay::playerVerb(const std::string& verb) { return ScenarioGrammar::forPlayers(verb); }

std::filesystem::path Autoplay::findPlans(const std::filesystem::path& scenesDir) {
  return scenesDir.parent_path() / "scenarios" / "autoplay";
}

// Stops at the first missing number: with level1, level2 and level4 present it returns 2, and
// without level1.plan it returns 0. The error_code overload makes a missing folder count as no
// plans instead of throwing.
int Autoplay::levelPlans(const std::filesystem::path& plans) {
  std::error_code ec;
  int n = 0;
  while (std::filesystem::is_regular_file(plans / ("level" + std::to_string(n + 1) + ".plan"), ec)) ++n;
  return n;
}

// Checks the first word of every line before the runner gets the text, so a plan with a forbidden
// verb is refused whole and not stopped halfway. A refusal travels in PlanDone, whose
// await_ready() is then true, so the co_await does not suspend.
Autoplay::PlanDone Autoplay::plan(const std::string& name, int level) {
  const std::string file = (o_.plans / (name + ".plan")).string();
  std::ifstream in(file);
  if (!in) return {*this, file + ": cannot read the plan"};
  std::ostringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  // Replaces every occurrence, also inside longer words: at level 3, levelLEVEL becomes level3.
  // The digits put in cannot match again, so searching on from the same position ends.
  for (size_t at = text.find("LEVEL"); at != std::string::npos; at = text.find("LEVEL", at))
    text.replace(at, 5, std::to_string(level));

  std::istringstream lines(text);
  std::string line;
  for (int no = 1; std::getline(lines, line); ++no) {
    try {
      auto words = ScenarioRunner::tokenize(line);
      if (!words.empty() && !playerVerb(words[0].text))
        return {*this,
                file + ":" + std::to_string(no) + ": `" + words[0].text + "` is not one of the player's controls"};
    } catch (const ScenarioRunner::Failure& f) {
      return {*this, file + ":" + std::to_string(no) + ": " + f.what()};
    }
  }
  runner_.begin(file, text);
  return {*this, ""};
}

// The refusal comes first, because a refused plan never reached the runner and its result would
// belong to an earlier plan.
std::string Autoplay::PlanDone::await_resume() const {
  if (!refused.empty()) return refused;
  // A plan cut short by the game stopping did not get where it was going.
  if (a.engine_.exitStatus() != 0) return "the game stopped";
  return a.runner_.result().passed ? "" : a.runner_.result().message;
}

// Destroys the coroutine frame held so far, then empties the source, so that each frame has one
// owner and is destroyed once. Assigning an empty Play thus ends a run.
Autoplay::Play& Autoplay::Play::operator=(Play&& o) noexcept {
  if (this != &o) {
    if (h) h.destroy();
    h = std::exchange(o.h, {});
  }
  return *this;
}

Autoplay::Play::~Play() {
  if (h) h.destroy();
}

// Without a Time_Manager the times stay 0. With a starting time of 60 and an ending time of 15,
// 45.0 of 60 s were used and 25% is left; a countdown of 0 prints 0% and avoids the division.
bool Autoplay::report(Level& l, double wallSeconds) {
  l.wallSeconds = wallSeconds;
  l.completed = l.failure.empty();
  if (Time_Manager::instance) {
    l.countdown = Time_Manager::instance->startingTime;
    l.gameSeconds = Time_Manager::instance->startingTime - Time_Manager::instance->EndingTime;
  }
  out_ << "level " << l.level << ": " << (l.completed ? "completed" : "not completed") << ", "
       << fixed(l.gameSeconds, 1) << " of " << fixed(l.countdown, 0) << " s of the countdown used ("
       << std::lround(l.countdown > 0 ? 100 * (1 - l.gameSeconds / l.countdown) : 0) << "% left), "
       << fixed(l.wallSeconds * 1000, 1) << " ms wall";
  if (!l.completed) out_ << " (" << l.failure << ")";
  out_ << std::endl;
  r_.levels.push_back(l);
  // Copying the level's failure into r_ is what ends the level loop in play().
  if (!l.completed) r_.failure = l.failure;
  return l.completed;
}

Autoplay::Play Autoplay::play() {
  Result& r = r_;
  const auto wall0 = Clock::now();
  const double game0 = engine_.unscaledTime();

  // A later start needs its level open on the level selection; what is open already stays open.
  if (o_.from > 1) {
    Preferences& prefs = Preferences::of(engine_);
    prefs.Level();  // refreshes every value from the store
    // Only ever raises the unlocked level, so progress beyond the starting level is kept.
    if (prefs.LevelUnlock() < o_.from) prefs.setLevelUnlock(o_.from);
    prefs.setLevel(o_.from);
  }

  if (auto err = engine_.loadSceneNow("Launch")) r.failure = *err;
  if (r.ok()) r.failure = co_await plan("frontend");
  // The consent and rating panels get their plans only if their objects exist once the plans
  // before them have finished.
  if (r.ok() && engine_.find("Consent")) r.failure = co_await plan("consent");
  if (r.ok() && engine_.find("Canvas/RateUs")) r.failure = co_await plan("rate");
  if (r.ok()) r.failure = co_await plan("select", o_.from);
  if (!r.ok()) out_ << "front end: not completed (" << r.failure << ")" << std::endl;

  const int last = GameManager::instance ? GameManager::instance->levelCount() : o_.from;
  // With 20 levels, from 3 and levels 4, the last one played is min(20, 3 + 4 - 1) = 6.
  const int stop = o_.levels > 0 ? std::min(last, o_.from + o_.levels - 1) : last;
  for (int level = o_.from; r.ok() && level <= stop; ++level) {
    Level l;
    l.level = level;
    const auto levelWall0 = Clock::now();
    l.failure = co_await plan("level" + std::to_string(level));
    // The closing plan runs after the game's last level, not after one where the levels option
    // stops the run early.
    if (report(l, since(levelWall0)) && level == last) {
      r.failure = co_await plan("last");
      r.gameComplete = r.ok();
    }
    if (r.ok() && level < stop) r.failure = co_await plan("next", level + 1);
  }

  r.gameSeconds = engine_.unscaledTime() - game0;
  r.wallSeconds = since(wall0);
  out_ << "autoplay: " << r.completed() << " of " << (stop - o_.from + 1) << " levels completed"
       << (r.gameComplete ? ", game complete" : "") << "; " << fixed(r.gameSeconds, 1) << " s of game time in "
       << fixed(r.wallSeconds, 2) << " s wall time, " << std::lround(r.gameSeconds / std::max(r.wallSeconds, 1e-9))
       << "x real time" << std::endl;
}

// An exception inside the coroutine is caught by its promise and thrown again here, to whoever
// drives the run. The pointer is copied out first, because resetting play_ destroys the promise;
// after the reset busy() is false.
void Autoplay::resume() {
  play_.h.resume();
  if (auto error = play_.h.promise().error) {
    play_ = Play{};
    std::rethrow_exception(error);
  }
}

// Calling play() runs none of its body, since the coroutine starts suspended. It is stored in
// play_ first, and resume() then runs it up to the first plan that has to be waited for.
void Autoplay::start() {
  r_ = Result{};
  play_ = play();
  resume();
}

void Autoplay::afterFrame() {
  if (!busy()) return;
  runner_.afterFrame();
  if (!runner_.busy()) resume();
}

Autoplay::Result Autoplay::run() {
  start();
  while (busy()) {
    engine_.step(o_.dt);
    afterFrame();
  }
  return r_;
}

}  // namespace wr
