#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/Boxes.hpp"
#include "support/SceneFixture.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>

#include "physics/Physics.hpp"

namespace wr {
namespace {

using ::testing::AnyOf;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::vector<std::string> trace;
// What a probe does right after it records "label:enter" or "label:exit".
std::map<std::string, std::function<void(Collider& other)>> actions;

// Records its lifecycle and the trigger events its object receives, as "label:enter:Other".
class PhProbe : public Component {
  WR_COMPONENT(PhProbe)
public:
  std::string label;

  void start() override { trace.push_back(label + ":start"); }
  void update() override { trace.push_back(label + ":update"); }
  void onTriggerEnter(Collider& other) override { note("enter", other); }
  void onTriggerExit(Collider& other) override { note("exit", other); }

private:
  void note(const char* event, Collider& other) {
    trace.push_back(label + ":" + event + ":" + other.gameObject().name());
    if (auto it = actions.find(label + ":" + event); it != actions.end()) it->second(other);
  }
};

WR_REGISTER(PhProbe, t) { t.field("label", &PhProbe::label); }

bool isEvent(const std::string& e) {
  return e.find(":enter:") != std::string::npos || e.find(":exit:") != std::string::npos;
}

class PhysicsTest : public SceneFixture {
public:
  void SetUp() override {
    trace.clear();
    actions.clear();
  }

  BoxCollider& collider(std::string_view path) { return *at(path).getComponent<BoxCollider>(); }
  RigidBody& rigid(std::string_view path) { return *at(path).getComponent<RigidBody>(); }
  CharacterBody& character(std::string_view path) { return *at(path).getComponent<CharacterBody>(); }
  glm::vec3 position(std::string_view path) { return at(path).transform().position(); }
  void moveBy(std::string_view path, glm::vec3 d) { at(path).transform().translate(d); }
  Physics& physics() { return Physics::of(engine); }

