/*
 * Follows a level's countdown from standing still to running out, and then through the ways the
 * level can go on: lost at once, an offer of extra time, a watched or skipped video, or a refusal.
 * The fixture loads one scene with the clock, the level flow and the offer panel, and runOut
 * brings it to the moment the time is up. From there the tests press the offer's buttons and step
 * frames while test ads play. Waits for the notice and for game over follow game time, so many
 * checks are exact frame counts.
 */
#include "level/Time_Manager.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "ads/AdPresenter.hpp"
#include "ads/TestAdProvider.hpp"
#include "core/Engine.hpp"
#include "level/EarnTime.hpp"
#include "level/GameManager.hpp"
#include "progress/Preferences.hpp"
#include "scene/Ui.hpp"
#include "support/AdsTestControls.hpp"
#include "support/GameFixture.hpp"

namespace wr {
namespace {

// One frame at 60 a second. The waits below are counted in it: 0.3 s is 18 frames.
constexpr double dt = 1.0 / 60;

// The countdown with its label, offer and notice, and the level flow it loses the level through.
std::string countdownScene(float startingTime) {
  // Canvas/Spare stands in for the panels these tests do not look at. The offer refers to itself
  // as "." and to its sibling as "../GameOver", while its two buttons call EarnTime by the full
  // path Canvas/Offer.
  return R"({"objects": [
    {"name": "Flow", "components": [{"type": "GameManager", "infoPanel": "Canvas/Info", "pnStory": "Canvas/Story",
      "lvlchk": "Vehicle", "GameCompleteImage": "Canvas/Spare", "MoreGamesButton": "Canvas/Spare",
      "LevelCompleteImage": "Canvas/Spare", "levelManager": "Boot", "pnLevelComplete": "Canvas/Spare",
      "pnGameOver": "Canvas/GameOver", "pnPaused": "Canvas/Spare", "nextButton": "Canvas/Spare",
      "pnPleaseWait": "Canvas/Spare"}]},
    {"name": "Boot", "components": [{"type": "LevelManager", "respawnPlayer": false, "Levels": ["Level1"]}]},
    {"name": "Level1", "active": false},
    {"name": "Vehicle", "components": [{"type": "AttachedDttached"}]},
    {"name": "Clock", "components": [{"type": "Time_Manager", "startingTime": )" +
         std::to_string(startingTime) + R"(, "Counter": "Canvas/Counter",
      "RewardedScreen": "Canvas/Offer", "RewardedTimeText": "Canvas/Notice", "RewardedTimeAmount": 30}]},
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Info"}, {"name": "Story"}, {"name": "Spare"},
      {"name": "Counter", "components": [{"type": "Text", "text": "--"}]},
      {"name": "GameOver", "active": false},
      {"name": "Offer", "active": false, "components": [{"type": "EarnTime", "RewardScreen": ".", "GameOverScreen": "../GameOver"}],
       "children": [
        {"name": "Watch", "components": [{"type": "Button", "onClick": [{"target": "Canvas/Offer", "call": "EarnTime.EarnReward"}]}]},
        {"name": "NoThanks", "components": [{"type": "Button", "onClick": [{"target": "Canvas/Offer", "call": "EarnTime.NoThanks"}]}]}]},
      {"name": "Notice"}]}]})";
}

class CountdownTest : public GameFixture {
protected:
  // Labelled test ads, started, with the player's consent unless told otherwise.
  TestAdProvider& testAds(bool consent = true) {
    // The option has to be set before the service starts, so that the provider it works with is
    // the test one.
    engine.setOption("ads", "test");
    AdService& service = AdService::of(engine);
    service.startService();
    if (consent) service.recordConsent(true);
    // A cast to a reference throws when the provider is of another type, so a wrong setup fails
    // here and not later in a test.
    return dynamic_cast<TestAdProvider&>(service.provider());
  }

  void load(float startingTime) {
    auto err = engine.loadSceneFromText("GamePlay", countdownScene(startingTime));
    ASSERT_FALSE(err) << *err;
    // The countdown clears TimerOn on its first frame. That frame has to be over before a test
    // switches the countdown on, or the switch would be lost.
    engine.step(dt);
  }

