/*
 * Drives a simulated car round a small walled yard and checks its pedals, keyboard control,
 * freezing and autopilot. Every yard test starts from its own engine with the scene loaded from
 * text, sets an input, advances in fixed steps and then reads the vehicle or the car's transform.
 * Inputs stay held across steps until a test changes them, so later checks in a test build on
 * earlier ones. The last test plays one scenario in two separate engines and compares the
 * outcomes.
 */
#include <gtest/gtest.h>

#include "app/Scenario.hpp"
#include "physics/Pedal.hpp"
#include "physics/Physics.hpp"
#include "physics/Vehicle.hpp"

namespace wr {
namespace {

constexpr double dt = 1.0 / 60;

// Sizes are full extents: the ground's top lies at y = -0.5 + 0.5 = 0, so the car, 1 high and
// centred at 0.5, starts resting on it. The Vehicle finds its pedals by object name, so renaming
// one means changing both places.
constexpr const char* yard = R"({"objects": [
  {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [400, 1, 400]}]},
  {"name": "Wall", "position": [0, 1, 30], "components": [{"type": "BoxCollider", "size": [40, 2, 1]}]},
  {"name": "Car", "position": [0, 0.5, 0], "components": [
    {"type": "RigidBody", "mass": 800},
    {"type": "BoxCollider", "size": [2, 1, 4]},
    {"type": "Vehicle", "gasPedal": "Gas", "brakePedal": "Brake", "leftPedal": "Left", "rightPedal": "Right"}
  ]},
  {"name": "Gas", "components": [{"type": "Pedal", "riseTime": 0.5, "fallTime": 0.25}]},
  {"name": "Brake", "components": [{"type": "Pedal"}]},
  {"name": "Left", "components": [{"type": "Pedal"}]},
  {"name": "Right", "components": [{"type": "Pedal"}]}
]})";

struct Yard : ::testing::Test {
  Engine engine;
  void SetUp() override { ASSERT_FALSE(engine.loadSceneFromText("Yard", yard)); }
  GameObject& car() { return *engine.resolvePath("Car"); }
  // Both lookups are dereferenced directly, so the name must belong to an object in the yard that
  // carries a Pedal.
  Pedal& pedal(const char* name) { return *engine.resolvePath(name)->getComponent<Pedal>(); }
  void run(double seconds) {
    // Adding 0.5 rounds to the nearest step count: 0.1 s is 6 steps even if the division lands
    // just under 6.
    for (long i = 0; i < long(seconds / dt + 0.5); ++i) engine.step(dt);
  }
};

// A held pedal rises to full over its rise time and falls back when let go, in real time.
TEST_F(Yard, PedalAmountRisesWhileHeldAndFallsWhenReleased) {
  Pedal& gas = pedal("Gas");
  gas.hold();
  struct {
    double at;
    float amount;
  } rising[] = {{0.25, 0.5f}, {0.5, 1.0f}, {1.0, 1.0f}};
  double t = 0;
  for (auto& r : rising) {
    // Time carries over between rows, so only the difference is run: 0.25, 0.25 and then 0.5 s.
    // The last row shows that the amount stops at 1.
    run(r.at - t);
    t = r.at;
    EXPECT_NEAR(gas.amount(), r.amount, 1e-3) << "at " << r.at << " s";
  }
  engine.setTimeScale(0);  // the finger works while the game is paused
  gas.release();
  run(0.1);
  // 0.1 s of a 0.25 s fall takes away 0.4, leaving 0.6.
  EXPECT_NEAR(gas.amount(), 0.6f, 1e-3);
  run(0.5);
  EXPECT_EQ(gas.amount(), 0.0f);
}

