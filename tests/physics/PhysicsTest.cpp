/*
 * Loads small scenes written as JSON, steps the engine and checks what the physics made of them:
 * trigger events, fixed steps, rigid bodies, walkers, sweeps and overlap queries. Probe components
 * in the scenes write their callbacks into the global trace, which the fixture clears before each
 * test and frameEvents clears before each frame it plays. Many suites are tables, where a row
 * holds a scene or a change as a function and one parameterised test plays it. The box overlap and
 * box sweep tables call the geometry directly and need no engine.
 */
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

// Global because the probes are made by the scene loader and have no link to the test that runs.
// PhProbe and PhLooker both append to it, in the order in which their callbacks run.
std::vector<std::string> trace;
// What a probe does right after it records "label:enter" or "label:exit".
std::map<std::string, std::function<void(Collider& other)>> actions;

// Records its lifecycle and the trigger events its object receives, as "label:enter:Other".
class PhProbe : public Component {
  WR_COMPONENT(PhProbe)
public:
  // Comes from the scene file. It names the receiving probe in the trace and forms the first half
  // of the key into actions, so two probes on one object need different labels to be told apart.
  std::string label;

  void start() override { trace.push_back(label + ":start"); }
  void update() override { trace.push_back(label + ":update"); }
  void onTriggerEnter(Collider& other) override { note("enter", other); }
  void onTriggerExit(Collider& other) override { note("exit", other); }

private:
  // Records first and acts second, so an event stays in the trace even when its action switches
  // the collider off. The line ends in the other object's name, not its label: the probe "gate"
  // meeting the object "Crate" gives "gate:enter:Crate".
  void note(const char* event, Collider& other) {
    trace.push_back(label + ":" + event + ":" + other.gameObject().name());
    // The key leaves out the other object, so an action for "crate:enter" runs for whatever the
    // crate enters. The lookup uses find because operator[] would insert an empty function, and
    // calling that throws.
    if (auto it = actions.find(label + ":" + event); it != actions.end()) it->second(other);
  }
};

// Without this registration the "label" in a scene's JSON would have no field to go to.
WR_REGISTER(PhProbe, t) { t.field("label", &PhProbe::label); }

// The colons on both sides keep ":start" and ":update" lines out, as those have nothing after the
// word.
bool isEvent(const std::string& e) {
  return e.find(":enter:") != std::string::npos || e.find(":exit:") != std::string::npos;
}

// The accessors dereference what getComponent returns, so the path must name an object that has
// such a component. Paths of nested objects are written with slashes, as in "Cart/Bed/A".
class PhysicsTest : public SceneFixture {
public:
  // Both globals outlive a test. An action left behind would be worse than an old trace line,
  // since it can hold a reference to the fixture of a test that has ended.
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
    // Clearing first limits the result to this one frame. Start and update lines are recorded too
    // and are dropped by the filter below, so callers that need the order of all callbacks read
    // the trace itself.
    trace.clear();
    engine.step(1.0 / 60);
    std::vector<std::string> out;
    std::copy_if(trace.begin(), trace.end(), std::back_inserter(out), isEvent);
    std::sort(out.begin(), out.end());
    return out;
  }
  // Unlike frameEvents this leaves the trace alone, so lines from these frames pile up until
  // something clears it.
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.step(1.0 / 60);
  }
};

// ---- trigger events

// A trigger gate at the origin, 2 m a side, and what the case puts around it.
std::string gateScene(const std::string& others) {
  // The gate's own entry ends in a comma, so `others` must hold at least one object, written
  // without the array's brackets. The gate is centred on the origin and so reaches 1 m each way.
  return R"({"objects": [
    {"name": "Gate", "components": [{"type": "BoxCollider", "size": [2, 2, 2], "isTrigger": true},
                                    {"type": "PhProbe", "label": "gate"}]},)" +
         others + "]}";
}
// A kinematic crate sitting inside the gate from the start.
const std::string crateInside = gateScene(R"(
    {"name": "Crate", "components": [{"type": "RigidBody", "isKinematic": true}, {"type": "BoxCollider"},
                                     {"type": "PhProbe", "label": "crate"}]})");
// Written in sorted order, because frameEvents sorts what it returns and the comparison is by
// position.
const std::vector<std::string> crateEnters = {"crate:enter:Gate", "gate:enter:Crate"};

// The scene is played for `frames` frames of 1/60 s each. Those after the last expected event
// matter too: they show that nothing further is reported.
struct TriggerCase {
  const char* name;
  std::string scene;
  int frames;
  std::function<void(PhysicsTest&, int frame)> before;  // runs before each frame, counted from 1
  // Frames without events leave no entry, so a row fixes which events share a frame and the order
  // of those frames, but not their numbers. An empty list means that no events may come at all.
  std::vector<std::vector<std::string>> expected;       // the events of each frame that has any
};
// GoogleTest finds this overload by the argument's type and prints the case's name in a failure
// instead of the struct's bytes.
void PrintTo(const TriggerCase& c, std::ostream* os) { *os << c.name; }

// Runs `what` before frame `when` only.
auto onFrame(int when, std::function<void(PhysicsTest&)> what) {
  // Captures by value, since the returned function is stored in the table and runs long after this
  // call has ended.
  return [=](PhysicsTest& t, int f) {
    if (f == when) what(t);
  };
}
// Moves the object at `path` 0.5 m along z before every frame.
auto everyFrameMove(const char* path) {
  // The copy holds the pointer and not the text, so `path` must outlive the table; a string
  // literal does.
  return [=](PhysicsTest& t, int) { t.moveBy(path, {0, 0, 0.5f}); };
}

// PhysicsTest is already a test fixture, so the parameter is added through WithParamInterface;
// TestWithParam would bring in a second test base.
class TriggerEvents : public PhysicsTest, public ::testing::WithParamInterface<TriggerCase> {};

