/*
 * Plays the level flow of a small gameplay scene from the briefing to completion, game over,
 * pause, retry, the next level and the menu. Each test calls `play`, which fills the progress
 * store, writes the scene to a file in a temporary folder, loads it and runs one frame. The test
 * then presses scene buttons or calls the controller, steps the engine, and reads the panels, the
 * store, the log and the clock. The store has to be filled before that first frame, because the
 * level is set up from it there. A scene change asked for by the flow takes effect in the next
 * `engine.step`, so results in the old scene are read before that step and those of the new scene
 * after it.
 */
#include "level/GameManager.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "core/Engine.hpp"
#include "farm/AttachedDttached.hpp"
#include "level/LevelManager.hpp"
#include "level/Time_Manager.hpp"
#include "progress/Preferences.hpp"
#include "scene/Ui.hpp"
#include "support/AdsTestControls.hpp"
#include "support/GameFixture.hpp"
#include "system/SettingsStore.hpp"
#include "system/UrlHandOff.hpp"

namespace wr {
namespace {

// Sixty steps make one second of game time while the time scale is 1; the frame counts below rest
// on this.
constexpr double dt = 1.0 / 60;

// Builds a button wired as scene data, so that pressing it also tests the call name:
// button("Close", "CloseInfoPanel") yields a click on `Flow` that calls
// GameManager.CloseInfoPanel.
std::string button(const std::string& name, const std::string& call) {
  return R"({"name": ")" + name +
         R"(", "components": [{"type": "Button", "onClick": [{"target": "Flow", "call": "GameManager.)" + call +
         R"("}]}]})";
}

