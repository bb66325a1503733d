#include "frontend/MainMenu.hpp"

#include "core/Engine.hpp"
#include "frontend/MenuVisits.hpp"
#include "progress/Links.hpp"
#include "scene/Animation.hpp"
#include "system/UrlHandOff.hpp"

namespace wr {

WR_REGISTER(MainMenu, t) {
  t.field("allAnim", &MainMenu::allAnim, "Animator");
  t.op("Play", &MainMenu::Play);
  t.op("Back", &MainMenu::Back);
  t.op("Help", &MainMenu::Help);
  t.op("HideHelp", &MainMenu::HideHelp);
  t.op("Exit", &MainMenu::Exit);
  t.op("YesExit", &MainMenu::YesExit);
  t.op("NoExit", &MainMenu::NoExit);
  t.op("LaterRateUs", &MainMenu::LaterRateUs);
  t.op("MoreFun", &MainMenu::MoreFun);
  t.op("RateUs", &MainMenu::RateUs);
  t.op("NowRateUs", &MainMenu::NowRateUs);
}

// Coming back from a paused level must not leave the clock stopped or the sound off.
void MainMenu::start() {
  engine().setTimeScale(1);
  engine().setAudioPaused(false);
  allAnim->play("MainMenuAnim");
  if (countMenuVisit(engine()) % 3 == 0) allAnim->play("RateUsAnim");
}

void MainMenu::update() {
  if (engine().input().backKeyDown()) allAnim->play("ExitAnim");
}

void MainMenu::Play() { allAnim->play("LevelselectionAnim"); }

void MainMenu::Back() {
  allAnim->play("LevelselectionOutAnim");
  startRoutine(waitPlease(1));
}

void MainMenu::Help() { allAnim->play("helpAnim"); }

void MainMenu::HideHelp() { allAnim->play("MainMenuAnim"); }

void MainMenu::Exit() { allAnim->play("ExitAnim"); }

void MainMenu::YesExit() { engine().quit(); }

void MainMenu::NoExit() {
  allAnim->play("ExitOutAnim");
  startRoutine(waitPlease(0.2));
}

void MainMenu::LaterRateUs() {
  allAnim->play("RateUsOutAnim");
  startRoutine(waitPlease(0.2));
}

void MainMenu::MoreFun() { engine().urls().open(MoreGamesLink()); }

void MainMenu::RateUs() { engine().urls().open(StorePageLink()); }

void MainMenu::NowRateUs() { engine().urls().open(StorePageLink()); }

// Lets the out-animation finish. Never cancelled: a later button's state gives way to the
// main state when the wait ends.
Routine MainMenu::waitPlease(double t) {
  co_await seconds(t);
  allAnim->play("MainMenuAnim");
}

}  // namespace wr