  // The trigger events of one frame, sorted: the order among one step's events is not a rule.
  std::vector<std::string> frameEvents() {
    trace.clear();
    engine.step(1.0 / 60);
    std::vector<std::string> out;
    std::copy_if(trace.begin(), trace.end(), std::back_inserter(out), isEvent);
    std::sort(out.begin(), out.end());
    return out;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.step(1.0 / 60);
  }
};

// ---- trigger events

// A trigger gate at the origin, 2 m a side, and what the case puts around it.
std::string gateScene(const std::string& others) {
  return R"({"objects": [
    {"name": "Gate", "components": [{"type": "BoxCollider", "size": [2, 2, 2], "isTrigger": true},
                                    {"type": "PhProbe", "label": "gate"}]},)" +
         others + "]}";
}
// A kinematic crate sitting inside the gate from the start.
const std::string crateInside = gateScene(R"(
    {"name": "Crate", "components": [{"type": "RigidBody", "isKinematic": true}, {"type": "BoxCollider"},
                                     {"type": "PhProbe", "label": "crate"}]})");
const std::vector<std::string> crateEnters = {"crate:enter:Gate", "gate:enter:Crate"};

struct TriggerCase {
  const char* name;
  std::string scene;
  int frames;
  std::function<void(PhysicsTest&, int frame)> before;  // runs before each frame, counted from 1
  std::vector<std::vector<std::string>> expected;       // the events of each frame that has any
};
void PrintTo(const TriggerCase& c, std::ostream* os) { *os << c.name; }

// Runs `what` before frame `when` only.
auto onFrame(int when, std::function<void(PhysicsTest&)> what) {
  return [=](PhysicsTest& t, int f) {
    if (f == when) what(t);
  };
}
// Moves the object at `path` 0.5 m along z before every frame.
auto everyFrameMove(const char* path) {
  return [=](PhysicsTest& t, int) { t.moveBy(path, {0, 0, 0.5f}); };
}

class TriggerEvents : public PhysicsTest, public ::testing::WithParamInterface<TriggerCase> {};

TEST_P(TriggerEvents, AreReportedOncePerPairToEveryObjectInvolved) {
  const TriggerCase& c = GetParam();
  load(c.scene);
  std::vector<std::vector<std::string>> seen;
  for (int f = 1; f <= c.frames; ++f) {
    if (c.before) c.before(*this, f);
    if (auto events = frameEvents(); !events.empty()) seen.push_back(events);
  }
  EXPECT_EQ(seen, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Physics, TriggerEvents,
    ::testing::Values(
        // Driven by its own velocity: the sensed box follows what the dynamics world did.
        TriggerCase{"BodyColliderPassesThroughTrigger",
                    gateScene(R"(
                      {"name": "Crate", "position": [0, 0, -4], "components": [
                        {"type": "RigidBody", "useGravity": false}, {"type": "BoxCollider"},
                        {"type": "PhProbe", "label": "crate"}, {"type": "PhProbe", "label": "crate2"}]})"),
                    20,
                    onFrame(1,
                            [](PhysicsTest& t) {
                              t.rigid("Crate").setVelocity({0, 0, 30});
                            }),
                    {{"crate2:enter:Gate", "crate:enter:Gate", "gate:enter:Crate"},
                     {"crate2:exit:Gate", "crate:exit:Gate", "gate:exit:Crate"}}},
        TriggerCase{"TriggerAndStaticCollidersWithoutAnyBody",
                    gateScene(R"(
                      {"name": "Post", "components": [{"type": "BoxCollider"}, {"type": "PhProbe", "label": "post"}]},
                      {"name": "Patch", "components": [{"type": "BoxCollider", "solid": false},
                                                       {"type": "PhProbe", "label": "patch"}]})"),
                    5,
                    nullptr,
                    {}},
        TriggerCase{"TriggerOnKinematicBodyPassesStaticSensor",
                    R"({"objects": [
                      {"name": "Plow", "position": [0, 0, -3], "components": [
                        {"type": "RigidBody", "isKinematic": true}, {"type": "BoxCollider", "isTrigger": true},
                        {"type": "PhProbe", "label": "plow"}]},
                      {"name": "Tile", "components": [{"type": "BoxCollider", "solid": false},
                                                      {"type": "PhProbe", "label": "tile"}]}]})",
                    14,
                    everyFrameMove("Plow"),
                    {{"plow:enter:Tile", "tile:enter:Plow"}, {"plow:exit:Tile", "tile:exit:Plow"}}},
        // Both colliders move with bodies: each finds the other, and they are still one pair.
        TriggerCase{"TriggerOnKinematicBodyPassesDynamicBody",
                    R"({"objects": [
                      {"name": "Plow", "position": [0, 0, -3], "components": [
                        {"type": "RigidBody", "isKinematic": true}, {"type": "BoxCollider", "isTrigger": true},
                        {"type": "PhProbe", "label": "plow"}]},
                      {"name": "Crate", "components": [{"type": "RigidBody", "useGravity": false},
                        {"type": "BoxCollider"}, {"type": "PhProbe", "label": "crate"}]}]})",
                    14,
                    everyFrameMove("Plow"),
                    {{"crate:enter:Plow", "plow:enter:Crate"}, {"crate:exit:Plow", "plow:exit:Crate"}}},
        TriggerCase{"ChildColliderMovesWithItsBodyAndTellsBothObjects",
                    R"({"objects": [
                      {"name": "Cart", "components": [{"type": "RigidBody", "isKinematic": true},
                                                      {"type": "PhProbe", "label": "cart"}],
                       "children": [{"name": "Blade", "position": [0, 0, 3], "components": [
                         {"type": "BoxCollider", "isTrigger": true}, {"type": "PhProbe", "label": "blade"}]}]},
                      {"name": "Tile", "position": [0, 0, 6], "components": [
                        {"type": "BoxCollider", "solid": false}, {"type": "PhProbe", "label": "tile"}]}]})",
                    12,
                    everyFrameMove("Cart"),
                    {{"blade:enter:Tile", "cart:enter:Tile", "tile:enter:Blade"},
                     {"blade:exit:Tile", "cart:exit:Tile", "tile:exit:Blade"}}},
        TriggerCase{"BodyColliderDisabledInsideLeavesSilentlyAndReentersOnEnable",
                    crateInside,
                    9,
                    [](PhysicsTest& t, int f) {
                      if (f == 3) t.collider("Crate").setEnabled(false);
                      if (f == 7) t.collider("Crate").setEnabled(true);
                    },
                    {crateEnters, crateEnters}},
        TriggerCase{"TriggerDisabledAroundBodyLeavesSilentlyAndReentersOnEnable",
                    crateInside,
                    9,
                    [](PhysicsTest& t, int f) {
                      if (f == 3) t.collider("Gate").setEnabled(false);
                      if (f == 7) t.collider("Gate").setEnabled(true);
                    },
                    {crateEnters, crateEnters}},
        TriggerCase{"BodyObjectDeactivatedInsideLeavesSilentlyAndReentersOnActivation",
                    crateInside,
                    9,
                    [](PhysicsTest& t, int f) {
                      if (f == 3) t.at("Crate").setActive(false);
                      if (f == 7) t.at("Crate").setActive(true);
                    },
                    {crateEnters, crateEnters}},
        TriggerCase{"TriggerObjectDeactivatedAroundBodyLeavesSilently",
                    crateInside,
                    6,
                    onFrame(3, [](PhysicsTest& t) { t.at("Gate").setActive(false); }),
                    {crateEnters}},
        TriggerCase{"BodyObjectDestroyedInsideLeavesSilently",
                    crateInside,
                    6,
                    onFrame(3, [](PhysicsTest& t) { t.engine.destroy(t.at("Crate")); }),
                    {crateEnters}},
        TriggerCase{"TriggerObjectDestroyedAroundBodyLeavesSilently",
                    crateInside,
                    6,
                    onFrame(3, [](PhysicsTest& t) { t.engine.destroy(t.at("Gate")); }),
                    {crateEnters}},
        // Switched off before any step and on again later: the statics waiting for their tree
        // must keep track of which of them are still on.
        TriggerCase{"StaticTriggerSwitchedOffBeforeTheFirstStep",
                    gateScene(R"(
                      {"name": "Gate2", "components": [{"type": "BoxCollider", "size": [2, 2, 2], "isTrigger": true},
                                                       {"type": "PhProbe", "label": "gate2"}]},
                      {"name": "Gate3", "components": [{"type": "BoxCollider", "size": [2, 2, 2], "isTrigger": true},
                                                       {"type": "PhProbe", "label": "gate3"}]},
                      {"name": "Crate", "components": [{"type": "RigidBody", "isKinematic": true},
                        {"type": "BoxCollider"}, {"type": "PhProbe", "label": "crate"}]})"),
                    5,
                    [](PhysicsTest& t, int f) {
                      if (f == 1) t.collider("Gate").setEnabled(false);
                      if (f == 1) t.collider("Gate3").setEnabled(false);
                      if (f == 3) t.collider("Gate").setEnabled(true);
                    },
                    {{"crate:enter:Gate2", "gate2:enter:Crate"}, crateEnters}},
        TriggerCase{"StaticColliderBecomesTriggerAroundBody",
                    R"({"objects": [
                      {"name": "Post", "components": [{"type": "BoxCollider", "size": [2, 2, 2], "solid": false},
                                                      {"type": "PhProbe", "label": "post"}]},
                      {"name": "Crate", "components": [{"type": "RigidBody", "isKinematic": true},
                        {"type": "BoxCollider"}, {"type": "PhProbe", "label": "crate"}]}]})",
                    6,
                    onFrame(4, [](PhysicsTest& t) { t.collider("Post").setTrigger(true); }),
                    {{"crate:enter:Post", "post:enter:Crate"}}},
        TriggerCase{"BodyColliderBecomesTriggerInsideSolidStatic",
                    R"({"objects": [
                      {"name": "Post", "components": [{"type": "BoxCollider", "size": [2, 2, 2]},
                                                      {"type": "PhProbe", "label": "post"}]},
                      {"name": "Crate", "components": [{"type": "RigidBody", "isKinematic": true},
                        {"type": "BoxCollider"}, {"type": "PhProbe", "label": "crate"}]}]})",
                    6,
                    onFrame(4, [](PhysicsTest& t) { t.collider("Crate").setTrigger(true); }),
                    {{"crate:enter:Post", "post:enter:Crate"}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct LeaveCase {
  const char* name;
  std::function<void(PhysicsTest&)> leave;
};
void PrintTo(const LeaveCase& c, std::ostream* os) { *os << c.name; }

class Leaving : public PhysicsTest, public ::testing::WithParamInterface<LeaveCase> {};

// Whatever order its components come in, a collider that goes takes its contacts with it.
TEST_P(Leaving, DropsTheContactAtOnce) {
  load(crateInside);
  frames(1);
  ASSERT_EQ(physics().contactCount(), 1u);
  GetParam().leave(*this);
  EXPECT_EQ(physics().contactCount(), 0u);
  EXPECT_THAT(frameEvents(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Physics, Leaving,
    ::testing::Values(LeaveCase{"BodyColliderDisabled", [](PhysicsTest& t) { t.collider("Crate").setEnabled(false); }},
                      LeaveCase{"BodyObjectDeactivated", [](PhysicsTest& t) { t.at("Crate").setActive(false); }},
                      LeaveCase{"BodyObjectDestroyed", [](PhysicsTest& t) { t.engine.destroy(t.at("Crate")); }},
                      LeaveCase{"TriggerObjectDeactivated", [](PhysicsTest& t) { t.at("Gate").setActive(false); }},
                      LeaveCase{"TriggerObjectDestroyed", [](PhysicsTest& t) { t.engine.destroy(t.at("Gate")); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, TriggerEventsArriveAfterStartAndBeforeUpdate) {
  load(crateInside);
  trace.clear();
  engine.step(1.0 / 60);
  auto firstOf = [](auto pred) { return std::find_if(trace.begin(), trace.end(), pred) - trace.begin(); };
  auto lastOf = [](auto pred) { return trace.rend() - std::find_if(trace.rbegin(), trace.rend(), pred) - 1; };
  auto isStart = [](const std::string& e) { return e.ends_with(":start"); };
  auto isUpdate = [](const std::string& e) { return e.ends_with(":update"); };
  ASSERT_EQ(std::count_if(trace.begin(), trace.end(), isEvent), 2) << ::testing::PrintToString(trace);
  EXPECT_LT(lastOf(isStart), firstOf(isEvent));
  EXPECT_LT(lastOf(isEvent), firstOf(isUpdate));
}

// The crate reaches two triggers in one step and leaves at the first enter: the other pair
// is gone with it, so nobody hears of it.
TEST_F(PhysicsTest, ColliderDisabledByAnEventGetsNoMoreEventsFromThatStep) {
  load(R"({"objects": [
    {"name": "Left", "position": [-0.6, 0, 0], "components": [{"type": "BoxCollider", "isTrigger": true},
                                                              {"type": "PhProbe", "label": "left"}]},
    {"name": "Right", "position": [0.6, 0, 0], "components": [{"type": "BoxCollider", "isTrigger": true},
                                                              {"type": "PhProbe", "label": "right"}]},
    {"name": "Crate", "position": [0, 0, -3], "components": [{"type": "RigidBody", "isKinematic": true},
      {"type": "BoxCollider"}, {"type": "PhProbe", "label": "crate"}]}]})");
  actions["crate:enter"] = [&](Collider&) { collider("Crate").setEnabled(false); };
  std::vector<std::string> events;
  for (int f = 0; f < 10; ++f) {
    moveBy("Crate", {0, 0, 0.5f});
    auto e = frameEvents();
    events.insert(events.end(), e.begin(), e.end());
  }
  // Whichever pair came first reaches both its objects; the other reaches nobody.
  EXPECT_THAT(events, AnyOf(ElementsAre("crate:enter:Left", "left:enter:Crate"),
                            ElementsAre("crate:enter:Right", "right:enter:Crate")));
}

// ---- the clock

TEST_F(PhysicsTest, TimeScaleZeroStopsStepsMotionAndEvents) {
  load(gateScene(R"({"name": "Crate", "position": [0, 0, -4], "components": [
    {"type": "RigidBody", "useGravity": false}, {"type": "BoxCollider"}, {"type": "PhProbe", "label": "crate"}]})"));
  frames(1);
  rigid("Crate").setVelocity({0, 0, 30});
  engine.setTimeScale(0);
  uint64_t steps = physics().steps();
  for (int f = 0; f < 30; ++f) EXPECT_THAT(frameEvents(), IsEmpty());
  EXPECT_EQ(physics().steps(), steps);
  EXPECT_EQ(position("Crate"), glm::vec3(0, 0, -4));

  engine.setTimeScale(1);
  int withEvents = 0;
  for (int f = 0; f < 30; ++f) withEvents += !frameEvents().empty();
  EXPECT_EQ(withEvents, 2);  // the velocity survived the pause: it went in and out
}

struct ClockCase {
  const char* name;
  double frameTime;  // s of real time
  float timeScale;
  int frames;
  uint64_t steps;
};
void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.name; }

class FixedStep : public PhysicsTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(FixedStep, StepsFollowScaledTimeInFixedSteps) {
  const ClockCase& c = GetParam();
  load(crateInside);
  engine.setTimeScale(c.timeScale);
  std::vector<uint64_t> perFrame;
  for (int f = 0; f < c.frames; ++f) {
    uint64_t before = physics().steps();
    engine.step(c.frameTime);
    perFrame.push_back(physics().steps() - before);
  }
  EXPECT_EQ(physics().steps(), c.steps);
  if (c.frameTime == 1.0 / 60 && c.timeScale == 1) {
    EXPECT_EQ(std::count(perFrame.begin(), perFrame.end(), 1u), c.frames) << "one step in every frame";
  }
}

INSTANTIATE_TEST_SUITE_P(Physics, FixedStep,
                         ::testing::Values(ClockCase{"SixtiethFrames", 1.0 / 60, 1, 600, 600},
                                           ClockCase{"ThirtiethFrames", 1.0 / 30, 1, 300, 600},
                                           ClockCase{"HundredTwentiethFrames", 1.0 / 120, 1, 1200, 600},
                                           ClockCase{"HalfSpeed", 1.0 / 60, 0.5f, 1200, 600},
                                           ClockCase{"Stopped", 1.0 / 60, 0, 600, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- rigid bodies

// A crate in mid-air, a ram to its left, and a floor well below both.
const char* freezeScene(bool gravity) {
  return gravity ? R"({"objects": [
    {"name": "Crate", "position": [0, 5, 0], "components": [{"type": "RigidBody"}, {"type": "BoxCollider"}]}]})"
                 : R"({"objects": [
    {"name": "Crate", "position": [0, 5, 0], "components": [{"type": "RigidBody", "useGravity": false},
                                                           {"type": "BoxCollider"}]},
    {"name": "Ram", "position": [-3, 5, 0], "components": [{"type": "RigidBody", "useGravity": false, "mass": 5},
                                                          {"type": "BoxCollider"}]}]})";
}

