#pragma once
#include <string>
#include <vector>

#include "core/Component.hpp"
#include "core/Handle.hpp"

namespace wr {

class RigidBody;
class Pedal;

// A drivable vehicle on a rigid body: a tractor, a cart drawn by animals, a horse cart.
// On-screen pedals, the keyboard and the autopilot all drive it through the same inputs.
class Vehicle : public Component {
  WR_COMPONENT(Vehicle)
public:
  float topSpeed = 8.0f;      // m/s forward
  float reverseSpeed = 3.0f;  // m/s backward
  float acceleration = 4.0f;  // m/s² under full throttle
  float braking = 10.0f;      // m/s² under full brake
  float coasting = 2.0f;      // m/s² with no pedal pressed
  float turnRate = 50.0f;     // degrees/s at full steering once rolling
  Handle<Pedal> gasPedal;     // accelerate
  Handle<Pedal> brakePedal;   // brake, then reverse once stopped
  Handle<Pedal> leftPedal;    // steering buttons
  Handle<Pedal> rightPedal;
  bool keyboard = true;  // arrows and WASD drive this vehicle while its pedals show
  std::string hum;       // its live sound while driven: "engine" (a motor), "" none (animals are heard by their own)

  // Inputs of this frame, 0..1 (steer -1..1): from the pedals, the keys and steer().
  float throttle() const { return throttle_; }
  float brake() const { return brake_; }
  float steering() const { return steering_; }
  float speed() const { return speed_; }  // m/s along the vehicle's forward, negative backward
  bool pedalsShow() const;                // its on-screen gas pedal is on screen
  // Steering for drivers without a steering button to hold (the autopilot on a bare vehicle).
  void steer(float amount) { steerOverride_ = amount; }

  void awake() override;
  void update() override;

private:
  RigidBody* body_ = nullptr;
  float throttle_ = 0, brake_ = 0, steering_ = 0, speed_ = 0;
  float steerOverride_ = 0;
  static constexpr float pushMargin = 2.0f;  // m/s the drive may run ahead of the actual speed
};

// The vehicle being driven: the first active one whose pedals show (the cart in a cart level,
// the tractor in the others); null if none.
Vehicle* drivenVehicle(const Engine& engine);
// The same among the given objects, in scene order: those that may hold a vehicle.
Vehicle* drivenVehicle(const std::vector<Handle<GameObject>>& candidates);

// Steers a vehicle along a route of points on the ground by pressing its pedals and
// steering buttons, as a player would. Scenarios and the autoplay drive with it.
class Autopilot : public Component {
  WR_COMPONENT(Autopilot)
public:
  Handle<Vehicle> vehicle;    // the vehicle driven; its own object's when unset
  float arriveRadius = 0.8f;  // m: a point counts as reached this close
  float cruise = 1.0f;        // 0..1 throttle on straight stretches
  float slowRadius = 4.0f;    // m before the last point where it eases off
  float lookAhead = 3.0f;     // m along the leg that it steers for
  // Works the controls out but leaves pressing them to another driver (a player at the
  // keyboard or the screen), who reads wanted() each frame.
  bool advisory = false;
  struct Controls {
    float gas = 0, brake = 0, steer = 0;  // 0..1, 0..1, -1 (left)..1 (right)
  };
  Controls wanted() const { return wanted_; }

  void driveTo(glm::vec3 point);
  void follow(std::vector<glm::vec3> route);
  void stop();
  bool arrived() const { return route_.empty(); }
  size_t remaining() const { return route_.size(); }

  void update() override;

private:
  Vehicle* driven();
  void press(float gas, float brake, float steer);
  Handle<Vehicle> own_;  // its own object's, once found: it stays the first until destroyed
  std::vector<glm::vec3> route_;
  glm::vec3 legStart_{0.0f};  // where the current leg began
  Controls wanted_;
};

}  // namespace wr
