#include "app/Scenario.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/Animation.hpp"
#include "platform/Number.hpp"
#include "platform/Pedal.hpp"
#include "platform/SettingsStore.hpp"
#include "platform/Ui.hpp"
#include "platform/UrlHandOff.hpp"
#include "platform/Vehicle.hpp"

namespace wr {

namespace {

std::string join(const ScenarioRunner::Args& a, size_t from, const char* sep = " ") {
  std::string s;
  for (size_t i = from; i < a.size(); ++i) {
    if (i > from) s += sep;
    s += a[i];
  }
  return s;
}

std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

// A condition as it was written, for failure messages.
std::string describe(const ScenarioRunner::Args& c) {
  std::string s = c.empty() ? "" : c[0];
  for (size_t i = 1; i < c.size(); ++i) {
    bool plain = !c[i].empty() && c[i].find_first_of(" \t\"") == std::string::npos;
    s += " " + (plain ? c[i] : inQuotes(c[i]));
  }
  return s;
}

bool boolWord(const std::string& s) {
  if (s == "true" || s == "on") return true;
  if (s == "false" || s == "off") return false;
  throw ScenarioRunner::Failure("expected true or false (on or off), got `" + s + "`");
}

// Scenario values are written as plain words; a field load takes JSON.
Json valueAsJson(const ScenarioRunner::Args& a, size_t from, bool wasQuoted) {
  std::string text = join(a, from);
  if (wasQuoted) return Json(text);
  if (a.size() - from > 1) {
    Json arr = Json::array();
    for (size_t i = from; i < a.size(); ++i) arr.push_back(ScenarioRunner::number(a[i]));
    return arr;
  }
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded()) return Json(text);
  return j;
}

}  // namespace

namespace {
std::vector<std::function<void(ScenarioRunner&)>>& extensions() {
  static std::vector<std::function<void(ScenarioRunner&)>> list;
  return list;
}
}  // namespace

bool ScenarioRunner::extend(std::function<void(ScenarioRunner&)> addTo) {
  extensions().push_back(std::move(addTo));
  return true;
}

ScenarioRunner::ScenarioRunner(Engine& engine, double dt) : e_(engine), dt_(dt) {
  addEngineVerbs();
  addEngineConditions();
  for (auto& add : extensions()) add(*this);
}

void ScenarioRunner::addVerb(std::string name, size_t minArgs, Verb v) {
  verbs_[std::move(name)] = {minArgs, std::move(v), ""};
}

void ScenarioRunner::addVerb(std::string_view usage, Verb v) {
  std::istringstream words{std::string(usage)};
  std::string name, word;
  words >> name;
  size_t needs = 0;
  while (words >> word) needs += word.front() != '[';
  verbs_[name] = {needs, std::move(v), std::string(usage)};
}

void ScenarioRunner::addCondition(std::string name, size_t minArgs, Condition c) {
  conditions_[std::move(name)] = {minArgs, std::move(c)};
}

// Splits a line into words; "double quoted" texts are one word with \" and \\ escapes.
// A # outside quotes starts a comment. Quoted words keep a leading \x01 marker so that
// verbs can tell "42" (a text) from 42; callers strip it through the helpers below.
ScenarioRunner::Args ScenarioRunner::tokenize(const std::string& line) {
  Args out;
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    if (c == '#') break;
    std::string word;
    if (c == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char d = line[i++];
        if (d == '\\' && i < line.size()) {
          word += line[i++];
        } else if (d == '"') {
          closed = true;
          break;
        } else {
          word += d;
        }
      }
      if (!closed) throw Failure("a text in double quotes is not closed");
      out.push_back("\x01" + word);
      continue;
    }
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') word += line[i++];
    out.push_back(word);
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

void ScenarioRunner::runFrames(long n) {
  for (long i = 0; i < n; ++i) e_.step(dt_);
}

std::string ScenarioRunner::plain(const std::string& w) { return !w.empty() && w[0] == '\x01' ? w.substr(1) : w; }

namespace {
bool isQuoted(const std::string& w) { return !w.empty() && w[0] == '\x01'; }
}  // namespace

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
      Args raw = tokenize(line);
      if (raw.empty()) continue;
      ++commands;
      checks += plain(raw[0]) == "expect" || plain(raw[0]) == "until";
      why = problem(raw);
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
  // The line of the command that waits, for what its end may report.
  const std::string where = file_ + ":" + std::to_string(next_) + ": ";
  try {
    // What it waits for is looked at after the last frame too, as a player looks once more.
    if (!(wait_->over && wait_->over()) && waited_ < wait_->frames && !e_.quitRequested()) return false;
    Wait done = std::move(*wait_);
    wait_.reset();
    if (done.then) done.then();
  } catch (const std::exception& f) {
    finish({false, where + f.what()});
  }
  return true;
}

