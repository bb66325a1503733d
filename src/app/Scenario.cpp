#include "app/Scenario.hpp"

#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <thread>

#include "core/Number.hpp"
#include "physics/Vehicle.hpp"

namespace wr {

ScenarioRunner::ScenarioRunner(Engine& engine, double dt) : e_(engine), dt_(dt) {}

// Splits a line into words; "double quoted" texts are one word with \" and \\ escapes, marked
// as texts. A # outside quotes starts a comment.
Words ScenarioRunner::tokenize(const std::string& line) {
  Words out;
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    if (c == '#') break;
    Word word;
    if (c == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char d = line[i++];
        if (d == '\\' && i < line.size()) {
          word.text += line[i++];
        } else if (d == '"') {
          closed = true;
          break;
        } else {
          word.text += d;
        }
      }
      if (!closed) throw Failure("a text in double quotes is not closed");
      word.quoted = true;
      out.push_back(std::move(word));
      continue;
    }
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') word.text += line[i++];
    out.push_back(std::move(word));
  }
  return out;
}

double ScenarioRunner::number(const std::string& s) {
  std::optional<double> v = parseNumber(s);
  if (!v || !std::isfinite(*v)) throw Failure("expected a number, got `" + s + "`");
  return *v;
}

long ScenarioRunner::integer(const std::string& s) {
  long v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) throw Failure("expected an integer, got `" + s + "`");
  return v;
}

GameObject& ScenarioRunner::object(const std::string& path) const {
  GameObject* o = e_.resolvePath(path);
  if (!o) throw Failure("no object at `" + path + "`");
  return *o;
}

Component& ScenarioRunner::component(const std::string& path, const std::string& type) const {
  GameObject& o = object(path);
  Component* c = o.componentByType(type);
  if (!c) throw Failure("object `" + path + "` has no " + type);
  return *c;
}

std::pair<Component*, const FieldInfo*> ScenarioRunner::field(const std::string& path,
                                                              const std::string& compDotField) const {
  size_t dot = compDotField.find('.');
  if (dot == std::string::npos) throw Failure("expected COMPONENT.FIELD, got `" + compDotField + "`");
  std::string type = compDotField.substr(0, dot), name = compDotField.substr(dot + 1);
  Component& c = component(path, type);
  const FieldInfo* f = c.type().field(name);
  if (!f) throw Failure(type + " has no field `" + name + "`");
  return {&c, f};
}

long ScenarioRunner::framesFor(double seconds) const {
  if (!(seconds >= 0 && seconds <= maxSeconds))
    throw Failure("a time must be from 0 to " + std::to_string(long(maxSeconds)) + " s of game time (24 h)");
  return long(std::ceil(seconds / dt_ - 1e-9));
}

void ScenarioRunner::oneFrameThen(std::function<void()> then) { wait({1, {}, {}, std::move(then)}); }

void ScenarioRunner::waitWallClock(double seconds, std::function<bool()> over, std::function<void()> then) {
  framesFor(seconds);
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // Real time passes between frames, as in play; the page's own frame loop is paced already.
  std::function<void()> pace;
#ifndef __EMSCRIPTEN__
  pace = [dt = dt_] { std::this_thread::sleep_for(std::chrono::duration<double>(dt)); };
#endif
  wait({std::numeric_limits<long>::max(),
        [end, over = std::move(over)] { return std::chrono::steady_clock::now() >= end || (over && over()); },
        std::move(pace), std::move(then)});
}

ScenarioRunner::Result ScenarioRunner::runFile(const std::string& file) {
  std::ifstream in(file);
  if (!in) return {false, file + ": cannot read the scenario file"};
  std::ostringstream ss;
  ss << in.rdbuf();
  return run(file, ss.str(), true);
}

ScenarioRunner::Result ScenarioRunner::runText(const std::string& file, const std::string& text) {
  return run(file, text, false);
}

ScenarioRunner::Result ScenarioRunner::run(const std::string& file, const std::string& text, bool mustCheck) {
  start(file, text, mustCheck);
  while (busy_) {
    e_.step(dt_);
    afterFrame();
  }
  return result_;
}

void ScenarioRunner::start(const std::string& file, const std::string& text, bool mustCheck) {
  busy_ = false;
  wait_.reset();
  // The whole text is read before its first command runs: a typo on the last line should not
  // cost a minute of play to find.
  std::istringstream all(text);
  std::string line;
  int lineNo = 0, commands = 0, checks = 0;
  while (std::getline(all, line)) {
    ++lineNo;
    std::string why;
    try {
      Words words = tokenize(line);
      if (words.empty()) continue;
      ++commands;
      checks += words[0].text == "expect" || words[0].text == "until";
      Args a, condition;
      ScenarioGrammar::verb(words, a);
      // `expect` and `until` name a condition, which must fit its own pattern.
      if (a.has("CONDITION")) ScenarioGrammar::condition(a.words("CONDITION"), condition);
    } catch (const Failure& f) {
      why = f.what();
    }
    if (!why.empty()) return finish({false, file + ":" + std::to_string(lineNo) + ": " + why});
  }
  if (mustCheck && commands == 0) return finish({false, file + ": the scenario has no commands"});
  if (mustCheck && checks == 0)
    return finish({false, file + ": the scenario checks nothing: add an `expect` or `until` line"});

  // The first text sees every line since the engine started, the first scene's load among
  // them; a later one (the next autoplay plan) starts from where it begins.
  if (ranBefore_) logMark_ = e_.log().size();
  ranBefore_ = true;
  checks_ = 0;
  file_ = file;
  lines_.clear();
  std::istringstream in(text);
  while (std::getline(in, line)) lines_.push_back(line);
  next_ = 0;
  busy_ = true;
  runOn();
}