TEST_P(TriggerEvents, AreReportedOncePerPairToEveryObjectInvolved) {
  const TriggerCase& c = GetParam();
  load(c.scene);
  std::vector<std::vector<std::string>> seen;
  for (int f = 1; f <= c.frames; ++f) {
    // A row that gives nullptr has an empty function here, and calling one throws.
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
                              // 30 m/s is 0.5 m a step. The crate's front starts at z = -3.5 and
                              // the gate begins at -1, so they meet after about 5 steps and part
                              // after about 11, well within 20 frames. The crate carries two
                              // probes and both are told, which makes three lines for each event.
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
                      // The crate has been inside since frame 1. Switching its collider off gives
                      // no exit line, and switching it on again counts as a new arrival, so the
                      // same pair of enters is expected twice with nothing between them.
                      if (f == 3) t.collider("Crate").setEnabled(false);
                      if (f == 7) t.collider("Crate").setEnabled(true);
                    },
                    {crateEnters, crateEnters}},
        TriggerCase{"TriggerDisabledAroundBodyLeavesSilentlyAndReentersOnEnable",
                    crateInside,
                    9,
                    [](PhysicsTest& t, int f) {
                      // The same as the case above from the other side: here the collider that
                      // goes is the trigger, which belongs to no body.
                      if (f == 3) t.collider("Gate").setEnabled(false);
                      if (f == 7) t.collider("Gate").setEnabled(true);
                    },
                    {crateEnters, crateEnters}},
        TriggerCase{"BodyObjectDeactivatedInsideLeavesSilentlyAndReentersOnActivation",
                    crateInside,
                    9,
                    [](PhysicsTest& t, int f) {
                      // Deactivating the object takes its body, collider and probe away together.
                      // The gate's probe stays on, so an exit, if one were sent, would still show
                      // in the trace.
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
                      // Of three gates in the same place only Gate2 is on for the first step, so
                      // it alone reports the crate. Gate comes back before frame 3 and reports
                      // then, while Gate3 stays off to the end and must not appear.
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

// One way for a side of the crate and gate pair to go; the test runs `leave` once, between two
// frames.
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
  // The crate inside the gate is one contact, although both objects hear of it. This has to hold
  // first, or the count of 0 below would prove nothing.
  ASSERT_EQ(physics().contactCount(), 1u);
  GetParam().leave(*this);
  // Checked before any further step: the contact must be gone when `leave` returns, not at the
  // next update. The frame that follows then shows that no exit is reported late.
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
  // Loading and stepping are kept apart so that the trace, cleared in between, holds one frame and
  // no more.
  load(crateInside);
  trace.clear();
  engine.step(1.0 / 60);
  // Gives an index into the trace, or the trace's size when nothing matches.
  auto firstOf = [](auto pred) { return std::find_if(trace.begin(), trace.end(), pred) - trace.begin(); };
  // Searches from the back and turns the result into a forward index: a match in the last of n
  // lines gives n - 0 - 1. With no match it gives -1.
  auto lastOf = [](auto pred) { return trace.rend() - std::find_if(trace.rbegin(), trace.rend(), pred) - 1; };
  auto isStart = [](const std::string& e) { return e.ends_with(":start"); };
  auto isUpdate = [](const std::string& e) { return e.ends_with(":update"); };
  // Asserted first because both comparisons below would also hold with no events at all: the first
  // event would then lie at the trace's end and the last one at -1.
  ASSERT_EQ(std::count_if(trace.begin(), trace.end(), isEvent), 2) << ::testing::PrintToString(trace);
  EXPECT_LT(lastOf(isStart), firstOf(isEvent));
  EXPECT_LT(lastOf(isEvent), firstOf(isUpdate));
}

// The crate reaches two triggers in one step and leaves at the first enter: the other pair
// is gone with it, so nobody hears of it.
TEST_F(PhysicsTest, ColliderDisabledByAnEventGetsNoMoreEventsFromThatStep) {
  // The gates cover x from -1.1 to -0.1 and from 0.1 to 1.1, and the crate covers -0.5 to 0.5. All
  // share the same depth along z, so the crate reaches both gates in the same step.
  load(R"({"objects": [
    {"name": "Left", "position": [-0.6, 0, 0], "components": [{"type": "BoxCollider", "isTrigger": true},
                                                              {"type": "PhProbe", "label": "left"}]},
    {"name": "Right", "position": [0.6, 0, 0], "components": [{"type": "BoxCollider", "isTrigger": true},
                                                              {"type": "PhProbe", "label": "right"}]},
    {"name": "Crate", "position": [0, 0, -3], "components": [{"type": "RigidBody", "isKinematic": true},
      {"type": "BoxCollider"}, {"type": "PhProbe", "label": "crate"}]}]})");
  // Runs inside the crate's own trigger callback, while the events of that step are still being
  // handed out. The probe has recorded its line by then, so the pair that set this off stays in
  // the trace.
  actions["crate:enter"] = [&](Collider&) { collider("Crate").setEnabled(false); };
  std::vector<std::string> events;
  // Ten moves take the crate from z = -3 to z = 2, beyond both gates. A contact that survived the
  // switch would therefore also show up here as an exit.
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
  // One frame at normal speed lets the scene start before the clock is stopped.
  frames(1);
  // Set before the pause on purpose: the last check of this test needs a speed that was given
  // earlier and not used yet.
  rigid("Crate").setVelocity({0, 0, 30});
  engine.setTimeScale(0);
  uint64_t steps = physics().steps();
  for (int f = 0; f < 30; ++f) EXPECT_THAT(frameEvents(), IsEmpty());
  EXPECT_EQ(physics().steps(), steps);
  // Exact equality is right here, because no step has run that could have rounded the position.
  EXPECT_EQ(position("Crate"), glm::vec3(0, 0, -4));

  engine.setTimeScale(1);
  int withEvents = 0;
  for (int f = 0; f < 30; ++f) withEvents += !frameEvents().empty();
  // 30 frames at 0.5 m each take the crate from z = -4 to z = 11, right through the gate. One
  // frame holds the enters and one the exits.
  EXPECT_EQ(withEvents, 2);  // the velocity survived the pause: it went in and out
}

// The expected steps are frames times frameTime times timeScale times 60. For half speed that is
// 1200 / 60 * 0.5 * 60 = 600.
struct ClockCase {
  const char* name;
  double frameTime;  // s of real time
  float timeScale;
  int frames;
  // Total over all frames. How the steps are spread differs between rows: about two in each frame
  // of 1/30 s, and about one in every second frame of 1/120 s.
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
    // Kept for each frame because a total can hide an uneven spread, such as no step in one frame
    // and two in the next.
    perFrame.push_back(physics().steps() - before);
  }
  EXPECT_EQ(physics().steps(), c.steps);
  // Comparing doubles with == works since the rows spell the value as the same expression, 1.0 /
  // 60. In these frames rounding in the accumulated time must not make a step slip into the next
  // frame.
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
  // With gravity the crate is alone, so gravity is all that acts on it. The ram comes with the
  // scene without gravity, where nothing falls while it crosses to the crate.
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
  // Called twice in a test, first on the frozen crate and then on the released one, so it must not
  // rely on things being where the scene put them.
  std::function<void(PhysicsTest&)> push;  // what tries to move the crate
};
void PrintTo(const PushCase& c, std::ostream* os) { *os << c.name; }

class Freeze : public PhysicsTest, public ::testing::WithParamInterface<PushCase> {};

