// Scenario verbs that play through the open window as a person would: clicks and touches land
// on the screen where the element is drawn, keys go in as key events, and the `steer` verbs
// drive by holding keys or pedals from one frame to the next, watching where the vehicle is.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "app/Scenario.hpp"
#include "core/Engine.hpp"
#include "physics/Pedal.hpp"
#include "physics/Vehicle.hpp"
#include "render/PlayerHands.hpp"
#include "render/Window.hpp"
#include "scene/Ui.hpp"
#include "scene/UiHit.hpp"

namespace wr {

namespace {

using Failure = ScenarioRunner::Failure;
using Args = ScenarioRunner::Args;

Window& window(const std::string& verb) {
  if (Window* w = Window::current()) return *w;
  throw Failure("`" + verb + "` plays through the window; this run has none (--headless or no display)");
}

// The middle of the element on screen, where a player aims; fails if something else is drawn
// on top there or the element is not on screen at all.
glm::vec2 aimAt(ScenarioRunner& r, Window& w, const std::string& path) {
  glm::vec2 at;
  std::string why;
  if (!aimPoint(r.engine(), r.object(path), w.size(), at, why)) throw Failure(why);
  return at;
}

int fingerOf(const std::string& word) {
  long n = ScenarioRunner::integer(word);
  if (n < 1 || n > 9) throw Failure("fingers are numbered 1 to 9");
  return int(n);
}

// A player's hands on the controls: each frame they press what the autopilot asks for, with
// the keys, with two fingers on the on-screen pedals, with the one mouse pointer, or with a
// game controller's triggers and stick.
class Hands {
public:
  enum class Way { Keys, Touch, Mouse, Pad };
  Hands(Engine& e, Window& w, Way way) : e_(e), w_(w), way_(way) {}

  void operator()(const Autopilot& pilot, Vehicle& v) {
    PilotPresses p = pilotPresses(pilot, v);
    if (way_ == Way::Keys) {
      key("Up", p.gas);
      key("Down", p.brake);
      key("Left", p.steer < 0);
      key("Right", p.steer > 0);
      return;
    }
    if (way_ == Way::Pad) {
      // The triggers by the amount the autopilot asks for, the stick as far as it steers.
      Autopilot::Controls c = pilot.wanted();
      axis("righttrigger", p.gas ? std::max(c.gas, 0.5f) : 0.0f);
      axis("lefttrigger", p.brake ? std::max(c.brake, 0.5f) : 0.0f);
      float s = std::clamp(c.steer, -1.0f, 1.0f);
      axis("leftx", p.steer == 0 ? 0.0f : (s < 0 ? -1.0f : 1.0f) * (0.2f + 0.8f * std::abs(s)));
      return;
    }
    if (way_ == Way::Touch) {
      finger(1, p.speedPedal);
      finger(2, p.steerPedal);
      return;
    }
    // One pointer: braking first, then turning once rolling, else speeding up.
    if (p.brake)
      finger(0, p.speedPedal);
    else if (p.steerPedal && std::abs(v.speed()) > 0.5f)
      finger(0, p.steerPedal);
    else
      finger(0, p.speedPedal ? p.speedPedal : p.steerPedal);
  }

private:
  void axis(const char* name, float value) {
    auto [it, fresh] = axes_.emplace(name, 0.0f);
    if (!fresh && std::abs(it->second - value) < 0.01f) return;
    it->second = value;
    std::string error;
    if (!w_.sendPadAxis(e_, name, value, error)) throw Failure(error);
  }
  void key(const char* name, bool down) {
    bool& held = keys_[std::string(name)];
    if (held == down) return;
    held = down;
    w_.sendKey(e_, name, down);
  }
  // Pointer id on the pedal (null: off the screen); it moves by lifting and pressing again.
  void finger(int id, Pedal* p) {
    Pedal*& on = on_[id];
    if (on == p) return;
    if (on) w_.sendPointer(e_, id, at_[id], false);
    on = p;
    if (!p) return;
    Rect r = screenRect(p->gameObject(), w_.size());
    at_[id] = {r.x + r.w / 2, r.y + r.h / 2};
    w_.sendPointer(e_, id, at_[id], true);
  }

