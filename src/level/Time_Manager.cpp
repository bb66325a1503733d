#include "level/Time_Manager.hpp"

#include <cmath>
#include <cstdio>

#include "ads/AdService.hpp"
#include "core/Engine.hpp"
#include "level/LevelFlow.hpp"
#include "scene/Ui.hpp"

namespace wr {

Handle<Time_Manager> Time_Manager::instance;

WR_REGISTER(Time_Manager, t) {
  t.field("startingTime", &Time_Manager::startingTime, "s");
  t.field("EndingTime", &Time_Manager::EndingTime, "s");
  t.field("Counter", &Time_Manager::Counter, "text label");
  t.field("TimerOn", &Time_Manager::TimerOn);
  t.field("RewardedScreen", &Time_Manager::RewardedScreen);
  t.field("RewardedTimeText", &Time_Manager::RewardedTimeText);
  t.field("RewardedTimeAmount", &Time_Manager::RewardedTimeAmount, "s");
  t.op("EarnTime", &Time_Manager::EarnTime);
}

void Time_Manager::awake() { instance = this; }

namespace {
// Rounded by hand rather than through the floating-point environment, which any library
// may have changed.
double wholeSeconds(float seconds) {
  double s = seconds;
  double r = std::round(s);  // halves away from zero
  if (std::fabs(s - std::trunc(s)) == 0.5) r = 2.0 * std::round(s / 2.0);
  if (r == 0) r = 0;  // no " -0" for the last fraction of a second
  return r;
}

std::string labelOf(double whole) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f", whole);  // whole: nothing left to round
  return std::string(" ") + buf;
}
}  // namespace

std::string Time_Manager::counterLabel(float seconds) { return labelOf(wholeSeconds(seconds)); }

// The countdown waits for the start hold or the info panel's close button to switch it on.
void Time_Manager::start() {
  RewardedTimeText->setActive(false);
  TimerOn = false;
  EndingTime = startingTime;
}

void Time_Manager::update() {
  if (!TimerOn) {
    toldSecond_ = 0;  // a countdown switched on again tells its second afresh
    return;
  }
  EndingTime -= deltaTime();
  if (EndingTime <= 0) {
    if (AdService::of(engine()).rewardedVideoReady()) {
      EndingTime = 0;
      TimerOn = false;
      RewardedScreen->setActive(true);
    } else {
      TimerOn = false;
      LevelFlow::of(engine()).lose();
    }
  }
  // The label changes once a second; formatting it cost more than the rest of the frame's countdown.
  if (const double whole = wholeSeconds(EndingTime); whole != shownSeconds_ || shownLabel_.empty()) {
    shownSeconds_ = whole;
    shownLabel_ = labelOf(whole);
  }
  Counter->text = shownLabel_;
  tellLastSeconds();
}

// Each whole second of the last ones is told once, as the countdown enters it.
void Time_Manager::tellLastSeconds() {
  if (!TimerOn || EndingTime <= 0 || EndingTime > float(LevelFlow::lastSeconds)) {
    toldSecond_ = 0;
    return;
  }
  const int second = int(std::ceil(EndingTime));
  if (second == toldSecond_) return;
  toldSecond_ = second;
  LevelFlow::of(engine()).countdownAt(second);
}

void Time_Manager::EarnTime() {
  AdService& ads = AdService::of(engine());
  if (!ads.consentRecorded()) return;
  // The video may close after this scene is gone: reach the countdown only through a handle.
  Handle<Time_Manager> self = this;
  ads.presentRewardedVideo([self](bool completed, const std::string& advertiser) {
    if (Time_Manager* t = self.get())
      t->engine().guarded(*t, "CompleteMethod", [&] { t->CompleteMethod(completed, advertiser); });
  });
}

void Time_Manager::CompleteMethod(bool completed, const std::string& advertiser) {
  AdService::of(engine()).writeDebugLine("Closed rewarded from: " + advertiser + " -> Completed " +
                                         (completed ? "True" : "False"));
  if (completed) startRoutine(AddTime());
}

Routine Time_Manager::AddTime() {
  RewardedScreen->setActive(false);
  RewardedTimeText->setActive(true);
  co_await seconds(1.5);
  RewardedTimeText->setActive(false);
  EndingTime += float(RewardedTimeAmount);
  TimerOn = true;
}

}  // namespace wr
