// Scenario verbs that play through the open window as a person would: clicks and touches land
// on the screen where the element is drawn, keys go in as key events, and the `steer` verbs
// drive by holding keys or pedals from one frame to the next, watching where the vehicle is.
//   click PATH                   mouse press and release on the element's middle
//   tap PATH                     the same with a finger
//   touch N PATH / lift N        finger N down on the element / up again
//   hold KEY / release KEY       a key down / up (SDL key names: Up, Left, Space, E, P, Escape)
//   type KEY                     a key down for one frame, then up
//   unfocus                      another window takes the keyboard and the pointer
//   pad connect / pad disconnect a game controller plugged in / pulled out
//   pad button NAME              a pad button down for one frame, then up (a, b, start, back, dpleft...)
//   pad hold NAME / pad release NAME
//   pad axis NAME VALUE          a stick (leftx, -1..1) or trigger (lefttrigger, righttrigger, 0..1)
//   steer PATH to X Z within T by keys|touch|mouse|pad
//   steer PATH sweep X0 Z0 X1 Z1 STEP within T by keys|touch|mouse|pad
#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "app/Scenario.hpp"
#include "platform/Engine.hpp"
#include "platform/Pedal.hpp"
#include "platform/Ui.hpp"
#include "platform/UiHit.hpp"
#include "platform/Vehicle.hpp"
#include "render/PlayerHands.hpp"
#include "render/Window.hpp"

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

Hands::Way wayOf(const std::string& word) {
  if (word == "keys") return Hands::Way::Keys;
  if (word == "touch") return Hands::Way::Touch;
  if (word == "mouse") return Hands::Way::Mouse;
  if (word == "pad") return Hands::Way::Pad;
  throw Failure("drive `by keys`, `by touch`, `by mouse` or `by pad`, not `" + word + "`");
}

void addWindowVerbs(ScenarioRunner& r) {
  auto plain = [](const std::string& s) { return ScenarioRunner::plain(s); };
  for (auto [name, finger] : {std::pair{"click", 0}, std::pair{"tap", 1}})
    r.addVerb(name, 1, [&r, plain, verb = name, pointer = finger](const Args& a) {
      Window& w = window(verb);
      glm::vec2 at = aimAt(r, w, plain(a[0]));
      w.sendPointer(r.engine(), pointer, at, true);
      r.runFrames(1);
      w.sendPointer(r.engine(), pointer, at, false);
      r.runFrames(1);
    });
  r.addVerb("touch", 2, [&r, plain](const Args& a) {
    Window& w = window("touch");
    w.sendPointer(r.engine(), fingerOf(plain(a[0])), aimAt(r, w, plain(a[1])), true);
  });
  r.addVerb("lift", 1, [&r, plain](const Args& a) {
    Window& w = window("lift");
    // A finger lifts where it is; the place does not matter to what it held.
    w.sendPointer(r.engine(), fingerOf(plain(a[0])), {0, 0}, false);
  });
  auto sendKey = [&r](const std::string& verb, const std::string& name, bool down) {
    if (!window(verb).sendKey(r.engine(), name, down)) throw Failure("unknown key `" + name + "`");
  };
  r.addVerb("hold", 1, [=](const Args& a) { sendKey("hold", plain(a[0]), true); });
  r.addVerb("release", 1, [=](const Args& a) { sendKey("release", plain(a[0]), false); });
  r.addVerb("type", 1, [=, &r](const Args& a) {
    sendKey("type", plain(a[0]), true);
    r.runFrames(1);
    sendKey("type", plain(a[0]), false);
  });
  r.addVerb("unfocus", 0, [&r](const Args&) { window("unfocus").sendFocusLost(r.engine()); });
  r.addVerb("pad", 1, [&r, plain](const Args& a) {
    Window& w = window("pad");
    const std::string what = plain(a[0]);
    std::string error;
    auto need = [&](size_t n, const char* form) {
      if (a.size() != n) throw Failure(std::string("expected `") + form + "`");
    };
    bool ok = true;
    if (what == "connect" || what == "disconnect") {
      need(1, "pad connect|disconnect");
      ok = what == "connect" ? w.connectPad(r.engine(), error) : w.disconnectPad(r.engine(), error);
    } else if (what == "button") {
      need(2, "pad button NAME");
      ok = w.sendPadButton(r.engine(), plain(a[1]), true, error);
      if (ok) r.runFrames(1);
      ok = ok && w.sendPadButton(r.engine(), plain(a[1]), false, error);
    } else if (what == "hold" || what == "release") {
      need(2, "pad hold|release NAME");
      ok = w.sendPadButton(r.engine(), plain(a[1]), what == "hold", error);
    } else if (what == "axis") {
      need(3, "pad axis NAME VALUE");
      ok = w.sendPadAxis(r.engine(), plain(a[1]), float(ScenarioRunner::number(plain(a[2]))), error);
    } else {
      throw Failure("expected `pad connect|disconnect|button|hold|release|axis ...`");
    }
    if (!ok) throw Failure(error);
  });
  r.addVerb("steer", 7, [&r, plain](const Args& a) {
    Window& w = window("steer");
    std::string path = plain(a[0]), how = plain(a[1]);
    auto by = [&](size_t i) {
      if (a.size() != i + 2 || plain(a[i]) != "by") throw Failure("end the line with `by keys|touch|mouse|pad`");
      return Hands(r.engine(), w, wayOf(plain(a[i + 1])));
    };
    if (how == "to") {
      if (plain(a[4]) != "within") throw Failure("expected `steer PATH to X Z within T by HOW`");
      glm::vec3 to{float(ScenarioRunner::number(plain(a[2]))), 0.0f, float(ScenarioRunner::number(plain(a[3])))};
      r.driveRoute(path, {to}, ScenarioRunner::number(plain(a[5])), "reach " + plain(a[2]) + " " + plain(a[3]), by(6));
    } else if (how == "sweep") {
      if (a.size() < 10 || plain(a[7]) != "within")
        throw Failure("expected `steer PATH sweep X0 Z0 X1 Z1 STEP within T by HOW`");
      float n[5];
      for (int i = 0; i < 5; ++i) n[i] = float(ScenarioRunner::number(plain(a[2 + i])));
      if (n[4] <= 0) throw Failure("the lane step must be above 0");
      r.driveRoute(path, ScenarioRunner::serpentine(n[0], n[1], n[2], n[3], n[4]), ScenarioRunner::number(plain(a[8])),
                   "sweep the rectangle", by(9));
    } else {
      throw Failure("expected `steer PATH to ...` or `steer PATH sweep ...`");
    }
  });
}

const bool added = ScenarioRunner::extend(addWindowVerbs);

}  // namespace

}  // namespace wr
