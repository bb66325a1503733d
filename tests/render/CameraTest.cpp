#include <gtest/gtest.h>

#include <functional>

#include <glm/gtc/matrix_transform.hpp>

#include "core/Engine.hpp"
#include "physics/Vehicle.hpp"
#include "render/ObjectScan.hpp"
#include "scene/Camera.hpp"

namespace wr {
namespace {

// A player turned to face +X, a fixed overview camera and a chase camera on the player.
const char* scene = R"({"objects": [
  {"name": "Tractor", "tag": "Player", "position": [10, 0, 0], "rotation": [0, 90, 0]},
  {"name": "Overview", "position": [0, 50, 0], "rotation": [90, 0, 0],
   "components": [{"type": "Camera", "depth": 1, "fieldOfView": 40}]},
  {"name": "Chase", "active": false,
   "components": [{"type": "Camera", "depth": 2, "target": "Tractor", "offset": [0, 3, -6], "lookAhead": 2}]}
]})";

class CameraTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto err = engine.loadSceneFromText("Cameras", scene);
    ASSERT_FALSE(err) << *err;
    engine.step(1.0 / 60);
  }
  GameObject& at(std::string_view path) { return *engine.resolvePath(path); }
  static void near(glm::vec3 got, glm::vec3 want, float within = 1e-3f) {
    EXPECT_NEAR(got.x, want.x, within);
    EXPECT_NEAR(got.y, want.y, within);
    EXPECT_NEAR(got.z, want.z, within);
  }
  Engine engine;
};

TEST_F(CameraTest, HighestDepthAmongActiveEnabledCamerasDraws) {
  CameraView v = activeView(engine);
  near(v.eye, {0, 50, 0});
  EXPECT_FLOAT_EQ(v.fieldOfView, 40);

  at("Chase").setActive(true);
  near(activeView(engine).eye, {4, 3, 0});  // 6 m behind a tractor facing +X, 3 m up

  at("Chase").getComponent<Camera>()->setEnabled(false);
  near(activeView(engine).eye, {0, 50, 0});
}

TEST_F(CameraTest, ChaseAimsAheadOfTheTargetAlongItsHeading) {
  at("Chase").setActive(true);
  near(activeView(engine).center, {12, 0, 0});
  // A tipped vehicle does not roll the view: only its heading counts.
  at("Tractor").transform().setRotation(glm::quat(glm::radians(glm::vec3(0, 90, 30))));
  CameraView v = activeView(engine);
  near(v.eye, {4, 3, 0});
  near(v.center, {12, 0, 0});
}

TEST_F(CameraTest, WithoutCamerasTheWindowChasesThePlayer) {
  at("Overview").setActive(false);
  CameraView v = activeView(engine);
  near(v.eye, {0, 5, 0});  // the default chase: 10 m behind, 5 m up
  near(v.center, {14, 0, 0});

  engine.destroy(at("Tractor"));
  v = activeView(engine);
  near(v.eye, CameraView{}.eye);  // nothing to follow: the origin overview
}

TEST_F(CameraTest, WithoutCamerasTheVehicleWhosePedalsShowIsChased) {
  auto err = engine.loadSceneFromText("Carts", R"({"objects": [
    {"name": "Tractor", "tag": "Player", "components": [{"type": "RigidBody"}, {"type": "Vehicle", "gasPedal": "Hud/TractorGas"}]},
    {"name": "Cart", "position": [50, 0, 0], "components": [{"type": "RigidBody"}, {"type": "Vehicle", "gasPedal": "Hud/CartGas"}]},
    {"name": "Hud", "children": [
      {"name": "TractorGas", "active": false, "components": [{"type": "Pedal"}]},
      {"name": "CartGas", "components": [{"type": "Pedal"}]}]}
  ]})");
  ASSERT_FALSE(err) << *err;
  engine.step(1.0 / 60);
  // The bodies settle a little under gravity in the first frame.
  near(activeView(engine).eye, {50, 5, -10}, 0.05f);
  at("Hud/CartGas").setActive(false);
  near(activeView(engine).eye, {0, 5, -10}, 0.05f);  // no pedals show: the player
}

