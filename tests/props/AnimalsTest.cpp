#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "core/Engine.hpp"
#include "physics/Pedal.hpp"
#include "physics/Physics.hpp"
#include "scene/Animation.hpp"
#include "support/SceneFixture.hpp"

namespace wr {
namespace {

constexpr double dt = 1.0 / 60;

// One kind of draught vehicle: its controller's scene entry and how its animals look walking.
struct AnimalCase {
  const char* name;
  const char* controller;
  bool logsSpeed;
};
void PrintTo(const AnimalCase& c, std::ostream* os) { *os << c.name; }

const AnimalCase animals[] = {
    {"BullCart", R"({"type": "BandaController", "UIControllerOfDrive": "Gas", "BrakeControllerOfDrive": "Brake",
       "cartanim1": "Cart/Wheel1", "cartanime2": "Cart/Wheel2", "bandaanim": "Cart/Bulls"})",
     true},
    {"CowPair", R"({"type": "CowAnimationController", "UIControllerOfDrive": "Gas", "UIControllerOfDriveback": "Brake",
       "cow1anim": "Cart/Cow1", "cow2anim": "Cart/Cow2"})",
     true},
    {"HorseCart",
     R"({"type": "HorseAnimationController", "GasControllerOfDrive": "Gas", "BrakeControllerOfDrive": "Brake",
       "nasal1": "Cart/Wheel1", "nasal2": "Cart/Wheel2", "anim": "Cart/Horse"})",
     false},
};

// A cart on the ground, driven by the kit from two pedals, with every kind of animal and
// animated part under it; the controller under test sits on the cart's body before the drive.
std::string cartScene(const AnimalCase& c) {
  return std::string(R"({"objects": [
    {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [200, 1, 200]}]},
    {"name": "Cart", "position": [0, 0.5, 0], "components": [
      {"type": "RigidBody", "mass": 600},
      {"type": "BoxCollider", "size": [2, 1, 3]},
      )") +
         c.controller + R"(,
      {"type": "Vehicle", "gasPedal": "Gas", "brakePedal": "Brake"}],
     "children": [
      {"name": "Wheel1", "components": [{"type": "Animator", "states": ["Roll"]}]},
      {"name": "Wheel2", "components": [{"type": "Animator", "states": ["Roll"]}]},
      {"name": "Bulls", "components": [{"type": "ClipAnimation", "clips": ["walk1", "idle"], "clip": "walk1"}]},
      {"name": "Cow1", "components": [{"type": "ClipAnimation", "clips": ["Arm_cow|walk", "Arm_cow|idle_1"], "playAutomatically": false}]},
      {"name": "Cow2", "components": [{"type": "ClipAnimation", "clips": ["Arm_cow|walk", "Arm_cow|idle_1"], "playAutomatically": false}]},
      {"name": "Horse", "components": [{"type": "Animator"}]}]},
    {"name": "Gas", "components": [{"type": "Pedal"}]},
    {"name": "Brake", "components": [{"type": "Pedal"}]}
  ]})";
}

class Animals : public SceneFixture, public ::testing::WithParamInterface<AnimalCase> {
protected:
  void SetUp() override {
    auto err = engine.loadSceneFromText("Yard", cartScene(GetParam()));
    ASSERT_FALSE(err) << *err;
  }
  void pedals(float gas, float brake) {
    at("Gas").getComponent<Pedal>()->holdAt(gas);
    at("Brake").getComponent<Pedal>()->holdAt(brake);
  }
  void run(double seconds) {
    for (long i = 0; i < long(seconds / dt + 0.5); ++i) engine.step(dt);
  }
  RigidBody& body() { return *at("Cart").getComponent<RigidBody>(); }
  glm::vec3 position() { return at("Cart").transform().position(); }
  ClipAnimation& clips(const char* name) { return *at(std::string("Cart/") + name).getComponent<ClipAnimation>(); }
  bool partsRun(const char* part) { return at(std::string("Cart/") + part).getComponent<Animator>()->enabled(); }

