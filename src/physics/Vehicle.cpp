#include "physics/Vehicle.hpp"

#include <algorithm>
#include <cmath>

#include "core/Engine.hpp"
#include "physics/Pedal.hpp"
#include "physics/Physics.hpp"

namespace wr {

WR_REGISTER(Vehicle, t) {
  t.field("topSpeed", &Vehicle::topSpeed, "m/s");
  t.field("reverseSpeed", &Vehicle::reverseSpeed, "m/s");
  t.field("acceleration", &Vehicle::acceleration, "m/s²");
  t.field("braking", &Vehicle::braking, "m/s²");
  t.field("coasting", &Vehicle::coasting, "m/s²");
  t.field("turnRate", &Vehicle::turnRate, "degrees/s");
  t.field("gasPedal", &Vehicle::gasPedal);
  t.field("brakePedal", &Vehicle::brakePedal);
  t.field("leftPedal", &Vehicle::leftPedal);
  t.field("rightPedal", &Vehicle::rightPedal);
  t.field("keyboard", &Vehicle::keyboard);
  t.field("hum", &Vehicle::hum, "engine, or empty for none");
  t.readOnly("speed", &Vehicle::speed, "m/s");
}

namespace {
float amountOf(const Handle<Pedal>& p) { return p ? p->amount() : 0.0f; }
float approach(float v, float target, float step) {
  return v < target ? std::min(target, v + step) : std::max(target, v - step);
}
}  // namespace

void Vehicle::awake() {
  body_ = getComponent<RigidBody>();
  if (body_)
    body_->upright = true;  // an arcade vehicle never rolls over
  else
    log(gameObject().path() + ": a Vehicle needs a RigidBody on the same object");
}

bool Vehicle::pedalsShow() const { return gasPedal && gasPedal->gameObject().activeInHierarchy(); }

namespace {
bool drives(const Vehicle* v) { return v && v->isActiveAndEnabled() && v->pedalsShow(); }
}  // namespace

Vehicle* drivenVehicle(const Engine& engine) {
  std::vector<Handle<GameObject>> candidates;
  engine.forEachObject([&](GameObject& o) {
    if (o.getComponent<Vehicle>()) candidates.emplace_back(&o);
  });
  return drivenVehicle(candidates);
}

Vehicle* drivenVehicle(const std::vector<Handle<GameObject>>& candidates) {
  for (const Handle<GameObject>& h : candidates)
    if (GameObject* o = h.get(); o && drives(o->getComponent<Vehicle>())) return o->getComponent<Vehicle>();
  return nullptr;
}

void Vehicle::update() {
  const Input& in = engine().input();
  // The keys drive the vehicle whose on-screen pedals are showing, not every vehicle at once.
  bool keys = keyboard && (!gasPedal || pedalsShow());
  throttle_ = std::max(amountOf(gasPedal), keys && (in.key(Key::Up) || in.key(Key::W)) ? 1.0f : 0.0f);
  brake_ = std::max(amountOf(brakePedal), keys && (in.key(Key::Down) || in.key(Key::S)) ? 1.0f : 0.0f);
  float left = std::max(amountOf(leftPedal), keys && (in.key(Key::Left) || in.key(Key::A)) ? 1.0f : 0.0f);
  float right = std::max(amountOf(rightPedal), keys && (in.key(Key::Right) || in.key(Key::D)) ? 1.0f : 0.0f);
  steering_ = std::clamp(right - left + steerOverride_, -1.0f, 1.0f);
  if (!body_ || body_->frozen()) {
    speed_ = 0;
    return;
  }
  float dt = deltaTime();
  glm::vec3 forward = transform().forward();
  forward.y = 0;
  if (glm::length(forward) < 1e-4f) return;
  forward = glm::normalize(forward);
  glm::vec3 v = body_->velocity();
  // The engine keeps driving against what blocks it, and so pushes loose things; but a
  // vehicle held by a wall does not store up speed to leap away with.
  float actual = glm::dot(v, forward);
  speed_ = std::clamp(speed_, actual - pushMargin, actual + pushMargin);
  if (brake_ > 0 && speed_ > 0.05f)
    speed_ = approach(speed_, 0, braking * brake_ * dt);
  else if (brake_ > 0)
    speed_ = approach(speed_, -reverseSpeed * brake_, acceleration * brake_ * dt);
  else if (throttle_ > 0)
    speed_ = approach(speed_, topSpeed * throttle_, (speed_ < topSpeed * throttle_ ? acceleration : coasting) * dt);
  else
    speed_ = approach(speed_, 0, coasting * dt);
  // Steering bites as the wheels roll, and turns the other way when reversing.
  float grip = std::clamp(std::abs(speed_) / 1.5f, 0.0f, 1.0f) * (speed_ < 0 ? -1.0f : 1.0f);
  body_->setVelocity(forward * speed_ + glm::vec3(0, v.y, 0));
  body_->setAngularVelocity(glm::vec3(0, glm::radians(turnRate) * steering_ * grip, 0));
}

// ---- autopilot

WR_REGISTER(Autopilot, t) {
  t.field("vehicle", &Autopilot::vehicle);
  t.field("arriveRadius", &Autopilot::arriveRadius, "m");
  t.field("cruise", &Autopilot::cruise, "0..1");
  t.field("slowRadius", &Autopilot::slowRadius, "m");
  t.field("lookAhead", &Autopilot::lookAhead, "m");
  t.readOnly("arrived", &Autopilot::arrived);
  t.op("stop", &Autopilot::stop);
}

Vehicle* Autopilot::driven() {
  if (vehicle) return vehicle.get();
  if (!own_) own_ = getComponent<Vehicle>();
  return own_.get();
}

void Autopilot::driveTo(glm::vec3 point) { follow({point}); }
void Autopilot::follow(std::vector<glm::vec3> route) {
  route_ = std::move(route);
  if (Vehicle* v = driven()) legStart_ = v->transform().position();
}

void Autopilot::stop() {
  route_.clear();
  press(0, 0, 0);
}

void Autopilot::press(float gas, float brake, float steer) {
  wanted_ = {gas, brake, steer};
  Vehicle* v = driven();
  if (!v || advisory) return;
  auto hold = [](Handle<Pedal>& p, float a) {
    if (p) p->holdAt(a);
  };
  hold(v->gasPedal, gas);
  hold(v->brakePedal, brake);
  if (v->leftPedal && v->rightPedal) {
    v->leftPedal->holdAt(std::max(0.0f, -steer));
    v->rightPedal->holdAt(std::max(0.0f, steer));
    v->steer(0);
  } else {
    v->steer(steer);
  }
  if (!v->gasPedal || !v->brakePedal) {
    // A vehicle without on-screen pedals: drive it as the keyboard would, through its inputs.
    Input& in = engine().input();
    auto key = [&](Key k, bool on) { on ? in.pressKey(k) : in.releaseKey(k); };
    if (!v->gasPedal) key(Key::Up, gas > 0.5f);
    if (!v->brakePedal) key(Key::Down, brake > 0.5f);
  }
}

void Autopilot::update() {
  Vehicle* v = driven();
  if (!v || route_.empty()) return;
  glm::vec3 pos = v->transform().position();
  glm::vec3 to = route_.front() - pos;
  to.y = 0;
  float dist = glm::length(to);
  if (dist < arriveRadius) {
    legStart_ = route_.front();
    route_.erase(route_.begin());
    if (route_.empty()) {
      press(0, 0, 0);
      return;
    }
    to = route_.front() - pos;
    to.y = 0;
    dist = glm::length(to);
  }
  // Aim at a point a little ahead on the leg, not at its end, so the vehicle keeps to the
  // line between the points (the lanes of a field) instead of cutting across.
  glm::vec3 leg = route_.front() - legStart_;
  leg.y = 0;
  float legLength = glm::length(leg);
  if (legLength > 1e-3f) {
    glm::vec3 dir = leg / legLength;
    glm::vec3 rel = pos - legStart_;
    rel.y = 0;
    float ahead = glm::dot(rel, dir) + lookAhead;
    if (ahead < legLength) {
      to = legStart_ + dir * ahead - pos;
      to.y = 0;
    }
  }
  glm::vec3 fwd = v->transform().forward();
  fwd.y = 0;
  fwd = glm::normalize(fwd);
  glm::vec3 right{fwd.z, 0.0f, -fwd.x};
  // Signed angle from our heading to the point, positive to the right (clockwise from above).
  float angle = std::atan2(glm::dot(right, to), glm::dot(fwd, to));
  float steer = std::clamp(angle / glm::radians(25.0f), -1.0f, 1.0f);
  // The tightest circle the vehicle can drive; a point inside it is never reached by turning,
  // so drive on straight until it is outside.
  float omega = glm::radians(v->turnRate);
  float minRadius = 1.5f / omega;
  glm::vec3 centre = pos + right * (angle >= 0 ? minRadius : -minRadius);
  glm::vec3 fromCentre = pos + to - centre;
  fromCentre.y = 0;
  if (std::abs(angle) > glm::radians(10.0f) && glm::length(fromCentre) < minRadius * 1.05f) steer = 0;
  // As fast as the turn onto the point allows: the circle through the point tangent to our heading.
  float aimDist = glm::length(to);
  float needed = std::abs(std::sin(angle)) > 1e-3f ? aimDist / (2.0f * std::abs(std::sin(angle))) : 1e6f;
  float fastest = std::max(1.2f, needed * omega);
  if (std::abs(angle) > glm::radians(45.0f)) fastest = 1.2f;  // swing round slowly, then go
  if (route_.size() == 1) fastest = std::min(fastest, 1.0f + v->topSpeed * dist / slowRadius);
  float wanted = std::min(fastest, v->topSpeed * cruise);
  float gas = std::clamp(wanted / v->topSpeed, 0.15f, 1.0f);
  float brake = 0;
  if (v->speed() > wanted + 0.75f) {
    gas = 0;
    brake = std::clamp((v->speed() - wanted) / 4.0f, 0.2f, 1.0f);
  }
  press(gas, brake, steer);
}

}  // namespace wr
