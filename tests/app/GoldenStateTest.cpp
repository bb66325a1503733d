#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "app/Scenario.hpp"
#include "physics/Physics.hpp"
#include "support/HeadlessGame.hpp"
#include "system/SettingsStore.hpp"

namespace wr {
namespace {

// Level 1 played as a player would: couple the plow in its bay, drive through the gate, plow
// two beds, switch off and head back. Driving, contacts, coupling and field work all in one.
constexpr const char* fixedDrive = R"(store level 1
store levelUnlock 1
scene GamePlay
frames 2
press Canvas/StoryPanel/Close
press Canvas/InfoPanel/Close
drive Tractor to 6 -12 within 15
press Canvas/HUD/Attach
drive Tractor to -18 8 within 20
toggle Canvas/HUD/Work on
sweep Tractor -18 10 -15 29 3 within 40
toggle Canvas/HUD/Work off
drive Tractor to 0 -6 within 20
frames 30
)";

// What the drive leaves behind, and what it passes through: every object's path, tag, active
// flag and world pose, the bodies' velocities and the stored progress, folded into one number.
class StateHash {
public:
  void add(std::string_view s) {
    for (unsigned char c : s) byte(c);
    byte(0);
  }
  void add(int64_t v) {
    for (int i = 0; i < 8; ++i) byte(uint8_t(uint64_t(v) >> (8 * i)));
  }
  // Kept to four decimals (0.1 mm, 0.1 mm/s, 1e-4 of a quaternion): far below anything a change
  // in behaviour moves, far above the last bit another processor's maths library may round
  // differently.
  void add(float v) { add(int64_t(std::llround(double(v) * 1e4))); }
  void add(glm::vec3 v) {
    add(v.x);
    add(v.y);
    add(v.z);
  }

  void addEngine(Engine& e) {
    add(int64_t(e.frameCount()));
    e.forEachObject([&](GameObject& o) {
      add(o.path());
      add(o.tag());
      add(int64_t(o.activeSelf()));
      add(o.transform().position());
      glm::quat q = o.transform().rotation();
      if (q.w < 0) q = -q;  // q and -q are the same turn
      add(glm::vec3(q.x, q.y, q.z));
      if (auto* body = o.getComponent<RigidBody>()) {
        add(body->velocity());
        add(body->angularVelocity());
      }
    });
    for (auto& [key, value] : e.store().entries()) {
      add(key);
      add(int64_t(value));
    }
  }

  uint64_t value() const { return h_; }

private:
  void byte(uint8_t b) { h_ = (h_ ^ b) * 0x100000001b3ull; }  // FNV-1a
  uint64_t h_ = 0xcbf29ce484222325ull;
};

uint64_t driveAndHash() {
  Engine e;
  setUpHeadlessGame(e);
  ScenarioRunner runner(e, 1.0 / 60);
  StateHash hash;
  runner.begin("fixed-drive", fixedDrive);
  while (runner.busy()) {
    e.step(runner.frameTime());
    runner.afterFrame();
    if (e.frameCount() % 60 == 0) hash.addEngine(e);
  }
  EXPECT_TRUE(runner.result().passed) << runner.result().message;
  hash.addEngine(e);
  EXPECT_GT(e.frameCount(), 600u) << "the drive should be long enough to mean something";
  return hash.value();
}

// The fixed drive ends in the state it ended in when this value was stored: a change to the
// physics, a vehicle, a component's timing or the scene shows here even though each run
// agrees with itself. When the change is meant, store the new value.
TEST(Determinism, FixedDriveMatchesItsStoredHash) {
  constexpr uint64_t stored = 0xceb140f71fd3743eull;
  uint64_t now = driveAndHash();
  auto hex = [](uint64_t v) {
    char text[19];
    std::snprintf(text, sizeof text, "0x%016llx", (unsigned long long)v);
    return std::string(text);
  };
  EXPECT_TRUE(now == stored) << "the fixed drive's state hash is " << hex(now) << ", stored " << hex(stored)
                             << "; if the change in behaviour is meant, set `stored` in " << __FILE__ << " to "
                             << hex(now);
}

}  // namespace
}  // namespace wr