struct PushCase {
  const char* name;
  bool gravity;
  std::function<void(PhysicsTest&)> push;  // what tries to move the crate
};
void PrintTo(const PushCase& c, std::ostream* os) { *os << c.name; }

class Freeze : public PhysicsTest, public ::testing::WithParamInterface<PushCase> {};

TEST_P(Freeze, HoldsTheBodyStillUntilReleased) {
  const PushCase& c = GetParam();
  load(freezeScene(c.gravity));
  frames(1);
  const glm::vec3 start = position("Crate");
  const glm::quat turn = at("Crate").transform().rotation();

  rigid("Crate").freezeAll();
  c.push(*this);
  frames(60);
  EXPECT_LT(glm::length(position("Crate") - start), 1e-4f);
  EXPECT_GT(std::abs(glm::dot(at("Crate").transform().rotation(), turn)), 1.0f - 1e-6f);
  EXPECT_TRUE(rigid("Crate").frozen());

  rigid("Crate").releaseAll();
  c.push(*this);
  frames(60);
  EXPECT_GT(glm::length(position("Crate") - start), 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Physics, Freeze,
                         ::testing::Values(PushCase{"Velocity", false,
                                                    [](PhysicsTest& t) {
                                                      t.rigid("Crate").setVelocity({3, 0, 0});
                                                    }},
                                           PushCase{"Impulse", false,
                                                    [](PhysicsTest& t) {
                                                      t.rigid("Crate").addImpulse({3, 0, 0});
                                                    }},
                                           PushCase{"AngularVelocityAndImpulse", false,
                                                    [](PhysicsTest& t) {
                                                      t.rigid("Crate").setAngularVelocity({0, 5, 0});
                                                      t.rigid("Crate").addImpulse({0, 0, 3});
                                                    }},
                                           PushCase{"PushedByMovingBody", false,
                                                    [](PhysicsTest& t) {
                                                      t.at("Ram").transform().setPosition({-3, 5, 0});
                                                      t.rigid("Ram").setVelocity({8, 0, 0});
                                                    }},
                                           PushCase{"Gravity", true, [](PhysicsTest&) {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, GravityDropsABodyOntoASolidFloorWhereItRests) {
  load(R"({"objects": [
    {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [20, 1, 20]}]},
    {"name": "Crate", "position": [0, 3, 0], "components": [{"type": "RigidBody"}, {"type": "BoxCollider"}]}]})");
  frames(30);
  EXPECT_LT(position("Crate").y, 2.0f) << "falls";
  frames(150);
  EXPECT_NEAR(position("Crate").y, 0.5f, 0.05f);
  EXPECT_LT(glm::length(rigid("Crate").velocity()), 0.05f);
  frames(60);
  EXPECT_NEAR(position("Crate").y, 0.5f, 0.05f) << "stays on it";
}

