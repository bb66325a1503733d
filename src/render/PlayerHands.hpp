#pragma once
// How a player's hands work the screen, shared by the scenario verbs that play through the
// window and the browser page's test hook: where a finger aims, what it presses to drive.
#include <string>

#include <glm/glm.hpp>

#include "core/Engine.hpp"
#include "physics/Pedal.hpp"
#include "physics/Vehicle.hpp"
#include "scene/Ui.hpp"
#include "scene/UiHit.hpp"

namespace wr {

// The middle of the element on a screen of `size` pixels, where a player aims; false with the
// reason in `why` when something else is drawn on top there or the element is not on screen.
inline bool aimPoint(const Engine& e, const GameObject& o, glm::vec2 size, glm::vec2& at, std::string& why) {
  Rect rect = screenRect(o, size);
  at = {rect.x + rect.w / 2, rect.y + rect.h / 2};
  UiHit hit = uiHitAt(e, at, size);
  for (const GameObject* h = hit.element; h; h = h->parent())
    if (h == &o) return true;
  why = "`" + o.path() + "` is not under the pointer at its middle (" + std::to_string(int(at.x)) + ", " +
        std::to_string(int(at.y)) +
        "): " + (hit.element ? "`" + hit.element->path() + "` is there" : "nothing is drawn there");
  return false;
}

// The autopilot's wish as a player's presses: gas, brake and a steering side, each on or off,
// and the on-screen pedals that give them (null where that finger stays off the screen).
struct PilotPresses {
  bool gas = false, brake = false;
  int steer = 0;  // -1 left, 1 right
  Pedal* speedPedal = nullptr;
  Pedal* steerPedal = nullptr;
};

inline PilotPresses pilotPresses(const Autopilot& pilot, Vehicle& v) {
  Autopilot::Controls c = pilot.wanted();
  PilotPresses p;
  // The pedal is a switch under a finger: on while slower than the autopilot wants.
  p.gas = c.gas > 0 && v.speed() < c.gas * v.topSpeed;
  p.brake = c.brake > 0;
  p.steer = c.steer > 0.2f ? 1 : c.steer < -0.2f ? -1 : 0;
  p.speedPedal = p.brake ? v.brakePedal.get() : p.gas ? v.gasPedal.get() : nullptr;
  p.steerPedal = p.steer > 0 ? v.rightPedal.get() : p.steer < 0 ? v.leftPedal.get() : nullptr;
  return p;
}

}  // namespace wr
