/*
 * Runs the main menu by switching panels on and off. start() adds the click source, undoes a pause
 * left over from play, counts the visit and may put the rating prompt in place of the main panel.
 * From then on the button handlers do the work: each plays the click first, then swaps panels,
 * opens a link, loads a scene or quits. The help and exit panels pause the audio while they are
 * up, and their way back resumes it.
 */
#include "frontend/MainMenuUI.hpp"

#include <string>

#include "core/Engine.hpp"
#include "frontend/MenuVisits.hpp"
#include "progress/Links.hpp"
#include "scene/Audio.hpp"
#include "system/UrlHandOff.hpp"

namespace wr {

WR_REGISTER(MainMenuUI, t) {
  t.field("BtnClickClip", &MainMenuUI::BtnClickClip, "click sound");
  t.field("helpScreen", &MainMenuUI::helpScreen);
  t.field("MainMenu", &MainMenuUI::MainMenu, "the main panel");
  t.field("exit_Panel", &MainMenuUI::exit_Panel);
  t.field("rate_Us_Panel", &MainMenuUI::rate_Us_Panel);
  t.op("PlaySound", &MainMenuUI::PlaySound);
  t.op("btn_Play", &MainMenuUI::btn_Play);
  t.op("btn_help", &MainMenuUI::btn_help);
  t.op("btn_help_Back", &MainMenuUI::btn_help_Back);
  t.op("btn_More_Fun", &MainMenuUI::btn_More_Fun);
  t.op("btn_rate_Now", &MainMenuUI::btn_rate_Now);
  t.op("btn_rate_yes", &MainMenuUI::btn_rate_yes);
  t.op("btn_rate_no", &MainMenuUI::btn_rate_no);
  t.op("btn_Exit", &MainMenuUI::btn_Exit);
  t.op("btn_Exit_Yes", &MainMenuUI::btn_Exit_Yes);
  t.op("btn_Exit_No", &MainMenuUI::btn_Exit_No);
  t.op("lateAd", &MainMenuUI::lateAd);
}

// Coming back from a paused level must not leave the clock stopped or the sound off.
void MainMenuUI::start() {
  // PlaySound() writes to this source without a test, so start() must have run before a button
  // handler does.
  srcBtnClick = &gameObject().addComponent<AudioSource>();
  engine().setAudioPaused(false);
  engine().setTimeScale(1);
  const int visits = countMenuVisit(engine());
  log(std::to_string(visits));
  // The low three bits are 0 only for multiples of 8: visit 16 gives 0 and shows the prompt, visit
  // 17 gives 1 and leaves the main panel up.
  if ((visits & 7) == 0) {
    log("in rateus");
    MainMenu->setActive(false);
    rate_Us_Panel->setActive(true);
  }
  invoke([this] { lateAd(); }, 1.0);
}

void MainMenuUI::PlaySound() {
  srcBtnClick->clip = BtnClickClip;
  srcBtnClick->play();
}

void MainMenuUI::btn_Play() {
  PlaySound();
  engine().loadScene("LevelSelection");
}

void MainMenuUI::btn_help() {
  PlaySound();
  MainMenu->setActive(false);
  helpScreen->setActive(true);
  engine().setAudioPaused(true);
}

void MainMenuUI::btn_help_Back() {
  PlaySound();
  MainMenu->setActive(true);
  helpScreen->setActive(false);
  engine().setAudioPaused(false);
}

void MainMenuUI::btn_More_Fun() {
  PlaySound();
  engine().urls().open(MoreGamesLink());
}

// Leaves the panels as they are: the prompt is closed by btn_rate_yes() or btn_rate_no(), and
// neither stores an answer, so the visit count alone brings it back.
void MainMenuUI::btn_rate_Now() {
  PlaySound();
  engine().urls().open(StorePageLink());
}

void MainMenuUI::btn_rate_yes() {
  PlaySound();
  rate_Us_Panel->setActive(false);
  MainMenu->setActive(true);
}

void MainMenuUI::btn_rate_no() {
  PlaySound();
  MainMenu->setActive(true);
  rate_Us_Panel->setActive(false);
}

void MainMenuUI::btn_Exit() {
  PlaySound();
  engine().setAudioPaused(true);
  exit_Panel->setActive(true);
  MainMenu->setActive(false);
}

void MainMenuUI::btn_Exit_Yes() {
  PlaySound();
  engine().quit();
}

void MainMenuUI::btn_Exit_No() {
  PlaySound();
  engine().setAudioPaused(false);
  exit_Panel->setActive(false);
  MainMenu->setActive(true);
}

// A second of menu before anything else may ask for the screen; nothing does yet.
void MainMenuUI::lateAd() {}

}  // namespace wr
