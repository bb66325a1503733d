/*
 * Drives a vehicle between pick-up volumes and checks what a press of the coupling button does
 * with the implement in reach. Contact with a volume sets the selection and shows the button, and
 * the press then couples, or uncouples if chkDttached is set. From the first selection on, a
 * working step follows the toggle on each frame and sets the animation and effects. The tests set
 * chkDttached by hand in place of a finished field. Uncoupling then ends the level, either through
 * a flag that the level flow takes up on the next frame or, for the harvester, at once.
 */
#include "farm/AttachedDttached.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "core/Engine.hpp"
#include "level/GameManager.hpp"
#include "level/Time_Manager.hpp"
#include "physics/Physics.hpp"
#include "progress/Preferences.hpp"
#include "scene/Audio.hpp"
#include "scene/MiniMap.hpp"
#include "scene/Visuals.hpp"
#include "support/AdsTestControls.hpp"
#include "support/GameFixture.hpp"
#include "system/SettingsStore.hpp"

namespace wr {
namespace {

// One engine step stands for one frame at 60 frames per second.
constexpr double dt = 1.0 / 60;

// Ties a selection number to the names that go with it in the scene. The strings have to match the
// object paths, tags and Animator states in couplingScene() to the letter, including endings such
// as " 0".
struct Kind {
  int selected;
  const char* tag;
  const char* coupled;  // child of the vehicle
  const char* parked;
  const char* working;
  const char* idle;
};
// The order matters: tests pick the plow as kinds[1], the seeder as kinds[2] and the harvester as
// kinds[4], so the index is one less than the selection number. The last entry shares the seeder's
// two animation states.
const Kind kinds[] = {
    {1, "Digger", "Vehicle/Digger", "DiggerParked", "DiggerAnim 0", "DiggerIdle"},
    {2, "Plow", "Vehicle/Plow", "PlowParked", "PlowAnim", "PlowIdle 0"},
    {3, "Seeder", "Vehicle/Seeder", "SeederParked", "DrillAnim", "DrillIdle"},
    {4, "Water", "Vehicle/Water", "WaterParked", "WaterAnim", "WaterIdle"},
    {5, "Harvestor", "Vehicle/Harvestor", "HarvestorParked", "HarvestorAnim", "HarvestorIdle"},
    {6, "killer", "Vehicle/Killer", "KillerParked", "DrillAnim", "DrillIdle"},
};

// Each implement's pick-up volume is its own object, so it stays when the implement is coupled.
std::string parkedImplements() {
  std::string s;
  float x = 0;
  for (const Kind& k : kinds) {
    const std::string place = R"(, "position": [)" + std::to_string(x) + R"(, 0, 0])";
    // Each entry ends in a comma because the text is spliced into the middle of the scene's object
    // list, with Yard following it.
    s += R"({"name": ")" + std::string(k.parked) + R"(")" + place + "},\n";
    s += R"({"name": "Bay)" + std::string(k.tag) + R"(", "tag": ")" + k.tag + R"(")" + place +
         R"(, "components": [{"type": "BoxCollider", "size": [4, 3, 4], "isTrigger": true}]},)" + "\n";
    // The bays end up at x = 0, 20 and so on up to 100. A volume reaches 2 m to each side and the
    // vehicle 1 m, so the vehicle meets one bay at a time.
    x += 20;
  }
  return s;
}

std::string bay(const Kind& k) { return std::string("Bay") + k.tag; }

// The vehicle with its six implements, their parked twins and bays 20 m apart along x, the field's
// marker and gate, the level flow and the countdown.
std::string couplingScene() {
  // The vehicle starts at z = -30, outside the volumes, and Yard at z = -50 is a tagged volume
  // that selects nothing. Panels that no test looks at all point to Canvas/Spare, while
  // Canvas/Complete is kept apart because it shows that the level has ended. StartAndEnd begins as
  // a solid collider, which is what isGate() tells apart from a trigger.
  return R"({"assets": {"Clack": {"kind": "AudioClip", "sound": "couple"}, "Clonk": {"kind": "AudioClip", "sound": "uncouple"}},
  "objects": [
    {"name": "Boot", "components": [{"type": "LevelManager", "respawnPlayer": false, "Levels": ["Level1", "Level2"]}]},
    {"name": "Level2", "active": false},
    {"name": "Flow", "components": [{"type": "GameManager", "infoPanel": "Canvas/Spare", "pnStory": "Canvas/Spare",
      "lvlchk": "Vehicle", "GameCompleteImage": "Canvas/Spare", "MoreGamesButton": "Canvas/Spare",
      "LevelCompleteImage": "Canvas/Spare", "levelManager": "Boot", "pnLevelComplete": "Canvas/Complete",
      "pnGameOver": "Canvas/Spare", "pnPaused": "Canvas/Spare", "nextButton": "Canvas/Spare", "pnPleaseWait": "Canvas/Spare"}]},
    {"name": "Level1", "active": false, "children": [
      {"name": "Clock", "components": [{"type": "Time_Manager", "startingTime": 90, "Counter": "Canvas/Counter",
        "RewardedScreen": "Canvas/Spare", "RewardedTimeText": "Canvas/Spare"}]},
      {"name": "Mission", "components": [{"type": "MissionAI", "lvlParticles": "Level1/Effect"}]},
      {"name": "Effect", "active": false, "components": [{"type": "ParticleEffect"}]},
      {"name": "StartAndEnd", "position": [0, 1, 60], "components": [{"type": "BoxCollider", "size": [20, 2, 1]}]},
      {"name": "FieldMarker", "tag": "Field", "position": [0, 0, 100], "components": [
        {"type": "BoxCollider", "size": [4, 3, 4], "isTrigger": true}, {"type": "MapMarker", "enabled": false}]}]},
    )" + parkedImplements() +
         R"(
    {"name": "Yard", "tag": "Untagged", "position": [0, 0, -50], "components": [
      {"type": "BoxCollider", "size": [4, 3, 4], "isTrigger": true}]},
    {"name": "Vehicle", "position": [0, 0.5, -30], "components": [
      {"type": "RigidBody", "isKinematic": true, "useGravity": false},
      {"type": "BoxCollider", "size": [2, 1, 3]},
      {"type": "AttachedDttached", "attachedDttached": "Canvas/Attach", "activator": "Canvas/Work",
       "fieldComplete": "Canvas/FieldComplete", "activateAnim": "Vehicle", "lvl2Particles": "Vehicle/Dust",
       "diggerAttached": "Vehicle/Digger", "diggerDttached": "DiggerParked",
       "plowAttached": "Vehicle/Plow", "plowDttached": "PlowParked",
       "seedingAttached": "Vehicle/Seeder", "seedingDttached": "SeederParked",
       "waterAttached": "Vehicle/Water", "waterDttached": "WaterParked",
       "harvestorAttached": "Vehicle/Harvestor", "harvestorDttached": "HarvestorParked",
       "killerAttached": "Vehicle/Killer", "killerDttached": "KillerParked",
       "attachSound": "Clack", "detachSound": "Clonk"},
      {"type": "Animator", "states": ["DiggerAnim 0", "DiggerIdle", "PlowAnim", "PlowIdle 0", "DrillAnim", "DrillIdle",
        "WaterAnim", "WaterIdle", "HarvestorAnim", "HarvestorIdle"]},
      {"type": "ClipAnimation", "clips": ["DiggerIdle", "WaterIdle"], "playAutomatically": false},
      {"type": "AudioSource"}],
     "children": [
      {"name": "Dust", "active": false}, {"name": "Digger", "active": false}, {"name": "Plow", "active": false},
      {"name": "Seeder", "active": false}, {"name": "Water", "active": false}, {"name": "Harvestor", "active": false},
      {"name": "Killer", "active": false}]},
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Attach", "components": [{"type": "Button", "onClick": [{"target": "Vehicle", "call": "AttachedDttached.Attached"}]}]},
      {"name": "Work", "components": [{"type": "Toggle"}]},
      {"name": "FieldComplete"}, {"name": "Spare"}, {"name": "Complete", "active": false},
      {"name": "Counter", "components": [{"type": "Text"}]}]}]})";
}