void ScenarioRunner::begin(const std::string& file, const std::string& text) { start(file, text, false); }

void ScenarioRunner::finish(Result r) {
  result_ = std::move(r);
  busy_ = false;
  wait_.reset();
}

void ScenarioRunner::wait(Wait w) {
  wait_ = std::move(w);
  waited_ = 0;
}

bool ScenarioRunner::waitOver() {
  // The line of the command that waits, for what its end may report: written out only then, as
  // a wait is asked every frame.
  const size_t line = next_;
  try {
    // What it waits for is looked at after the last frame too, as a player looks once more.
    if (!(wait_->over && wait_->over()) && waited_ < wait_->frames && !e_.quitRequested()) return false;
    Wait done = std::move(*wait_);
    wait_.reset();
    if (done.then) done.then();
  } catch (const std::exception& f) {
    finish({false, file_ + ":" + std::to_string(line) + ": " + f.what()});
  }
  return true;
}

void ScenarioRunner::runOn() {
  while (busy_) {
    if (wait_) {
      if (!waitOver() || !busy_) return;
      if (e_.quitRequested()) break;
      continue;  // the wait's end may have left another (a key down, a frame, then up)
    }
    if (next_ >= lines_.size()) break;
    const size_t at = next_++;
    try {
      Words words = tokenize(lines_[at]);
      if (words.empty()) continue;
      Args a;
      ScenarioGrammar::verb(words, a).run(*this, a);
    } catch (const std::exception& f) {
      return finish({false, file_ + ":" + std::to_string(at + 1) + ": " + f.what()});
    }
    if (!wait_ && e_.quitRequested()) break;
  }
  // A game that stopped on an error (a missing module) did not get where the scenario was going.
  if (busy_ && e_.exitStatus() != 0) return finish({false, file_ + ": the game stopped"});
  if (busy_) finish({true, "scenario passed: " + std::to_string(checks_) + " checks"});
}

void ScenarioRunner::afterFrame() {
  if (!busy_ || !wait_) return;
  ++waited_;
  try {
    if (wait_->each) wait_->each();
  } catch (const std::exception& f) {
    return finish({false, file_ + ":" + std::to_string(next_) + ": " + f.what()});
  }
  runOn();
}

// Lanes along Z, STEP apart from x0 to x1, driven back and forth; each lane runs a little
// past the rectangle so that the turns happen outside it.
std::vector<glm::vec3> ScenarioRunner::serpentine(float x0, float z0, float x1, float z1, float step) {
  std::vector<glm::vec3> route;
  float dirX = x1 >= x0 ? 1.0f : -1.0f;
  float lo = std::min(z0, z1), hi = std::max(z0, z1), margin = std::max(2.0f, step);
  int lanes = int(std::floor(std::abs(x1 - x0) / step + 1e-4f)) + 1;
  for (int i = 0; i < lanes; ++i) {
    float x = x0 + dirX * step * float(i);
    bool up = i % 2 == 0;
    route.push_back({x, 0.0f, up ? lo - margin : hi + margin});
    route.push_back({x, 0.0f, up ? hi + margin : lo - margin});
  }
  return route;
}

ScenarioRunner::Route ScenarioRunner::routeTo(const Args& a) {
  return {{{float(a.number("X")), 0.0f, float(a.number("Z"))}}, "reach " + a["X"] + " " + a["Z"]};
}

ScenarioRunner::Route ScenarioRunner::sweepRoute(const Args& a) {
  float step = float(a.number("STEP"));
  if (step <= 0) throw Failure("the lane step must be above 0");
  return {serpentine(float(a.number("X0")), float(a.number("Z0")), float(a.number("X1")), float(a.number("Z1")), step),
          "sweep the rectangle"};
}

void ScenarioRunner::driveRoute(const std::string& path, std::vector<glm::vec3> route, double limit,
                                const std::string& goal, const Hands& hands) {
  GameObject& o = object(path);
  auto* vehicle = o.getComponent<Vehicle>();
  if (!vehicle) throw Failure("object `" + path + "` has no Vehicle");
  auto* pilot = o.getComponent<Autopilot>();
  if (!pilot) pilot = &o.addComponent<Autopilot>();
  pilot->advisory = bool(hands);
  pilot->follow(std::move(route));
  // One pair of hands for the whole drive: they remember what they hold.
  auto held = hands ? std::make_shared<Hands>(hands) : nullptr;
  wait({framesFor(limit), [pilot] { return pilot->arrived(); },
        [pilot, vehicle, held] {
          if (held) (*held)(*pilot, *vehicle);
        },
        [&o, pilot, vehicle, held, path, limit, goal] {
          size_t left = pilot->remaining();
          if (left) pilot->stop();
          if (held) (*held)(*pilot, *vehicle);  // arrived or not, the hands let go
          pilot->advisory = false;
          if (left) {
            std::string at, secs;
            FieldTraits<glm::vec3>::text(o.transform().position(), at);
            FieldTraits<double>::text(limit, secs);
            throw Failure("`" + path + "` did not " + goal + " within " + secs + " s; it is at " + at + " with " +
                          std::to_string(left) + " point(s) to go");
          }
        }});
}

ScenarioRunner::Check ScenarioRunner::evaluate(const Words& condition) {
  Args a;
  return ScenarioGrammar::condition(condition, a).test(*this, a);
}

}  // namespace wr