  Engine& e_;
  Window& w_;
  Way way_;
  std::map<std::string, bool> keys_;
  std::map<std::string, float> axes_;
  std::map<int, Pedal*> on_;
  std::map<int, glm::vec2> at_;
};

Hands::Way wayOf(const ScenarioArgs& a) {
  if (a.is("keys")) return Hands::Way::Keys;
  if (a.is("touch")) return Hands::Way::Touch;
  if (a.is("mouse")) return Hands::Way::Mouse;
  return Hands::Way::Pad;
}

// A press and release on the element's middle: pointer 0 is the mouse, 1 a finger.
void pressOn(ScenarioRunner& r, const Args& a, const char* verb, int pointer) {
  Window& w = window(verb);
  glm::vec2 at = aimAt(r, w, a["PATH"]);
  w.sendPointer(r.engine(), pointer, at, true);
  r.oneFrameThen([&r, &w, pointer, at] {
    w.sendPointer(r.engine(), pointer, at, false);
    r.waitFrames(1);
  });
}

void sendKey(ScenarioRunner& r, const char* verb, const std::string& name, bool down) {
  if (!window(verb).sendKey(r.engine(), name, down)) throw Failure("unknown key `" + name + "`");
}

// The pad's own calls report what went wrong in words.
void padDoes(const std::function<bool(Window&, std::string&)>& act) {
  std::string error;
  if (!act(window("pad"), error)) throw Failure(error);
}

void padButton(ScenarioRunner& r, const Args& a, std::optional<bool> down) {
  padDoes([&](Window& w, std::string& error) {
    if (down) return w.sendPadButton(r.engine(), a["NAME"], *down, error);
    if (!w.sendPadButton(r.engine(), a["NAME"], true, error)) return false;
    r.oneFrameThen([&r, name = a["NAME"]] {
      padDoes([&](Window& pad, std::string& why) { return pad.sendPadButton(r.engine(), name, false, why); });
    });
    return true;
  });
}

void steer(ScenarioRunner& r, const Args& a, const std::function<ScenarioRunner::Route(const Args&)>& route) {
  Window& w = window("steer");
  auto [points, goal] = route(a);
  r.driveRoute(a["PATH"], std::move(points), a.number("T"), goal, Hands(r.engine(), w, wayOf(a)));
}

using enum Who;

// clang-format off
[[maybe_unused]] const bool added = ScenarioGrammar::add({"window", true, {
  {player, "click PATH",
   "mouse (finger) down and up on the middle of the element as drawn; fails if another element is on top there "
   "or it is not on screen",
   [](ScenarioRunner& r, const Args& a) { pressOn(r, a, "click", 0); }},
  {player, "tap PATH", sameRow, [](ScenarioRunner& r, const Args& a) { pressOn(r, a, "tap", 1); }},
  {player, "touch N PATH", "finger N (1 to 9) down on the element's middle; finger N up",
   [](ScenarioRunner& r, const Args& a) {
     Window& w = window("touch");
     w.sendPointer(r.engine(), fingerOf(a["N"]), aimAt(r, w, a["PATH"]), true);
   }},
  {player, "lift N", sameRow,
   [](ScenarioRunner& r, const Args& a) {
     // A finger lifts where it is; the place does not matter to what it held.
     window("lift").sendPointer(r.engine(), fingerOf(a["N"]), {0, 0}, false);
   }},
  {player, "hold KEY",
   "a key down, up, or down for one frame and up (SDL key names: `Up`, `Left`, `Space`, `E`, `P`, `Escape`)",
   [](ScenarioRunner& r, const Args& a) { sendKey(r, "hold", a["KEY"], true); }},
  {player, "release KEY", sameRow, [](ScenarioRunner& r, const Args& a) { sendKey(r, "release", a["KEY"], false); }},
  {player, "type KEY", sameRow,
   [](ScenarioRunner& r, const Args& a) {
     sendKey(r, "type", a["KEY"], true);
     r.oneFrameThen([&r, key = a["KEY"]] { sendKey(r, "type", key, false); });
   }},
  {player, "unfocus", "another window takes the focus: held keys, buttons and pedals let go",
   [](ScenarioRunner& r, const Args&) { window("unfocus").sendFocusLost(r.engine()); }},
  {player, "pad connect",
   "a game controller is plugged in (a virtual joystick SDL's controller API reports as a pad) or pulled out",
   [](ScenarioRunner& r, const Args&) {
     padDoes([&](Window& w, std::string& error) { return w.connectPad(r.engine(), error); });
   }},
  {player, "pad disconnect", sameRow,
   [](ScenarioRunner& r, const Args&) {
     padDoes([&](Window& w, std::string& error) { return w.disconnectPad(r.engine(), error); });
   }},
  {player, "pad button NAME",
   "a pad button (SDL names: `a`, `b`, `start`, `back`, `dpleft`, `dpright`, `dpup`, `dpdown`) down for one "
   "frame and up, down, or up",
   [](ScenarioRunner& r, const Args& a) { padButton(r, a, std::nullopt); }},
  {player, "pad hold NAME", sameRow, [](ScenarioRunner& r, const Args& a) { padButton(r, a, true); }},
  {player, "pad release NAME", sameRow, [](ScenarioRunner& r, const Args& a) { padButton(r, a, false); }},
  {player, "pad axis NAME VALUE",
   "a stick (`leftx`, -1 to 1) or trigger (`lefttrigger`, `righttrigger`, 0 to 1) at VALUE until changed",
   [](ScenarioRunner& r, const Args& a) {
     padDoes([&](Window& w, std::string& error) {
       return w.sendPadAxis(r.engine(), a["NAME"], float(a.number("VALUE")), error);
     });
   }},
  {player, "steer PATH to X Z within T by keys|touch|mouse|pad",
   "drive there as a player would: the autopilot only says what it wants and the keys, two fingers on the "
   "on-screen pedals, the one mouse pointer, or the pad's triggers and stick press it, frame by frame",
   [](ScenarioRunner& r, const Args& a) { steer(r, a, ScenarioRunner::routeTo); }},
  {player, "steer PATH sweep X0 Z0 X1 Z1 STEP within T by keys|touch|mouse|pad", "the serpentine lanes, the same way",
   [](ScenarioRunner& r, const Args& a) { steer(r, a, ScenarioRunner::sweepRoute); }},
}, {}});
// clang-format on

}  // namespace

}  // namespace wr