// The window keeps its list of cameras and vehicles from frame to frame: what is switched on or
// off, or whose pedals come and go, changes no tree, and the view must still follow it.
TEST_F(CameraTest, AKeptListOfCandidatesChoosesAsTheWalkDoes) {
  ObjectScan scan;
  auto kept = [&] {
    return activeView(
        engine, scan.of(engine, [](GameObject& o) { return o.getComponent<Camera>() || o.getComponent<Vehicle>(); }));
  };
  auto err = engine.loadSceneFromText("Mixed", R"({"objects": [
    {"name": "Tractor", "tag": "Player", "components": [{"type": "RigidBody"}, {"type": "Vehicle", "gasPedal": "Hud/Gas"}]},
    {"name": "Overview", "position": [0, 50, 0], "rotation": [90, 0, 0], "components": [{"type": "Camera"}]},
    {"name": "Hud", "children": [{"name": "Gas", "active": false, "components": [{"type": "Pedal"}]}]}
  ]})");
  ASSERT_FALSE(err) << *err;
  engine.step(1.0 / 60);
  const std::function<void()> changes[] = {
      [] {},
      [&] { at("Overview").setActive(false); },  // no camera: the player
      [&] { at("Hud/Gas").setActive(true); },    // the pedals show: the vehicle
      [&] {
        at("Tractor").transform().setPosition({30, 0, 0});
      },
      [&] { at("Overview").setActive(true); },  // a camera again
      [&] { engine.destroy(at("Overview")); },  // gone, within the frame
      [&] { engine.step(1.0 / 60); },           // and swept out
      [&] { engine.destroy(*at("Tractor").getComponent<Vehicle>()); },
  };
  for (size_t i = 0; i < std::size(changes); ++i) {
    changes[i]();
    const CameraView walked = activeView(engine), listed = kept();
    near(listed.eye, walked.eye);
    near(listed.center, walked.center);
    EXPECT_EQ(listed.fieldOfView, walked.fieldOfView) << "after change " << i;
  }
}

TEST_F(CameraTest, ChaseCameraWhoseTargetIsGoneLooksFromItsOwnPlace) {
  at("Chase").setActive(true);
  at("Chase").transform().setPosition({1, 2, 3});
  engine.destroy(at("Tractor"));
  CameraView v = activeView(engine);
  near(v.eye, {1, 2, 3});
  near(v.center, {1, 2, 4});
}

TEST_F(CameraTest, ViewLooksStraightDownWithoutDegenerating) {
  CameraView v;
  v.eye = {0, 50, 0};
  v.center = {0, 0, 0};
  glm::vec4 p = v.projection(16.0f / 9.0f) * v.view() * glm::vec4(0, 0, 0, 1);
  ASSERT_GT(p.w, 0);
  EXPECT_NEAR(p.x / p.w, 0, 1e-4f);
  EXPECT_NEAR(p.y / p.w, 0, 1e-4f);
}

// The world must not show mirrored: what lies to the driver's right (the side the right key
// turns to) is on the right of the screen, and the overview shows the map's own layout.
TEST_F(CameraTest, ScreenSidesMatchTheWorldsSides) {
  at("Chase").setActive(true);
  const glm::vec3 tractor{10, 0, 0}, ahead{1, 0, 0}, right{0, 0, -1};
  CameraView chase = activeView(engine);
  CameraView down;
  down.eye = {0, 50, 0};
  down.center = {0, 0, 0};
  struct Case {
    const char* what;
    const CameraView& view;
    glm::vec3 point;
    float screenX, screenY;  // signs expected: -1 left/below, 1 right/above, 0 either
  } cases[] = {
      {"right of the tractor", chase, tractor + ahead * 8.0f + right * 3.0f, 1, 0},
      {"left of the tractor", chase, tractor + ahead * 8.0f - right * 3.0f, -1, 0},
      {"above the road ahead", chase, tractor + ahead * 8.0f + glm::vec3(0, 6, 0), 0, 1},
      {"east seen from above", down, {10, 0, 0}, 1, 0},
      {"north seen from above", down, {0, 0, 10}, 0, 1},
  };
  for (const Case& c : cases) {
    glm::vec4 p = c.view.projection(16.0f / 9.0f) * c.view.view() * glm::vec4(c.point, 1);
    ASSERT_GT(p.w, 0) << c.what;
    if (c.screenX != 0) {
      EXPECT_GT(c.screenX * p.x / p.w, 0.05f) << c.what;
    }
    if (c.screenY != 0) {
      EXPECT_GT(c.screenY * p.y / p.w, 0.05f) << c.what;
    }
    EXPECT_LT(std::abs(p.z / p.w), 1.0f) << c.what << " lies between the near and far planes";
  }
}

}  // namespace
}  // namespace wr