// The gameplay scene as the level flow sees it: a bootstrap with `levels` roots, the vehicle's
// coupling component, the countdown and the panels with their buttons.
std::string flowScene(int levels) {
  // The roots and the references to them grow in the same loop, so entry i of `Levels` names the
  // root Level<i>. `levels` must be at least 1, because the text below puts a comma before the
  // roots.
  std::string roots, refs;
  for (int i = 1; i <= levels; ++i) {
    // The first entry gets no separator, which keeps the JSON lists free of a leading comma.
    std::string sep = i > 1 ? ", " : "";
    roots += sep + R"({"name": "Level)" + std::to_string(i) + R"(", "active": false})";
    refs += sep + "\"Level" + std::to_string(i) + "\"";
  }
  // Buttons sit under the panel that shows them, and the names repeat: Retry and Menu occur under
  // three panels, so tests must give the full path. The countdown starts from 90 seconds, far more
  // than any test here runs, so it can't end a level by itself.
  return R"({"objects": [
    {"name": "Boot", "components": [{"type": "LevelManager", "respawnPlayer": false, "Levels": [)" +
         refs + R"(]}]},
    {"name": "Vehicle", "components": [{"type": "AttachedDttached"}]},
    {"name": "Flow", "components": [{"type": "GameManager", "infoPanel": "Canvas/Info", "pnStory": "Canvas/Story",
      "lvlchk": "Vehicle", "GameCompleteImage": "Canvas/Complete/GameImage", "MoreGamesButton": "Canvas/Complete/MoreGames",
      "LevelCompleteImage": "Canvas/Complete/LevelImage", "levelManager": "Boot", "pnLevelComplete": "Canvas/Complete",
      "pnGameOver": "Canvas/GameOver", "pnPaused": "Canvas/Paused", "nextButton": "Canvas/Complete/Next",
      "pnPleaseWait": "Canvas/PleaseWait"}]},
    {"name": "Clock", "components": [{"type": "Time_Manager", "startingTime": 90, "Counter": "Canvas/Counter",
      "RewardedScreen": "Canvas/Offer", "RewardedTimeText": "Canvas/Notice", "RewardedTimeAmount": 30}]},
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Info", "active": false, "children": [)" +
         button("Close", "CloseInfoPanel") + R"(]},
      {"name": "Story", "active": false, "children": [)" +
         button("Close", "CloseStory") + R"(]},
      )" +
         button("InfoButton", "OpenInfoPanel") + R"(,
      )" +
         button("PauseButton", "Paused") + R"(,
      {"name": "Counter", "components": [{"type": "Text"}]},
      {"name": "Complete", "active": false, "children": [
        {"name": "LevelImage"}, {"name": "GameImage"},
        )" +
         button("Next", "NextLevel") + ", " + button("MoreGames", "MoreFun") + ", " + button("Retry", "Retry") + ", " +
         button("Menu", "MainMenu") + R"(]},
      {"name": "GameOver", "active": false, "children": [)" +
         button("Retry", "Retry") + ", " + button("Menu", "MainMenu") + R"(]},
      {"name": "Paused", "active": false, "children": [)" +
         button("Resume", "Resume") + ", " + button("Retry", "Retry") + ", " + button("Menu", "MainMenu") + R"(]},
      {"name": "PleaseWait"},
      {"name": "Offer", "active": false},
      {"name": "Notice"}]},
    )" + roots +
         "]}";
}

// Gives each test its own folder of scene files, which lets the flow's reloads and its way to the
// menu go through real scene loading.
class LevelFlowTest : public GameFixture {
protected:
  void SetUp() override {
    GameFixture::SetUp();
    // `mkdtemp` writes the unique name over the X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/wr-flow-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    scenes = tmpl;
    engine.setScenesDir(scenes);
    // The menu must exist as a file here, since the engine looks for scenes in this folder once
    // `setScenesDir` has run.
    std::ofstream(scenes / "MainScreen.json") << R"({"objects": [{"name": "Menu"}]})";
  }
  void TearDown() override {
    GameFixture::TearDown();
    // Removes the folder with whatever scenes `play` wrote into it.
    std::filesystem::remove_all(scenes);
  }

  // Loads the gameplay scene from its file, as a reload would, and runs its first frame.
  void play(int storedLevel, int unlocked, int levels = 5) {
    // Both keys are written on every call, so a test that loops over cases starts each one from
    // known progress, whatever the case before it stored.
    engine.store().setInt("level", storedLevel);
    engine.store().setInt("levelUnlock", unlocked);
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is loaded. A later `play` overwrites it, and a reload by the flow reads the version written
    // last.
    std::ofstream(scenes / "GamePlay.json") << flowScene(levels);
    auto err = engine.loadSceneNow("GamePlay");
    // A failed assertion returns from `play` only, not from the test that called it.
    ASSERT_FALSE(err) << *err;
    engine.step(dt);
  }

  // These look the object up on each call. A reference kept from them doesn't outlive a scene
  // reload; tests that must look across one keep a `Handle`.
  GameManager& flow() { return *at("Flow").getComponent<GameManager>(); }
  Time_Manager& clock() { return *at("Clock").getComponent<Time_Manager>(); }
  AttachedDttached& coupling() { return *at("Vehicle").getComponent<AttachedDttached>(); }
  // The default of -99 is a value no test stores, so a missing key can't pass for real progress.
  int stored(const char* key) { return engine.store().getInt(key, -99); }
  // Compares whole lines, so a longer line that merely contains the text isn't counted.
  long count(const std::string& line) {
    auto& lines = engine.log().lines();
    return std::count(lines.begin(), lines.end(), line);
  }
  void run(int frames) {
    for (int i = 0; i < frames; ++i) engine.step(dt);
  }

  std::filesystem::path scenes;
};

// Time and sound are stopped before the scene is loaded, as a pause would leave them. The first
// frame has to set both going again, or a level entered from a paused game would stand still.
TEST_F(LevelFlowTest, FirstFrameOpensTheBriefingAndUnfreezesTheGame) {
  engine.setTimeScale(0);
  engine.setAudioPaused(true);
  play(2, 2);
  EXPECT_EQ(count("i'm Awake"), 1);
  EXPECT_TRUE(on("Canvas/Info"));
  EXPECT_TRUE(on("Canvas/Story"));
  EXPECT_FALSE(at("Canvas/Complete/MoreGames").activeSelf());
  EXPECT_FALSE(at("Canvas/Complete/GameImage").activeSelf());
  EXPECT_TRUE(at("Canvas/Complete/Next").activeSelf());
  EXPECT_FALSE(on("Canvas/PleaseWait"));
  EXPECT_EQ(engine.timeScale(), 1.0f);
  EXPECT_FALSE(engine.audioPaused());
  // The static instance must be the controller of this scene, since other code reaches it that
  // way.
  EXPECT_EQ(GameManager::instance.get(), &flow());
}

// The scene gets ten roots here instead of the usual five: a stored 10 in a five-level scene would
// be brought down to 5 before it could be tested. Level 9 is the neighbour that must still show
// the button.
TEST_F(LevelFlowTest, StoredLevelTenHidesTheNextButtonFromTheFirstFrame) {
  struct Case {
    int level;
    bool nextShown;
  } cases[] = {{10, false}, {9, true}, {3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    play(c.level, c.level, 10);
    EXPECT_EQ(at("Canvas/Complete/Next").activeSelf(), c.nextShown);
  }
}

// Completion: which level unlocks, and which picture and buttons the panel shows.
struct CompleteCase {
  // The name becomes part of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  int level, unlocked;
  int unlockedAfter;
  bool lastLevel;
};
// Makes a failure report show the case's name instead of the raw bytes of the struct.
void PrintTo(const CompleteCase& c, std::ostream* os) { *os << c.name; }

class Completion : public LevelFlowTest, public ::testing::WithParamInterface<CompleteCase> {};

// The scene has five levels, so level 5 is the last. Completing level 3 with 3 unlocked opens 4;
// completing level 2 with 3 unlocked leaves 3. The stored level itself doesn't move here, as that
// is the Next button's work.
TEST_P(Completion, UnlocksOnlyTheNextOfTheHighestLevelAndShowsTheFinalScreenAfterTheLast) {
  const CompleteCase& c = GetParam();
  play(c.level, c.unlocked);
  // Taken as a starting count, so that only the requests made by this completion matter.
  int asked = ads::interstitials();
  flow().LevelComplete();

  EXPECT_TRUE(on("Canvas/Complete"));
  EXPECT_EQ(ads::interstitials(), asked + 1);
  EXPECT_EQ(stored("levelUnlock"), c.unlockedAfter);
  EXPECT_EQ(stored("level"), c.level);
  EXPECT_EQ(on("Canvas/Complete/LevelImage"), !c.lastLevel);
  EXPECT_EQ(on("Canvas/Complete/Next"), !c.lastLevel);
  EXPECT_EQ(on("Canvas/Complete/GameImage"), c.lastLevel);
  EXPECT_EQ(on("Canvas/Complete/MoreGames"), c.lastLevel);
  // The game goes on behind the panel.
  EXPECT_EQ(engine.timeScale(), 1.0f);
}

// In the last case the level played, 5, is above the highest unlocked, 4. Nothing unlocks then
// either, and the final screen depends on the level alone.
INSTANTIATE_TEST_SUITE_P(LevelFlow, Completion,
                         ::testing::Values(CompleteCase{"HighestUnlocked", 3, 3, 4, false},
                                           CompleteCase{"FirstLevelFirstRun", 1, 1, 2, false},
                                           CompleteCase{"ReplayOfAnEarlierLevel", 2, 3, 3, false},
                                           CompleteCase{"LastLevel", 5, 5, 5, true},
                                           CompleteCase{"LastLevelReplayed", 5, 4, 4, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Level 5 is played because the button shows only after the last level. The first press uses the
// address the game falls back on, and the second one the option set in between, so the option is
// read at each press and not kept from the start.
TEST_F(LevelFlowTest, TheMoreGamesButtonOpensTheGamesPage) {
  play(5, 5);
  flow().LevelComplete();
  press("Canvas/Complete/MoreGames");
  engine.setOption("MoreGamesLink", "https://wheatroad.example/other");
  press("Canvas/Complete/MoreGames");
  EXPECT_THAT(engine.urls().opened(),
              ::testing::ElementsAre("https://wheatroad.example/games", "https://wheatroad.example/other"));
  // Opening a page must not close the panel the player comes back to.
  EXPECT_TRUE(on("Canvas/Complete"));
}

// Next stores the following level whatever was unlocked; after the last it replays it.
TEST_F(LevelFlowTest, NextLevelStoresTheFollowingLevelAndReloads) {
  // The second case has only level 2 unlocked and still moves from 4 to 5, so the unlock count
  // doesn't limit this button.
  struct Case {
    int level, unlocked, levelAfter;
  } cases[] = {{4, 4, 5}, {4, 2, 5}, {5, 5, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    play(c.level, c.unlocked);
    flow().LevelComplete();
    // The handle turns false once the controller is destroyed, which is how the reload is
    // detected: the new scene has the same name and the same objects.
    Handle<GameManager> before = &flow();
    // After the last level the button is hidden; the operation still replays that level.
    if (on("Canvas/Complete/Next"))
      press("Canvas/Complete/Next");
    else
      flow().NextLevel();
    // The new level is stored at the press, before the reload, because the next scene's first
    // frame reads it.
    EXPECT_EQ(stored("level"), c.levelAfter);
    EXPECT_TRUE(on("Canvas/PleaseWait"));
    // The first step ends with the load; the root is switched on only in the step after it, the
    // first frame of the new scene.
    engine.step(dt);
    EXPECT_FALSE(before) << "the scene was not reloaded";
    EXPECT_EQ(engine.sceneName(), "GamePlay");
    engine.step(dt);
    EXPECT_TRUE(at("Level" + std::to_string(c.levelAfter)).activeSelf());
  }
}

// Flag from the coupling: the countdown stops first. Direct call: it keeps running behind the panel.
TEST_F(LevelFlowTest, CompletionThroughTheCouplingFlagStopsTheCountdownADirectOneDoesNot) {
  // Both cases complete level 1 after a second of play, and differ only in who starts the
  // completion.
  struct Case {
    bool throughFlag;
  } cases[] = {{true}, {false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.throughFlag ? "flag" : "direct");
    play(1, 1);
    // Closing the briefing is what starts the countdown, so this press has to come before the
    // check of `TimerOn`.
    press("Canvas/Info/Close");
    run(60);
    ASSERT_TRUE(clock().TimerOn);
    if (c.throughFlag) {
      coupling().isLevelCompleted = true;
      // One frame is enough for the flag to be seen, acted on and lowered.
      engine.step(dt);
      EXPECT_FALSE(coupling().isLevelCompleted);
    } else {
      flow().LevelComplete();
    }
    EXPECT_TRUE(on("Canvas/Complete"));
    EXPECT_EQ(stored("levelUnlock"), 2);
    // Read after the completion, then compared a second later: the stopped countdown must be
    // exactly equal, while the running one has lost 1.0 within rounding.
    float left = clock().EndingTime;
    run(60);
    EXPECT_EQ(clock().TimerOn, !c.throughFlag);
    if (c.throughFlag)
      EXPECT_EQ(clock().EndingTime, left);
    else
      EXPECT_NEAR(clock().EndingTime, left - 1.0f, 1e-3f);
    // The flag is taken once: no second completion.
    EXPECT_EQ(stored("levelUnlock"), 2);
  }
}

// The countdown stands still for as long as the briefing is open, from the first frame on, and
// opening it again stops the countdown again.
TEST_F(LevelFlowTest, InfoPanelSwitchesTheCountdownStoryCloseOnlyRestartsTheClock) {
  play(1, 1);
  EXPECT_FALSE(clock().TimerOn);
  press("Canvas/Info/Close");
  EXPECT_FALSE(on("Canvas/Info"));
  EXPECT_TRUE(clock().TimerOn);
  press("Canvas/InfoButton");
  EXPECT_TRUE(on("Canvas/Info"));
  EXPECT_FALSE(clock().TimerOn);

  // Stopped by hand, because closing the story has to be shown to undo both.
  engine.setTimeScale(0);
  engine.setAudioPaused(true);
  press("Canvas/Story/Close");
  EXPECT_EQ(engine.timeScale(), 1.0f);
  EXPECT_FALSE(engine.audioPaused());
  EXPECT_TRUE(on("Canvas/Story")) << "hiding the story is the scene's business";
}

// The presses work at time scale 0 and no frame is run between them, so each effect must happen
// within the press itself.
TEST_F(LevelFlowTest, PausingAsksForAnInterstitialEveryTimeAndResumeUndoesThePause) {
  play(1, 1);
  int asked = ads::interstitials();
  for (int i = 1; i <= 3; ++i) {
    press("Canvas/PauseButton");
    EXPECT_EQ(ads::interstitials(), asked + i);
    EXPECT_TRUE(on("Canvas/Paused"));
    EXPECT_EQ(engine.timeScale(), 0.0f);
    EXPECT_TRUE(engine.audioPaused());
    press("Canvas/Paused/Resume");
    EXPECT_FALSE(on("Canvas/Paused"));
    EXPECT_EQ(engine.timeScale(), 1.0f);
    EXPECT_FALSE(engine.audioPaused());
  }
  // Opened again and again without resuming, still one each.
  press("Canvas/PauseButton");
  // The panel is already open here, and the request still counts: three rounds and these two
  // presses make five.
  press("Canvas/PauseButton");
  EXPECT_EQ(ads::interstitials(), asked + 5);
}

// At sixty frames a second, 17 frames are 0.283 s and the 18th reaches 0.3 s. The panel shows at
// once and game time runs on until then.
TEST_F(LevelFlowTest, GameOverStopsTheClockThreeTenthsOfASecondLater) {
  play(1, 1);
  int asked = ads::interstitials();
  flow().GameOver();
  EXPECT_TRUE(on("Canvas/GameOver"));
  run(17);
  EXPECT_EQ(count("Ad runs"), 0);
  EXPECT_EQ(engine.timeScale(), 1.0f);
  engine.step(dt);
  EXPECT_EQ(count("Ad runs"), 1);
  EXPECT_EQ(count("game stopped behind game over"), 1);
  // The stop has to be the last line, so it comes after "Ad runs" and not before it.
  EXPECT_EQ(engine.log().lines().back(), "game stopped behind game over");
  EXPECT_EQ(engine.timeScale(), 0.0f);
  // Unlike a pause, game over leaves the sound on and asks for no interstitial.
  EXPECT_FALSE(engine.audioPaused());
  EXPECT_EQ(ads::interstitials(), asked);
}

// Starts from a pause, where the time scale is 0, so a retry that forgot to restore it would show.
// Stored level 3 and unlock 4 differ, so that a mix-up of the two keys would show as well.
TEST_F(LevelFlowTest, RetryRestartsTheClockAndReloadsWithoutTouchingProgress) {
  play(3, 4);
  press("Canvas/PauseButton");
  Handle<GameManager> before = &flow();
  press("Canvas/Paused/Retry");
  EXPECT_EQ(engine.timeScale(), 1.0f);
  EXPECT_TRUE(on("Canvas/PleaseWait"));
  engine.step(dt);
  EXPECT_FALSE(before);
  EXPECT_EQ(engine.sceneName(), "GamePlay");
  EXPECT_EQ(stored("level"), 3);
  EXPECT_EQ(stored("levelUnlock"), 4);
}

// The menu is loaded although the time scale is 0, so scene loading doesn't wait for game time.
// The pause is still in force afterwards, and the scene that follows has to lift it, as the
// gameplay scene's first frame does.
TEST_F(LevelFlowTest, MainMenuLoadsTheMenuAndLeavesTheClockAlone) {
  play(2, 2);
  press("Canvas/PauseButton");
  press("Canvas/Paused/Menu");
  EXPECT_TRUE(on("Canvas/PleaseWait"));
  engine.step(dt);
  EXPECT_EQ(engine.sceneName(), "MainScreen");
  EXPECT_EQ(engine.timeScale(), 0.0f);
  // Nothing of the gameplay scene is left to be reached through the statics.
  EXPECT_FALSE(GameManager::instance);
  EXPECT_FALSE(Time_Manager::instance);
  EXPECT_EQ(stored("level"), 2);
}

}  // namespace
}  // namespace wr