class CouplingTest : public GameFixture {
protected:
  void SetUp() override { load(); }
  // Also a fresh start within a test.
  void load() {
    // Loops over the implements call this again, so the base fixture is set up anew before the
    // scene is loaded into it.
    GameFixture::SetUp();
    // Written before the scene loads, so the components find level 1 in the store from their first
    // frame on.
    engine.store().setInt("level", 1);
    engine.store().setInt("levelUnlock", 1);
    auto err = engine.loadSceneFromText("GamePlay", couplingScene());
    ASSERT_FALSE(err) << *err;
    // Runs the first frame, in which the coupling hides its button, toggle and indicator. Without
    // it the tests would start from the scene's raw state.
    engine.step(dt);
  }

  // These accessors look the component up on each call instead of keeping a pointer, so they stay
  // right after load() has replaced the scene.
  AttachedDttached& coupling() { return *at("Vehicle").getComponent<AttachedDttached>(); }
  Animator& anim() { return *at("Vehicle").getComponent<Animator>(); }
  ClipAnimation& clips() { return *at("Vehicle").getComponent<ClipAnimation>(); }
  AudioSource& audio() { return *at("Vehicle").getComponent<AudioSource>(); }
  Toggle& work() { return *at("Canvas/Work").getComponent<Toggle>(); }
  Time_Manager& clock() { return *at("Level1/Clock").getComponent<Time_Manager>(); }
  bool isGate() { return at("Level1/StartAndEnd").getComponent<BoxCollider>()->isTrigger(); }

