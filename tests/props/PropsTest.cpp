/*
 * Builds small scenes from JSON text, steps the engine through them frame by frame and checks how
 * the prop components behave: patrolling, holding an animation boolean, looping a clip, aiming at
 * a target and switching objects off. Patrol tests go through walker(), which composes a ground,
 * three points and a walker and passes them to load(). They then advance time with engine.step()
 * or run() and read the result back through patrol() and walkerAt(). A component acts only when
 * the engine steps, so most checks compare the state before and after a step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "core/Engine.hpp"
#include "physics/Physics.hpp"
#include "props/AnimationDefault.hpp"
#include "props/CharacterAnimation.hpp"
#include "props/LookAtTarget.hpp"
#include "props/WayPoint.hpp"
#include "props/alwayson.hpp"
#include "props/offButton.hpp"
#include "scene/Animation.hpp"
#include "scene/Ui.hpp"
#include "support/SceneFixture.hpp"

namespace wr {
namespace {

constexpr double dt = 1.0 / 60;

// Height is left out because P1 lies 5 above the ground and P2 3 below it, so a full 3D distance
// would stay large even with the walker right at the point.
float groundDistance(glm::vec3 a, glm::vec3 b) { return glm::length(glm::vec2(a.x - b.x, a.z - b.z)); }

class PropsTest : public SceneFixture {
protected:
  // Takes the bare, comma-separated objects and adds the enclosing "objects" array itself. A
  // failed ASSERT returns from this helper only, not from the test that called it.
  void load(const std::string& objects) {
    auto err = engine.loadSceneFromText("Props", R"({"objects": [)" + objects + "]}");
    ASSERT_FALSE(err) << *err;
  }
  // A walker standing on the ground at `at`, patrolling `points` (object names) with `settings`.
  void walker(const std::string& at, const std::string& points, const std::string& settings = "") {
    // `points` lands inside a JSON array, so its names come already quoted; `settings` follows the
    // closing bracket, so it must begin with a comma. The ground's top is at 0 (centre -0.5, half
    // height 0.5), and the collider's bottom is 0.02 above the walker's origin (0.92 - 0.9).
    load(
        R"({"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [200, 1, 200]}]},
      {"name": "P0", "position": [10, 0, 0]}, {"name": "P1", "position": [10, 5, 10]}, {"name": "P2", "position": [0, -3, 10]},
      {"name": "Walker", "position": )" +
        at + R"(, "components": [
        {"type": "CharacterBody"},
        {"type": "BoxCollider", "size": [0.6, 1.8, 0.6], "center": [0, 0.92, 0]},
        {"type": "WayPoint", "waypoint": [)" +
        points + "]" + settings + "}]}");
  }
  WayPoint& patrol() { return *at("Walker").getComponent<WayPoint>(); }
  glm::vec3 walkerAt() { return at("Walker").transform().position(); }
  void run(double seconds) {
    // Adding 0.5 rounds to the nearest frame, so 0.3 s gives 18 steps even if the division lands
    // just under 18.
    for (int i = 0, n = int(seconds / dt + 0.5); i < n; ++i) engine.step(dt);
  }
  bool logged(const std::string& needle) {
    for (auto& l : engine.log().lines())
      if (l.find(needle) != std::string::npos) return true;
    return false;
  }
};

TEST_F(PropsTest, WalkerStopsShortOfEachPointAndMovesOnInTheFrameItArrives) {
  walker("[0, 0, 0]", R"("P0", "P1", "P2")", R"(, "loop": false)");
  // Lets the walker settle on the ground first, so the height taken next is a steady baseline.
  run(0.5);
  const float height = walkerAt().y;
  int arrivals = 0;
  // Index 3 is one past the last point and means the walk is over. The cap of 1800 frames, 30 s,
  // keeps a stuck walker from hanging the test.
  for (int frame = 0; frame < 60 * 30 && patrol().getCurrentWaypoint() < 3; ++frame) {
    const int index = patrol().getCurrentWaypoint();
    const glm::vec3 before = walkerAt();
    engine.step(dt);
    const glm::vec3 after = walkerAt();
    // Heights of the points play no part: the walker stays on the ground.
    EXPECT_NEAR(after.y, height, 1e-3);
    // Looked up by the index from before the step: after an arrival the current index already
    // names the next point, or 3, for which no object exists.
    const glm::vec3 point = at("P" + std::to_string(index)).transform().position();
    if (patrol().getCurrentWaypoint() != index) {
      ++arrivals;
      EXPECT_LT(groundDistance(after, point), WayPoint::arriveDistance);
      EXPECT_GT(groundDistance(after, point), 0.01f);
      EXPECT_EQ(after, before);  // the arrival frame neither moves nor turns
    } else {
      // No standing still without a pause: every other frame is a step toward the point.
      EXPECT_GT(groundDistance(before, after), 0.0f) << "frame " << frame;
    }
  }
  EXPECT_EQ(arrivals, 3);
  // Without loop the walk ends at the last point.
  const glm::vec3 end = walkerAt();
  run(2.0);
  EXPECT_EQ(patrol().getCurrentWaypoint(), 3);
  EXPECT_EQ(walkerAt(), end);
}

TEST_F(PropsTest, WalkerStandsItsPauseAtEachPointAndAPauseOfTheGameHoldsIt) {
  walker("[6, 0, 0]", R"("P0", "P1")", R"(, "pauseDuration": 1.5)");
  while (patrol().getCurrentWaypoint() == 0 && patrol().getCurTime() == 0) engine.step(dt);
  // The wait above ends when the pause time turns nonzero, which marks the arrival: it holds the
  // engine time of that frame.
  const double arrived = engine.time();
  EXPECT_FLOAT_EQ(patrol().getCurTime(), float(arrived));
  engine.setTimeScale(0);
  // Far longer than the 1.5 s pause, yet the index must stay at 0, since the pause is measured in
  // scaled game time.
  run(5.0);
  EXPECT_EQ(patrol().getCurrentWaypoint(), 0);
  engine.setTimeScale(1);
  while (patrol().getCurrentWaypoint() == 0) engine.step(dt);
  // The index can change only in a step, so the pause may overrun by up to one frame.
  EXPECT_NEAR(engine.time() - arrived, 1.5, dt + 1e-6);
  EXPECT_EQ(patrol().getCurTime(), 0.0f);
}

TEST_F(PropsTest, EmptyPatrolWithLoopStartsOverEveryFrameAndStaysPut) {
  walker("[3, 0, 3]", "");
  run(0.5);
  const glm::vec3 start = walkerAt();
  run(1.0);
  EXPECT_EQ(patrol().getCurrentWaypoint(), 0);
  EXPECT_EQ(walkerAt(), start);
  EXPECT_FALSE(logged("WayPoint"));
}

TEST_F(PropsTest, LoopingPatrolStartsAgainAtTheFirstPoint) {
  walker("[9.8, 0, 0]", R"("P0")");
  engine.step(dt);
  EXPECT_EQ(patrol().getCurrentWaypoint(), 1);  // arrived at once: standing within reach
  // Index 1 is already past the end of a one-point list, and going back to 0 takes a frame of its
  // own.
  engine.step(dt);
  EXPECT_EQ(patrol().getCurrentWaypoint(), 0);
}

TEST_F(PropsTest, DeadWalkerFreezesMidTurnAndWalksOnToTheSamePointWhenRevived) {
  walker("[0, 0, 0]", R"("P0")", R"(, "dampingLook": 2)");  // faces +z, walks toward +x
  run(0.3);
  const glm::quat turning = at("Walker").transform().rotation();
  const float side = at("Walker").transform().forward().x;
  // The x of the forward vector runs from 0 (facing +z) to 1 (facing +x), so these bounds prove
  // the turn is under way but unfinished when death interrupts it.
  EXPECT_GT(side, 0.1f);
  EXPECT_LT(side, 0.9f);
  const glm::vec3 there = walkerAt();
  patrol().deathState = true;
  run(1.0);
  EXPECT_EQ(walkerAt(), there);
  EXPECT_EQ(at("Walker").transform().rotation(), turning);
  patrol().deathState = false;
  engine.step(dt);
  EXPECT_GT(at("Walker").transform().forward().x, side);
  // About 10 m at 3 m/s takes some 3.4 s, so 5 s is enough to get there.
  run(5.0);
  EXPECT_LT(groundDistance(walkerAt(), at("P0").transform().position()), WayPoint::arriveDistance);
}

// The fall term goes in before the direction is scaled: the speed stays the patrol speed.
TEST_F(PropsTest, AirborneWalkerSinksWhileItWalksAtItsSpeed) {
  walker("[0, 4, 0]", R"("P0")");
  engine.step(dt);
  const glm::vec3 a = walkerAt();
  ASSERT_FALSE(at("Walker").getComponent<CharacterBody>()->isGrounded());
  engine.step(dt);
  const glm::vec3 b = walkerAt();
  // The point's height is replaced by the walker's own, leaving a level direction about 10 long,
  // and the fall term adds -20/60, about -0.33. Scaled to the 0.05 m step of one frame, that sinks
  // the walker by only about 0.0017 m.
  glm::vec3 wanted = glm::vec3(10, a.y, 0) - a + glm::vec3(0, -20 * float(dt), 0);
  wanted = glm::normalize(wanted) * 3.0f * float(dt);
  EXPECT_NEAR(b.x - a.x, wanted.x, 1e-5);
  EXPECT_NEAR(b.y - a.y, wanted.y, 1e-5);
  EXPECT_LT(b.y, a.y);
}

TEST_F(PropsTest, GuideLinesJoinEachPointToTheNextInGreen) {
  walker("[0, 0, 0]", R"("P0", "P1", "P2")");
  auto lines = patrol().guideLines();
  // Three points give two lines; none closes the loop from P2 back to P0.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].from, glm::vec3(10, 0, 0));
  EXPECT_EQ(lines[0].to, glm::vec3(10, 5, 10));
  EXPECT_EQ(lines[1].from, glm::vec3(10, 5, 10));
  EXPECT_EQ(lines[1].to, glm::vec3(0, -3, 10));
  EXPECT_EQ(lines[1].color, glm::vec4(0, 1, 0, 1));
}

TEST_F(PropsTest, CharacterAnimationHoldsItsBooleanWhileTheControlIsHeld) {
  load(R"({"name": "Farmer", "components": [{"type": "Animator", "states": ["Walk"]},
      {"type": "CharacterAnimation", "PlayerAnimator": "Farmer", "key": "Wave"}]},
    {"name": "Hold", "components": [{"type": "Button",
      "onDown": [{"target": "Farmer", "call": "CharacterAnimation.OnPress"}],
      "onUp": [{"target": "Farmer", "call": "CharacterAnimation.OnUnPress"}]}]})");
  Animator& anim = *at("Farmer").getComponent<Animator>();
  CharacterAnimation& ca = *at("Farmer").getComponent<CharacterAnimation>();
  ca.OnUnPress();  // released without a press: false, and its line
  // The optional must hold false: an empty one, for a parameter without a value, would not compare
  // equal.
  EXPECT_EQ(anim.boolParam("Wave"), std::optional<bool>(false));
  EXPECT_EQ(engine.log().lines().back(), "Wave456");

  Button& hold = *at("Hold").getComponent<Button>();
  // From here the calls arrive through the button's onDown and onUp entries instead of directly.
  hold.setPressed(true);
  EXPECT_TRUE(anim.getBool("Wave"));
  EXPECT_EQ(engine.log().lines().back(), "Wave123");
  hold.setPressed(false);
  EXPECT_FALSE(anim.getBool("Wave"));
  EXPECT_EQ(engine.log().lines().back(), "Wave456");
}

TEST_F(PropsTest, AnimationDefaultKeepsTheWalkLooping) {
  load(
      R"({"name": "Model", "components": [{"type": "ClipAnimation", "clips": ["idle", "walk"], "playAutomatically": false},
    {"type": "AnimationDefault"}]})");
  // The clip does not play by itself, so a running walk must come from AnimationDefault.
  engine.step(dt);
  ClipAnimation& clips = *at("Model").getComponent<ClipAnimation>();
  EXPECT_TRUE(clips.wrapLoop);
  EXPECT_TRUE(clips.isPlayingClip("walk"));
  // Another clip started from outside lasts only until the next step, which puts the walk back.
  clips.play("idle");
  engine.step(dt);
  EXPECT_TRUE(clips.isPlayingClip("walk"));
}

TEST_F(PropsTest, LookAtTargetStartsOnTheMagicLightAndFollowsItsTarget) {
  load(R"({"name": "Pointer", "components": [{"type": "LookAtTarget", "target": "Machine"}]},
    {"name": "Machine", "position": [10, 0, 0]},
    {"name": "Magic Light", "position": [0, 0, -10]})");
  engine.step(dt);
  Transform& pointer = at("Pointer").transform();
  // The scene names Machine as the target, but after the first frame it has been replaced by the
  // object called Magic Light.
  EXPECT_EQ(at("Pointer").getComponent<LookAtTarget>()->target.get(), &at("Magic Light").transform());
  EXPECT_NEAR(pointer.forward().z, -1.0f, 1e-5);

  // Moving the light to the side opposite Machine shows that the aim is renewed after the first
  // frame, and toward the light.
  at("Magic Light").transform().setPosition({-10, 0, 0});
  engine.step(dt);
  EXPECT_NEAR(pointer.forward().x, -1.0f, 1e-5);
}

TEST_F(PropsTest, LookAtTargetWithoutAMagicLightKeepsItsOwnAndIgnoresAGoneTarget) {
  load(R"({"name": "Pointer", "components": [{"type": "LookAtTarget", "target": "Machine"}]},
    {"name": "Machine", "position": [10, 0, 0]})");
  engine.step(dt);
  Transform& pointer = at("Pointer").transform();
  EXPECT_NEAR(pointer.forward().x, 1.0f, 1e-5);
  // With its target destroyed the pointer must keep its last direction and log nothing.
  engine.destroy(at("Machine"));
  run(0.5);
  EXPECT_NEAR(pointer.forward().x, 1.0f, 1e-5);
  EXPECT_FALSE(logged("LookAtTarget"));
}

TEST_F(PropsTest, OffButtonSwitchesItsObjectOffInEachFrameItIsOn) {
  load(R"({"name": "Marker", "components": [{"type": "offButton"}]},
    {"name": "Lamp", "components": [{"type": "alwayson"}]})");
  engine.step(dt);
  EXPECT_FALSE(at("Marker").activeSelf());
  // Switching the marker on again shows that the switch-off is not a one-time act at start.
  at("Marker").setActive(true);
  engine.step(dt);
  EXPECT_FALSE(at("Marker").activeSelf());
  EXPECT_TRUE(at("Lamp").activeSelf());
}

}  // namespace
}  // namespace wr
