/*
 * Steers a level from its briefing to its end. awake() subscribes to the level flow, start() puts
 * panels, clock and sound into their opening state, and update() watches the coupling's flag and
 * passes a finished level to the flow, which comes back to LevelComplete(). The chosen and
 * unlocked levels live in Preferences, so they survive the scene reloads that Retry() and
 * NextLevel() use. Time scale stops the whole game, while Time_Manager's TimerOn holds only the
 * countdown.
 */
#include "level/GameManager.hpp"

#include "ads/AdService.hpp"
#include "core/Engine.hpp"
#include "farm/AttachedDttached.hpp"
#include "level/LevelFlow.hpp"
#include "level/LevelManager.hpp"
#include "level/Time_Manager.hpp"
#include "progress/Links.hpp"
#include "progress/Preferences.hpp"
#include "system/UrlHandOff.hpp"

namespace wr {

Handle<GameManager> GameManager::instance;

WR_REGISTER(GameManager, t) {
  t.field("infoPanel", &GameManager::infoPanel);
  t.field("pnStory", &GameManager::pnStory);
  t.field("lvlchk", &GameManager::lvlchk, "object with AttachedDttached");
  t.field("GameCompleteImage", &GameManager::GameCompleteImage);
  t.field("MoreGamesButton", &GameManager::MoreGamesButton);
  t.field("LevelCompleteImage", &GameManager::LevelCompleteImage);
  t.field("levelManager", &GameManager::levelManager, "LevelManager");
  t.field("pnLevelComplete", &GameManager::pnLevelComplete);
  t.field("pnGameOver", &GameManager::pnGameOver);
  t.field("pnPaused", &GameManager::pnPaused);
  t.field("nextButton", &GameManager::nextButton);
  t.field("pnPleaseWait", &GameManager::pnPleaseWait);
  t.readOnly("stories", &GameManager::getStories, "mission stories, mission 1 first");
  t.op("LevelComplete", &GameManager::LevelComplete);
  t.op("GameOver", &GameManager::GameOver);
  t.op("Paused", &GameManager::Paused);
  t.op("Resume", &GameManager::Resume);
  t.op("Retry", &GameManager::Retry);
  t.op("NextLevel", &GameManager::NextLevel);
  t.op("MainMenu", &GameManager::MainMenu);
  t.op("MoreFun", &GameManager::MoreFun);
  t.op("CloseStory", &GameManager::CloseStory);
  t.op("CloseInfoPanel", &GameManager::CloseInfoPanel);
  t.op("OpenInfoPanel", &GameManager::OpenInfoPanel);
}

// Every way a level ends reaches this controller through the level flow, which the sound hears too.
void GameManager::awake() {
  log("i'm Awake");
  instance = this;
  LevelFlow& flow = LevelFlow::of(engine());
  flow.levelCompleted.subscribe(*this, [this] { LevelComplete(); });
  flow.gameOver.subscribe(*this, [this] { GameOver(); });
}

// Uses levelManager without a test, so it must be set before a level completes or NextLevel() is
// called.
int GameManager::levelCount() const { return int(levelManager->Levels.size()); }

void GameManager::start() {
  infoPanel->setActive(true);
  pnStory->setActive(true);
  engine().setTimeScale(1);
  MoreGamesButton->setActive(false);
  GameCompleteImage->setActive(false);
  engine().setAudioPaused(false);
  if (Preferences::of(engine()).Level() == 10) nextButton->setActive(false);
  pnPleaseWait->setActive(false);
  if (!lvlchk || !lvlchk->getComponent<AttachedDttached>())
    log("GameManager: `lvlchk` has no AttachedDttached; uncoupling will not complete the level");
}

// Uncoupling a finished field's implement raises the flag; on our frame the countdown stops and
// the level flow completes the level.
void GameManager::update() {
  GameObject* o = lvlchk.get();
  // The lookup is repeated when lvlchk points elsewhere or the cached component is gone. An object
  // without the component is searched again each frame, so one added later is still found.
  // couplingOf_ is only compared, never followed, so it may outlive its object.
  if (o != couplingOf_ || !coupling_) {
    couplingOf_ = o;
    coupling_ = o ? o->getComponent<AttachedDttached>() : nullptr;
  }
  AttachedDttached* coupling = coupling_.get();
  if (!coupling || !coupling->isLevelCompleted) return;
  // Taken before completing, so that a completion that fails half-way is not retried every frame.
  coupling->isLevelCompleted = false;
  if (Time_Manager::instance) Time_Manager::instance->TimerOn = false;
  LevelFlow::of(engine()).complete();
}

// With 10 levels, beating level 4 while 4 is the highest unlocked stores 5; replaying level 2 then
// changes nothing, and beating level 10 stores nothing and shows the final screen. The level just
// played stays selected until NextLevel() moves it on.
void GameManager::LevelComplete() {
  Preferences& prefs = Preferences::of(engine());
  const int unlocked = prefs.LevelUnlock();
  pnLevelComplete->setActive(true);
  AdService::of(engine()).presentInterstitial();
  const int count = levelCount();
  const int level = prefs.Level();
  // Only beating the newest level opens the next one; replays and the last level open nothing.
  if (unlocked == level && level < count) prefs.setLevelUnlock(unlocked + 1);
  // Tests for at least the count, so a stored level beyond the list also gets the final screen and
  // no next button.
  if (level >= count) {
    LevelCompleteImage->setActive(false);
    GameCompleteImage->setActive(true);
    nextButton->setActive(false);
    MoreGamesButton->setActive(true);
  }
}

void GameManager::GameOver() {
  pnGameOver->setActive(true);
  startRoutine(pleaseWait());
}

// The panel slides in on a running clock; only then does the game stop behind it.
Routine GameManager::pleaseWait() {
  co_await seconds(0.3);
  log("Ad runs");
  engine().setTimeScale(0);
  log("game stopped behind game over");
}

void GameManager::Paused() {
  AdService::of(engine()).presentInterstitial();
  pnPaused->setActive(true);
  engine().setTimeScale(0);
  engine().setAudioPaused(true);
}

// Undoes the clock, sound and panel changes of Paused().
void GameManager::Resume() {
  engine().setTimeScale(1);
  engine().setAudioPaused(false);
  pnPaused->setActive(false);
}

void GameManager::Retry() {
  // Game over and pause both leave the time scale at 0, so the clock is set running before the
  // reload. The stored level is untouched, and the same level starts again.
  engine().setTimeScale(1);
  pnPleaseWait->setActive(true);
  engine().reloadScene();
}

void GameManager::NextLevel() {
  Preferences& prefs = Preferences::of(engine());
  const int level = prefs.Level();
  // Stored before the reload, because the reloaded scene takes its level from Preferences: level 3
  // of 10 becomes 4. On the last level nothing is stored and that level loads again.
  if (level < levelCount()) prefs.setLevel(level + 1);
  pnPleaseWait->setActive(true);
  engine().reloadScene();
}

void GameManager::MainMenu() {
  pnPleaseWait->setActive(true);
  engine().loadScene("MainScreen");
}

void GameManager::MoreFun() { engine().urls().open(MoreGamesLink()); }

void GameManager::CloseStory() {
  engine().setTimeScale(1);
  engine().setAudioPaused(false);
}

// Closing the briefing lets the countdown run and OpenInfoPanel() holds it again; neither touches
// the time scale, so the game itself keeps moving behind the panel.
void GameManager::CloseInfoPanel() {
  infoPanel->setActive(false);
  Time_Manager::instance->TimerOn = true;
}

void GameManager::OpenInfoPanel() {
  infoPanel->setActive(true);
  Time_Manager::instance->TimerOn = false;
}

}  // namespace wr