  // Loads the level, switches the countdown on and runs it until the time is up.
  void runOut(float startingTime = 1.0f) {
    load(startingTime);
    clock().TimerOn = true;
    int frames = 0;
    // The limit of 200 frames turns a countdown that never ends into a failure instead of a hang.
    // It also means startingTime must stay a little above 3 s at most.
    while (clock().TimerOn && frames < 200) {
      engine.step(dt);
      ++frames;
    }
    ASSERT_FALSE(clock().TimerOn) << "the countdown never ran out";
    // One second of 1/60 s frames, give or take the rounding of the frame time.
    EXPECT_NEAR(frames, startingTime * 60, 1);
  }

  Time_Manager& clock() { return *at("Clock").getComponent<Time_Manager>(); }
  std::string label() { return at("Canvas/Counter").getComponent<Text>()->text; }
  // Counts lines equal to the whole text; a line that merely contains it is left out.
  long count(const std::string& line) {
    auto& lines = engine.log().lines();
    return std::count(lines.begin(), lines.end(), line);
  }
  void run(int frames) {
    for (int i = 0; i < frames; ++i) engine.step(dt);
  }
  // Runs frames until the extra-time notice shows (the video has closed as completed).
  int runUntilNotice() {
    int frames = 0;
    while (!on("Canvas/Notice") && frames < 1000) {
      engine.step(dt);
      ++frames;
    }
    EXPECT_TRUE(on("Canvas/Notice")) << "no completed video came back";
    return frames;
  }
  const std::vector<std::string>& adDebugLines() { return AdService::of(engine).debugLines(); }
};

// Each label starts with a space. Halves go to the even number, so 0.5 shows 0, 1.5 and 2.5 both
// show 2, and 1234.5 shows 1234. A small negative rest such as -0.2 shows 0 without a minus sign.
TEST(CountdownLabel, ShowsWholeSecondsWithHalvesToTheEvenNeighbour) {
  struct Case {
    float seconds;
    const char* shown;
  } cases[] = {{90.0f, " 90"}, {59.6f, " 60"}, {0.3f, " 0"}, {0.5f, " 0"},  {1.5f, " 2"},
               {2.5f, " 2"},   {89.4f, " 89"}, {0.0f, " 0"}, {-0.2f, " 0"}, {1234.5f, " 1234"}};
  for (const Case& c : cases) EXPECT_EQ(Time_Manager::counterLabel(c.seconds), c.shown) << c.seconds;
}

TEST_F(CountdownTest, StandsStillUntilSwitchedOnThenFallsByOneASecond) {
  load(90);
  EXPECT_EQ(clock().EndingTime, 90.0f);
  EXPECT_FALSE(clock().TimerOn);
  run(30);
  EXPECT_EQ(clock().EndingTime, 90.0f);
  EXPECT_EQ(label(), "--") << "a stopped countdown leaves its label alone";

  clock().TimerOn = true;
  engine.step(dt);
  EXPECT_EQ(label(), " 90");
  // A quarter into each second it shows that second; three quarters in, the next one down.
  int frame = 1;
  // Sampling at the quarters stays clear of the half seconds, where a tiny rounding error could
  // flip the label. For k = 0, frame 15 leaves about 89.75, shown as 90, and frame 45 about 89.25,
  // shown as 89. For k = 1, frame 75 leaves about 88.75, shown as 89 again.
  for (int k = 0; k < 10; ++k) {
    run(60 * k + 15 - frame);
    frame = 60 * k + 15;
    EXPECT_EQ(label(), " " + std::to_string(90 - k)) << "after " << frame << " frames";
    run(30);
    frame += 30;
    EXPECT_EQ(label(), " " + std::to_string(89 - k)) << "after " << frame << " frames";
  }
}

TEST_F(CountdownTest, PausingFreezesTheCountdownAndItsLabel) {
  load(90);
  clock().TimerOn = true;
  run(100);
  float left = clock().EndingTime;
  std::string shown = label();
  engine.setTimeScale(0);
  run(300);
  EXPECT_EQ(clock().EndingTime, left);
  EXPECT_EQ(label(), shown);
  engine.setTimeScale(1);
  run(60);
  // Sixty float subtractions do not add up to exactly one second, hence the tolerance.
  EXPECT_NEAR(clock().EndingTime, left - 1.0f, 1e-3f);
}

