#pragma once
#include "core/Assets.hpp"
#include "core/Component.hpp"

namespace wr {

class AudioSource;

// The panel main menu: each screen is a panel switched on and off, every button clicks, and
// play leaves for the level selection. The rate prompt replaces the main panel on every
// eighth visit.
class MainMenuUI : public Component {
  WR_COMPONENT(MainMenuUI)
public:
  Handle<AudioClip> BtnClickClip;
  Handle<GameObject> helpScreen;
  Handle<GameObject> MainMenu;  // the main panel
  Handle<GameObject> exit_Panel;
  Handle<GameObject> rate_Us_Panel;

  void start() override;

  void PlaySound();
  void btn_Play();
  void btn_help();
  void btn_help_Back();
  void btn_More_Fun();
  void btn_rate_Now();
  void btn_rate_yes();
  void btn_rate_no();
  void btn_Exit();
  void btn_Exit_Yes();
  void btn_Exit_No();
  void lateAd();

private:
  Handle<AudioSource> srcBtnClick;  // added to this object on the first frame
};

}  // namespace wr