TEST_P(Freeze, HoldsTheBodyStillUntilReleased) {
  const PushCase& c = GetParam();
  load(freezeScene(c.gravity));
  // The start pose is taken after one frame. In the gravity case the crate has begun to fall by
  // then, so the freeze also has to stop a body that is already moving.
  frames(1);
  const glm::vec3 start = position("Crate");
  const glm::quat turn = at("Crate").transform().rotation();

  // From here to releaseAll the crate must ignore speed set directly, impulses, the ram and
  // gravity alike.
  rigid("Crate").freezeAll();
  c.push(*this);
  frames(60);
  EXPECT_LT(glm::length(position("Crate") - start), 1e-4f);
  // A quaternion and its negative are the same turn, hence the absolute value. The limit of 1 -
  // 1e-6 lets through a turn of about 0.003 rad.
  EXPECT_GT(std::abs(glm::dot(at("Crate").transform().rotation(), turn)), 1.0f - 1e-6f);
  EXPECT_TRUE(rigid("Crate").frozen());

  rigid("Crate").releaseAll();
  // The same push as before, so that the freeze is the only difference between the halves. It
  // shows that the first half passed because the crate was held and not because the push was too
  // weak.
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
                                                      // Puts the ram back, as it may have bounced off the
                                                      // frozen crate in the first half. Its face starts 2
                                                      // m from the crate's and closes in at 8 m/s, so it
                                                      // arrives after about 15 of the 60 frames.
                                                      t.at("Ram").transform().setPosition({-3, 5, 0});
                                                      t.rigid("Ram").setVelocity({8, 0, 0});
                                                    }},
                                           PushCase{"Gravity", true, [](PhysicsTest&) {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Checked at three moments: on the way down, at rest, and a second later, when a body that sinks
// slowly into the floor would have left the tolerance.
TEST_F(PhysicsTest, GravityDropsABodyOntoASolidFloorWhereItRests) {
  load(R"({"objects": [
    {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [20, 1, 20]}]},
    {"name": "Crate", "position": [0, 3, 0], "components": [{"type": "RigidBody"}, {"type": "BoxCollider"}]}]})");
  // In half a second a body falls about 1.2 m under normal gravity, which takes the crate from 3 m
  // to roughly 1.8 m.
  frames(30);
  EXPECT_LT(position("Crate").y, 2.0f) << "falls";
  frames(150);
  // The floor is 1 m thick and centred at -0.5, so its top is at y = 0 and the crate's centre
  // rests half its height above that.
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
    // Moves the object's transform and gives no speed; the physics has to work out the speed from
    // the change of place, and the push comes from that.
    moveBy("Blade", {0.1f, 0, 0});  // 6 m/s
    frames(1);
    // Both boxes are 1 m wide, so their centres are 1 m apart when the faces touch. Less means
    // that one is inside the other; 0.03 m is allowed for the solver.
    ASSERT_GT(position("Crate").x - position("Blade").x, 1 - 0.03f) << "frame " << f << ": pushed through";
  }
  // 30 moves of 0.1 m from x = -3 end at 0. The crate must not shift a kinematic body, so what
  // remains is the rounding of the sum.
  EXPECT_NEAR(position("Blade").x, 0, 1e-4f) << "not pushed back";
  EXPECT_GT(position("Crate").x, 1.0f);
}

// Its speed comes from where it was: one that has not moved pushes nothing, even in its first step.
TEST_F(PhysicsTest, KinematicBodyStandingStillPushesNothing) {
  // The blade's face is at x = 22, touching the crate's, so any speed it had would reach the
  // crate. It also stands far from the origin: a speed counted from there would be 20 m in one
  // step, or 1200 m/s.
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
  // The crate starts inactive, so at first the kinematic blade is the one body in the world.
  load(R"({"objects": [
    {"name": "Blade", "components": [{"type": "RigidBody", "isKinematic": true}, {"type": "BoxCollider"}]},
    {"name": "Crate", "active": false, "position": [5, 0, 0], "components": [
      {"type": "RigidBody", "useGravity": false}, {"type": "BoxCollider"}]}]})");
  for (int f = 0; f < 10; ++f) {
    moveBy("Blade", {0, 0, 0.1f});
    frames(1);
  }
  EXPECT_EQ(physics().solverSteps(), 0u);
  // 0.1 m in 1/60 s is 6 m/s, worked out although the solver never ran.
  EXPECT_NEAR(rigid("Blade").velocity().z, 6.0f, 0.01f);
  // One frame without a move must bring the speed back to zero; the last one must not linger.
  frames(1);
  EXPECT_LT(glm::length(rigid("Blade").velocity()), 1e-3f) << "standing still";
  at("Crate").setActive(true);
  frames(5);
  // All five frames count: the crate has just come on and has not lain still long enough to be
  // left out.
  EXPECT_EQ(physics().solverSteps(), 5u);
}

// A crate dropped onto a floor comes to rest; once it has lain still the step leaves it out,
// and whatever moves it again (game code, a kinematic body, its floor taken away) wakes it.
const char* restingCrate = R"({"objects": [
  {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [20, 1, 20]}]},
  {"name": "Crate", "position": [0, 0.6, 0], "components": [{"type": "RigidBody"}, {"type": "BoxCollider"}]},
  {"name": "Blade", "position": [-6, 0.5, 0], "components": [{"type": "RigidBody", "isKinematic": true},
                                                            {"type": "BoxCollider"}]}]})";

struct WakeCase {
  const char* name;
  // May play frames itself, as the blade's case does; the test adds two more seconds after it.
  std::function<void(PhysicsTest&)> disturb;
  // The sign gives the direction, so -1 on an axis asks for at least 1 m towards the negative
  // side. A 0 means that the axis is not checked.
  glm::vec3 moved;  // at least this far, per axis where not 0, within two seconds
};
void PrintTo(const WakeCase& c, std::ostream* os) { *os << c.name; }

class SleepingBody : public PhysicsTest, public ::testing::WithParamInterface<WakeCase> {};

