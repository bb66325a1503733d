#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Engine.hpp"
#include "progress/Preferences.hpp"
#include "support/AdsTestControls.hpp"
#include "support/GameFixture.hpp"

namespace wr {
namespace {

constexpr double dt = 1.0 / 60;

// Everything a point may switch, each in the state a level gives it before the point acts: what
// a point shows starts hidden and what it hides starts shown, so that every switch shows. The
// level-9 set-up sees these same states on its first frame and leaves them be.
const std::map<std::string, bool> sceneStates = {
    {"Crop", true},          {"Load", true},      {"Next", false},       {"Arrow", true},          {"HorseLoad", false},
    {"ArrowNext", false},    {"Dummy", false},    {"HorseCamera", true}, {"ClosingCamera", false}, {"Horse", true},
    {"FieldLoading", false}, {"Finish2", false},  {"Trailer", false},    {"Banner", true},         {"Buttons", true},
    {"Buttons1", false},     {"BullArrow", true}, {"BullCamera", true},  {"NewHorse", false},      {"HorseCam", false},
    {"Map", false},          {"MapFull", false},  {"Station", true},     {"Station/Point", true},  {"Cart", true},
    {"HorseCart", true},
};

// The level flow that the points complete the level through, the two level scripts the
// level-9 drop point reaches, the watched objects, the point under test in its station, and
// the colliders that drive in: the cart's "Car Collider" and a "Player" seated two levels
// below its vehicle. Neither body falls: they move only when the test places them.
std::string haulScene(const std::string& point, bool inStation = true) {
  std::string s = R"({"objects": [
    {"name": "Boot", "components": [{"type": "LevelManager", "respawnPlayer": false, "Levels": ["LevelRoot"]}]},
    {"name": "LevelRoot", "active": false},
    {"name": "Flow", "components": [{"type": "GameManager", "infoPanel": "Panels/Info", "pnStory": "Panels/Story",
      "lvlchk": "Panels/Spare", "GameCompleteImage": "Panels/Spare", "MoreGamesButton": "Panels/Spare",
      "LevelCompleteImage": "Panels/Spare", "levelManager": "Boot", "pnLevelComplete": "Panels/Complete",
      "pnGameOver": "Panels/Spare", "pnPaused": "Panels/Spare", "nextButton": "Panels/Spare",
      "pnPleaseWait": "Panels/Spare"}]},
    {"name": "Panels", "children": [{"name": "Info"}, {"name": "Story"}, {"name": "Spare"},
      {"name": "Complete", "active": false}]},
    {"name": "Scripts", "components": [
      {"type": "Level9Field", "StoryBanner": "Banner", "uiButtons": "Buttons", "uiButtons1": "Buttons1",
       "cartBanda": "Cart", "arrow": "BullArrow", "bandaCamera": "BullCamera"},
      {"type": "Level6Script", "cow": "Panels/Spare", "cowCamera": "Panels/Spare", "AttacthButton": "Panels/Spare",
       "plowButton": "Panels/Spare", "horse": "NewHorse", "minimap": "Map", "minimapFull": "MapFull",
       "HorseCam": "HorseCam"}]},)";
  for (auto& [name, on] : sceneStates) {
    if (name.find('/') != std::string::npos || name == "Station" || name == "Cart" || name == "HorseCart") continue;
    s += R"({"name": ")" + name + R"(", "active": )" + (on ? "true" : "false");
    if (name == "Map") s += R"(, "components": [{"type": "MiniMap"}])";
    s += "},\n";
  }
  std::string pointObject = R"({"name": "Point", "components": [
      {"type": "BoxCollider", "size": [4, 4, 4], "isTrigger": true}, )" +
                            point + "]}";
  s += inStation ? R"({"name": "Station", "children": [)" + pointObject + "]},"
                 : R"({"name": "Station"}, )" + pointObject + ",";
  return s + R"(
    {"name": "Cart", "position": [0, 0, -20], "components": [{"type": "RigidBody", "useGravity": false}],
     "children": [{"name": "Car", "tag": "Car Collider", "components": [{"type": "BoxCollider", "solid": false}]}]},
    {"name": "HorseCart", "position": [20, 0, -20], "components": [{"type": "RigidBody", "useGravity": false}],
     "children": [{"name": "Seat", "children": [
       {"name": "Rider", "tag": "Player", "components": [{"type": "BoxCollider", "solid": false}]}]}]},
    {"name": "Tractor", "tag": "Player", "position": [-20, 0, -20], "components": [
      {"type": "RigidBody", "useGravity": false}, {"type": "BoxCollider"}]},
    {"name": "Trolley", "position": [-40, 0, -20], "components": [{"type": "RigidBody", "useGravity": false}],
     "children": [{"name": "Rider", "tag": "Player", "components": [{"type": "BoxCollider", "solid": false}]}]}
  ]})";
}

