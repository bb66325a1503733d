#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "core/Engine.hpp"

namespace wr {
namespace {

void expectNear(const glm::vec3& got, const glm::vec3& want, float tolerance = 1e-4f) {
  EXPECT_NEAR(got.x, want.x, tolerance) << "x";
  EXPECT_NEAR(got.y, want.y, tolerance) << "y";
  EXPECT_NEAR(got.z, want.z, tolerance) << "z";
}

// Base sits at (10, 0, 0), turned 90 degrees about Y (its forward is world +X) and scaled 2;
// Arm hangs 1 unit along Base's X axis and turns another 90 degrees; Hand is 1 unit ahead of Arm.
class TransformTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto err = engine.loadSceneFromText("Fixture", R"({"objects": [
      {"name": "Base", "position": [10, 0, 0], "rotation": [0, 90, 0], "scale": [2, 2, 2], "children": [
        {"name": "Arm", "position": [1, 0, 0], "rotation": [0, 90, 0], "children": [
          {"name": "Hand", "position": [0, 0, 1]}]}]},
      {"name": "Loose", "position": [3, 1, 4], "rotation": [0, 30, 0]}]})");
    ASSERT_FALSE(err) << *err;
  }
  Transform& t(std::string_view path) { return engine.resolvePath(path)->transform(); }

  Engine engine;
};

TEST_F(TransformTest, WorldValuesComeThroughRotatedScaledParents) {
  expectNear(t("Base/Arm").position(), {10, 0, -2});
  expectNear(t("Base/Arm").forward(), {0, 0, -1});
  expectNear(t("Base/Arm/Hand").position(), {10, 0, -4});
  expectNear(t("Base/Arm/Hand").forward(), {0, 0, -1});
  expectNear(t("Base/Arm/Hand").right(), {-1, 0, 0});
  expectNear(t("Base/Arm/Hand").lossyScale(), {2, 2, 2});
}

TEST_F(TransformTest, SetPositionAndRotationUnderAParentWorkInWorldSpace) {
  struct Case {
    glm::vec3 world, local;
  };
  for (const Case& c : {Case{{10, 0, -2}, {1, 0, 0}}, Case{{12, 3, 0}, {0, 1.5f, 1}}, Case{{10, 0, 0}, {0, 0, 0}}}) {
    SCOPED_TRACE(testing::Message() << c.world.x << " " << c.world.y << " " << c.world.z);
    t("Base/Arm").setPosition(c.world);
    expectNear(t("Base/Arm").localPosition, c.local);
    expectNear(t("Base/Arm").position(), c.world);
  }
  t("Base/Arm/Hand").setPosition({-1, 2, 3});
  expectNear(t("Base/Arm/Hand").position(), {-1, 2, 3});

  t("Base/Arm").setRotation(glm::quat(1, 0, 0, 0));
  expectNear(t("Base/Arm").forward(), {0, 0, 1});
  expectNear(t("Base/Arm").up(), {0, 1, 0});
}

TEST_F(TransformTest, SetParentKeepsTheWorldPlaceUnlessToldOtherwise) {
  GameObject& loose = *engine.resolvePath("Loose");
  const glm::vec3 forward = loose.transform().forward();

  loose.setParent(engine.resolvePath("Base/Arm"));
  EXPECT_EQ(loose.path(), "Base/Arm/Loose");
  expectNear(loose.transform().position(), {3, 1, 4});
  expectNear(loose.transform().forward(), forward);

  loose.setParent(nullptr);
  EXPECT_EQ(loose.path(), "Loose");
  expectNear(loose.transform().localPosition, {3, 1, 4});
  expectNear(loose.transform().forward(), forward);

  loose.setParent(engine.resolvePath("Base"), false);
  expectNear(loose.transform().localPosition, {3, 1, 4});
  expectNear(loose.transform().position(), {10 + 2 * 4, 2, -2 * 3});
}

TEST_F(TransformTest, LookAtPointsForwardAtTheTarget) {
  for (const char* path : {"Loose", "Base/Arm/Hand"}) {
    for (glm::vec3 target : {glm::vec3(0, 0, 10), glm::vec3(5, 5, 5), glm::vec3(-3, 0, -4), glm::vec3(30, -2, 0)}) {
      SCOPED_TRACE(testing::Message() << path << " at " << target.x << " " << target.y << " " << target.z);
      Transform& tr = t(path);
      tr.lookAt(target);
      expectNear(tr.forward(), glm::normalize(target - tr.position()));
      EXPECT_NEAR(tr.right().y, 0, 1e-4) << "no roll";
      EXPECT_GT(tr.up().y, 0) << "upright";
    }
  }
}

TEST_F(TransformTest, LookAtStraightUpOrDownStillPointsAtTheTarget) {
  Transform& loose = t("Loose");
  for (float dy : {10.0f, -10.0f, -3.0f}) {
    SCOPED_TRACE(dy);
    loose.lookAt(loose.position() + glm::vec3(0, dy, 0));
    expectNear(loose.forward(), {0, dy > 0 ? 1.0f : -1.0f, 0});
    EXPECT_NEAR(glm::length(loose.localRotation), 1, 1e-4);
  }
}

}  // namespace
}  // namespace wr
