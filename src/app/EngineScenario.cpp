// The engine's own scenario verbs and conditions: scenes, frames and time, the store, buttons,
// toggles, pedals and keys, objects and their registered fields, driving, the log and checks.
// The tables at the end are the README's; the steps they take are above them.
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

#include "app/Scenario.hpp"
#include "physics/Pedal.hpp"
#include "physics/Vehicle.hpp"
#include "scene/Animation.hpp"
#include "scene/Ui.hpp"
#include "system/SettingsStore.hpp"
#include "system/UrlHandOff.hpp"

namespace wr {

namespace {

using Args = ScenarioRunner::Args;
using Check = ScenarioRunner::Check;
using Failure = ScenarioRunner::Failure;
using enum Who;

// Quotes within s are not escaped: the result is for messages, not for reading back as scenario
// words.
std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

// Adds no quotes, unlike describe(), because the result is compared with a field's text form: the
// words 1, 2 and 3 give 1 2 3, as a vector reads.
std::string joined(const Words& words) {
  std::string s;
  for (const Word& w : words) s += (s.empty() ? "" : " ") + w.text;
  return s;
}

// Words as they were written, for failure messages; quotes only where a word needs them.
std::string describe(const Words& words) {
  std::string s;
  for (const Word& w : words) {
    // An empty word is quoted too, or it would vanish from the message.
    bool bare = !w.text.empty() && w.text.find_first_of(" \t\"") == std::string::npos;
    s += (s.empty() ? "" : " ") + (bare ? w.text : inQuotes(w.text));
  }
  return s;
}

// Scenario values are written as plain words; a field load takes JSON.
Json valueAsJson(const Words& words) {
  // Needs at least one word. Quotes decide the type of a single word: "5" in quotes stays a text,
  // while a bare 5 goes through the JSON parser and becomes a number.
  if (words.size() == 1 && words[0].quoted) return Json(words[0].text);
  if (words.size() > 1) {
    // Several words are taken as numbers, quoted or not, so 1 2 3 becomes an array of three for a
    // vector field.
    Json arr = Json::array();
    for (const Word& w : words) arr.push_back(ScenarioRunner::number(w.text));
    return arr;
  }
  // With exceptions turned off the parser returns a discarded value for what is not JSON. So true
  // becomes a boolean, while an object path such as Canvas/RateUs falls through to a plain text.
  Json j = Json::parse(words[0].text, nullptr, false);
  if (j.is_discarded()) return Json(words[0].text);
  return j;
}

// Finds the component a verb works on, or fails the step; type serves only the message, as T has
// no printable name here.
template <class T>
T& the(ScenarioRunner& r, const std::string& path, const char* type) {
  auto* c = r.object(path).getComponent<T>();
  if (!c) throw Failure("object `" + path + "` has no " + type);
  return *c;
}

// Keeps a missing argument apart from a written 0, so that the button or operation called can tell
// the two cases apart.
std::optional<int> optionalInt(const Args& a, const char* name) {
  if (!a.has(name)) return std::nullopt;
  return int(a.integer(name));
}

// The wait itself uses N as written; the conversion to seconds serves the call to framesFor(),
// whose result is dropped. N of 0 is accepted.
void frames(ScenarioRunner& r, const Args& a) {
  long n = a.integer("N");
  if (n < 0) throw Failure("frames cannot be negative");
  r.framesFor(double(n) * r.frameTime());  // the same bound as any wait
  r.waitFrames(n);
}

// At 60 frames a second, 0.51 s is 30.6 frames and so waits for 31.
void seconds(ScenarioRunner& r, const Args& a) {
  double t = a.number("T");
  if (t < 0) throw Failure("seconds cannot be negative");
  r.waitFrames(r.framesFor(t));
}

void wallClockWait(ScenarioRunner& r, const Args& a) { r.waitWallClock(a.number("T"), {}, {}); }

// click() reports a refusal by returning false. It has to become a Failure here, or a press
// without effect would pass as a successful step.
void press(ScenarioRunner& r, const Args& a) {
  if (!the<Button>(r, a["PATH"], "Button").click(optionalInt(a, "ARG")))
    throw Failure("button `" + a["PATH"] + "` cannot be pressed (inactive, disabled or not interactable)");
}

// The range is checked, both ends allowed, before the amount is narrowed to float and handed to
// the pedal.
void pedal(ScenarioRunner& r, const Args& a) {
  double v = a.number("AMOUNT");
  if (v < 0 || v > 1) throw Failure("a pedal amount is from 0 to 1");
  the<Pedal>(r, a["PATH"], "Pedal").holdAt(float(v));
}

void key(ScenarioRunner& r, const Args& a) {
  auto k = keyFromName(a["NAME"]);
  if (!k) throw Failure("unknown key `" + a["NAME"] + "`");
  r.engine().input().tapKey(*k);
}

// Sets the field through its own load(), with the words turned into JSON first, so the value takes
// the form a field load expects. The context supplies object and asset lookups from the running
// engine.
void setField(ScenarioRunner& r, const Args& a) {
  auto [c, f] = r.field(a["PATH"], a["COMPONENT.FIELD"]);
  Engine& e = r.engine();
  LoadContext ctx;
  ctx.object = [&e](std::string_view p) { return e.resolvePath(p); };
  ctx.asset = [&e](std::string_view n) { return e.asset(n); };
  // A field may hand over work to be finished after its load. This step has no later stage, so the
  // work runs at once, and a non-empty text it returns fails the step.
  ctx.later = [](std::function<std::string()> fn) {
    std::string err = fn();
    if (!err.empty()) throw Failure(err);
  };
  // Catches std::invalid_argument to put the component and field name in front of its message,
  // which the loader's own text need not contain.
  try {
    f->load(*c, valueAsJson(a.words("VALUE")), ctx);
  } catch (const std::invalid_argument& ex) {
    throw Failure(c->type().name + "." + f->name + " " + ex.what());
  }
}

// Splits at the first dot: for A.b the component is A and the operation b. A name without a dot
// fails before any component is looked up.
void call(ScenarioRunner& r, const Args& a) {
  const std::string& op = a["COMPONENT.OPERATION"];
  size_t dot = op.find('.');
  if (dot == std::string::npos) throw Failure("expected COMPONENT.OPERATION, got `" + op + "`");
  Component& c = r.component(a["PATH"], op.substr(0, dot));
  std::optional<int> arg = optionalInt(a, "ARG");
  std::string err;
  // The operation's error text leaves the lambda through err and is thrown after guarded() has
  // returned, so guarded() never meets this Failure as an exception from the component.
  r.engine().guarded(c, "call", [&] { err = c.type().call(c, op.substr(dot + 1), arg); });
  if (!err.empty()) throw Failure(err);
}

// Shared by drive and sweep, which differ only in how their route is built; T limits the route as
// a whole, not each of its points.
void drive(ScenarioRunner& r, const Args& a, const ScenarioRunner::Route& route) {
  r.driveRoute(a["PATH"], route.points, a.number("T"), route.goal);
}

// Evaluates once, without running a frame. The check is counted before it is evaluated, so one
// that fails is counted as well.
void expect(ScenarioRunner& r, const Args& a) {
  r.countCheck();
  Check c = r.evaluate(a.words("CONDITION"));
  if (!c.holds) throw Failure("expected " + describe(a.words("CONDITION")) + ", found " + c.found);
}

// Sets up a wait and returns; the lambdas run later, as frames go by. They therefore hold the
// condition and the time text by value, while the runner is held by reference and must outlive the
// wait.
void until(ScenarioRunner& r, const Args& a) {
  r.countCheck();
  // The last look, for what the end of the wait reports.
  auto last = std::make_shared<Check>();
  // The poll writes each result to last and the closing lambda reads it. They share it through a
  // shared_ptr because both outlive this call, and the closing lambda can then report the final
  // look without evaluating again.
  r.wait({r.framesFor(a.number("T")),
          [&r, condition = a.words("CONDITION"), last] { return (*last = r.evaluate(condition)).holds; },
          {},
          [condition = a.words("CONDITION"), within = a["T"], last] {
            if (!last->holds)
              throw Failure(describe(condition) + " did not hold within " + within + " s; found " + last->found);
          }});
}

// logMark() is an index into the kept lines, so the search covers what was written from the mark
// on. It stops at the first match.
bool logHas(ScenarioRunner& r, const std::function<bool(const std::string&)>& match) {
  const auto& lines = r.engine().log().lines();
  for (size_t i = r.logMark(); i < lines.size(); ++i)
    if (match(lines[i])) return true;
  return false;
}

// Shows at most three lines and none from before the mark: with 10 lines and the mark at 8, max(8,
// 7) starts at 8 and shows two.
std::string lastLines(ScenarioRunner& r) {
  const auto& lines = r.engine().log().lines();
  if (lines.size() <= r.logMark()) return "no log lines";
  // The size test guards an unsigned subtraction, which would wrap to a huge index with fewer than
  // three lines.
  size_t from = std::max(r.logMark(), lines.size() > 3 ? lines.size() - 3 : size_t(0));
  std::string s = "the last lines ";
  for (size_t i = from; i < lines.size(); ++i) s += (i > from ? ", " : "") + inQuotes(lines[i]);
  return s;
}

// The whole line must be equal; logContains() is the one for a part of it.
Check log(ScenarioRunner& r, const Args& a) {
  return {logHas(r, [&](const std::string& l) { return l == a["LINE"]; }), lastLines(r)};
}
// The found text can be fixed, since this condition fails only when exactly the given line was
// written.
Check nolog(ScenarioRunner& r, const Args& a) {
  return {!logHas(r, [&](const std::string& l) { return l == a["LINE"]; }), "that line"};
}
Check logContains(ScenarioRunner& r, const Args& a) {
  return {logHas(r, [&](const std::string& l) { return l.find(a["TEXT"]) != std::string::npos; }), lastLines(r)};
}
Check nologContains(ScenarioRunner& r, const Args& a) {
  std::string hit;
  // The comma expression keeps the matching line in hit and then yields true. As logHas() stops
  // there, the message shows the first line that matched.
  bool any = logHas(r, [&](const std::string& l) { return l.find(a["TEXT"]) != std::string::npos && (hit = l, true); });
  return {!any, inQuotes(hit)};
}

// Asks resolvePath(), which gives null for a missing object, so that absence is an answer here:
// not active. The found text tells it apart from an object that is switched off.
Check active(ScenarioRunner& r, const Args& a) {
  GameObject* o = r.engine().resolvePath(a["PATH"]);
  return {o && o->activeInHierarchy(), o ? "it inactive" : "no such object"};
}
// Not quite the reverse of a lookup failure: an absent object makes this condition hold, so the
// found text needs only the active case.
Check inactive(ScenarioRunner& r, const Args& a) {
  GameObject* o = r.engine().resolvePath(a["PATH"]);
  return {!o || !o->activeInHierarchy(), "it active"};
}

// A registered field read as text, against the text written.
Check fieldReads(ScenarioRunner& r, const std::string& path, const std::string& field, const std::string& want) {
  // Compares texts, not values, so a number must be written just as the field prints it: 0.5
  // matches where 0.50 does not.
  auto [c, f] = r.field(path, field);
  std::string now = f->text(*c);
  return {now == want, inQuotes(now)};
}

// The key is tested first, because getInt() with its default of 0 would make a missing key look
// like a stored 0. The wanted value stays a long, so one too large for an int cannot wrap round
// and match.
Check stored(ScenarioRunner& r, const Args& a) {
  long want = a.integer("VALUE");
  SettingsStore& store = r.engine().store();
  if (!store.hasKey(a["KEY"])) return {false, "no value"};
  int v = store.getInt(a["KEY"], 0);
  return {v == want, std::to_string(v)};
}
// The value is read only for the failure text; any value under the key, 0 included, makes the
// condition false.
Check notStored(ScenarioRunner& r, const Args& a) {
  SettingsStore& store = r.engine().store();
  bool has = store.hasKey(a["KEY"]);
  return {!has, has ? std::to_string(store.getInt(a["KEY"], 0)) : ""};
}

Check timescale(ScenarioRunner& r, const Args& a) {
  std::string now;
  FieldTraits<float>::text(r.engine().timeScale(), now);
  // The tolerance absorbs float rounding: 0.1 as a float is about 1.5e-9 away from the double 0.1,
  // and an exact comparison would fail.
  return {std::abs(r.engine().timeScale() - a.number("VALUE")) < 1e-6, now};
}

// Looks at the whole list of opened URLs, whatever the last mark. The list for the message is
// complete when it is used, because a match returns early.
Check opened(ScenarioRunner& r, const std::function<bool(const std::string&)>& match) {
  std::string list;
  for (auto& u : r.engine().urls().opened()) {
    if (match(u)) return {true, ""};
    list += (list.empty() ? "" : ", ") + inQuotes(u);
  }
  return {false, list.empty() ? "none opened" : list};
}

// The tolerance holds for each axis, not for the distance: 0.009 off on all three axes passes,
// though the point is then about 0.0156 away. Scale is the world scale, with the parents'
// included.
Check near(ScenarioRunner& r, const Args& a, bool scale) {
  GameObject& o = r.object(a["PATH"]);
  glm::vec3 want{a.number("X"), a.number("Y"), a.number("Z")};
  glm::vec3 now = scale ? o.transform().lossyScale() : o.transform().position();
  std::string text;
  FieldTraits<glm::vec3>::text(now, text);
  return {glm::all(glm::lessThanEqual(glm::abs(now - want), glm::vec3(0.01f))), text};
}

// A missing parameter satisfies neither true nor false; testing v first also keeps the empty
// optional from being read.
Check animatorBool(ScenarioRunner& r, const Args& a) {
  auto v = the<Animator>(r, a["PATH"], "Animator").boolParam(a["NAME"]);
  return {v && *v == a.is("true"), v ? (*v ? "true" : "false") : "no such parameter"};
}

// clang-format off
[[maybe_unused]] const bool added = ScenarioGrammar::add({"engine", false, {
  {tester, "scene NAME", "load scene NAME now (built and awoken; first frame with the next run)",
   [](ScenarioRunner& r, const Args& a) {
     // loadSceneNow() returns its error as a text, so it must be thrown here or the scenario would
     // carry on as if the scene had loaded.
     if (auto err = r.engine().loadSceneNow(a["NAME"])) throw Failure(*err);
   }},
  {tester, "option KEY VALUE",
   "set a run option as the command line would (`option ads test` before anything starts the ad service)",
   [](ScenarioRunner& r, const Args& a) { r.engine().setOption(a["KEY"], a["VALUE"]); }},
  {player, "frames N", "run N frames", frames},
  {player, "seconds T", "run frames for T seconds of real frame time (T/dt frames, rounded up)", seconds},
  {tester, "wait T", "T seconds of wall-clock time while frames run (for the network)", wallClockWait},
  {tester, "store KEY VALUE", "write an integer into the settings store and flush",
   [](ScenarioRunner& r, const Args& a) {
     r.engine().store().setInt(a["KEY"], int(a.integer("VALUE")));
     r.engine().store().flush();
   }},
  {player, "press PATH [ARG]",
   "click the button at PATH (ARG goes to the bindings that have no argument of their own); fails if it is "
   "not active in the hierarchy, enabled and interactable", press},
  {player, "toggle PATH on|off", "set the toggle at PATH",
   [](ScenarioRunner& r, const Args& a) { the<Toggle>(r, a["PATH"], "Toggle").setIsOn(a.is("on")); }},
  {player, "pedal PATH AMOUNT", "hold the pedal at PATH at an amount from 0 to 1 until changed", pedal},
  {player, "key NAME",
   "the key (escape, up, down, left, right, w, a, s, d, space, e, p, enter) goes down in the next frame", key},
  {tester, "teleport PATH X Y Z", "set the world position of the object at PATH",
   [](ScenarioRunner& r, const Args& a) {
     r.object(a["PATH"]).transform().setPosition(
         {float(a.number("X")), float(a.number("Y")), float(a.number("Z"))});
   }},
  {tester, "set PATH COMPONENT.FIELD VALUE...",
   "set a registered field (numbers, `true`/`false`, \"texts\", several numbers for a vector, a path for a "
   "reference)", setField},
  {tester, "call PATH COMPONENT.OPERATION [ARG]", "call a registered operation, as a button would", call},
  {tester, "activate PATH", "switch an object",
   [](ScenarioRunner& r, const Args& a) { r.object(a["PATH"]).setActive(true); }},
  {tester, "deactivate PATH", sameRow,
   [](ScenarioRunner& r, const Args& a) { r.object(a["PATH"]).setActive(false); }},
  {player, "drive PATH to X Z within T",
   "the vehicle at PATH drives itself (autopilot on its pedals and steering buttons) to the point; fails if "
   "not reached within T seconds",
   [](ScenarioRunner& r, const Args& a) { drive(r, a, ScenarioRunner::routeTo(a)); }},
  {player, "sweep PATH X0 Z0 X1 Z1 STEP within T",
   "the vehicle drives serpentine lanes STEP apart along Z over the rectangle",
   [](ScenarioRunner& r, const Args& a) { drive(r, a, ScenarioRunner::sweepRoute(a)); }},
  {player, "mark", "start a new window for log conditions",
   [](ScenarioRunner& r, const Args&) { r.markLog(); }},
  {player, "expect CONDITION", "check now", expect},
  {player, "until CONDITION within T", "run frames until CONDITION holds; fail after T seconds of frame time",
   until},
}, {
  {"log \"LINE\"", "a log line equal to LINE was (was not) written since the start or the last `mark`", log},
  {"nolog \"LINE\"", sameRow, nolog},
  {"logcontains \"TEXT\"", "a log line containing TEXT was (was not) written", logContains},
  {"nologcontains \"TEXT\"", sameRow, nologContains},
  {"active PATH", "the object is active in the hierarchy (is not, or is absent)", active},
  {"inactive PATH", sameRow, inactive},
  {"text PATH \"TEXT\"", "the text label at PATH reads TEXT",
   [](ScenarioRunner& r, const Args& a) { return fieldReads(r, a["PATH"], "Text.text", a["TEXT"]); }},
  {"store KEY VALUE", "the store holds VALUE under KEY (holds nothing)", stored},
  {"nostore KEY", sameRow, notStored},
  {"scene NAME", "the loaded scene is NAME",
   [](ScenarioRunner& r, const Args& a) {
     return Check{r.engine().sceneName() == a["NAME"], inQuotes(r.engine().sceneName())};
   }},
  {"field PATH COMPONENT.FIELD VALUE...",
   "the registered field reads VALUE (numbers in shortest round-trip form, booleans `true`/`false`, vectors "
   "as `x y z`)",
   [](ScenarioRunner& r, const Args& a) {
     // The words are joined by single spaces to match the text form of a vector, so extra spacing
     // in the scenario line makes no difference.
     return fieldReads(r, a["PATH"], a["COMPONENT.FIELD"], joined(a.words("VALUE")));
   }},
  {"timescale VALUE", "the game clock's time scale", timescale},
  {"count TAG N", "N objects with TAG are active in the hierarchy",
   [](ScenarioRunner& r, const Args& a) {
     size_t n = r.engine().countWithTag(a["TAG"]);
     // The count is converted to signed before comparing; otherwise a negative N would turn into a
     // huge unsigned number.
     return Check{long(n) == a.integer("N"), std::to_string(n)};
   }},
  {"opened \"URL\"", "a URL was handed to the system",
   [](ScenarioRunner& r, const Args& a) { return opened(r, [&](auto& u) { return u == a["URL"]; }); }},
  {"openedcontains \"TEXT\"", sameRow,
   [](ScenarioRunner& r, const Args& a) {
     return opened(r, [&](auto& u) { return u.find(a["TEXT"]) != std::string::npos; });
   }},
  {"position PATH X Y Z", "world position or scale within 0.01",
   [](ScenarioRunner& r, const Args& a) { return near(r, a, false); }},
  {"scale PATH X Y Z", sameRow, [](ScenarioRunner& r, const Args& a) { return near(r, a, true); }},
  {"animstate PATH \"STATE\"", "the state an animator last played",
   [](ScenarioRunner& r, const Args& a) { return fieldReads(r, a["PATH"], "Animator.state", a["STATE"]); }},
  {"animbool PATH NAME true|false", "an animator's boolean parameter", animatorBool},
  {"clip PATH \"CLIP\"", "the clip a clip animation plays or fades to",
   [](ScenarioRunner& r, const Args& a) { return fieldReads(r, a["PATH"], "ClipAnimation.clip", a["CLIP"]); }},
  {"audiopaused true|false", "the global audio pause",
   [](ScenarioRunner& r, const Args& a) {
     bool paused = r.engine().audioPaused();
     // Compares the state with the wanted one, so the same line serves both words: not paused
     // holds for false.
     return Check{paused == a.is("true"), paused ? "true" : "false"};
   }},
  {"quit", "the game asked to quit",
   [](ScenarioRunner& r, const Args&) { return Check{r.engine().quitRequested(), "no quit"}; }},
}});
// clang-format on

}  // namespace

}  // namespace wr