  // Physics places the vehicle; the volumes report it at the next step.
  void driveTo(const std::string& path) {
    // Sets the place directly, so nothing on the way is touched. The lift of 0.5 puts the 1 m high
    // collider between 0 and 1 above the target's origin, inside the volume.
    at("Vehicle").transform().setPosition(at(path).transform().position() + glm::vec3(0, 0.5f, 0));
    engine.step(dt);
  }
  void driveAway() { driveTo("Yard"); }
  // click() has to report success, which catches a test that presses while the button is hidden. A
  // fatal failure here leaves only this helper, and the calling test goes on.
  void press() { ASSERT_TRUE(at("Canvas/Attach").getComponent<Button>()->click()) << "the coupling button is hidden"; }
  // Leaves the vehicle standing in the bay. A test that wants to come into the same volume again
  // has to drive away first.
  void couple(const Kind& k) {
    driveTo(bay(k));
    press();
  }
  // Matches whole lines, not parts, over the entire log so far. Tests that visit several bays in
  // one scene therefore compare the count before and after.
  long count(const std::string& line) {
    auto& lines = engine.log().lines();
    return std::count(lines.begin(), lines.end(), line);
  }
};

TEST_F(CouplingTest, FirstFrameHidesTheButtonToggleAndIndicatorAndFindsTheMission) {
  EXPECT_FALSE(on("Canvas/Attach"));
  EXPECT_FALSE(on("Canvas/Work"));
  EXPECT_FALSE(on("Canvas/FieldComplete"));
  // The scene gives the coupling no reference to the mission, so it must have found the component
  // by itself.
  EXPECT_EQ(coupling().missionAI.get(), at("Level1/Mission").getComponent<MissionAI>());
  EXPECT_EQ(coupling().selected, 0);
}

TEST_F(CouplingTest, EachPickUpVolumeSelectsItsImplementUntilAnotherOne) {
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.tag);
    long plowLines = count("Plow is in reach");
    driveTo(bay(k));
    EXPECT_EQ(coupling().selected, k.selected);
    EXPECT_TRUE(on("Canvas/Attach"));
    // The vehicle has one collider in the volume: one marker line per entry, for the plow only.
    EXPECT_EQ(count("Plow is in reach") - plowLines, k.selected == 2 ? 1 : 0);
    driveAway();
    EXPECT_FALSE(on("Canvas/Attach"));
    // Leaving hides the button but keeps the number, which the per-frame working step goes on
    // using.
    EXPECT_EQ(coupling().selected, k.selected);
  }
}

TEST_F(CouplingTest, PressWithNothingInReachOnlyLogsTheSelection) {
  // The first frame hid the button, so it is switched on by hand to let the press through with
  // selection 0.
  at("Canvas/Attach").setActive(true);
  press();
  EXPECT_EQ(count("Selected is : 0"), 1);
  EXPECT_FALSE(on("Canvas/Work"));
  EXPECT_EQ(audio().oneShotCount(), 0);
  EXPECT_FALSE(isGate());
  EXPECT_EQ(anim().state(), "");
}

