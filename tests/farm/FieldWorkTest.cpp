/*
 * Moves a work volume over rows of tagged field objects and checks how contact with each kind is
 * counted and when the field is done. The first frame counts the active objects by tag. After
 * that, with the toggle on, each contact lowers its kind's counter and either destroys the object
 * or gives it the worked material and switches its collider off. When a counter meets its kind's
 * threshold, the coupling's chkDttached is set, the guide turns to the machine and an indicator
 * shows for 3 seconds of play time.
 */
#include "farm/TriggerWithFieldObjects.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "core/Engine.hpp"
#include "farm/AttachedDttached.hpp"
#include "physics/Physics.hpp"
#include "props/LookAtTarget.hpp"
#include "scene/Visuals.hpp"
#include "support/SceneFixture.hpp"

namespace wr {
namespace {

constexpr double dt = 1.0 / 60;
constexpr float spacing = 5;  // m between field objects: the work volume meets one at a time

std::string tilePrefab(const std::string& tag) {
  // The collider spans heights 0 to 0.1. The work volume is a 1 m cube centred at 0.5, so it
  // reaches down to 0 and overlaps the object when it is moved over it.
  return "\"" + tag + R"(": {"name": "T", "tag": ")" + tag + R"(", "components": [
      {"type": "BoxCollider", "size": [1, 0.1, 1], "center": [0, 0.05, 0], "solid": false},
      {"type": "MeshRenderer", "material": "Soil"}]})";
}

// A row of `count` field objects tagged `tag` along x, the vehicle with its work volume, the
// guide pointer, the level's light and machine, and the HUD's toggle and indicator.
std::string fieldScene(const std::string& tag, int count, const std::string& extra = "") {
  // All five prefabs are defined whichever tag the row uses, so extra can place other kinds beside
  // it. extra goes in between Field and Canvas and must therefore be empty or end in a comma.
  // Object i of the row is expected at x = 5 * i, which touch() relies on.
  return R"({"assets": {"Soil": {"kind": "Material"}, "Worked": {"kind": "Material"}},
  "prefabs": {)" +
         tilePrefab("sand") + ", " + tilePrefab("plower") + ", " + tilePrefab("seeds") + ", " + tilePrefab("watering") +
         ", " + tilePrefab("wheat") + R"(},
  "objects": [
    {"name": "Mission", "components": [{"type": "MissionAI", "cropedMat": "Worked", "targetMachine": "Machine",
      "scaleToWatering": [2, 6, 2]}]},
    {"name": "Machine", "position": [0, 0, 80]},
    {"name": "Magic Light", "position": [0, 0, -80]},
    {"name": "Pointer", "position": [0, 3, 0], "components": [{"type": "LookAtTarget"}]},
    {"name": "Vehicle", "position": [-20, 0.5, -20], "components": [
      {"type": "RigidBody", "isKinematic": true, "useGravity": false},
      {"type": "AttachedDttached", "attachedDttached": "Canvas/Attach", "activator": "Canvas/Work",
       "fieldComplete": "Canvas/FieldComplete"}],
     "children": [{"name": "Work", "components": [
       {"type": "BoxCollider", "size": [1, 1, 1], "isTrigger": true},
       {"type": "TriggerWithFieldObjects", "target": "Pointer", "levelChkd": "Vehicle"}]}]},
    {"name": "Field", "grid": {"prefab": ")" +
         tag + R"(", "columns": )" + std::to_string(count) + R"(, "rows": 1, "spacing": [)" + std::to_string(spacing) +
         R"(, 1]}},
    )" + extra +
         R"(
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Attach", "components": [{"type": "Button"}]},
      {"name": "Work", "components": [{"type": "Toggle"}]},
      {"name": "FieldComplete"}]}]})";
}

class FieldWorkTest : public SceneFixture {
protected:
  void load(const std::string& tag, int count, const std::string& extra = "") {
    auto err = engine.loadSceneFromText("GamePlay", fieldScene(tag, count, extra));
    ASSERT_FALSE(err) << *err;
    // The first frame fills the counters, so objects that are still inactive at this point are
    // left out of them.
    engine.step(dt);
    tiles = count;
    // The grid names its objects by tag and index, so the first plower object is "Field/plower_0".
    prefix = "Field/" + tag + "_";
  }