TEST_P(SleepingBody, StopsCostingStepsUntilSomethingMovesIt) {
  const WakeCase& c = GetParam();
  load(restingCrate);
  // Four seconds are enough for the crate to drop its 0.1 m, settle, and lie still long enough to
  // fall asleep.
  frames(240);
  const glm::vec3 rest = position("Crate");
  EXPECT_NEAR(rest.y, 0.5f, 0.02f) << "lies on the floor";
  // The counter is the test's evidence of sleep. The blade is kinematic and does not bring the
  // solver in by itself, so a count that stands still means the crate is left out.
  const uint64_t before = physics().solverSteps();
  frames(60);
  EXPECT_EQ(physics().solverSteps(), before) << "asleep, the step leaves it out";
  // Exact, not near: a body that is left out of the step must not drift by even one rounding.
  EXPECT_EQ(position("Crate"), rest);
  c.disturb(*this);
  frames(120);
  EXPECT_GT(physics().solverSteps(), before);
  const glm::vec3 moved = position("Crate") - rest;
  // Multiplying by the sign turns a move in the wanted direction into a positive number: -5.2 m
  // against an expected -5 becomes 5.2 >= 5, while a move the other way fails.
  for (int i = 0; i < 3; ++i)
    if (c.moved[i] != 0) EXPECT_GE(moved[i] * glm::sign(c.moved[i]), std::abs(c.moved[i])) << "axis " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Physics, SleepingBody,
    ::testing::Values(WakeCase{"GivenASpeed",
                               [](PhysicsTest& t) {
                                 t.rigid("Crate").setVelocity({3, 0, 0});
                               },
                               {1, 0, 0}},
                      WakeCase{"Pushed",
                               [](PhysicsTest& t) {
                                 t.rigid("Crate").addImpulse({0, 0, -5});
                               },
                               {0, 0, -1}},
                      WakeCase{"PlacedPastTheFloorsEdge",
                               [](PhysicsTest& t) {
                                 // The floor ends at x = 10, so the crate's centre comes to lie
                                 // 0.3 m past the edge and it tips off. The move goes through the
                                 // transform, so the physics has to notice it without a call on
                                 // the body.
                                 t.moveBy("Crate", {10.3f, 0, 0});
                               },
                               {0, -1, 0}},
                      WakeCase{"FloorTakenAway", [](PhysicsTest& t) { t.at("Floor").setActive(false); }, {0, -5, 0}},
                      // It was asleep when the gravity changed, and falls by the new one once woken.
                      WakeCase{"GravityTurnedUpwards",
                               [](PhysicsTest& t) {
                                 // Writes the world's gravity and touches no body, so the change
                                 // itself has to reach a crate that is asleep.
                                 t.physics().gravity = {0, 9.81f, 0};
                               },
                               {0, 5, 0}},
                      WakeCase{"ReachedByAKinematicBody",
                               [](PhysicsTest& t) {
                                 // The blade's face has 5 m to go to the crate at 0.1 m a frame,
                                 // so it arrives after about 50 frames. The last ten push the
                                 // crate about 1 m, well above the 0.3 m asked for.
                                 for (int f = 0; f < 60; ++f) {
                                   t.moveBy("Blade", {0.1f, 0, 0});
                                   t.frames(1);
                                 }
                               },
                               {0.3f, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, ASleepingBodyHeldAtRestStaysAsleep) {
  load(restingCrate);
  frames(240);
  const uint64_t before = physics().solverSteps();
  // The counterpart of the case that gives the sleeping crate a speed: a zero speed on a body at
  // rest changes nothing and must not wake it, or a caller that sets it every frame would keep the
  // solver running for good.
  for (int f = 0; f < 60; ++f) {
    rigid("Crate").setVelocity({0, 0, 0});  // as a parked vehicle's own update does
    rigid("Crate").setAngularVelocity({0, 0, 0});
    frames(1);
  }
  EXPECT_EQ(physics().solverSteps(), before);
}

TEST_F(PhysicsTest, VelocityFromTheSceneFileSetsTheBodyGoing) {
  load(R"({"objects": [{"name": "Crate", "components": [
    {"type": "RigidBody", "useGravity": false, "velocity": [0, 0, 6]}, {"type": "BoxCollider"}]}]})");
  frames(60);
  // One second at 6 m/s. No code sets a speed here, so it can only have come from the scene.
  EXPECT_NEAR(position("Crate").z, 6, 0.05f);
}

// ---- character bodies

// A floor 10 m square with its top at y = 0, a wall whose face is at x = 2, and a walker.
const char* walkerScene = R"({"objects": [
  {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [10, 1, 10]}]},
  {"name": "Wall", "position": [2.5, 1, 0], "components": [{"type": "BoxCollider", "size": [1, 4, 10]}]},
  {"name": "Walker", "position": [0, 0.05, 0], "components": [
    {"type": "CharacterBody"}, {"type": "BoxCollider", "size": [0.6, 1.8, 0.6], "center": [0, 0.9, 0]}]}]})";

// The walker's box is 1.8 m tall with its centre 0.9 m up, so the object's own position is at its
// feet. No frames run between the moves: each one takes effect, and renews isGrounded, before it
// returns.
TEST_F(PhysicsTest, CharacterStandsOnTheFloorAndFallsOnceWalkedOffItsEdge) {
  load(walkerScene);
  frames(1);
  CharacterBody& walker = character("Walker");
  // Asks for far more than the 0.05 m to the floor; the move is cut short, leaving the gap called
  // skin.
  walker.move({0, -0.5f, 0});
  EXPECT_TRUE(walker.isGrounded());
  EXPECT_NEAR(position("Walker").y, walker.skin, 0.01f) << "lands on the floor's top";

  walker.move({0, 0, -3});
  // A level move must not lose the ground, though nothing pressed the walker down in it.
  EXPECT_TRUE(walker.isGrounded());
  EXPECT_NEAR(position("Walker").z, -3, 1e-3f) << "walking over the floor is not blocked by it";

  walker.move({0, 0, -2.5f});  // now wholly 0.2 m past the floor's edge
  EXPECT_FALSE(walker.isGrounded());
  walker.move({0, -1, 0});
  // The whole metre is travelled, since nothing lies below any more; the height is counted from
  // the skin it stood at.
  EXPECT_NEAR(position("Walker").y, walker.skin - 1, 1e-3f);
  EXPECT_FALSE(walker.isGrounded());
}

struct WallCase {
  const char* name;
  glm::vec3 delta;
  // Height is measured from the standing height, so 0 means still on the floor, also for the move
  // that points downwards.
  glm::vec3 expected;  // where the walker ends, from (0, skin, 0)
  // Wider for the rows that end at the wall, where the walker stops a little short. Free moves
  // must arrive to the millimetre.
  float tolerance;     // m
};
void PrintTo(const WallCase& c, std::ostream* os) { *os << c.name; }

class CharacterAtWall : public PhysicsTest, public ::testing::WithParamInterface<WallCase> {};

TEST_P(CharacterAtWall, StopsAtItAndSlidesAlong) {
  const WallCase& c = GetParam();
  load(walkerScene);
  frames(1);
  CharacterBody& walker = character("Walker");
  // Lands first, so that all rows start from the same standing height and not from the 0.05 m at
  // which the scene places the walker.
  walker.move({0, -0.5f, 0});
  // A single move has to stop and slide. In "Glancing" the wall cuts x from 3 to about 1.7 while
  // the full 2 m along z remain; in "DownAndIn" the floor takes the drop as well and 1 m along z
  // remains.
  walker.move(c.delta);
  glm::vec3 p = position("Walker") - glm::vec3(0, walker.skin, 0);
  EXPECT_NEAR(p.x, c.expected.x, c.tolerance);
  EXPECT_NEAR(p.y, c.expected.y, 0.01f);
  EXPECT_NEAR(p.z, c.expected.z, c.tolerance);
  // Has no tolerance, unlike the checks above: ending short of the wall is allowed, ending past
  // its face is not.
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
  // Written as centre, half extents and an optional turn, in that order. Half extents mean that a
  // unit cube is given as 0.5.
  WorldBox a, b;
  bool overlaps;
};
void PrintTo(const OverlapCase& c, std::ostream* os) { *os << c.name; }

// Takes TestWithParam alone, as the test needs two boxes and neither an engine nor a scene.
class BoxOverlap : public ::testing::TestWithParam<OverlapCase> {};

