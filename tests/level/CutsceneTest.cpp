#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/Engine.hpp"
#include "level/Level7Cutscene.hpp"

namespace wr {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using Runs = std::vector<std::pair<std::string, int>>;

// The scene as it stands before level 7 starts: the cart's things on, the cutscene's off.
// With bubblesInside the speech bubbles sit under the cutscene's own object.
std::string cutsceneScene(bool rootActive, bool bubblesInside) {
  std::string bubbles = R"({"name": "Bubble1", "active": false}, {"name": "Bubble2", "active": false})";
  std::string s = R"({"objects": [
    {"name": "AnimCamera", "active": false},
    {"name": "CartBanda"}, {"name": "BandaCamera"}, {"name": "UiButtons"}, {"name": "UiButtons1"},
    {"name": "StoryBanner", "active": false}, {"name": "Arrow"},)";
  if (!bubblesInside) s += bubbles + ",";
  std::string prefix = bubblesInside ? "Level7/Cutscene/" : "";
  s += R"({"name": "Level7", "active": )" + std::string(rootActive ? "true" : "false") + R"(, "children": [
      {"name": "Cutscene", "children": [)" +
       (bubblesInside ? bubbles : "") + R"(],
       "components": [{"type": "Level7Cutscene", "maleBubble1": ")" +
       prefix + R"(Bubble1", "maleBubble2": ")" + prefix + R"(Bubble2",
         "AnimCamera": "AnimCamera", "cartBanda": "CartBanda", "bandaCamera": "BandaCamera", "uiButtons": "UiButtons",
         "uiButtons1": "UiButtons1", "StoryBanner": "StoryBanner", "arrow": "Arrow"}]}]}]})";
  return s;
}

const char* const watched[] = {"AnimCamera", "Arrow",    "BandaCamera", "Bubble1",   "Bubble2",
                               "CartBanda",  "Cutscene", "StoryBanner", "UiButtons", "UiButtons1"};
const std::string oneBubble = "AnimCamera Bubble1 Cutscene";
const std::string twoBubbles = "AnimCamera Bubble1 Bubble2 Cutscene";
const std::string playerDrives = "Arrow BandaCamera Bubble1 Bubble2 CartBanda StoryBanner UiButtons";
const std::string playerDrivesNoBubbles = "Arrow BandaCamera CartBanda StoryBanner UiButtons";
const std::string beforeLevel = "Arrow BandaCamera CartBanda UiButtons UiButtons1";

class CutsceneTest : public ::testing::Test {
protected:
  void load(const std::string& text) {
    auto err = engine().loadSceneFromText("GamePlay", text);
    ASSERT_FALSE(err) << *err;
  }
  GameObject* find(const std::string& name) {
    GameObject* found = nullptr;
    engine().forEachObject([&](GameObject& o) {
      if (o.name() == name && !o.destroyed()) found = &o;
    });
    if (!found) throw std::runtime_error("fixture has no object " + name);
    return found;
  }
  // The watched objects that show, in name order.
  std::string shown() {
    std::string s;
    for (const char* n : watched)
      if (find(n)->activeInHierarchy()) s += (s.empty() ? "" : " ") + std::string(n);
    return s;
  }
  // What shows in each of n frames, as runs of equal frames.
  Runs run(int n) {
    Runs out;
    for (int i = 0; i < n; ++i) {
      engine().step(1.0 / 60);
      std::string s = shown();
      if (out.empty() || out.back().first != s)
        out.emplace_back(s, 1);
      else
        ++out.back().second;
    }
    return out;
  }

  Engine& engine() { return *engine_; }
  // Each case of a table plays in a game of its own.
  void newGame() {
    engine_.reset();
    engine_ = std::make_unique<Engine>();
  }

  std::unique_ptr<Engine> engine_ = std::make_unique<Engine>();
};

// 5 s of game time at 60 frames a second is 300 frames, the first frame included.
TEST_F(CutsceneTest, BubblesOneAfterTheOtherThenThePlayerTakesTheCartAfterTenSeconds) {
  struct Case {
    bool bubblesInside;
    const std::string& end;
  } cases[] = {{false, playerDrives}, {true, playerDrivesNoBubbles}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bubblesInside ? "bubbles under the cutscene" : "bubbles elsewhere");
    newGame();
    load(cutsceneScene(false, c.bubblesInside));
    EXPECT_THAT(run(5), ElementsAre(std::pair(beforeLevel, 5)));

    find("Level7")->setActive(true);
    EXPECT_THAT(run(700), ElementsAre(std::pair(oneBubble, 300), std::pair(twoBubbles, 300), std::pair(c.end, 100)));
  }
}

TEST_F(CutsceneTest, PausedGameHoldsTheCutscene) {
  struct Case {
    int pauseAt;  // frames into the cutscene
  } cases[] = {{1}, {150}, {450}};
  for (const Case& c : cases) {
    SCOPED_TRACE("paused after frame " + std::to_string(c.pauseAt));
    newGame();
    load(cutsceneScene(true, false));
    Runs seen = run(c.pauseAt);
    engine().setTimeScale(0);
    Runs paused = run(240);
    engine().setTimeScale(1);
    Runs after = run(700 - c.pauseAt);
    ASSERT_EQ(paused.size(), 1u);
    EXPECT_EQ(paused[0].first, seen.back().first);
    // Laid end to end, the pause only lengthens the state it fell in.
    Runs all = seen;
    all.back().second += 240;
    for (auto& r : after)
      if (r.first == all.back().first)
        all.back().second += r.second;
      else
        all.push_back(r);
    EXPECT_THAT(all,
                ElementsAre(std::pair(oneBubble, 300 + (c.pauseAt < 300 ? 240 : 0)),
                            std::pair(twoBubbles, 300 + (c.pauseAt >= 300 ? 240 : 0)), std::pair(playerDrives, 100)));
  }
}

// A retry reloads the scene file, level 7's root switched on as the bootstrap leaves it.
class CutsceneRetry : public CutsceneTest {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "wr-cutscene-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    engine().setScenesDir(dir);
    std::ofstream(dir / "GamePlay.json") << cutsceneScene(true, false);
    auto err = engine().loadSceneNow("GamePlay");
    ASSERT_FALSE(err) << *err;
  }
  void TearDown() override { fs::remove_all(dir); }

  fs::path dir;
};

TEST_F(CutsceneRetry, PlaysAgainFromTheStartWhateverPointTheRetryCameAt) {
  struct Case {
    int retryAt;  // frames into the cutscene
    const std::string& showing;
  } cases[] = {{200, oneBubble}, {450, twoBubbles}, {900, playerDrives}};
  for (const Case& c : cases) {
    SCOPED_TRACE("retry after frame " + std::to_string(c.retryAt));
    ASSERT_EQ(run(c.retryAt).back().first, c.showing);
    engine().reloadScene();
    run(1);  // the load happens at the end of this frame
    EXPECT_THAT(run(700),
                ElementsAre(std::pair(oneBubble, 300), std::pair(twoBubbles, 300), std::pair(playerDrives, 100)));
    engine().reloadScene();
    run(1);
  }
}

}  // namespace
}  // namespace wr