TEST_F(PhysicsTest, KinematicBodyMovedByTheGamePushesADynamicBodyAhead) {
  load(R"({"objects": [
    {"name": "Blade", "position": [-3, 0, 0], "components": [{"type": "RigidBody", "isKinematic": true},
                                                            {"type": "BoxCollider"}]},
    {"name": "Crate", "components": [{"type": "RigidBody", "useGravity": false}, {"type": "BoxCollider"}]}]})");
  for (int f = 0; f < 30; ++f) {
    moveBy("Blade", {0.1f, 0, 0});  // 6 m/s
    frames(1);
    ASSERT_GT(position("Crate").x - position("Blade").x, 1 - 0.03f) << "frame " << f << ": pushed through";
  }
  EXPECT_NEAR(position("Blade").x, 0, 1e-4f) << "not pushed back";
  EXPECT_GT(position("Crate").x, 1.0f);
}

// Its speed comes from where it was: one that has not moved pushes nothing, even in its first step.
TEST_F(PhysicsTest, KinematicBodyStandingStillPushesNothing) {
  load(R"({"objects": [
    {"name": "Blade", "position": [20, 0, 0], "components": [{"type": "RigidBody", "isKinematic": true},
                                                            {"type": "BoxCollider", "size": [4, 1, 4]}]},
    {"name": "Crate", "position": [22.5, 0, 0], "components": [{"type": "RigidBody", "useGravity": false},
                                                               {"type": "BoxCollider"}]}]})");
  frames(30);
  EXPECT_LT(glm::length(rigid("Blade").velocity()), 1e-3f);
  EXPECT_NEAR(position("Crate").x, 22.5f, 0.1f);
}

