#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "farm/AttachedDttached.hpp"
#include "level/LevelFlow.hpp"
#include "level/Time_Manager.hpp"
#include "progress/Preferences.hpp"
#include "scene/Ui.hpp"
#include "support/GameFixture.hpp"
#include "support/HeadlessGame.hpp"

namespace wr {
namespace {

constexpr double dt = 1.0 / 60;

// A level flow controller and a countdown with the panels they show, a finish point that the
// test tells to complete the level, and the object the controller watches for the coupling flag.
std::string levelScene(const std::string& lvlchk = "Panels/Spare") {
  return R"({"objects": [
  {"name": "Boot", "components": [{"type": "LevelManager", "respawnPlayer": false, "Levels": ["LevelRoot"]}]},
  {"name": "LevelRoot", "active": false},
  {"name": "Flow", "components": [{"type": "GameManager", "infoPanel": "Panels/Info", "pnStory": "Panels/Story",
    "lvlchk": ")" +
         lvlchk + R"(", "GameCompleteImage": "Panels/Spare", "MoreGamesButton": "Panels/Spare",
    "LevelCompleteImage": "Panels/Spare", "levelManager": "Boot", "pnLevelComplete": "Panels/Complete",
    "pnGameOver": "Panels/Over", "pnPaused": "Panels/Spare", "nextButton": "Panels/Spare",
    "pnPleaseWait": "Panels/Spare"}]},
  {"name": "Clock", "components": [{"type": "Time_Manager", "startingTime": 12, "Counter": "Panels/Counter",
    "RewardedScreen": "Panels/Spare", "RewardedTimeText": "Panels/Spare", "RewardedTimeAmount": 30}]},
  {"name": "Panels", "children": [{"name": "Info"}, {"name": "Story"}, {"name": "Spare"},
    {"name": "Counter", "components": [{"type": "Text"}]},
    {"name": "Complete", "active": false}, {"name": "Over", "active": false}]},
  {"name": "Tractor", "components": [{"type": "AttachedDttached"}]},
  {"name": "Point", "components": [{"type": "Text"}]}
]})";
}

class LevelEndTest : public GameFixture {
protected:
  void SetUp() override { start(levelScene()); }
  void start(const std::string& scene) {
    load(scene, "GamePlay");
    frames(1);
    heard = flow().levelCompleted.subscribe([this] { ++completions; });
    lost = flow().gameOver.subscribe([this] { ++losses; });
    ticks = flow().countdownSecond.subscribe([this](int s) { seconds.push_back(s); });
  }
  LevelFlow& flow() { return LevelFlow::of(engine); }
  Time_Manager& clock() { return *at("Clock").getComponent<Time_Manager>(); }
  Component& point() { return *at("Point").getComponent<Text>(); }
  void frames(long n) {
    for (long i = 0; i < n; ++i) engine.step(dt);
  }

  int completions = 0, losses = 0;
  std::vector<int> seconds;
  Subscription heard, lost, ticks;
};

// A completion after a wait comes once per telling, after its own wait in game time, and the
// controller and every other listener hear the same event.
TEST_F(LevelEndTest, ACompletionAfterAWaitComesOncePerTellingAndEveryoneHearsIt) {
  flow().completeAfter(point(), 2.0);
  frames(60);
  flow().completeAfter(point(), 2.0);
  frames(59);
  EXPECT_EQ(completions, 0);
  EXPECT_FALSE(on("Panels/Complete"));
  frames(2);
  EXPECT_EQ(completions, 1);
  EXPECT_TRUE(on("Panels/Complete"));
  frames(60);
  EXPECT_EQ(completions, 2);

  // A pause holds the wait: it is game time.
  flow().completeAfter(point(), 1.0);
  engine.setTimeScale(0);
  frames(300);
  EXPECT_EQ(completions, 2);
  engine.setTimeScale(1);
  frames(61);
  EXPECT_EQ(completions, 3);
}