TEST_F(CouplingTest, PressCouplesTheImplementInReach) {
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.tag);
    // A fresh scene for each implement: otherwise the earlier couplings would add to the one-shot
    // count of 1 expected below.
    load();
    couple(k);
    EXPECT_EQ(count("Selected is : " + std::to_string(k.selected)), 1);
    EXPECT_TRUE(on(k.coupled));
    EXPECT_FALSE(on(k.parked));
    EXPECT_TRUE(on("Canvas/Work"));
    EXPECT_FALSE(on("Canvas/Attach"));
    EXPECT_EQ(audio().oneShotCount(), 1);
    EXPECT_EQ(audio().voices().back().clip->name, "Clack");
    // Coupling turns the solid barrier into a trigger and switches on the field's map marker.
    EXPECT_TRUE(isGate());
    EXPECT_TRUE(at("Level1/FieldMarker").getComponent<MapMarker>()->enabled());
    EXPECT_EQ(anim().state(), k.idle);
    EXPECT_FALSE(coupling().chkDttached);
  }
}

// A second coupling does not put the first implement back. Only the selection moves on, from 2 to
// 3, and both implements stay on the vehicle.
TEST_F(CouplingTest, CouplingASecondImplementKeepsTheFirstOneShown) {
  couple(kinds[1]);
  couple(kinds[2]);
  EXPECT_TRUE(on("Vehicle/Plow"));
  EXPECT_FALSE(on("PlowParked"));
  EXPECT_TRUE(on("Vehicle/Seeder"));
  EXPECT_FALSE(on("SeederParked"));
  EXPECT_EQ(coupling().selected, 3);
}

TEST_F(CouplingTest, WorkingStepFollowsTheToggleEveryFrame) {
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.tag);
    load();
    couple(k);
    work().setIsOn(true);
    engine.step(dt);
    EXPECT_EQ(anim().state(), k.working);
    EXPECT_TRUE(on("Level1/Effect"));
    // The dust belongs to the plow alone, while the level's effect comes on with each implement.
    EXPECT_EQ(on("Vehicle/Dust"), k.selected == 2);

    // These two idle names are also the clips of the ClipAnimation. It does not play by itself, so
    // the clip is started by hand to make its stopping visible.
    const bool stopsClip = k.selected == 1 || k.selected == 4;
    if (stopsClip) clips().play(k.idle);
    work().setIsOn(false);
    engine.step(dt);
    EXPECT_FALSE(on("Level1/Effect"));
    EXPECT_FALSE(on("Vehicle/Dust"));
    if (stopsClip) {
      // Only the idle clip stops: the state machine stays in its working state.
      EXPECT_EQ(anim().state(), k.working);
      EXPECT_FALSE(clips().isPlaying());
    } else {
      EXPECT_EQ(anim().state(), k.idle);
    }
  }
}

TEST_F(CouplingTest, WorkingStepFollowsTheHiddenToggleBeforeAnyCoupling) {
  // Switched on by hand as a probe: a working step with the toggle off would switch it off again.
  at("Level1/Effect").setActive(true);
  engine.step(dt);
  EXPECT_TRUE(on("Level1/Effect"));  // nothing in reach yet: no step runs

  // Passing through the bay selects the seeder without a press, and that is enough for the working
  // step to start running.
  driveTo("BaySeeder");
  driveAway();
  EXPECT_EQ(anim().state(), "DrillIdle");
  EXPECT_FALSE(on("Level1/Effect"));

  work().setIsOn(true);  // switched on while hidden: it works all the same
  engine.step(dt);
  EXPECT_FALSE(on("Canvas/Work"));
  EXPECT_EQ(anim().state(), "DrillAnim");
  EXPECT_TRUE(on("Level1/Effect"));
}

TEST_F(CouplingTest, ReachingTheFieldMarkerSwitchesItOffAndTakesItOffTheMap) {
  couple(kinds[1]);
  driveTo("Level1/FieldMarker");
  EXPECT_FALSE(at("Level1/FieldMarker").activeSelf());
  EXPECT_EQ(at("Level1/FieldMarker").getComponent<MapMarker>(), nullptr);

  // With the marker gone a later coupling still goes through to its idle state.
  size_t lines = engine.log().size();
  // Coupling normally enables the MapMarker on the field's marker, so here it has to get past a
  // component that no longer exists.
  couple(kinds[2]);
  EXPECT_EQ(anim().state(), "DrillIdle");
  EXPECT_TRUE(on("Vehicle/Seeder"));
  for (size_t i = lines; i < engine.log().size(); ++i)
    EXPECT_EQ(engine.log().lines()[i].find("AttachedDttached"), std::string::npos) << engine.log().lines()[i];
}

