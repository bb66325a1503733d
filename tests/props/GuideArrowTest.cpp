#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/Engine.hpp"
#include "support/SceneFixture.hpp"

namespace wr {
namespace {

class GuideArrowTest : public SceneFixture {
protected:
  // A cart, a goal and an arrow leading from the one to the other, without bobbing.
  void build(const std::string& goal) {
    load(R"({"objects": [
      {"name": "Cart", "position": [10, 0.5, -5]},
      {"name": "Goal", "position": )" +
         goal + R"(},
      {"name": "Arrow", "position": [0, 2, 20], "components": [
        {"type": "GuideArrow", "vehicle": "Cart", "goal": "Goal", "height": 0.2, "ahead": 11, "bob": 0}]}]})");
    engine.step(1.0 / 60);
  }
  void expectNear(glm::vec3 got, glm::vec3 want) {
    EXPECT_NEAR(got.x, want.x, 1e-3f);
    EXPECT_NEAR(got.y, want.y, 1e-3f);
    EXPECT_NEAR(got.z, want.z, 1e-3f);
  }
};

// The arrow lies ahead of the cart on the way to the goal and points there, wherever the
// scene first put it; a goal nearer than `ahead` has the arrow over the goal itself.
TEST_F(GuideArrowTest, LiesAheadOfTheCartPointingAtTheGoal) {
  struct Case {
    const char* goal;
    glm::vec3 at, facing;
  } cases[] = {
      {"[40, 0, 35]", {10 + 6.6f, 0.7f, -5 + 8.8f}, {0.6f, 0, 0.8f}},  // 30 across, 40 on: 50 m away
      {"[10, 3, -50]", {10, 0.7f, -16}, {0, 0, -1}},                   // behind it, and higher
      {"[14, 0, -2]", {14, 0.7f, -2}, {0.8f, 0, 0.6f}},                // 5 m away
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.goal);
    build(c.goal);
    expectNear(at("Arrow").transform().position(), c.at);
    expectNear(at("Arrow").transform().forward(), c.facing);
  }
}

TEST_F(GuideArrowTest, StaysWhereItIsWithoutItsGoal) {
  build("[40, 0, 35]");
  engine.destroy(at("Goal"));
  engine.step(1.0 / 60);
  const glm::vec3 before = at("Arrow").transform().position();
  engine.step(1.0 / 60);
  expectNear(at("Arrow").transform().position(), before);
}

}  // namespace
}  // namespace wr