// Asked both ways because the boxes play different parts in the call: a test that tried the face
// axes of just one box would pass in one direction and fail in the other.
TEST_P(BoxOverlap, AgreesBothWays) {
  const OverlapCase& c = GetParam();
  EXPECT_EQ(c.a.overlaps(c.b), c.overlaps);
  EXPECT_EQ(c.b.overlaps(c.a), c.overlaps);
}

// Half extents of a cube 1 m a side.
const glm::vec3 unit{0.5f};
const glm::vec3 x{1, 0, 0}, y{0, 1, 0};
// Half extents again: a plank 4 m long, 0.2 m high and 0.4 m deep.
const glm::vec3 plank{2, 0.1f, 0.2f};
// A cube tipped onto a corner; its second axis points (0.5, 0.707, 0.5).
const glm::quat tipped = turn(y, 45) * turn(x, 45);
// Column 1 of a rotation matrix is where the box's own y axis ends up. Placing the cube along this
// direction makes the distance along its face normal equal to the offset.
const glm::vec3 tippedUp = glm::mat3_cast(tipped)[1];

// The offsets lie just to either side of the limit. Tipped: 0.854 + 0.5 = 1.354, so 1.38 is apart
// and 1.33 overlaps. Crossed ridges: 0.707 twice is 1.414, so 1.45 is apart and 1.38 meets. The
// plank turned by 30 degrees ends 1.732 m along x and 1 m along z from its centre, which puts the
// first one's end at (0.3, 0, 0), inside the cube. Touching faces count as overlapping.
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

// ---- swept boxes

struct SweepCase {
  // The moving box keeps its turn and shifts by `delta` in a straight line, while the other stands
  // still. For a row without a hit, fraction and normal are fillers that the test does not read.
  const char* name;
  WorldBox moving;
  glm::vec3 delta;
  WorldBox fixed;
  bool hit;
  float fraction;  // of delta, when it hits
  glm::vec3 normal;
};
void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.name; }

class BoxSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(BoxSweep, FindsTheFirstContactAndItsNormal) {
  const SweepCase& c = GetParam();
  // A static function: it sees two boxes and no world, so triggers and solidity play no part here.
  Physics::SweepHit h = Physics::sweepBox(c.moving, c.delta, c.fixed);
  ASSERT_EQ(h.hit, c.hit);
  if (!c.hit) return;
  EXPECT_NEAR(h.fraction, c.fraction, 1e-4f);
  // The normal has unit length and points from the fixed box to the moving one: moving along +x
  // into a box gives (-1, 0, 0).
  EXPECT_NEAR(glm::length(h.normal), 1.0f, 1e-5f);
  EXPECT_NEAR(h.normal.x, c.normal.x, 1e-4f);
  EXPECT_NEAR(h.normal.y, c.normal.y, 1e-4f);
  EXPECT_NEAR(h.normal.z, c.normal.z, 1e-4f);
  // A little short of the contact found they are still apart.
  if (c.fraction == 0) return;
  // Rows that begin in contact have returned above, as one of them starts 0.01 m inside and would
  // still overlap after backing off by 1 mm.
  WorldBox before = c.moving;
  // Goes to the contact and then 1 mm out along the normal. A normal with the wrong sign would
  // push the box in instead, and the overlap check would catch it.
  before.center += c.delta * c.fraction + h.normal * 1e-3f;
  EXPECT_FALSE(before.overlaps(c.fixed)) << "a contact earlier than the first";
}

const float diagonal = 0.70710678f;  // half a unit cube's diagonal across a face
const glm::vec3 z{0, 0, 1};
const glm::quat ridge = turn(x, 45);                      // an edge along x points up and one along +z
// In the ridge pose a top corner leans from the vertical by atan(0.5 / 0.707) = 35.264 degrees,
// and this turn about z takes that out. The lowest corner is then half the cube's body diagonal,
// 0.866 m, below the centre.
const glm::quat cornerDown = turn(z, 35.26439f) * ridge;  // a body diagonal upright

// A fraction is the gap divided by the move. Head on, centres 2 m apart leave 1 m, half of the 2 m
// move. An edge leading by 0.707 leaves (1.5 - 0.707) / 2 = 0.396. Crossed ridges leave 1.45 -
// 1.414 = 0.036 of 0.1 m, or 0.358. The touching rows fix the rule for contact at the start:
// moving in is a hit at fraction 0, even from a little inside, while moving along the face or away
// is no hit, so a resting box can slide and leave.
INSTANTIATE_TEST_SUITE_P(
    Physics, BoxSweep,
    ::testing::Values(
        SweepCase{"HeadOn", box({}, unit), {2, 0, 0}, box({2, 0, 0}, unit), true, 0.5f, {-1, 0, 0}},
        SweepCase{"HeadOnOffCentre", box({}, unit), {0, 0, -4}, box({0.7f, 0.3f, -3}, unit), true, 0.5f, {0, 0, 1}},
        SweepCase{"Oblique", box({}, unit), {2, 0, 1}, box({2, 0, 1.5f}, {0.5f, 0.5f, 2}), true, 0.5f, {-1, 0, 0}},
        SweepCase{"TooShort", box({}, unit), {0.9f, 0, 0}, box({2, 0, 0}, unit), false, 0, {}},
        SweepCase{"PassesBeside", box({}, unit), {0, 0, 4}, box({1.01f, 0, 2}, unit), false, 0, {}},
        SweepCase{"GrazesAFaceAlongIt", box({}, unit), {0, 0, 4}, box({1, 0, 2}, unit), false, 0, {}},
        SweepCase{
            "SlidesOverAFloorItTouches", box({0, 0.5f, 0}, unit), {3, 0, 1}, box({0, -1, 0}, {5, 1, 5}), false, 0, {}},
        SweepCase{"MovesAway", box({}, unit), {-2, 0, 0}, box({1.5f, 0, 0}, unit), false, 0, {}},
        SweepCase{"LeavesAFaceItTouches", box({}, unit), {-2, 0.5f, 0}, box({1, 0, 0}, unit), false, 0, {}},
        SweepCase{"StartsTouchingAndMovesIn", box({}, unit), {1, 0, 0.5f}, box({1, 0, 0}, unit), true, 0, {-1, 0, 0}},
        SweepCase{"StartsALittleInsideAndMovesIn",
                  box({0, 0.49f, 0}, unit),
                  {0.5f, -1, 0},
                  box({0, -1, 0}, {5, 1, 5}),
                  true,
                  0,
                  {0, 1, 0}},
        SweepCase{"StartsALittleInsideAndMovesOut",
                  box({0, 0.49f, 0}, unit),
                  {0, 1, 0},
                  box({0, -1, 0}, {5, 1, 5}),
                  false,
                  0,
                  {}},
        // The turned cube's edge leads, 0.707 m ahead of its centre, and meets the face.
        SweepCase{"TurnedBoxEdgeFirst",
                  box({}, unit, turn(y, 45)),
                  {2, 0, 0},
                  box({2, 0, 0}, unit),
                  true,
                  (1.5f - diagonal) / 2,
                  {-1, 0, 0}},
        SweepCase{"OntoATurnedBoxsEdge",
                  box({}, unit),
                  {2, 0, 0},
                  box({2, 0, 0}, unit, turn(y, 45)),
                  true,
                  (1.5f - diagonal) / 2,
                  {-1, 0, 0}},
        SweepCase{"TurnedBoxGrazesPast",
                  box({}, unit, turn(y, 45)),
                  {0, 0, 4},
                  box({diagonal + 0.51f, 0, 2}, unit),
                  false,
                  0,
                  {}},
        // Turned alike, they meet face to face across their own third axis, (0.5, 0, 0.866).
        SweepCase{"TurnedBoxTurnedTarget",
                  box({}, unit, turn(y, 30)),
                  {0, 0, 4},
                  box({0, 0, 3}, unit, turn(y, 30)),
                  true,
                  (3 * 0.8660254f - 1) / (4 * 0.8660254f),
                  {-0.5f, 0, -0.8660254f}},
        // A cube tipped onto an edge and a corner, lowered onto a floor whose top is at y = 0.
        SweepCase{"TippedOntoAFloor",
                  box({0, 2, 0}, unit, ridge),
                  {0, -2, 0},
                  box({0, -1, 0}, {5, 1, 5}),
                  true,
                  (2 - diagonal) / 2,
                  {0, 1, 0}},
        SweepCase{"CornerDownOntoAFloor",
                  box({0, 2, 0}, unit, cornerDown),
                  {0, -2, 0},
                  box({0, -1, 0}, {5, 1, 5}),
                  true,
                  (2 - 0.8660254f) / 2,
                  {0, 1, 0}},
        // Two ridges crossed at right angles meet edge on edge, along the cross of the edges.
        SweepCase{"CrossedRidgesEdgeOnEdge",
                  box({}, unit, ridge),
                  {0, 0, 0.1f},
                  box({0, 0, 1.45f}, unit, turn(y, 45)),
                  true,
                  (1.45f - 2 * diagonal) / 0.1f,
                  {0, 0, -1}}),
    [](const auto& info) { return std::string(info.param.name); });