// The wait belongs to whoever told it, as its own routine did: it ends with the teller's object.
TEST_F(LevelEndTest, AWaitEndsWhenItsTellerIsDeactivated) {
  flow().completeAfter(point(), 1.0);
  at("Point").setActive(false);
  frames(120);
  EXPECT_EQ(completions, 0);
}

// The flag the implement coupling raises completes the level through the same event.
TEST_F(LevelEndTest, TheCouplingFlagCompletesThroughTheLevelFlow) {
  start(levelScene("Tractor"));
  clock().TimerOn = true;
  at("Tractor").getComponent<AttachedDttached>()->isLevelCompleted = true;
  frames(1);
  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(clock().TimerOn);
  EXPECT_TRUE(on("Panels/Complete"));
}

// Each of the countdown's last ten seconds is told once as it begins, and told again after
// the countdown was stopped and started.
TEST_F(LevelEndTest, TheCountdownTellsEachOfItsLastTenSecondsOnce) {
  clock().TimerOn = true;
  frames(150);  // 9.5 s left
  EXPECT_THAT(seconds, ::testing::ElementsAre(10));
  frames(60 * 5);  // 4.5 s left
  EXPECT_THAT(seconds, ::testing::ElementsAre(10, 9, 8, 7, 6, 5));
  clock().TimerOn = false;
  frames(30);
  clock().TimerOn = true;
  frames(1);
  EXPECT_THAT(seconds, ::testing::ElementsAre(10, 9, 8, 7, 6, 5, 5));
  frames(60 * 5);
  EXPECT_THAT(seconds, ::testing::ElementsAre(10, 9, 8, 7, 6, 5, 5, 4, 3, 2, 1));
  EXPECT_EQ(losses, 1);
  EXPECT_TRUE(on("Panels/Over"));
}

// A listener that lets go hears nothing more; a component listener goes with its component.
TEST_F(LevelEndTest, ListenersLeaveWithTheirSubscriptionOrTheirComponent) {
  heard.reset();
  flow().complete();
  EXPECT_EQ(completions, 0);
  EXPECT_TRUE(on("Panels/Complete"));

  engine.destroy(at("Flow"));
  frames(1);
  flow().complete();
  EXPECT_THAT(engine.log().lines().back(),
              ::testing::HasSubstr("the level completed, but no GameManager is in the scene"));
}

// A fresh engine is a fresh game: its own progress store and level flow, nothing carried over.
TEST(FreshEngineTest, ANewEngineStartsFromItsOwnStore) {
  {
    Engine first;
    Preferences::of(first).setLevel(5);
    EXPECT_EQ(Preferences::of(first).Level(), 5);
  }
  Engine second;
  EXPECT_EQ(Preferences::of(second).Level(), 1);
  EXPECT_EQ(&Preferences::Instance(), &Preferences::of(second));
}

// Every level's clock is the scene's one clock prefab, each level writing only what differs.
TEST(LevelClockTest, EachLevelOfTheGameplaySceneOverridesOnlyItsTime) {
  Engine e;
  setUpHeadlessGame(e);
  ASSERT_FALSE(e.loadSceneNow("GamePlay"));
  const float times[] = {150, 130, 120, 120, 120, 120, 180, 120, 150};
  for (int level = 1; level <= 9; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    GameObject* clock = e.resolvePath("Levels/Level" + std::to_string(level) + "/Clock");
    ASSERT_NE(clock, nullptr);
    const Time_Manager* t = clock->getComponent<Time_Manager>();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->startingTime, times[level - 1]);
    EXPECT_EQ(t->RewardedTimeAmount, 30);
    EXPECT_EQ(&t->Counter->gameObject(), e.resolvePath("Canvas/HUD/Counter"));
    EXPECT_EQ(t->RewardedScreen.get(), e.resolvePath("Canvas/RewardedOffer"));
    EXPECT_EQ(t->RewardedTimeText.get(), e.resolvePath("Canvas/RewardedNotice"));
  }
}

}  // namespace
}  // namespace wr