  // Whether the animals of this kind show walking, checking that they show exactly one pose.
  bool walking() {
    const std::string kind = GetParam().name;
    auto pose = [](ClipAnimation& a, const std::string& walk, const std::string& idle) {
      EXPECT_TRUE(a.isPlayingClip(walk) || a.isPlayingClip(idle)) << "plays " << a.clip;
      EXPECT_FLOAT_EQ(a.lastFadeLength(), 0.3f);
      return a.isPlayingClip(walk);
    };
    if (kind == "BullCart") {
      bool walks = pose(clips("Bulls"), "walk1", "idle");
      EXPECT_EQ(partsRun("Wheel1"), walks);
      EXPECT_EQ(partsRun("Wheel2"), walks);
      return walks;
    }
    if (kind == "CowPair") {
      bool walks = pose(clips("Cow1"), "Arm_cow|walk", "Arm_cow|idle_1");
      EXPECT_EQ(pose(clips("Cow2"), "Arm_cow|walk", "Arm_cow|idle_1"), walks);
      return walks;
    }
    Animator& horse = *at("Cart/Horse").getComponent<Animator>();
    EXPECT_EQ(horse.boolParam("trot"), std::optional<bool>(false)) << "the horse never trots";
    EXPECT_NE(horse.getBool("walk"), horse.getBool("idle"));
    EXPECT_EQ(partsRun("Wheel1"), horse.getBool("walk"));
    EXPECT_EQ(partsRun("Wheel2"), horse.getBool("walk"));
    return horse.getBool("walk");
  }
  const std::string& lastLine() { return engine.log().lines().back(); }
};

// Any pressed amount above 0 on either pedal walks the animals and frees the body, the brake
// alone as well; exactly 0 on both stands them and freezes it. The bulls and the cows say the
// accelerator's amount every frame.
TEST_P(Animals, FollowThePedalsEveryFrame) {
  struct Case {
    float gas, brake;
    bool moving;
    const char* line;
  } cases[] = {
      {0, 0, false, "speed=0"},     {0.001f, 0, true, "speed=0.001"}, {1, 0, true, "speed=1"},
      {0, 0.001f, true, "speed=0"}, {0, 1, true, "speed=0"},          {0.5f, 0.25f, true, "speed=0.5"},
      {0, 0, false, "speed=0"},
  };
  run(dt);
  EXPECT_FALSE(walking()) << "on the first frame";
  EXPECT_TRUE(body().frozen());
  for (const Case& c : cases) {
    SCOPED_TRACE("gas " + std::to_string(c.gas) + ", brake " + std::to_string(c.brake));
    pedals(c.gas, c.brake);
    size_t before = engine.log().size();
    run(dt);
    EXPECT_EQ(walking(), c.moving);
    EXPECT_EQ(body().frozen(), !c.moving);
    if (GetParam().logsSpeed) {
      ASSERT_EQ(engine.log().size(), before + 1);
      EXPECT_EQ(lastLine(), c.line);
    } else {
      EXPECT_EQ(engine.log().size(), before);
    }
  }
}

// Released pedals hold the cart where it stands, against the keyboard's drive and a shove;
// the accelerator takes it forward and the brake alone backs it up.
TEST_P(Animals, ReleasedPedalsHoldTheCartAndEitherPedalMovesIt) {
  run(0.5);
  const glm::vec3 parked = position();
  engine.input().pressKey(Key::W);
  run(0.5);
  body().addImpulse({3000, 0, 3000});
  run(1.0);
  engine.input().releaseKey(Key::W);
  run(dt);
  EXPECT_NEAR(glm::distance(position(), parked), 0.0f, 1e-3f);

  pedals(1, 0);
  run(1.5);
  EXPECT_GT(position().z, parked.z + 1.0f);
  pedals(0, 0);
  run(dt);
  const glm::vec3 stopped = position();
  run(1.0);
  EXPECT_NEAR(glm::distance(position(), stopped), 0.0f, 1e-3f) << "no coasting once released";

  pedals(0, 1);
  run(1.5);
  EXPECT_LT(position().z, stopped.z - 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Animals, Animals, ::testing::ValuesIn(animals),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wr