  GameObject* tile(int i) { return engine.resolvePath(prefix + std::to_string(i)); }
  TriggerWithFieldObjects& work() { return *at("Vehicle/Work").getComponent<TriggerWithFieldObjects>(); }
  AttachedDttached& coupling() { return *at("Vehicle").getComponent<AttachedDttached>(); }
  Toggle& toggle() { return *at("Canvas/Work").getComponent<Toggle>(); }
  bool indicator() { return at("Canvas/FieldComplete").activeInHierarchy(); }

  // The work volume moves onto field object i (leaving the one it was on) in one physics step.
  void touch(int i) {
    // The single step covers both leaving the old object and meeting the new one. Index 2 means x
    // = 10, whether the grid or a separately placed object is there.
    at("Vehicle").transform().setPosition({spacing * float(i), 0.5f, 0});
    engine.step(dt);
  }
  void driveOff() {
    // The same place the scene starts the vehicle in, clear of the row.
    at("Vehicle").transform().setPosition({-20, 0.5f, -20});
    engine.step(dt);
  }
  void run(double seconds) {
    // Adding 0.5 rounds to the nearest whole step. Plain truncation could drop a step where the
    // division lands just below a whole number; 2.9 seconds should give 174 steps.
    for (int i = 0, n = int(seconds / dt + 0.5); i < n; ++i) engine.step(dt);
  }

  int tiles = 0;
  std::string prefix;
};

TEST_F(FieldWorkTest, FirstFrameCountsTheActiveObjectsOfEachKind) {
  // Stored and Late are inactive on the first frame, so sand counts 3 and not 10, and wheat counts
  // 6 and not 7.
  const std::string others = R"(
    {"name": "Sand", "grid": {"prefab": "sand", "columns": 3, "rows": 1}, "position": [0, 0, 40]},
    {"name": "Seeds", "grid": {"prefab": "seeds", "columns": 4, "rows": 1}, "position": [0, 0, 42]},
    {"name": "Water", "grid": {"prefab": "watering", "columns": 5, "rows": 1}, "position": [0, 0, 44]},
    {"name": "Wheat", "grid": {"prefab": "wheat", "columns": 6, "rows": 1}, "position": [0, 0, 46]},
    {"name": "Stored", "active": false, "grid": {"prefab": "sand", "columns": 7, "rows": 1}},
    {"prefab": "wheat", "name": "Late", "active": false},)";
  load("plower", 2, others);
  EXPECT_EQ(work().remainSands, 3);
  EXPECT_EQ(work().remainPlow, 2);
  EXPECT_EQ(work().remainSeed, 4);
  EXPECT_EQ(work().remainWater, 5);
  EXPECT_EQ(work().remainWheat, 6);
  EXPECT_EQ(work().getMissionAI().get(), at("Mission").getComponent<MissionAI>());

  // Counted by tag at the contact: an object that was off on the first frame still counts.
  toggle().setIsOn(true);
  at("Late").setActive(true);
  at("Vehicle").transform().setPosition(at("Late").transform().position() + glm::vec3(0, 0.5f, 0));
  engine.step(dt);
  // Late was not among the 6 counted, yet its contact brings the number down to 5.
  EXPECT_EQ(work().remainWheat, 5);
}

TEST_F(FieldWorkTest, ContactsCountOnlyWhileTheToggleIsOn) {
  load("plower", 3);
  // With the toggle off the object keeps its material and its collider, so it can still be worked
  // on a later pass.
  touch(0);
  EXPECT_EQ(work().remainPlow, 3);
  EXPECT_EQ(tile(0)->getComponent<MeshRenderer>()->material->name, "Soil");
  EXPECT_TRUE(tile(0)->getComponent<BoxCollider>()->enabled());

  // The gate is the toggle's flag alone: hidden and with nothing coupled, it still works.
  driveOff();
  toggle().setIsOn(true);
  at("Canvas/Work").setActive(false);
  touch(0);
  EXPECT_EQ(work().remainPlow, 2);
  EXPECT_EQ(tile(0)->getComponent<MeshRenderer>()->material->name, "Worked");
}