class HaulingTest : public GameFixture {
protected:
  void load(const std::string& point, bool inStation = true) {
    auto err = engine.loadSceneFromText("GamePlay", haulScene(point, inStation));
    ASSERT_FALSE(err) << *err;
    frames(2);
  }
  std::map<std::string, bool> states() {
    std::map<std::string, bool> out;
    for (auto& [name, on] : sceneStates) out[name] = at(name).activeSelf();
    return out;
  }
  // Drives a vehicle into the point (or back out) between two physics steps.
  void enter(const std::string& vehicle) {
    at(vehicle).transform().setPosition({0, 0, 0});
    frames(1);
  }
  void leave(const std::string& vehicle) {
    at(vehicle).transform().setPosition({0, 0, -20});
    frames(1);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.step(dt);
  }
  void run(double seconds) { frames(int(seconds / dt + 0.5)); }
  // Each completion asks for one interstitial.
  int completions() { return ads::interstitials() - askedBefore; }
  long logged(const std::string& text) {
    auto& lines = engine.log().lines();
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != l.npos; });
  }

  int askedBefore = 0;
};

struct PointCase {
  const char* name;
  std::string component;
  const char* driver;  // the vehicle whose collider the point reacts to
  std::vector<std::string> hidesAtStart;
  std::vector<std::string> shows, hides;
  double completesAfter;  // s of game time; 0 for a point that never completes
};
void PrintTo(const PointCase& c, std::ostream* os) { *os << c.name; }

const std::string finishFields = R"("horse": "Horse", "horseDummy": "Dummy", "horseCamera": "HorseCamera",
  "AnimationCamera": "ClosingCamera", "FieldLoading": "FieldLoading", "FinishPoint2": "Finish2")";

const PointCase pointCases[] = {
    {"CropsPick",
     R"({"type": "CropsPick", "crop1": "Crop", "cartCrop": "Load", "DropPoint2": "Next"})",
     "Cart",
     {"Load"},
     {"Load", "Next"},
     {"Crop"},
     0},
    {"CropsPick2",
     R"({"type": "CropsPick2", "crop1": "Crop", "cartCrop": "Load", "DropPoint1": "Next", "arrow": "Arrow"})",
     "Cart",
     {"Load"},
     {"Load", "Next"},
     {"Arrow", "Crop"},
     0},
    {"CropsDropPoint",
     R"({"type": "CropsDropPoint", "cartStraw": "Load", "horseStraw": "HorseLoad", "ArrowNext": "ArrowNext"})",
     "Cart",
     {},
     {"HorseLoad", "ArrowNext"},
     {"Load"},
     0},
    {"CropsDropPoint2",
     R"({"type": "CropsDropPoint2", "cartStraw": "Load", "horseStraw": "HorseLoad"})",
     "Cart",
     {},
     {"HorseLoad"},
     {"Load"},
     3},
    {"CropsDropPoint2_Level9",
     R"({"type": "CropsDropPoint2_Level9", "cartStraw": "Load", "horseStraw": "HorseLoad", "FinishPoint2": "Finish2",
         "TrailerStraw": "Trailer"})",
     "Cart",
     {},
     {"HorseLoad", "NewHorse", "HorseCam", "Map", "MapFull", "Finish2", "Trailer"},
     {"Load", "Banner", "Cart", "BullArrow", "BullCamera", "Station"},
     0},
    {"PickPoint",
     R"({"type": "PickPoint", "horse": "Horse", "horseDummy": "Dummy", "horseCamera": "HorseCamera",
         "AnimationCamera": "ClosingCamera"})",
     "HorseCart",
     {},
     {"Dummy", "ClosingCamera"},
     {"HorseCart", "HorseCamera"},
     5},
    {"FinishPointlvl8",
     R"({"type": "FinishPointlvl8", "AnimCamera": "ClosingCamera"})",
     "HorseCart",
     {},
     {"ClosingCamera"},
     {},
     3},
    {"Level9FinishPointCompleting",
     R"({"type": "Level9FinishPoint", "LevelComplete": true, )" + finishFields + "}",
     "HorseCart",
     {},
     {},
     {},
     2},
    {"Level9FinishPointHandingOver",
     R"({"type": "Level9FinishPoint", "LevelComplete": false, )" + finishFields + "}",
     "HorseCart",
     {},
     {"FieldLoading"},
     {"Station/Point", "HorseCart", "Horse", "HorseCamera"},
     0},
};

class Points : public HaulingTest, public ::testing::WithParamInterface<PointCase> {};