void ScenarioRunner::runOn() {
  while (busy_) {
    if (wait_) {
      if (!waitOver() || !busy_) return;
      if (e_.quitRequested()) break;
    }
    if (next_ >= lines_.size()) break;
    const size_t at = next_++;
    try {
      Args raw = tokenize(lines_[at]);
      if (raw.empty()) continue;
      execute(raw);
    } catch (const std::exception& f) {
      return finish({false, file_ + ":" + std::to_string(at + 1) + ": " + f.what()});
    }
    if (!wait_ && e_.quitRequested()) break;
  }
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

namespace {
// Whether the written words fit the usage's lower-case words: those before a "WORD..." that
// takes any number of words are matched from the front, those after it from the back.
bool wordsFit(const std::string& usage, const ScenarioRunner::Args& args) {
  std::istringstream in(usage);
  std::vector<std::string> want;
  for (std::string w; in >> w;) want.push_back(w);
  want.erase(want.begin());  // the verb
  auto keyword = [](const std::string& w) {
    return !w.empty() && std::all_of(w.begin(), w.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  };
  auto rest = std::find_if(want.begin(), want.end(), [](const std::string& w) { return w.ends_with("..."); });
  for (size_t i = 0; i < size_t(rest - want.begin()) && i < args.size(); ++i) {
    if (want[i].front() == '[') break;
    if (keyword(want[i]) && ScenarioRunner::plain(args[i]) != want[i]) return false;
  }
  if (rest == want.end()) return true;
  size_t after = size_t(want.end() - rest) - 1;
  for (size_t k = 0; k < after && k < args.size(); ++k)
    if (keyword(want[want.size() - 1 - k]) && ScenarioRunner::plain(args[args.size() - 1 - k]) != want[want.size() - 1 - k])
      return false;
  return true;
}
}  // namespace

std::string ScenarioRunner::problem(const Args& raw) const {
  const std::string verb = plain(raw[0]);
  auto it = verbs_.find(verb);
  if (it == verbs_.end()) return "unknown command `" + verb + "`";
  const VerbEntry& v = it->second;
  Args args(raw.begin() + 1, raw.end());
  std::string usage = v.usage.empty() ? "" : " (`" + v.usage + "`)";
  if (args.size() < v.minArgs) return "`" + verb + "` needs " + std::to_string(v.minArgs) + " argument(s)" + usage;
  if (!v.usage.empty() && !wordsFit(v.usage, args)) return "expected `" + v.usage + "`";
  if (verb == "expect") return conditionProblem(args);
  if (verb == "until") return conditionProblem(Args(args.begin(), args.end() - 2));
  return "";
}

std::string ScenarioRunner::conditionProblem(const Args& cond) const {
  if (cond.empty()) return "a condition is missing";
  std::string name = plain(cond[0]);
  auto it = conditions_.find(name);
  if (it == conditions_.end()) return "unknown condition `" + name + "`";
  if (cond.size() - 1 < it->second.minArgs)
    return "condition `" + name + "` needs " + std::to_string(it->second.minArgs) + " argument(s)";
  return "";
}

void ScenarioRunner::execute(const Args& raw) {
  const std::string verb = plain(raw[0]);
  auto it = verbs_.find(verb);
  if (it == verbs_.end()) throw Failure("unknown command `" + verb + "`");
  if (raw.size() - 1 < it->second.minArgs)
    throw Failure("`" + verb + "` needs " + std::to_string(it->second.minArgs) + " argument(s)");
  it->second.fn(Args(raw.begin() + 1, raw.end()));
}

ScenarioRunner::Check ScenarioRunner::evaluate(const Args& cond) {
  if (cond.empty()) throw Failure("a condition is missing");
  std::string name = plain(cond[0]);
  auto it = conditions_.find(name);
  if (it == conditions_.end()) throw Failure("unknown condition `" + name + "`");
  if (cond.size() - 1 < it->second.minArgs)
    throw Failure("condition `" + name + "` needs " + std::to_string(it->second.minArgs) + " argument(s)");
  Args args;
  for (size_t i = 1; i < cond.size(); ++i) args.push_back(cond[i]);
  return it->second.fn(args);
}

void ScenarioRunner::addEngineVerbs() {
  addVerb("scene NAME", [this](const Args& a) {
    if (auto err = e_.loadSceneNow(plain(a[0]))) throw Failure(*err);
  });
  addVerb("option KEY VALUE", [this](const Args& a) { e_.setOption(plain(a[0]), plain(a[1])); });
  addVerb("frames N", [this](const Args& a) {
    long n = integer(plain(a[0]));
    if (n < 0) throw Failure("frames cannot be negative");
    framesFor(double(n) * dt_);  // the same bound as any wait
    wait({n});
  });
  addVerb("seconds T", [this](const Args& a) {
    double t = number(plain(a[0]));
    if (t < 0) throw Failure("seconds cannot be negative");
    wait({framesFor(t)});
  });
  addVerb("wait T", [this](const Args& a) {
    double t = number(plain(a[0]));
    framesFor(t);
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(t);
    while (std::chrono::steady_clock::now() < end) {
      e_.step(dt_);
      std::this_thread::sleep_for(std::chrono::duration<double>(dt_));
    }
  });
  addVerb("store KEY VALUE", [this](const Args& a) {
    long v = integer(plain(a[1]));
    e_.store().setInt(plain(a[0]), int(v));
    e_.store().flush();
  });
  addVerb("press PATH [ARG]", [this](const Args& a) {
    std::string path = plain(a[0]);
    auto* b = object(path).getComponent<Button>();
    if (!b) throw Failure("object `" + path + "` has no Button");
    std::optional<int> arg;
    if (a.size() > 1) arg = int(integer(plain(a[1])));
    if (!b->click(arg)) throw Failure("button `" + path + "` cannot be pressed (inactive, disabled or not interactable)");
  });
  addVerb("toggle PATH ON", [this](const Args& a) {
    std::string path = plain(a[0]);
    auto* t = object(path).getComponent<Toggle>();
    if (!t) throw Failure("object `" + path + "` has no Toggle");
    t->setIsOn(boolWord(plain(a[1])));
  });
  addVerb("pedal PATH AMOUNT", [this](const Args& a) {
    std::string path = plain(a[0]);
    auto* p = object(path).getComponent<Pedal>();
    if (!p) throw Failure("object `" + path + "` has no Pedal");
    double v = number(plain(a[1]));
    if (v < 0 || v > 1) throw Failure("a pedal amount is from 0 to 1");
    p->holdAt(float(v));
  });
  addVerb("key NAME", [this](const Args& a) {
    auto k = keyFromName(plain(a[0]));
    if (!k) throw Failure("unknown key `" + plain(a[0]) + "`");
    e_.input().tapKey(*k);
  });
  addVerb("teleport PATH X Y Z", [this](const Args& a) {
    object(plain(a[0])).transform().setPosition(
        {float(number(plain(a[1]))), float(number(plain(a[2]))), float(number(plain(a[3])))});
  });
  addVerb("drive PATH to X Z within T", [this](const Args& a) {
    if (plain(a[1]) != "to" || plain(a[4]) != "within") throw Failure("expected `drive PATH to X Z within T`");
    glm::vec3 to{float(number(plain(a[2]))), 0.0f, float(number(plain(a[3])))};
    driveRoute(plain(a[0]), {to}, number(plain(a[5])), "reach " + plain(a[2]) + " " + plain(a[3]));
  });
  addVerb("sweep PATH X0 Z0 X1 Z1 STEP within T", [this](const Args& a) {
    if (plain(a[6]) != "within") throw Failure("expected `sweep PATH X0 Z0 X1 Z1 STEP within T`");
    float x0 = float(number(plain(a[1]))), z0 = float(number(plain(a[2])));
    float x1 = float(number(plain(a[3]))), z1 = float(number(plain(a[4])));
    float step = float(number(plain(a[5])));
    if (step <= 0) throw Failure("the lane step must be above 0");
    driveRoute(plain(a[0]), serpentine(x0, z0, x1, z1, step), number(plain(a[7])), "sweep the rectangle");
  });
  addVerb("set PATH COMPONENT.FIELD VALUE...", [this](const Args& a) {
    auto [c, f] = field(plain(a[0]), plain(a[1]));
    LoadContext ctx;
    ctx.object = [this](std::string_view p) { return e_.resolvePath(p); };
    ctx.asset = [this](std::string_view n) { return e_.asset(n); };
    ctx.later = [](std::function<std::string()> fn) {
      std::string err = fn();
      if (!err.empty()) throw Failure(err);
    };
    Args vals;
    for (size_t i = 2; i < a.size(); ++i) vals.push_back(plain(a[i]));
    try {
      f->load(*c, valueAsJson(vals, 0, a.size() == 3 && isQuoted(a[2])), ctx);
    } catch (const std::invalid_argument& ex) {
      throw Failure(c->type().name + "." + f->name + " " + ex.what());
    }
  });
  addVerb("call PATH COMPONENT.OPERATION [ARG]", [this](const Args& a) {
    std::string path = plain(a[0]), op = plain(a[1]);
    size_t dot = op.find('.');
    if (dot == std::string::npos) throw Failure("expected COMPONENT.OPERATION, got `" + op + "`");
    Component& c = component(path, op.substr(0, dot));
    std::optional<int> arg;
    if (a.size() > 2) arg = int(integer(plain(a[2])));
    std::string err;
    e_.guarded(c, "call", [&] { err = c.type().call(c, op.substr(dot + 1), arg); });
    if (!err.empty()) throw Failure(err);
  });
  addVerb("activate PATH", [this](const Args& a) { object(plain(a[0])).setActive(true); });
  addVerb("deactivate PATH", [this](const Args& a) { object(plain(a[0])).setActive(false); });
  addVerb("mark", [this](const Args&) { logMark_ = e_.log().size(); });
  addVerb("expect CONDITION...", [this](const Args& a) {
    ++checks_;
    Check c = evaluate(a);
    if (!c.holds) throw Failure("expected " + describe([&] {
                                  Args p;
                                  for (auto& w : a) p.push_back(plain(w));
                                  return p;
                                }()) + ", found " + c.found);
  });
  addVerb("until CONDITION... within T", [this](const Args& a) {
    ++checks_;
    if (a.size() < 3 || plain(a[a.size() - 2]) != "within") throw Failure("expected `until CONDITION within T`");
    double limit = number(plain(a.back()));
    Args cond(a.begin(), a.end() - 2);
    auto last = std::make_shared<Check>();
    wait({framesFor(limit), [this, cond, last] { return (*last = evaluate(cond)).holds; }, {},
          [cond, last, within = plain(a.back())] {
            if (last->holds) return;
            Args p;
            for (auto& w : cond) p.push_back(plain(w));
            throw Failure(describe(p) + " did not hold within " + within + " s; found " + last->found);
          }});
  });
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
            throw Failure("`" + path + "` did not " + goal + " within " + secs + " s; it is at " + at +
                          " with " + std::to_string(left) + " point(s) to go");
          }
        }});
}

