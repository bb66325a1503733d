#pragma once
#include "core/Component.hpp"

namespace wr {

class Animator;

// The animated main menu: every screen (main, help, rate prompt, exit, level selection) is
// a state of one state machine. The rate prompt comes on every third visit; the back key
// asks whether to leave.
class MainMenu : public Component {
  WR_COMPONENT(MainMenu)
public:
  Handle<Animator> allAnim;  // the menu's state machine

  void start() override;
  void update() override;

  void Play();  // the level-selection panel comes in
  void Back();  // it goes out; the main state follows after 1 s
  void Help();
  void HideHelp();
  void Exit();     // asks whether to leave
  void YesExit();  // leaves the game
  void NoExit();
  void LaterRateUs();
  void MoreFun();    // opens the page of our other games
  void RateUs();     // opens the game's store page
  void NowRateUs();  // opens the game's store page from the prompt

private:
  Routine waitPlease(double t);
};

}  // namespace wr