TEST_P(Points, SwitchTheirObjectsWhenTheRightColliderEntersAndCompleteAfterTheirWait) {
  const PointCase& c = GetParam();
  load(c.component);
  std::map<std::string, bool> want = sceneStates;
  for (auto& n : c.hidesAtStart) want[n] = false;
  EXPECT_EQ(states(), want) << "after the first frame";

  // The other vehicle's collider carries the other tag: ignored.
  const std::string stranger = c.driver == std::string("Cart") ? "HorseCart" : "Cart";
  enter(stranger);
  leave(stranger);
  EXPECT_EQ(states(), want) << "after the wrong collider came and went";

  askedBefore = ads::interstitials();
  enter(c.driver);
  for (auto& n : c.shows) want[n] = true;
  for (auto& n : c.hides) want[n] = false;
  EXPECT_EQ(states(), want) << "after the entry";

  if (c.completesAfter > 0) {
    run(c.completesAfter - 0.1);
    EXPECT_EQ(completions(), 0) << "before the wait is over";
    EXPECT_FALSE(at("Panels/Complete").activeSelf());
    run(0.2);
    EXPECT_EQ(completions(), 1);
    EXPECT_TRUE(at("Panels/Complete").activeSelf());
  }
  run(6);
  EXPECT_EQ(completions(), c.completesAfter > 0 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Hauling, Points, ::testing::ValuesIn(pointCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct CompletingCase {
  const char* name;
  std::string component;
  const char* driver;
  double wait;  // s of game time
};
void PrintTo(const CompletingCase& c, std::ostream* os) { *os << c.name; }

const CompletingCase completingCases[] = {
    {"CropsDropPoint2", pointCases[3].component, "Cart", 3},
    {"PickPoint", pointCases[5].component, "HorseCart", 5},
    {"FinishPointlvl8", pointCases[6].component, "HorseCart", 3},
    {"Level9FinishPoint", pointCases[7].component, "HorseCart", 2},
};

class CompletingPoints : public HaulingTest, public ::testing::WithParamInterface<CompletingCase> {};

// The points keep no state: a second entry a second later completes the level a second time.
TEST_P(CompletingPoints, EnteredTwiceCompleteOnceAfterEachWait) {
  const CompletingCase& c = GetParam();
  load(c.component);
  askedBefore = ads::interstitials();
  enter(c.driver);
  leave(c.driver);
  at(c.driver).setActive(true);  // the closing scene took it away
  run(1.0 - 2 * dt);
  enter(c.driver);
  run(c.wait - 1.0 - dt - 0.1);
  EXPECT_EQ(completions(), 0);
  run(0.2);
  EXPECT_EQ(completions(), 1);
  run(1.0);
  EXPECT_EQ(completions(), 2);
  run(6);
  EXPECT_EQ(completions(), 2);
}

// A pause stops the wait; the completion comes that much later.
TEST_P(CompletingPoints, PausingHoldsTheWait) {
  const CompletingCase& c = GetParam();
  load(c.component);
  askedBefore = ads::interstitials();
  enter(c.driver);
  run(1.0);
  engine.setTimeScale(0);
  run(10);
  engine.setTimeScale(1);
  run(c.wait - 1.0 - 0.1);
  EXPECT_EQ(completions(), 0);
  run(0.2);
  EXPECT_EQ(completions(), 1);
}

INSTANTIATE_TEST_SUITE_P(Hauling, CompletingPoints, ::testing::ValuesIn(completingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A "Player" collider with no vehicle two levels above it (the tractor's own body, one seated
// just below the top) takes nothing away: the points that hide the vehicle leave everything as
// it was and say why; the ones that only complete do not need a vehicle.
TEST_F(HaulingTest, PlayerCollidersWithoutAVehicleAboveThemHideNothing) {
  struct Case {
    const PointCase& point;
    int completions;
  } cases[] = {{pointCases[5], 0}, {pointCases[8], 0}, {pointCases[6], 1}, {pointCases[7], 1}};
  for (const Case& c : cases) {
    for (const char* driver : {"Tractor", "Trolley"}) {
      SCOPED_TRACE(std::string(c.point.name) + " entered by " + driver);
      load(c.point.component);
      askedBefore = ads::interstitials();
      long warnings = logged("has no vehicle two levels above it");
      enter(driver);
      std::map<std::string, bool> want = sceneStates;
      if (c.completions)
        for (auto& n : c.point.shows) want[n] = true;
      EXPECT_EQ(states(), want);
      EXPECT_TRUE(at(driver).activeSelf());
      EXPECT_EQ(logged("has no vehicle two levels above it") - warnings, c.completions ? 0 : 1);
      EXPECT_EQ(logged("empty reference"), 0);
      run(6);
      EXPECT_EQ(completions(), c.completions);
    }
  }
}

// The level-9 drop point placed at the top of the scene takes only itself away, never the
// scene around it, and so cannot hand over a second time.
TEST_F(HaulingTest, Level9DropPointWithoutAStationTakesOnlyItselfAway) {
  load(pointCases[4].component, false);
  enter("Cart");
  EXPECT_FALSE(at("Point").activeSelf());
  EXPECT_TRUE(at("Station").activeSelf());
  EXPECT_TRUE(at("Finish2").activeSelf());
  EXPECT_FALSE(at("Cart").activeSelf());
  EXPECT_EQ(logged("empty reference"), 0);
}

}  // namespace
}  // namespace wr