void ScenarioRunner::addEngineConditions() {
  auto logHas = [this](const std::function<bool(const std::string&)>& match) {
    const auto& lines = e_.log().lines();
    for (size_t i = logMark_; i < lines.size(); ++i)
      if (match(lines[i])) return true;
    return false;
  };
  auto lastLines = [this] {
    const auto& lines = e_.log().lines();
    if (lines.size() <= logMark_) return std::string("no log lines");
    size_t from = std::max(logMark_, lines.size() > 3 ? lines.size() - 3 : size_t(0));
    std::string s = "the last lines ";
    for (size_t i = from; i < lines.size(); ++i) s += (i > from ? ", " : "") + inQuotes(lines[i]);
    return s;
  };
  addCondition("log", 1, [=](const Args& a) {
    std::string want = plain(a[0]);
    return Check{logHas([&](const std::string& l) { return l == want; }), lastLines()};
  });
  addCondition("logcontains", 1, [=](const Args& a) {
    std::string want = plain(a[0]);
    return Check{logHas([&](const std::string& l) { return l.find(want) != std::string::npos; }), lastLines()};
  });
  addCondition("nolog", 1, [=](const Args& a) {
    std::string want = plain(a[0]);
    return Check{!logHas([&](const std::string& l) { return l == want; }), "that line"};
  });
  addCondition("nologcontains", 1, [=](const Args& a) {
    std::string want = plain(a[0]);
    std::string hit;
    bool any = logHas([&](const std::string& l) { return l.find(want) != std::string::npos && (hit = l, true); });
    return Check{!any, inQuotes(hit)};
  });
  addCondition("active", 1, [this](const Args& a) {
    GameObject* o = e_.resolvePath(plain(a[0]));
    return Check{o && o->activeInHierarchy(), o ? "it inactive" : "no such object"};
  });
  addCondition("inactive", 1, [this](const Args& a) {
    GameObject* o = e_.resolvePath(plain(a[0]));
    return Check{!o || !o->activeInHierarchy(), "it active"};
  });
  addCondition("text", 2, [this](const Args& a) {
    auto [c, f] = field(plain(a[0]), "Text.text");
    std::string now = f->text(*c);
    return Check{now == plain(a[1]), inQuotes(now)};
  });
  addCondition("store", 2, [this](const Args& a) {
    std::string key = plain(a[0]);
    long want = integer(plain(a[1]));
    if (!e_.store().hasKey(key)) return Check{false, "no value"};
    int v = e_.store().getInt(key, 0);
    return Check{v == want, std::to_string(v)};
  });
  addCondition("nostore", 1, [this](const Args& a) {
    std::string key = plain(a[0]);
    bool has = e_.store().hasKey(key);
    return Check{!has, has ? std::to_string(e_.store().getInt(key, 0)) : ""};
  });
  addCondition("scene", 1, [this](const Args& a) {
    return Check{e_.sceneName() == plain(a[0]), inQuotes(e_.sceneName())};
  });
  addCondition("field", 3, [this](const Args& a) {
    auto [c, f] = field(plain(a[0]), plain(a[1]));
    std::string want;
    for (size_t i = 2; i < a.size(); ++i) want += (i > 2 ? " " : "") + plain(a[i]);
    std::string now = f->text(*c);
    return Check{now == want, inQuotes(now)};
  });
  addCondition("timescale", 1, [this](const Args& a) {
    double want = number(plain(a[0]));
    std::string now;
    FieldTraits<float>::text(e_.timeScale(), now);
    return Check{std::abs(e_.timeScale() - want) < 1e-6, now};
  });
  addCondition("count", 2, [this](const Args& a) {
    size_t n = e_.findAllWithTag(plain(a[0])).size();
    return Check{long(n) == integer(plain(a[1])), std::to_string(n)};
  });
  auto openedList = [this] {
    std::string s;
    for (auto& u : e_.urls().opened()) s += (s.empty() ? "" : ", ") + inQuotes(u);
    return s.empty() ? std::string("none opened") : s;
  };
  addCondition("opened", 1, [=, this](const Args& a) {
    std::string want = plain(a[0]);
    for (auto& u : e_.urls().opened())
      if (u == want) return Check{true, ""};
    return Check{false, openedList()};
  });
  addCondition("openedcontains", 1, [=, this](const Args& a) {
    std::string want = plain(a[0]);
    for (auto& u : e_.urls().opened())
      if (u.find(want) != std::string::npos) return Check{true, ""};
    return Check{false, openedList()};
  });
  auto near = [this](const Args& a, bool scale) {
    GameObject& o = object(plain(a[0]));
    glm::vec3 want{number(plain(a[1])), number(plain(a[2])), number(plain(a[3]))};
    glm::vec3 now = scale ? o.transform().lossyScale() : o.transform().position();
    std::string text;
    FieldTraits<glm::vec3>::text(now, text);
    return Check{glm::all(glm::lessThanEqual(glm::abs(now - want), glm::vec3(0.01f))), text};
  };
  addCondition("position", 4, [=](const Args& a) { return near(a, false); });
  addCondition("scale", 4, [=](const Args& a) { return near(a, true); });
  addCondition("animstate", 2, [this](const Args& a) {
    auto [c, f] = field(plain(a[0]), "Animator.state");
    std::string now = f->text(*c);
    return Check{now == plain(a[1]), inQuotes(now)};
  });
  addCondition("animbool", 3, [this](const Args& a) {
    auto* anim = object(plain(a[0])).getComponent<Animator>();
    if (!anim) throw Failure("object `" + plain(a[0]) + "` has no Animator");
    auto v = anim->boolParam(plain(a[1]));
    bool want = boolWord(plain(a[2]));
    return Check{v && *v == want, v ? (*v ? "true" : "false") : "no such parameter"};
  });
  addCondition("clip", 2, [this](const Args& a) {
    auto [c, f] = field(plain(a[0]), "ClipAnimation.clip");
    std::string now = f->text(*c);
    return Check{now == plain(a[1]), inQuotes(now)};
  });
  addCondition("audiopaused", 1, [this](const Args& a) {
    return Check{e_.audioPaused() == boolWord(plain(a[0])), e_.audioPaused() ? "true" : "false"};
  });
  addCondition("quit", 0, [this](const Args&) { return Check{e_.quitRequested(), "no quit"}; });
}

}  // namespace wr