// With nothing dynamic the solver has nothing to do and is skipped, but a kinematic body still
// has the speed its moves give it; a dynamic body brings the solver back.
TEST_F(PhysicsTest, SolverRunsOnlyWhileSomethingIsDynamic) {
  load(R"({"objects": [
    {"name": "Blade", "components": [{"type": "RigidBody", "isKinematic": true}, {"type": "BoxCollider"}]},
    {"name": "Crate", "active": false, "position": [5, 0, 0], "components": [
      {"type": "RigidBody", "useGravity": false}, {"type": "BoxCollider"}]}]})");
  for (int f = 0; f < 10; ++f) {
    moveBy("Blade", {0, 0, 0.1f});
    frames(1);
  }
  EXPECT_EQ(physics().solverSteps(), 0u);
  EXPECT_NEAR(rigid("Blade").velocity().z, 6.0f, 0.01f);
  frames(1);
  EXPECT_LT(glm::length(rigid("Blade").velocity()), 1e-3f) << "standing still";
  at("Crate").setActive(true);
  frames(5);
  EXPECT_EQ(physics().solverSteps(), 5u);
}

TEST_F(PhysicsTest, VelocityFromTheSceneFileSetsTheBodyGoing) {
  load(R"({"objects": [{"name": "Crate", "components": [
    {"type": "RigidBody", "useGravity": false, "velocity": [0, 0, 6]}, {"type": "BoxCollider"}]}]})");
  frames(60);
  EXPECT_NEAR(position("Crate").z, 6, 0.05f);
}