// No video to offer: the level is lost, and the clock stops 0.3 s later (18 frames).
TEST_F(CountdownTest, RunningOutWithoutAVideoLosesTheLevel) {
  struct Case {
    const char* name;
    bool testAds;
  } cases[] = {{"no ad network", false}, {"no video loaded", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine.setOption("ads", c.testAds ? "test" : "none");
    if (c.testAds) testAds().rewardedFill = false;
    engine.setTimeScale(1);
    // Both cases write to the same engine's log, so the count is compared with its value before
    // this case.
    long before = count("Ad runs");
    runOut();
    EXPECT_TRUE(on("Canvas/GameOver"));
    EXPECT_FALSE(on("Canvas/Offer"));
    EXPECT_EQ(label(), " 0");
    // 17 frames come to about 0.283 s, just short of the 0.3 s wait. The single step further down
    // is the eighteenth.
    run(17);
    EXPECT_EQ(count("Ad runs"), before);
    EXPECT_EQ(engine.timeScale(), 1.0f);
    engine.step(dt);
    EXPECT_EQ(count("Ad runs"), before + 1);
    EXPECT_EQ(engine.timeScale(), 0.0f);
    // Lost once: running on does not lose it again.
    engine.setTimeScale(1);
    run(60);
    EXPECT_EQ(count("Ad runs"), before + 1);
  }
}

TEST_F(CountdownTest, RunningOutWithAVideoReadyOpensTheOfferAndTheGameRunsOn) {
  testAds();
  runOut();
  EXPECT_TRUE(on("Canvas/Offer"));
  EXPECT_FALSE(on("Canvas/GameOver"));
  EXPECT_EQ(clock().EndingTime, 0.0f);
  EXPECT_EQ(label(), " 0");
  // A lost level would stop the clock after 18 frames, so 60 frames show that opening the offer
  // does not lose it.
  run(60);
  EXPECT_EQ(engine.timeScale(), 1.0f);
  EXPECT_EQ(count("Ad runs"), 0);
  EXPECT_EQ(label(), " 0");
  EXPECT_EQ(ads::rewardedVideos(), 0) << "only the player's press asks for the video";
}

TEST_F(CountdownTest, AWatchedVideoAddsTheRewardAfterTheNotice) {
  testAds();
  runOut();
  press("Canvas/Offer/Watch");
  EXPECT_EQ(ads::rewardedVideos(), 1);
  runUntilNotice();
  EXPECT_THAT(adDebugLines(), ::testing::Contains("Closed rewarded from: TestAds -> Completed True"));
  EXPECT_FALSE(on("Canvas/Offer"));
  // The notice lasts 90 frames, or 1.5 s. On frame 89 nothing has been added yet; on the next one
  // the notice goes, the 30 seconds arrive and the countdown starts again.
  run(89);
  EXPECT_TRUE(on("Canvas/Notice"));
  EXPECT_FALSE(clock().TimerOn);
  EXPECT_EQ(clock().EndingTime, 0.0f);
  engine.step(dt);
  EXPECT_FALSE(on("Canvas/Notice"));
  EXPECT_TRUE(clock().TimerOn);
  EXPECT_EQ(clock().EndingTime, 30.0f);
  // The label changes only while the countdown runs, so it takes one more frame to show the new
  // time.
  engine.step(dt);
  EXPECT_EQ(label(), " 30");
  run(60);
  EXPECT_EQ(label(), " 29");
}

// A second video finished before the first notice is over counts too.
TEST_F(CountdownTest, TwoWatchedVideosAddTheRewardTwice) {
  testAds();
  runOut();
  press("Canvas/Offer/Watch");
  runUntilNotice();
  // Paused at once, so the first notice waits while the second video plays on real time.
  engine.setTimeScale(0);
  // Called on the component itself, because the first completed video has already hidden the offer
  // and its Watch button.
  at("Canvas/Offer").getComponent<EarnTime>()->EarnReward();
  const std::string watched = "Closed rewarded from: TestAds -> Completed True";
  auto completed = [&] { return std::count(adDebugLines().begin(), adDebugLines().end(), watched); };
  for (int i = 0; i < 1000 && completed() < 2; ++i) engine.step(dt);
  EXPECT_EQ(completed(), 2);
  // The second video has completed, but with game time stopped neither notice can end, so no
  // reward has been added yet.
  EXPECT_EQ(clock().EndingTime, 0.0f);
  engine.setTimeScale(1);
  run(90);
  // Both notices end on the same frame, so 30 + 30 is read before the restarted countdown has
  // taken anything off. Had one ended sooner, the value would be below 60.
  EXPECT_EQ(clock().EndingTime, 60.0f);
  EXPECT_TRUE(clock().TimerOn);
}

TEST_F(CountdownTest, ASkippedVideoAddsNothingAndTheOfferStaysForAnotherTry) {
  TestAdProvider& provider = testAds();
  runOut();
  provider.rewardedCompletes = false;
  press("Canvas/Offer/Watch");
  for (int i = 0; i < 600 && adDebugLines().empty(); ++i) engine.step(dt);
  EXPECT_THAT(adDebugLines(), ::testing::ElementsAre("Closed rewarded from: TestAds -> Completed False"));
  // Longer than the 90 frames of a notice, so a reward given by mistake would have arrived by now.
  run(120);
  EXPECT_TRUE(on("Canvas/Offer"));
  EXPECT_FALSE(on("Canvas/Notice"));
  EXPECT_EQ(clock().EndingTime, 0.0f);
  EXPECT_FALSE(clock().TimerOn);

  provider.rewardedCompletes = true;
  press("Canvas/Offer/Watch");
  runUntilNotice();
  run(90);
  EXPECT_EQ(clock().EndingTime, 30.0f);
}

TEST_F(CountdownTest, WithoutConsentTheWatchButtonDoesNothing) {
  testAds(false);
  runOut();
  press("Canvas/Offer/Watch");
  run(600);
  EXPECT_EQ(ads::rewardedVideos(), 0);
  // The offer opens without consent as well; what the missing consent holds back is the request
  // for a video.
  EXPECT_TRUE(on("Canvas/Offer"));
  EXPECT_EQ(clock().EndingTime, 0.0f);
}

// Declining only swaps the panels: the level flow's game over is not called.
TEST_F(CountdownTest, NoThanksShowsGameOverAndLeavesTheClockRunning) {
  testAds();
  runOut();
  press("Canvas/Offer/NoThanks");
  EXPECT_TRUE(on("Canvas/GameOver"));
  EXPECT_FALSE(on("Canvas/Offer"));
  run(60);
  EXPECT_EQ(engine.timeScale(), 1.0f);
  EXPECT_EQ(count("Ad runs"), 0);
  EXPECT_FALSE(clock().TimerOn);
  EXPECT_EQ(clock().EndingTime, 0.0f);
}

// The player may leave while the video plays; its late callback must find nothing to touch.
TEST_F(CountdownTest, AVideoThatClosesAfterTheLevelIsGoneChangesNothing) {
  testAds();
  runOut();
  // The handle lets the test see that the old clock is gone after the scene change without
  // touching a destroyed object.
  Handle<Time_Manager> gone = &clock();
  press("Canvas/Offer/Watch");
  ASSERT_FALSE(engine.loadSceneFromText("MainScreen", R"({"objects": [{"name": "Menu"}]})"));
  EXPECT_FALSE(gone);
  EXPECT_FALSE(Time_Manager::instance);
  size_t lines = engine.log().size();
  run(600);
  // Proves that the video really ended within these frames. If it were still playing, the checks
  // around it would say nothing about the late callback.
  EXPECT_FALSE(AdService::of(engine).showing(AdKind::Rewarded)) << "the video should have closed";
  EXPECT_TRUE(adDebugLines().empty());
  // Starts at the first line logged after the scene change. Other lines may appear; only a use of
  // an empty reference counts as a failure.
  for (size_t i = lines; i < engine.log().size(); ++i)
    EXPECT_EQ(engine.log().lines()[i].find("empty reference"), std::string::npos) << engine.log().lines()[i];
}

}  // namespace
}  // namespace wr