TEST_F(FieldWorkTest, EachKindIsWorkedOffOnceItsOwnWay) {
  struct Case {
    const char* tag;
    // A pointer to the kind's counter member, so that one loop can read a different counter for
    // each tag.
    int TriggerWithFieldObjects::*counter;
    bool destroyed;
  } cases[] = {
      {"sand", &TriggerWithFieldObjects::remainSands, true},
      {"plower", &TriggerWithFieldObjects::remainPlow, false},
      {"seeds", &TriggerWithFieldObjects::remainSeed, false},
      {"watering", &TriggerWithFieldObjects::remainWater, false},
      {"wheat", &TriggerWithFieldObjects::remainWheat, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    load(c.tag, 2);
    toggle().setIsOn(true);
    // A handle turns false once its object is destroyed, where a plain pointer would be left
    // dangling. That makes it usable for checking both outcomes.
    Handle<GameObject> first = tile(0);
    touch(0);
    EXPECT_EQ(work().*c.counter, 1);
    EXPECT_EQ(bool(first), !c.destroyed);
    if (!c.destroyed) {
      EXPECT_EQ(first->getComponent<MeshRenderer>()->material->name, "Worked");
      EXPECT_FALSE(first->getComponent<BoxCollider>()->enabled());
      // Worked ground no longer meets the volume.
      driveOff();
      touch(0);
      EXPECT_EQ(work().*c.counter, 1);
    }
    touch(1);
    EXPECT_EQ(work().*c.counter, 0);
  }
}

TEST_F(FieldWorkTest, AWateredObjectGrowsOnAfterItsColliderIsOff) {
  load("watering", 1);
  toggle().setIsOn(true);
  touch(0);
  // The reference can be held through the steps below because a watered object is changed in place
  // and not destroyed.
  GameObject& sapling = *tile(0);
  EXPECT_FALSE(sapling.getComponent<BoxCollider>()->enabled());
  EXPECT_EQ(sapling.getComponent<MeshRenderer>()->material->name, "Worked");
  driveOff();
  run(1.0);
  // The mission's target scale is (2, 6, 2). After about one second the height lies between 1 and
  // 6, and after two it has arrived, although the vehicle has long driven off.
  glm::vec3 half = sapling.transform().localScale;
  EXPECT_GT(half.y, 1.0f);
  EXPECT_LT(half.y, 6.0f);
  run(1.0);
  EXPECT_NEAR(sapling.transform().localScale.x, 2.0f, 1e-4);
  EXPECT_NEAR(sapling.transform().localScale.y, 6.0f, 1e-4);
  EXPECT_NEAR(sapling.transform().localScale.z, 2.0f, 1e-4);
}

// The thresholds are counts left: exactly 180, 210 and 185, at most 199 and 170.
TEST_F(FieldWorkTest, EachKindCompletesTheFieldAtItsThreshold) {
  // The count sets how many contacts are needed. A row of 185 sand stands at 180 after the fifth
  // contact, while a row of 180 starts with 179 after the first and so never meets the exact
  // value. Watering and wheat test for "at most", so 201 watering objects complete at the second
  // contact and a row of 4 at the first.
  struct Case {
    const char* tag;
    int count;
    int completesAt;  // the contact that first completes the field; 0 for never
    bool repeats;     // later contacts of the kind complete it again
  } cases[] = {
      {"sand", 181, 1, false},   {"sand", 185, 5, false},    {"sand", 180, 0, false},    {"plower", 260, 50, false},
      {"plower", 211, 1, false}, {"plower", 210, 0, false},  {"seeds", 186, 1, false},   {"seeds", 190, 5, false},
      {"seeds", 185, 0, false},  {"watering", 201, 2, true}, {"watering", 199, 1, true}, {"watering", 4, 1, true},
      {"wheat", 172, 2, true},   {"wheat", 170, 1, true},    {"wheat", 3, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + " x" + std::to_string(c.count));
    load(c.tag, c.count);
    toggle().setIsOn(true);
    int first = 0;
    for (int i = 0; i < c.count && !first; ++i) {
      touch(i);
      if (coupling().chkDttached) first = i + 1;
    }
    EXPECT_EQ(first, c.completesAt);
    // first counts from 1, so as an index it names the next object not yet touched. The check
    // against the count makes sure there is one.
    if (first && first < c.count) {
      // Cleared by hand to see whether the next contact sets it again: kinds with an exact
      // threshold have gone past it, those with "at most" are still under it.
      coupling().chkDttached = false;
      touch(first);
      EXPECT_EQ(coupling().chkDttached, c.repeats);
    }
  }
}

TEST_F(FieldWorkTest, CountersGoOnBelowTheirThresholdAndBelowZero) {
  // Late sits at x = 10, where touch(2) goes, and is off during the first frame. The counter thus
  // starts at 2 and takes three contacts, ending at -1.
  load("plower", 2, R"({"prefab": "plower", "name": "Late", "active": false, "position": [10, 0, 0]},)");
  toggle().setIsOn(true);
  at("Late").setActive(true);
  touch(0);
  touch(1);
  touch(2);
  EXPECT_EQ(work().remainPlow, -1);
}

TEST_F(FieldWorkTest, CompletionPointsTheGuideAtTheMachineAndShowsTheIndicatorFor3Seconds) {
  // The three contacts leave 182, 181 and then 180, so the third one completes the field.
  load("sand", 183);
  Transform* light = &at("Magic Light").transform();
  EXPECT_EQ(at("Pointer").getComponent<LookAtTarget>()->target.get(), light);
  toggle().setIsOn(true);
  touch(0);
  touch(1);
  EXPECT_FALSE(indicator());
  touch(2);
  EXPECT_TRUE(coupling().chkDttached);
  EXPECT_TRUE(indicator());
  EXPECT_EQ(at("Pointer").getComponent<LookAtTarget>()->target.get(), &at("Machine").transform());
  // The pointer turns in its own frame update, hence the extra step. From (0, 3, 0) to the machine
  // at (0, 0, 80) the direction's z is about 0.999, whereas the light lies the other way, at z =
  // -80.
  engine.step(dt);
  EXPECT_GT(at("Pointer").transform().forward().z, 0.99f);

  // With the step above this comes to about 2.92 seconds since the completion, and the next 0.2
  // carries it past 3.
  run(2.9);
  EXPECT_TRUE(indicator());
  run(0.2);
  EXPECT_FALSE(indicator());
  // Later work leaves the pointer on the machine.
  touch(3);
  engine.step(dt);
  EXPECT_EQ(at("Pointer").getComponent<LookAtTarget>()->target.get(), &at("Machine").transform());
}

TEST_F(FieldWorkTest, APauseHoldsTheIndicatorUntil3SecondsOfPlayHavePassed) {
  // One wheat object is enough: its contact leaves 0, which is under the threshold for wheat.
  load("wheat", 1);
  toggle().setIsOn(true);
  touch(0);
  ASSERT_TRUE(indicator());
  run(1.0);
  engine.setTimeScale(0);
  // Steps go on during the pause but add no play time. The total is 1.0 + 1.9 = 2.9 seconds at the
  // next check and 3.1 at the last, so a wait on real time would have ended long before.
  run(10.0);
  EXPECT_TRUE(indicator());
  engine.setTimeScale(1);
  run(1.9);
  EXPECT_TRUE(indicator());
  run(0.2);
  EXPECT_FALSE(indicator());
}

TEST_F(FieldWorkTest, EachLateCompletionHasItsOwnWaitAndAnEarlierOneHidesTheIndicator) {
  // With so few watering objects each contact is under the threshold, so all three complete the
  // field and start a wait.
  load("watering", 3);
  toggle().setIsOn(true);
  touch(0);
  run(2.0);
  touch(1);  // shows it again and waits its own 3 s
  run(1.0);
  EXPECT_FALSE(indicator());  // the first wait is over
  touch(2);
  // The second contact came about 2 seconds after the first, so its wait ends about 5 seconds in.
  // This check falls at about 4.5 and the last one just after 5, with roughly a frame to spare, so
  // the run lengths depend on each other.
  run(1.5);
  EXPECT_TRUE(indicator());
  run(0.5);
  EXPECT_FALSE(indicator());  // the second wait ends and hides what the third contact showed
}

}  // namespace
}  // namespace wr
