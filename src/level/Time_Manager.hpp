#pragma once
#include <string>

#include "core/Component.hpp"

namespace wr {

class Text;

// The level's countdown in game time, shown in whole seconds. When it runs out the player is
// offered extra time for a rewarded video if one is ready; otherwise the level is lost.
class Time_Manager : public Component {
  WR_COMPONENT(Time_Manager)
public:
  float startingTime = 0.0f;  // s, the level's time
  float EndingTime = 0.0f;    // s remaining; startingTime on the first frame
  Handle<Text> Counter;       // shows the remaining seconds
  bool TimerOn = false;       // the countdown runs while it is set
  // The countdown of the loaded gameplay scene; a handle, so it tests false once that scene is gone.
  static Handle<Time_Manager> instance;
  Handle<GameObject> RewardedScreen;    // the extra-time offer
  Handle<GameObject> RewardedTimeText;  // notice while extra time is added
  int RewardedTimeAmount = 0;           // s added for one watched video

  void awake() override;
  void start() override;
  void update() override;

  // The offer's watch button: asks for a rewarded video once consent is recorded.
  void EarnTime();

  // " 60" for 59.6 s: whole seconds, halves to the even neighbour.
  static std::string counterLabel(float seconds);

private:
  void CompleteMethod(bool completed, const std::string& advertiser);
  Routine AddTime();
  void tellLastSeconds();

  int toldSecond_ = 0;       // the last of the final seconds told to the level flow, 0 none
  double shownSeconds_ = 0;  // what shownLabel_ says, kept from the last frame
  std::string shownLabel_;
};

}  // namespace wr