TEST_F(CouplingTest, UncouplingAfterTheFieldIsDoneFinishesFromAnyImplementsVolume) {
  // Coupled the plow; the press comes in each other implement's volume but the harvester's.
  for (const Kind& k : kinds) {
    if (k.selected == 5) continue;
    SCOPED_TRACE(k.tag);
    load();
    // Started by hand, so that the level flow's stopping of the countdown can be seen further
    // down.
    clock().TimerOn = true;
    couple(kinds[1]);
    coupling().chkDttached = true;
    // Needed when the next bay is the plow's own: the vehicle still stands in it, and coupling has
    // hidden the button.
    driveAway();
    driveTo(bay(k));
    press();
    // The press acts on the implement selected by the volume, not on the one being carried. In the
    // seeder's bay the seeder is put back and the plow stays on the vehicle, and only in the
    // plow's bay does the plow come off.
    EXPECT_FALSE(on(k.coupled));
    EXPECT_TRUE(on(k.parked));
    EXPECT_EQ(on("Vehicle/Plow"), k.selected != 2);
    EXPECT_FALSE(coupling().chkDttached);
    EXPECT_TRUE(coupling().isLevelCompleted);
    EXPECT_EQ(audio().oneShotCount(), 2);
    EXPECT_EQ(audio().voices().back().clip->name, "Clonk");
    // The press only raises isLevelCompleted. The panel, the countdown and the unlocking of level
    // 2 wait for the next frame, which also clears the flag.
    EXPECT_FALSE(on("Canvas/Complete"));

    engine.step(dt);  // the level flow's frame
    EXPECT_TRUE(on("Canvas/Complete"));
    EXPECT_FALSE(clock().TimerOn);
    EXPECT_FALSE(coupling().isLevelCompleted);
    EXPECT_EQ(engine.store().getInt("levelUnlock", 0), 2);
  }
}

TEST_F(CouplingTest, HarvesterUncouplingCompletesAtOnceAndLeavesTheCountdownRunning) {
  clock().TimerOn = true;
  couple(kinds[4]);
  coupling().chkDttached = true;
  driveAway();
  driveTo("BayHarvestor");
  press();
  EXPECT_EQ(count("detach chal rha hai"), 1);
  // No step lies between the press and this check, so the harvester shows the panel itself. The
  // flag stays down, which is why the level flow does not stop the clock here.
  EXPECT_TRUE(on("Canvas/Complete"));
  EXPECT_FALSE(on("Vehicle/Harvestor"));
  EXPECT_TRUE(on("HarvestorParked"));
  EXPECT_FALSE(coupling().chkDttached);
  EXPECT_FALSE(coupling().isLevelCompleted);
  EXPECT_EQ(audio().voices().back().clip->name, "Clonk");

  const float left = clock().EndingTime;
  // Sixty steps of 1/60 s take one second off the countdown. The tolerance covers the rounding of
  // that many small subtractions.
  for (int i = 0; i < 60; ++i) engine.step(dt);
  EXPECT_TRUE(clock().TimerOn);
  EXPECT_NEAR(clock().EndingTime, left - 1.0f, 1e-3);
}

TEST_F(CouplingTest, PressAfterFinishingCouplesAgainAndTheLevelStaysDone) {
  couple(kinds[1]);
  coupling().chkDttached = true;
  driveAway();
  driveTo("BayPlow");
  press();
  // Gives the level flow the frame in which it takes up the flag and shows the panel.
  engine.step(dt);
  ASSERT_TRUE(on("Canvas/Complete"));

  driveAway();
  driveTo("BayPlow");
  // Uncoupling cleared chkDttached, so this press couples again. The flag stays down and the panel
  // stays up, so the level is not finished a second time.
  press();
  EXPECT_TRUE(on("Vehicle/Plow"));
  EXPECT_FALSE(on("PlowParked"));
  EXPECT_TRUE(on("Canvas/Work"));
  EXPECT_FALSE(coupling().isLevelCompleted);
  EXPECT_TRUE(on("Canvas/Complete"));
}

}  // namespace
}  // namespace wr
