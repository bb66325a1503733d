// The browser page's test hook: a browser test drives the game with real touches, and asks
// here where to put its fingers. It reads the game and sets an advisory autopilot, which presses
// nothing itself, so every change of play still comes from the touches; only `unlock` writes,
// for the benchmark to open a later level as a returning player finds it.
//   scene                               the loaded scene's name
//   time                                seconds the game has run (its own clock, which slows
//                                       with the frame rate below 10 fps)
//   active PATH                         "yes" if the object is active in the hierarchy, else "no"
//   aim PATH                            "X Y": the element's middle as fractions of the screen
//   route PATH to X Z                   the autopilot of the vehicle at PATH plans a leg to X Z
//   route PATH sweep X0 Z0 X1 Z1 STEP   ... or lanes over the rectangle, STEP m apart
//   hands PATH                          "N SX SY TX TY": N route points left; where the speed
//                                       finger and the steering finger go ("- -" for off)
//   at PATH                             "X Z": where the object is
//   unlock N                            levels up to N open from the next level selection on
//   store KEY                           the stored whole number under KEY, or "none"
// Anything else answers "no: " and the reason.
#include <sstream>
#include <string>

#include "app/Scenario.hpp"
#include "core/Engine.hpp"
#include "physics/Vehicle.hpp"
#include "progress/Preferences.hpp"
#include "render/PlayerHands.hpp"
#include "render/Window.hpp"
#include "system/SettingsStore.hpp"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif

namespace wr {

std::string pageProbe(const std::string& request);

std::string pageProbe(const std::string& request) {
  if (!Engine::exists() || !Window::current()) return "no: the game is not running";
  Engine& e = Engine::current();
  glm::vec2 size = Window::current()->size();
  std::istringstream in(request);
  std::string verb, path;
  in >> verb;
  if (verb == "scene") return e.sceneName();
  if (verb == "time") return std::to_string(e.unscaledTime());
  if (verb == "store") {
    std::string key;
    in >> key;
    return e.store().hasKey(key) ? std::to_string(e.store().getInt(key, 0)) : "none";
  }
  if (verb == "unlock") {
    int n = 0;
    if (!(in >> n) || n < 1) return "no: expected `unlock N` with N from 1";
    Preferences::of(e).setLevelUnlock(n);
    return "ok";
  }
  in >> path;
  GameObject* o = e.resolvePath(path);
  if (verb == "active") return o && o->activeInHierarchy() ? "yes" : "no";
  if (!o) return "no: no object `" + path + "`";
  std::ostringstream out;
  auto fraction = [&](const Pedal* p) {
    glm::vec2 at;
    std::string why;
    if (p && aimPoint(e, p->gameObject(), size, at, why))
      out << ' ' << at.x / size.x << ' ' << at.y / size.y;
    else
      out << " - -";
  };
  if (verb == "aim") {
    glm::vec2 at;
    std::string why;
    if (!aimPoint(e, *o, size, at, why)) return "no: " + why;
    out << at.x / size.x << ' ' << at.y / size.y;
    return out.str();
  }
  if (verb == "at") {
    glm::vec3 p = o->transform().position();
    out << p.x << ' ' << p.z;
    return out.str();
  }
  auto* vehicle = o->getComponent<Vehicle>();
  if (!vehicle) return "no: `" + path + "` has no Vehicle";
  auto* pilot = o->getComponent<Autopilot>();
  if (verb == "route") {
    std::string how;
    float n[5] = {0, 0, 0, 0, 0};
    in >> how;
    int count = how == "to" ? 2 : how == "sweep" ? 5 : 0;
    for (int i = 0; i < count; ++i) in >> n[i];
    if (!count || in.fail()) return "no: expected `route PATH to X Z` or `route PATH sweep X0 Z0 X1 Z1 STEP`";
    if (count == 5 && n[4] <= 0) return "no: the lane step must be above 0";
    if (!pilot) pilot = &o->addComponent<Autopilot>();
    pilot->advisory = true;
    pilot->follow(count == 2 ? std::vector<glm::vec3>{{n[0], 0.0f, n[1]}}
                             : ScenarioRunner::serpentine(n[0], n[1], n[2], n[3], n[4]));
    return "ok";
  }
  if (verb == "hands") {
    if (!pilot || pilot->arrived()) {
      out << 0 << " - - - -";
      return out.str();
    }
    PilotPresses p = pilotPresses(*pilot, *vehicle);
    out << pilot->remaining();
    fraction(p.speedPedal);
    fraction(p.steerPedal);
    return out.str();
  }
  return "no: unknown request `" + verb + "`";
}

}  // namespace wr

#ifdef __EMSCRIPTEN__
// The page calls it as Module.ccall('wr_probe', 'string', ['string'], [request]).
extern "C" EMSCRIPTEN_KEEPALIVE const char* wr_probe(const char* request) {
  static std::string last;
  last = wr::pageProbe(request ? request : "");
  return last.c_str();
}
#endif
