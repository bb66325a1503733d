#include "frontend/StartScene.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "FrontendFixture.hpp"
#include "level/Time_Manager.hpp"

namespace wr {
namespace {

// The hold before the countdown, in the order the gameplay scene gives: the hold starts first,
// then the level's countdown, which clears its own flag on its first frame.
std::string holdScene(const std::string& timerField) {
  return R"({"objects": [
    {"name": "Hold", "components": [{"type": "StartScene")" +
         timerField + R"(}]},
    {"name": "Clock", "components": [{"type": "Time_Manager", "startingTime": 100, "Counter": "Counter",
      "RewardedScreen": "Spare", "RewardedTimeText": "Spare"}]},
    {"name": "Counter", "components": [{"type": "Text"}]},
    {"name": "Spare"}]})";
}

class FrontendStartScene : public FrontendFixture {
protected:
  bool timerOn() { return comp<Time_Manager>("Clock").TimerOn; }
  std::vector<double> loggedNumbers() {
    std::vector<double> out;
    for (const std::string& l : engine.log().lines()) {
      char* end = nullptr;
      double v = std::strtod(l.c_str(), &end);
      if (!l.empty() && end && *end == '\0') out.push_back(v);
    }
    return out;
  }
};

TEST_F(FrontendStartScene, DefaultHoldLetsTheCountdownGoAfterSevenSecondsAndLogsTheFallingTimer) {
  load(holdScene(""));
  EXPECT_EQ(comp<StartScene>("Hold").timer, 8.0f);
  run(1);
  EXPECT_FALSE(timerOn());
  EXPECT_EQ(logged("7.983333"), 1);

  run(413);  // 6.9 s
  EXPECT_FALSE(timerOn());
  EXPECT_TRUE(at("Hold").activeSelf());
  EXPECT_EQ(comp<Time_Manager>("Clock").EndingTime, 100.0f);

  run(12);  // 7.1 s
  EXPECT_TRUE(timerOn());
  EXPECT_FALSE(at("Hold").activeSelf());
  std::vector<double> values = loggedNumbers();
  ASSERT_GE(values.size(), 415u);
  EXPECT_LE(values.size(), 422u);
  for (size_t i = 1; i < values.size(); ++i) EXPECT_LT(values[i], values[i - 1]);
  EXPECT_LT(values.back(), 1.0);
  EXPECT_GE(values[values.size() - 2], 1.0);

  run(60);  // the countdown runs and the hold says no more
  EXPECT_LT(comp<Time_Manager>("Clock").EndingTime, 100.0f);
  EXPECT_EQ(loggedNumbers().size(), values.size());
}

// Below 1 the countdown goes on the very first frame of play, after its own first frame cleared it.
TEST_F(FrontendStartScene, TimerBelowOneStartsTheCountdownOnTheFirstFrame) {
  struct Case {
    const char* timer;
    size_t linesLogged;
  } cases[] = {{"0", 0}, {"-3", 0}, {"0.5", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("timer ") + c.timer);
    load(holdScene(std::string(R"(, "timer": )") + c.timer));
    size_t before = loggedNumbers().size();
    run(1);
    EXPECT_TRUE(timerOn());
    EXPECT_FALSE(at("Hold").activeSelf());
    EXPECT_EQ(loggedNumbers().size() - before, c.linesLogged);
  }
}

TEST_F(FrontendStartScene, PausedGameHoldsTheHold) {
  load(holdScene(R"(, "timer": 2)"));
  run(1);
  engine.setTimeScale(0);
  run(600);
  EXPECT_FALSE(timerOn());
  EXPECT_TRUE(at("Hold").activeSelf());
  engine.setTimeScale(1);
  run(60);
  EXPECT_TRUE(timerOn());
  EXPECT_FALSE(at("Hold").activeSelf());
}

}  // namespace
}  // namespace wr