// A floor with its top at y = 0; a wall whose face is at x = 2; a kinematic crate whose face is
// at z = 2; and what a sweep passes through: a trigger, a collider that is not solid, another
// walker, and a wall switched off.
const char* sweepScene = R"({"objects": [
  {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [20, 1, 20]}]},
  {"name": "Wall", "position": [2.5, 1, 0], "components": [{"type": "BoxCollider", "size": [1, 4, 10]}]},
  {"name": "Crate", "position": [0, 0.5, 2.5], "components": [{"type": "RigidBody", "isKinematic": true},
                                                             {"type": "BoxCollider"}]},
  {"name": "Gate", "position": [-2, 0.5, 0], "components": [{"type": "BoxCollider", "isTrigger": true}]},
  {"name": "Tile", "position": [0, 0.5, -2], "components": [{"type": "BoxCollider", "solid": false}]},
  {"name": "Other", "position": [-2, 0.05, -2], "components": [{"type": "CharacterBody"},
                                                               {"type": "BoxCollider", "center": [0, 0.5, 0]}]},
  {"name": "Off", "active": false, "position": [0, 0.5, -5], "components": [{"type": "BoxCollider"}]}]})";

struct WorldSweepCase {
  const char* name;
  glm::vec3 delta;  // of a unit cube standing 0.1 m over the floor's middle
  bool hit;
  float fraction;
  glm::vec3 normal;
};
void PrintTo(const WorldSweepCase& c, std::ostream* os) { *os << c.name; }

class WorldSweep : public PhysicsTest, public ::testing::WithParamInterface<WorldSweepCase> {};

// The same sweep as in the table above, now against a loaded scene, so it also has to choose what
// counts as an obstacle and which of several comes first.
TEST_P(WorldSweep, MeetsSolidStaticsAndBodiesOnly) {
  const WorldSweepCase& c = GetParam();
  load(sweepScene);
  frames(1);
  // The cube belongs to no object in the scene, so nothing has to be left out as the sweeper
  // itself.
  Physics::SweepHit h = physics().sweep(box({0, 0.6f, 0}, unit), c.delta);
  ASSERT_EQ(h.hit, c.hit);
  if (!c.hit) return;
  EXPECT_NEAR(h.fraction, c.fraction, 1e-4f);
  EXPECT_NEAR(glm::distance(h.normal, c.normal), 0.0f, 1e-4f);
}