// ---- character bodies

// A floor 10 m square with its top at y = 0, a wall whose face is at x = 2, and a walker.
const char* walkerScene = R"({"objects": [
  {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [10, 1, 10]}]},
  {"name": "Wall", "position": [2.5, 1, 0], "components": [{"type": "BoxCollider", "size": [1, 4, 10]}]},
  {"name": "Walker", "position": [0, 0.05, 0], "components": [
    {"type": "CharacterBody"}, {"type": "BoxCollider", "size": [0.6, 1.8, 0.6], "center": [0, 0.9, 0]}]}]})";

TEST_F(PhysicsTest, CharacterStandsOnTheFloorAndFallsOnceWalkedOffItsEdge) {
  load(walkerScene);
  frames(1);
  CharacterBody& walker = character("Walker");
  walker.move({0, -0.5f, 0});
  EXPECT_TRUE(walker.isGrounded());
  EXPECT_NEAR(position("Walker").y, walker.skin, 0.01f) << "lands on the floor's top";

  walker.move({0, 0, -3});
  EXPECT_TRUE(walker.isGrounded());
  EXPECT_NEAR(position("Walker").z, -3, 1e-3f) << "walking over the floor is not blocked by it";

  walker.move({0, 0, -2.5f});  // now wholly 0.2 m past the floor's edge
  EXPECT_FALSE(walker.isGrounded());
  walker.move({0, -1, 0});
  EXPECT_NEAR(position("Walker").y, walker.skin - 1, 1e-3f);
  EXPECT_FALSE(walker.isGrounded());
}

struct WallCase {
  const char* name;
  glm::vec3 delta;
  glm::vec3 expected;  // where the walker ends, from (0, skin, 0)
  float tolerance;     // m
};
void PrintTo(const WallCase& c, std::ostream* os) { *os << c.name; }

class CharacterAtWall : public PhysicsTest, public ::testing::WithParamInterface<WallCase> {};

