/*
 * Plays repeated visits to two kinds of menu and checks on which of them the player is asked for a
 * rating. Each case writes `rateUs` to the store, has Preferences read it and only then loads the
 * scene, so the menu's first frame works from that count. The animated menu is judged by the
 * states its Animator has played, the panel menu by its active panels and its log lines.
 */
#include "frontend/MainMenu.hpp"
#include "frontend/MainMenuUI.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FrontendFixture.hpp"
#include "scene/Animation.hpp"

namespace wr {
namespace {

constexpr const char* animatedMenu = R"({"objects": [
  {"name": "Menu", "components": [{"type": "MainMenu", "allAnim": "Screens"}]},
  {"name": "Screens", "components": [{"type": "Animator", "states": ["MainMenuAnim", "RateUsAnim", "RateUsOutAnim",
    "ExitAnim", "ExitOutAnim", "LevelselectionAnim", "LevelselectionOutAnim", "helpAnim"]}]}]})";

constexpr const char* panelMenu = R"({"objects": [
  {"name": "Menu", "components": [{"type": "MainMenuUI", "helpScreen": "Help", "MainMenu": "Main",
    "exit_Panel": "Exit", "rate_Us_Panel": "Rate"}]},
  {"name": "Main"}, {"name": "Help", "active": false}, {"name": "Exit", "active": false}, {"name": "Rate", "active": false}]})";

using MenuVisits = FrontendFixture;

// The main state comes first and the prompt replaces it on the visits that call for it.
TEST_F(MenuVisits, AnimatedMenuPromptsOnEveryThirdVisit) {
  using ::testing::ElementsAre;
  struct Case {
    int before;
    bool prompt;
  } cases[] = {{0, false}, {1, false}, {2, true}, {3, false}, {5, true}, {299, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("visit " + std::to_string(c.before + 1));
    engine.store().setInt("rateUs", c.before);
    Preferences::of(engine).Load();
    load(animatedMenu);
    run(1);
    const auto& played = comp<Animator>("Screens").history();
    if (c.prompt)
      EXPECT_THAT(played, ElementsAre("MainMenuAnim", "RateUsAnim"));
    else
      EXPECT_THAT(played, ElementsAre("MainMenuAnim"));
    // The fallback of -1 matches no expected count, so a missing key fails here too.
    EXPECT_EQ(engine.store().getInt("rateUs", -1), c.before + 1);
  }
}

TEST_F(MenuVisits, PanelMenuPromptsOnEveryEighthVisit) {
  struct Case {
    int before;
    // A stored -1 makes the new count 0, which prompts just as 8, 16 and 24 do.
    bool prompt;
  } cases[] = {{0, false}, {6, false}, {7, true}, {8, false}, {15, true}, {23, true}, {-1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("visit " + std::to_string(c.before + 1));
    engine.store().setInt("rateUs", c.before);
    Preferences::of(engine).Load();
    load(panelMenu);
    const std::string count = std::to_string(c.before + 1);
    // Taken after the load, so the differences below cover the first frame alone.
    long prompts = logged("in rateus"), counts = logged(count);
    run(1);
    EXPECT_EQ(at("Rate").activeSelf(), c.prompt);
    EXPECT_EQ(at("Main").activeSelf(), !c.prompt);
    EXPECT_EQ(logged("in rateus") - prompts, c.prompt ? 1 : 0);
    EXPECT_EQ(logged(count) - counts, 1);
  }
}

}  // namespace
}  // namespace wr