// The cube's side is 1.5 m from both the wall and the crate, hence 0.5 of a 3 m move. On the
// diagonal it has gone 1.5 m sideways when it is level with the crate's face, covering x from 1 to
// 2, and so misses the crate, which ends at 0.5. The last row sinks 0.05 m of the 0.1 m it stands
// above the floor, so the wall is all it meets.
INSTANTIATE_TEST_SUITE_P(Physics, WorldSweep,
                         ::testing::Values(WorldSweepCase{"DownOntoTheFloor", {0, -1, 0}, true, 0.1f, {0, 1, 0}},
                                           WorldSweepCase{"IntoTheWall", {3, 0, 0}, true, 0.5f, {-1, 0, 0}},
                                           WorldSweepCase{"IntoTheCrate", {0, 0, 3}, true, 0.5f, {0, 0, -1}},
                                           WorldSweepCase{"TheNearerOfTwo", {3, 0, 3}, true, 0.5f, {-1, 0, 0}},
                                           WorldSweepCase{"AlongTheFloor", {0, 0, -1.5f}, false, 0, {}},
                                           WorldSweepCase{"ThroughTriggerAndOtherWalker", {-3, 0, -3}, false, 0, {}},
                                           WorldSweepCase{"ThroughWhatIsNotSolid", {0, 0, -6}, false, 0, {}},
                                           WorldSweepCase{
                                               "DownAndIntoTheWall", {3, -0.05f, 0}, true, 0.5f, {-1, 0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Fixes when a change becomes visible to sweeps: a static switched on or off counts at once, a
// body moved by its transform counts after the next step.
TEST_F(PhysicsTest, SweepsMeetWallsSwitchedOnAndBodiesWhereTheyMoved) {
  load(sweepScene);
  frames(1);
  const WorldBox cube = box({0, 0.6f, 0}, unit);
  EXPECT_FALSE(physics().sweep(cube, {0, 0, -6}).hit);
  at("Off").setActive(true);
  // The wall's near face is at z = -4.5 and the cube's at -0.5, so 4 m of the 6 are free.
  EXPECT_NEAR(physics().sweep(cube, {0, 0, -6}).fraction, 4.0f / 6, 1e-4f) << "a wall switched on blocks at once";
  at("Wall").setActive(false);
  EXPECT_FALSE(physics().sweep(cube, {3, 0, 0}).hit) << "and one switched off no longer";
  moveBy("Crate", {0, 0, 1});
  // The crate's object has already moved, yet its face is still met at z = 2. Code that moves a
  // body and sweeps in the same frame sees the old place.
  EXPECT_NEAR(physics().sweep(cube, {0, 0, 3}).fraction, 0.5f, 1e-4f) << "a body is met where the last step left it";
  frames(1);
  // The step has carried the face on to z = 3, which leaves 2.5 m of the 3.
  EXPECT_NEAR(physics().sweep(cube, {0, 0, 3}).fraction, 2.5f / 3, 1e-4f);
}

// Walls on four sides, switched off and on in every order: each sweep meets the walls that are on,
// each at its own place, however the world's list of fixed boxes was reordered by the removals.
TEST_F(PhysicsTest, SweepsMeetEachWallStillOnAfterOthersGoOffAndComeBack) {
  load(R"({"objects": [
    {"name": "East", "position": [2.5, 0.6, 0], "components": [{"type": "BoxCollider", "size": [1, 4, 10]}]},
    {"name": "North", "position": [0, 0.6, 3.5], "components": [{"type": "BoxCollider", "size": [10, 4, 1]}]},
    {"name": "West", "position": [-4.5, 0.6, 0], "components": [{"type": "BoxCollider", "size": [1, 4, 10]}]},
    {"name": "South", "position": [0, 0.6, -5.5], "components": [{"type": "BoxCollider", "size": [10, 4, 1]}]}]})");
  frames(1);
  const WorldBox cube = box({0, 0.6f, 0}, unit);
  // The walls stand at different distances, so each has a fraction of its own. A sweep answered
  // from another wall's place would give the wrong number and not just a hit.
  struct Wall {
    const char* name;
    glm::vec3 delta;  // 10 m towards it
    float fraction;   // where a sweep meets it
  };
  const Wall walls[] = {{"East", {10, 0, 0}, 0.15f},
                        {"North", {0, 0, 10}, 0.25f},
                        {"West", {-10, 0, 0}, 0.35f},
                        {"South", {0, 0, -10}, 0.45f}};
  auto check = [&](const char* when) {
    for (const Wall& w : walls) {
      Physics::SweepHit h = physics().sweep(cube, w.delta);
      // The walls are top-level objects, so their own switch tells whether they are on.
      if (at(w.name).activeSelf()) {
        EXPECT_TRUE(h.hit) << w.name << " " << when;
        EXPECT_NEAR(h.fraction, w.fraction, 1e-4f) << w.name << " " << when;
      } else {
        // The sweep runs 10 m, well beyond where the wall stood, and the other walls are not in
        // its way.
        EXPECT_FALSE(h.hit) << w.name << " " << when;
      }
    }
  };
  check("at first");
  struct Switch {
    const char* name;
    bool on;
  };
  // At times two walls are off together, and they do not come back in the order they went: East
  // and South go and East returns first, then West goes before South is back. At the end all four
  // are on.
  for (const Switch& s : {Switch{"North", false}, Switch{"North", true}, Switch{"East", false}, Switch{"South", false},
                          Switch{"East", true}, Switch{"West", false}, Switch{"South", true}, Switch{"North", false},
                          Switch{"West", true}, Switch{"North", true}}) {
    at(s.name).setActive(s.on);
    // Checked at once and again a frame later, so the answer has to be right both before and after
    // a step has taken in the change.
    check((std::string(s.name) + (s.on ? " back on" : " switched off")).c_str());
    frames(1);
    check((std::string(s.name) + (s.on ? " back on" : " switched off") + ", a frame later").c_str());
  }
}

// A collider's world box is what the world matrix of its object makes of it, to the last bit,
// through chains of turns, scales and offsets.
TEST_F(PhysicsTest, WorldBoxesAgreeWithTheWorldMatrixExactly) {
  load(R"({"objects": [{"name": "Root", "position": [3.3, 0.7, -12.9], "rotation": [0, 37, 0], "children": [
    {"name": "Arm", "position": [1.1, 0.25, 2.6], "rotation": [12, -71, 5], "scale": [1.5, 0.8, 1.2], "children": [
      {"name": "Hand", "position": [-0.35, 1.9, 0.45], "rotation": [-33, 18, 91], "scale": [0.7, 1.3, 2.1],
       "components": [{"type": "BoxCollider", "size": [1.7, 0.3, 2.9], "center": [0.2, -0.65, 1.05]}]}]},
    {"name": "Plain", "position": [0.5, 0, 0.25], "components": [{"type": "BoxCollider", "center": [0, 0.5, 0]}]}]}]})");
  // One collider lies under three levels of turns and uneven scales, the other under a single turn
  // with no scale.
  for (const char* path : {"Root/Arm/Hand", "Root/Plain"}) {
    const BoxCollider& c = collider(path);
    const glm::mat4 m = c.transform().worldMatrix();
    const WorldBox b = c.worldBox();
    // The fourth component of 1 makes the matrix apply its translation as well; the collider's
    // centre is a point and not a direction.
    const glm::vec3 center(m * glm::vec4(c.center, 1.0f));
    for (int i = 0; i < 3; ++i) {
      // EXPECT_EQ on floats compares exactly, so a world box worked out by another route that is
      // equal on paper can fail here through rounding.
      EXPECT_EQ(b.center[i], center[i]) << path;
      const glm::vec3 axis(m[i]);
      const float len = glm::length(axis);
      // The length of a matrix column is the scale along that axis. The absolute value keeps the
      // half extent positive for a negative size, and the order of the factors counts because each
      // product rounds.
      EXPECT_EQ(b.half[i], std::abs(c.size[i]) * 0.5f * len) << path;
      for (int k = 0; k < 3; ++k) EXPECT_EQ(b.axes[i][k], axis[k] / len) << path << " axis " << i;
    }
  }
}

TEST_F(PhysicsTest, OverlapQueryFindsStaticAndMovingColliders) {
  load(R"({"objects": [
    {"name": "Tile", "components": [{"type": "BoxCollider", "solid": false}]},
    {"name": "Wall", "position": [2, 0, 0], "components": [{"type": "BoxCollider"}]},
    {"name": "Crate", "position": [0, 0, 2], "components": [{"type": "RigidBody", "isKinematic": true},
                                                           {"type": "BoxCollider"}]}]})");
  // The query box is 1.2 m a side. At the origin it reaches 0.6 m and finds the tile alone; moved
  // to x = 1 it covers 0.4 to 1.6 and so takes in the tile's edge at 0.5 and the wall's at 1.5.
  auto names = [&](glm::vec3 at) {
    std::vector<std::string> out;
    for (Collider* c : physics().overlap(box(at, glm::vec3(0.6f)))) out.push_back(c->gameObject().name());
    // Sorted because the order in which the query lists colliders is not part of what is tested.
    std::sort(out.begin(), out.end());
    return out;
  };
  // Asked before any frame has run: a static collider must be found as soon as the scene is
  // loaded. The tile is not solid and is found all the same, though a sweep would pass through it.
  EXPECT_EQ(names({0, 0, 0}), std::vector<std::string>{"Tile"}) << "before any step";
  frames(1);
  EXPECT_EQ(names({1, 0, 0}), (std::vector<std::string>{"Tile", "Wall"}));
  EXPECT_EQ(names({0, 0, 1}), (std::vector<std::string>{"Crate", "Tile"}));
  EXPECT_THAT(names({0, 5, 0}), IsEmpty());
}