TEST_P(CharacterAtWall, StopsAtItAndSlidesAlong) {
  const WallCase& c = GetParam();
  load(walkerScene);
  frames(1);
  CharacterBody& walker = character("Walker");
  walker.move({0, -0.5f, 0});
  walker.move(c.delta);
  glm::vec3 p = position("Walker") - glm::vec3(0, walker.skin, 0);
  EXPECT_NEAR(p.x, c.expected.x, c.tolerance);
  EXPECT_NEAR(p.y, c.expected.y, 0.01f);
  EXPECT_NEAR(p.z, c.expected.z, c.tolerance);
  EXPECT_LE(p.x + 0.3f, 2.0f) << "never inside the wall";
  EXPECT_TRUE(walker.isGrounded());
}

// The walker's face is 0.3 m from its centre, so it stops with its centre just short of 1.7.
INSTANTIATE_TEST_SUITE_P(Physics, CharacterAtWall,
                         ::testing::Values(WallCase{"StraightIn", {3, 0, 0}, {1.7f, 0, 0}, 0.05f},
                                           WallCase{"Glancing", {3, 0, 2}, {1.7f, 0, 2}, 0.05f},
                                           WallCase{"DownAndIn", {3, -0.5f, 1}, {1.7f, 0, 1}, 0.05f},
                                           WallCase{"Along", {0, 0, 4}, {0, 0, 4}, 1e-3f},
                                           WallCase{"AwayFromIt", {-3, 0, 0}, {-3, 0, 0}, 1e-3f}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- oriented boxes

glm::quat turn(glm::vec3 axis, float degrees) { return glm::angleAxis(glm::radians(degrees), axis); }

struct OverlapCase {
  const char* name;
  WorldBox a, b;
  bool overlaps;
};
void PrintTo(const OverlapCase& c, std::ostream* os) { *os << c.name; }

class BoxOverlap : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(BoxOverlap, AgreesBothWays) {
  const OverlapCase& c = GetParam();
  EXPECT_EQ(c.a.overlaps(c.b), c.overlaps);
  EXPECT_EQ(c.b.overlaps(c.a), c.overlaps);
}

const glm::vec3 unit{0.5f};
const glm::vec3 x{1, 0, 0}, y{0, 1, 0};
const glm::vec3 plank{2, 0.1f, 0.2f};
// A cube tipped onto a corner; its second axis points (0.5, 0.707, 0.5).
const glm::quat tipped = turn(y, 45) * turn(x, 45);
const glm::vec3 tippedUp = glm::mat3_cast(tipped)[1];

INSTANTIATE_TEST_SUITE_P(
    Physics, BoxOverlap,
    ::testing::Values(
        OverlapCase{"AlignedApart", box({}, unit), box({1.2f, 0, 0}, unit), false},
        OverlapCase{"AlignedFacesTouch", box({}, unit), box({1, 0, 0}, unit), true},
        OverlapCase{"AlignedOverlapping", box({}, unit), box({0.8f, 0.3f, -0.2f}, unit), true},
        OverlapCase{"AlignedApartOnOneAxisOnly", box({}, unit), box({0.2f, 1.05f, 0.2f}, unit), false},
        OverlapCase{"SameCentre", box({}, unit), box({}, {0.1f, 3, 0.1f}, turn(y, 30)), true},
        // A turned cube's edge reaches 0.707 m from its centre.
        OverlapCase{"TurnedEdgeReachesFace", box({}, unit), box({1.2f, 0, 0}, unit, turn(y, 45)), true},
        OverlapCase{"TurnedEdgeShortOfFace", box({}, unit), box({1.25f, 0, 0}, unit, turn(y, 45)), false},
        OverlapCase{"TurnedPlankEndInside", box({}, unit), box({2.032f, 0, -1}, plank, turn(y, 30)), true},
        OverlapCase{"TurnedPlankPassesCorner", box({}, unit), box({2.45f, 0, -1}, plank, turn(y, 30)), false},
        // Only the tipped cube's own face axis tells these apart: the aligned cube's corner
        // reaches 0.854 m along it.
        OverlapCase{"TippedFaceApartFromCorner", box({}, unit), box(tippedUp * 1.38f, unit, tipped), false},
        OverlapCase{"TippedFaceOnCorner", box({}, unit), box(tippedUp * 1.33f, unit, tipped), true},
        // Two ridges crossed at right angles: only the cross of their edges tells them apart.
        OverlapCase{"CrossedRidgesApart", box({}, unit, turn(x, 45)), box({0, 0, 1.45f}, unit, turn(y, 45)), false},
        OverlapCase{"CrossedRidgesMeet", box({}, unit, turn(x, 45)), box({0, 0, 1.38f}, unit, turn(y, 45)), true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, OverlapQueryFindsStaticAndMovingColliders) {
  load(R"({"objects": [
    {"name": "Tile", "components": [{"type": "BoxCollider", "solid": false}]},
    {"name": "Wall", "position": [2, 0, 0], "components": [{"type": "BoxCollider"}]},
    {"name": "Crate", "position": [0, 0, 2], "components": [{"type": "RigidBody", "isKinematic": true},
                                                           {"type": "BoxCollider"}]}]})");
  auto names = [&](glm::vec3 at) {
    std::vector<std::string> out;
    for (Collider* c : physics().overlap(box(at, glm::vec3(0.6f)))) out.push_back(c->gameObject().name());
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(names({0, 0, 0}), std::vector<std::string>{"Tile"}) << "before any step";
  frames(1);
  EXPECT_EQ(names({1, 0, 0}), (std::vector<std::string>{"Tile", "Wall"}));
  EXPECT_EQ(names({0, 0, 1}), (std::vector<std::string>{"Crate", "Tile"}));
  EXPECT_THAT(names({0, 5, 0}), IsEmpty());
}

// ---- colliders finding their bodies

// A cart's bed holds two colliders; the second one's object is switched on after `between`
// changes the cart. Each must move with the body it has above it at the time it comes on. The
// barrow's body comes first, so that the cart's colliders come on with a body in the world.
struct BodyCase {
  const char* name;
  bool cartBodyOnAtLoad;
  std::function<void(PhysicsTest&)> between;
  const char* firstMovesWith;  // the object whose body it moves with, "" for none; null: not asked
  const char* secondMovesWith;
};
void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

class ColliderBody : public PhysicsTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(ColliderBody, IsTheOneAboveItWhenItComesOn) {
  const BodyCase& c = GetParam();
  load(std::string(R"({"objects": [
    {"name": "Barrow", "components": [{"type": "RigidBody", "isKinematic": true}]},
    {"name": "Cart", "components": [{"type": "RigidBody", "isKinematic": true, "enabled": )") +
       (c.cartBodyOnAtLoad ? "true" : "false") + R"(}],
     "children": [{"name": "Bed", "children": [
       {"name": "A", "components": [{"type": "BoxCollider"}]},
       {"name": "B", "active": false, "components": [{"type": "BoxCollider"}]}]}]}]})");
  frames(1);
  BoxCollider& first = collider("Cart/Bed/A");
  GameObject& second = at("Cart/Bed/B");
  c.between(*this);
  second.setActive(true);
  auto bodyOf = [&](std::string_view name) { return name.empty() ? nullptr : &rigid(name); };
  if (c.firstMovesWith) EXPECT_EQ(first.body(), bodyOf(c.firstMovesWith));
  EXPECT_EQ(second.getComponent<BoxCollider>()->body(), bodyOf(c.secondMovesWith));
}

INSTANTIATE_TEST_SUITE_P(
    Physics, ColliderBody,
    ::testing::Values(BodyCase{"BodyOnThroughout", true, [](PhysicsTest&) {}, "Cart", "Cart"},
                      BodyCase{"BodyOffThroughout", false, [](PhysicsTest&) {}, "", ""},
                      BodyCase{"BodySwitchedOnBetween", false, [](PhysicsTest& t) { t.rigid("Cart").setEnabled(true); },
                               "Cart", "Cart"},
                      BodyCase{"BodySwitchedOffBetween", true,
                               [](PhysicsTest& t) { t.rigid("Cart").setEnabled(false); }, "", ""},
                      BodyCase{"BedMovedToTheBarrowBetween", true,
                               [](PhysicsTest& t) { t.at("Cart/Bed").setParent(&t.at("Barrow")); }, nullptr, "Barrow"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- handles

TEST_F(PhysicsTest, ColliderHandleIsFalseOnceItsObjectIsDestroyed) {
  load(crateInside);
  frames(1);
  Handle<BoxCollider> h(&collider("Crate"));
  Handle<RigidBody> body(&rigid("Crate"));
  ASSERT_TRUE(h);
  const size_t colliders = physics().colliderCount();
  engine.destroy(at("Crate"));
  EXPECT_FALSE(h);
  EXPECT_FALSE(body);
  frames(2);
  EXPECT_FALSE(h);
  EXPECT_EQ(physics().colliderCount(), colliders - 1);
  EXPECT_EQ(physics().contactCount(), 0u);
}

}  // namespace
}  // namespace wr
