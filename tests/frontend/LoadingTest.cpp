#include "frontend/LoadingBar.hpp"

#include <gtest/gtest.h>

#include "FrontendFixture.hpp"
#include "scene/Ui.hpp"

namespace wr {
namespace {

constexpr const char* loadingScene = R"({"objects": [
  {"name": "Loader", "components": [{"type": "LoadingScene"}, {"type": "LoadingAd"}]},
  {"name": "Bar", "components": [{"type": "Image", "fillAmount": 0}, {"type": "LoadingBar"}]}]})";

using FrontendLoading = FrontendFixture;

// The bar is read after the updates and before the routines of each frame: the last reading
// before the gameplay scene arrives is the bar as the load found it.
TEST_F(FrontendLoading, GameplayLoadsTwoSecondsAfterTheFirstFrameWithTheBarFull) {
  sceneFile("GamePlay", R"({"objects": [{"name": "Level"}]})");
  float lastFill = -1;
  engine.addHook(Phase::LateUpdate, [&] {
    if (GameObject* bar = engine.resolvePath("Bar")) lastFill = bar->getComponent<Image>()->fillAmount();
  });
  for (float scale : {1.0f, 0.0f}) {
    SCOPED_TRACE("time scale before " + std::to_string(scale));
    load(loadingScene);
    engine.setTimeScale(scale);
    run(1);
    EXPECT_EQ(engine.timeScale(), 1.0f);
    const double first = engine.time();
    EXPECT_LT(lastFill, 0.01f);
    int frames = 1;
    while (engine.sceneName() != "GamePlay" && frames < 300) {
      run(1);
      ++frames;
    }
    ASSERT_EQ(engine.sceneName(), "GamePlay");
    EXPECT_GE(engine.time() - first, 2.0 - 1e-9);
    EXPECT_LT(engine.time() - first, 2.0 + dt);
    EXPECT_EQ(lastFill, 1.0f);
  }
}

TEST_F(FrontendLoading, FullBarStaysFull) {
  load(
      R"({"objects": [{"name": "Bar", "components": [{"type": "Image", "fillAmount": 0.9}, {"type": "LoadingBar"}]}]})");
  run(60);
  EXPECT_EQ(comp<Image>("Bar").fillAmount(), 1.0f);
}

}  // namespace
}  // namespace wr