// Notes, as it wakes, which colliders lie about the origin: what game code sees in the middle
// of a level being switched on.
class PhLooker : public Component {
  WR_COMPONENT(PhLooker)
public:
  // Runs in the middle of the activation walk, so the query sees a level that is half switched on.
  // It reaches 4 m each way from the origin and writes one line such as "Looker sees A B".
  void awake() override {
    std::vector<std::string> seen;
    for (Collider* c : Physics::of(engine()).overlap(box({0, 0, 0}, glm::vec3(4.0f))))
      seen.push_back(c->gameObject().name());
    std::sort(seen.begin(), seen.end());
    std::string line = gameObject().name() + " sees";
    for (auto& n : seen) line += " " + n;
    trace.push_back(line);
  }
};
WR_REGISTER(PhLooker, t) {}

// A level's colliders go to the world together, yet each callback of the walk that switches it
// on, and whatever follows the walk, finds every collider switched on before it, where its
// object's world matrix puts it.
TEST_F(PhysicsTest, ALevelSwitchedOnShowsEachCallbackTheCollidersBeforeIt) {
  // The children's order is what matters. Looker comes after A and B but before C and D. D lists
  // its collider ahead of its looker and so sees itself. Far lies beyond the query's reach and is
  // never named.
  load(R"({"objects": [{"name": "Level", "active": false, "position": [0.5, 0, 0], "children": [
    {"name": "Field", "position": [0, 0, 0.25], "children": [
      {"name": "A", "components": [{"type": "BoxCollider", "solid": false}]},
      {"name": "B", "position": [1, 0, 0], "components": [{"type": "BoxCollider", "solid": false}]}]},
    {"name": "Looker", "components": [{"type": "PhLooker"}]},
    {"name": "Turned", "rotation": [0, 90, 0], "children": [
      {"name": "C", "position": [0, 0, 2], "components": [{"type": "BoxCollider", "size": [1, 1, 0.5]}]}]},
    {"name": "D", "position": [0, 0, -1], "components": [{"type": "BoxCollider"}, {"type": "PhLooker"}]},
    {"name": "Far", "position": [40, 0, 0], "components": [{"type": "BoxCollider"}]}]}]})");
  at("Level").setActive(true);
  // The level was inactive when loaded, so no callback had written to the trace before this
  // switch.
  EXPECT_THAT(trace, ElementsAre("Looker sees A B", "D sees A B C D"));
  // Takes a half extent so that the checks below can use a box of 2 cm, small enough to tell where
  // a collider's edge is.
  auto names = [&](glm::vec3 at, float half) {
    std::vector<std::string> out;
    for (Collider* c : physics().overlap(box(at, glm::vec3(half)))) out.push_back(c->gameObject().name());
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_THAT(names({1.5f, 0, 0.25f}, 0.01f), ElementsAre("B")) << "right after the walk, before any step";
  // C's centre lands at x = 2.5. Its 1 m width now runs along z to 0.5, so z = 0.45 is inside;
  // unturned, its depth would end at 0.25 and this would find nothing.
  EXPECT_THAT(names({2.5f, 0, 0.45f}, 0.01f), ElementsAre("C")) << "turned a quarter: its 2 m along z lie along x";
  // Along x it reaches 0.25 m from 2.5, to 2.75, and the query begins at 2.79.
  EXPECT_THAT(names({2.8f, 0, 0}, 0.01f), IsEmpty()) << "and its 0.5 m depth with them";
  // Outside the lookers' reach, yet added together with the rest and found at its own place.
  EXPECT_THAT(names({40.5f, 0, 0}, 0.01f), ElementsAre("Far"));
}

// ---- colliders finding their bodies

// A cart's bed holds two colliders; the second one's object is switched on after `between`
// changes the cart. Each must move with the body it has above it at the time it comes on. The
// barrow's body comes first, so that the cart's colliders come on with a body in the world.
struct BodyCase {
  const char* name;
  // Sets the body component's "enabled" in the scene; the cart's object itself is active in all
  // rows.
  bool cartBodyOnAtLoad;
  std::function<void(PhysicsTest&)> between;
  // Null and "" differ: "" demands that the collider has no body, while null skips the check.
  const char* firstMovesWith;  // the object whose body it moves with, "" for none; null: not asked
  const char* secondMovesWith;
};
void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

// In each case A is on from the start and B comes on after the change, so A shows whether a
// collider follows a later change and B whether it looks for its body afresh.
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
  // Both are looked up before `between`, because moving the bed under the barrow changes their
  // paths.
  BoxCollider& first = collider("Cart/Bed/A");
  GameObject& second = at("Cart/Bed/B");
  c.between(*this);
  second.setActive(true);
  // Turns a name from the table into the pointer that body() should give, with null for "". It
  // runs after `between` and looks for the body by its object's path.
  auto bodyOf = [&](std::string_view name) { return name.empty() ? nullptr : &rigid(name); };
  if (c.firstMovesWith) EXPECT_EQ(first.body(), bodyOf(c.firstMovesWith));
  EXPECT_EQ(second.getComponent<BoxCollider>()->body(), bodyOf(c.secondMovesWith));
}

// Switching the cart's body changes A at once, although A was on before: it gains the body in the
// one case and loses it in the other. When the bed moves to the barrow, B must take the barrow's
// body and not the one that its neighbour A found earlier.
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
  // Handles to a collider and to a body are held across the destruction of the object that owns
  // both.
  Handle<BoxCollider> h(&collider("Crate"));
  Handle<RigidBody> body(&rigid("Crate"));
  ASSERT_TRUE(h);
  // Taken before the destruction so that the last check can ask for exactly one collider less; the
  // gate's stays.
  const size_t colliders = physics().colliderCount();
  engine.destroy(at("Crate"));
  // Already false when destroy returns, with no frame in between, so code that tests a handle
  // later in the same frame does not reach the destroyed component.
  EXPECT_FALSE(h);
  EXPECT_FALSE(body);
  // Further frames must not bring the handle back, and the physics must have let go of the
  // collider and its contact by the end of them.
  frames(2);
  EXPECT_FALSE(h);
  EXPECT_EQ(physics().colliderCount(), colliders - 1);
  EXPECT_EQ(physics().contactCount(), 0u);
}

}  // namespace
}  // namespace wr