TEST_F(Yard, GasDrivesForwardSteeringTurnsAndAWallStops) {
  pedal("Gas").holdAt(1);
  run(1.0);
  auto* v = car().getComponent<Vehicle>();
  EXPECT_GT(v->speed(), 3.0f);
  EXPECT_NEAR(car().transform().position().x, 0.0f, 0.05f);
  pedal("Right").holdAt(1);
  run(0.5);
  EXPECT_GT(car().transform().position().x, 0.1f);  // right of the forward (+Z) line
  pedal("Right").holdAt(0);
  run(0.5);
  // Put back on the centre line and straightened, with the gas still held, so the wall is straight
  // ahead.
  car().transform().setPosition({0, 0.5f, 20});
  car().transform().setRotation(glm::quat(1, 0, 0, 0));
  run(6.0);
  EXPECT_LT(car().transform().position().z, 30.0f - 0.5f - 2.0f + 0.05f);  // held by the wall
}

TEST_F(Yard, BrakeStopsThenReverses) {
  pedal("Gas").holdAt(1);
  run(1.0);
  pedal("Gas").holdAt(0);
  pedal("Brake").holdAt(1);
  run(0.5);
  auto* v = car().getComponent<Vehicle>();
  // Only an upper bound, since the car may already be rolling backwards by now; speed is signed
  // and negative in reverse.
  EXPECT_LE(v->speed(), 0.05f);
  run(2.0);
  EXPECT_LT(v->speed(), -1.0f);
}

TEST_F(Yard, KeyboardDrivesTheSameInputs) {
  engine.input().pressKey(Key::W);
  run(1.0);
  auto* v = car().getComponent<Vehicle>();
  EXPECT_EQ(v->throttle(), 1.0f);
  EXPECT_GT(v->speed(), 3.0f);
  engine.input().releaseKey(Key::W);
  engine.input().pressKey(Key::A);
  run(0.1);
  EXPECT_EQ(v->steering(), -1.0f);
}

TEST_F(Yard, FrozenVehicleIgnoresItsPedals) {
  car().getComponent<RigidBody>()->freezeAll();
  pedal("Gas").holdAt(1);
  glm::vec3 start = car().transform().position();
  run(2.0);
  EXPECT_LT(glm::length(car().transform().position() - start), 1e-4f);
  car().getComponent<RigidBody>()->releaseAll();
  run(1.0);
  // The gas was never let go, so releasing the body is enough to set the car moving.
  EXPECT_GT(car().transform().position().z, start.z + 1.0f);
}

// The autopilot reaches points all round the car, in front, beside and behind it.
TEST_F(Yard, AutopilotReachesPointsInEveryDirection) {
  auto& pilot = car().addComponent<Autopilot>();
  glm::vec3 targets[] = {{0, 0, 15}, {10, 0, 15}, {10, 0, 0}, {-12, 0, -8}, {3, 0, 2}};
  for (auto target : targets) {
    // Each leg starts where the last one ended, with whatever heading the car had there.
    pilot.driveTo(target);
    // At most 1800 steps, 30 s of simulated time, for each target.
    for (int i = 0; i < 60 * 30 && !pilot.arrived(); ++i) engine.step(dt);
    ASSERT_TRUE(pilot.arrived()) << "did not reach " << target.x << "," << target.z;
    glm::vec3 p = car().transform().position();
    // Height is left out: the targets lie at y = 0 while the car's centre rides above the ground.
    EXPECT_LT(glm::length(glm::vec2(p.x - target.x, p.z - target.z)), pilot.arriveRadius + 0.05f);
  }
}

// The same drive gives the same end state, to the last bit.
TEST(Determinism, SameScenarioSameResult) {
  auto drive = [] {
    Engine e;
    e.setScenesDir(WR_SOURCE_DIR "/scenes");
    ScenarioRunner r(e, dt);
    auto res =
        r.runText("d", "scene Drive\nframes 2\ndrive Tractor to 0 20 within 20\ndrive Tractor to -10 24 within 20\n");
    EXPECT_TRUE(res.passed) << res.message;
    glm::vec3 p = e.resolvePath("Tractor")->transform().position();
    // Tuples compare floats exactly, and the log size and frame count also catch runs that differ
    // on the way but end in the same place.
    return std::tuple(p.x, p.y, p.z, e.log().size(), e.frameCount());
  };
  EXPECT_EQ(drive(), drive());
}

}  // namespace
}  // namespace wr
