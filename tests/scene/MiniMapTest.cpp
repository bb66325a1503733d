/*
 * Checks which markers a map lists as blips, where it puts them and how soon it follows a change.
 * Each test starts from a freshly loaded farm scene, changes objects, markers or map settings, and
 * asks blips() again through icons() or offsets(). Many answers are wanted before the engine
 * steps, so the map cannot rely on a list made in an earlier frame.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/SceneFixture.hpp"

#include <functional>
#include <map>
#include <stdexcept>

#include "core/Engine.hpp"
#include "scene/MiniMap.hpp"

namespace wr {
namespace {

using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

// The player at (10, 0, 10) with a 40 m map; markers around it, one of them out of range,
// one switched off, one on an inactive object, one under an inactive parent.
constexpr const char* farmScene = R"({"objects": [
  {"name": "Player", "position": [10, 0, 10]},
  {"name": "Map", "components": [{"type": "MiniMap", "target": "Player", "zoom": 40}]},
  {"name": "Barn", "position": [15, 0, 10], "components": [{"type": "MapMarker", "icon": "barn", "color": [1, 0, 0, 1]}]},
  {"name": "Silo", "position": [10, 5, 22], "components": [{"type": "MapMarker", "icon": "silo"}]},
  {"name": "Market", "position": [70, 0, 10], "components": [{"type": "MapMarker", "icon": "market"}]},
  {"name": "Well", "position": [8, 0, 8], "components": [{"type": "MapMarker", "icon": "well", "enabled": false}]},
  {"name": "Shed", "position": [4, 0, 10], "active": false, "components": [{"type": "MapMarker", "icon": "shed"}]},
  {"name": "Pen", "active": false, "children": [
    {"name": "Dog", "position": [10, 0, 4], "components": [{"type": "MapMarker", "icon": "dog"}]}]}]})";

class MiniMapTest : public SceneFixture {
protected:
  void SetUp() override {
    auto err = engine.loadSceneFromText("Farm", farmScene);
    // A fatal failure in SetUp also keeps the test body from running, so map() and marker() can
    // dereference what the scene holds.
    ASSERT_FALSE(err) << *err;
  }
  MiniMap& map() { return *at("Map").getComponent<MiniMap>(); }
  MapMarker& marker(std::string_view path) { return *at(path).getComponent<MapMarker>(); }

  std::vector<std::string> icons() {
    std::vector<std::string> out;
    for (auto& b : map().blips()) out.push_back(b.icon);
    return out;
  }
  // Keyed by icon, so two blips with the same icon would fold into one; the scene gives each
  // marker its own.
  std::map<std::string, glm::vec2> offsets() {
    std::map<std::string, glm::vec2> out;
    for (auto& b : map().blips()) out[b.icon] = b.offset;
    return out;
  }
};

// The tolerance is there because turned offsets come out of sines and cosines with rounding.
MATCHER_P2(Near, x, y, "") { return std::abs(arg.x - x) < 1e-4f && std::abs(arg.y - y) < 1e-4f; }

TEST_F(MiniMapTest, ListsOnlyShownMarkersAndForgetsThemInTheSameFrame) {
  EXPECT_THAT(icons(), UnorderedElementsAre("barn", "silo"));
  for (auto& b : map().blips()) {
    EXPECT_EQ(b.color, b.icon == "barn" ? glm::vec4(1, 0, 0, 1) : glm::vec4(1)) << b.icon;
  }

  struct Case {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> shown;
  } cases[] = {
      {"marker switched on", [&] { marker("Well").setEnabled(true); }, {"barn", "silo", "well"}},
      {"marker switched off", [&] { marker("Barn").setEnabled(false); }, {"silo", "well"}},
      {"object first activated", [&] { at("Shed").setActive(true); }, {"silo", "well", "shed"}},
      {"parent activated", [&] { at("Pen").setActive(true); }, {"silo", "well", "shed", "dog"}},
      {"parent deactivated", [&] { at("Pen").setActive(false); }, {"silo", "well", "shed"}},
      {"object deactivated", [&] { at("Silo").setActive(false); }, {"well", "shed"}},
      {"marker removed", [&] { marker("Well").removeNow(); }, {"shed"}},
      {"object destroyed", [&] { engine.destroy(at("Shed")); }, {}},
      {"marker added in code", [&] { at("Barn").addComponent<MapMarker>().icon = "door"; }, {"door"}},
  };
  // The cases build on each other, so their order matters. The list is read before the step to
  // show that the change counts at once, and after it to show that the frame brings nothing back.
  // Barn's first marker is still off when the second is added, which is why door stands alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.act();
    EXPECT_THAT(icons(), UnorderedElementsAreArray(c.shown)) << "in the same frame";
    engine.step(1.0 / 60);
    EXPECT_THAT(icons(), UnorderedElementsAreArray(c.shown)) << "next frame";
  }
  EXPECT_EQ(at("Well").getComponent<MapMarker>(), nullptr);
}

TEST_F(MiniMapTest, OffsetsAreWorldXZFromTheTargetWithinHalfTheZoom) {
  // Barn is at (15 - 10, 10 - 10) = (5, 0) and Silo at (10 - 10, 22 - 10) = (0, 12), its height
  // dropped. Market, 60 m off, is beyond the 20 m that a zoom of 40 reaches.
  EXPECT_THAT(offsets(), UnorderedElementsAre(Pair("barn", Near(5, 0)), Pair("silo", Near(0, 12))));

  at("Player").transform().setPosition({40, 3, 10});  // height plays no part
  EXPECT_THAT(offsets(), IsEmpty()) << "40 m across reaches neither the barn nor the market";
  map().zoom = 50;
  EXPECT_THAT(offsets(), UnorderedElementsAre(Pair("barn", Near(-25, 0)))) << "the edge is on the map";
  // The reach is now 30 m. Silo lies at (-30, 12), within 30 on each axis but 32.3 m away, and
  // stays off the map: the range is a circle, not a square.
  map().zoom = 60;
  EXPECT_THAT(offsets(), UnorderedElementsAre(Pair("barn", Near(-25, 0)), Pair("market", Near(30, 0))));
}

TEST_F(MiniMapTest, SetTargetSwitchesTheFollowedObject) {
  map().setTarget(&at("Barn"));
  EXPECT_THAT(offsets(), UnorderedElementsAre(Pair("barn", Near(0, 0)), Pair("silo", Near(-5, 12))));
  map().setTarget(nullptr);
  EXPECT_THAT(icons(), IsEmpty());
  map().setTarget(&at("Player"));
  EXPECT_THAT(icons(), UnorderedElementsAre("barn", "silo"));

  engine.destroy(at("Player"));
  // The map's reference reads as empty as soon as its target is destroyed, before the next step.
  EXPECT_FALSE(map().target);
  EXPECT_THAT(icons(), IsEmpty());
  engine.step(1.0 / 60);
  EXPECT_THAT(icons(), IsEmpty());
}

// At a heading of 45 degrees, Barn's 5 m east becomes 5 x 0.7071 = 3.5355 to the right and as much
// ahead, while Silo's 12 m north becomes 8.4853 to the left and as much ahead.
TEST_F(MiniMapTest, TurnsWithTheTargetsHeading) {
  // Barn is 5 m east (+X) of the player, Silo 12 m north (+Z). On the map y is ahead, x is right.
  struct Case {
    glm::vec3 rotation;  // degrees
    glm::vec2 barn, silo;
  } cases[] = {
      {{0, 0, 0}, {5, 0}, {0, 12}},
      {{0, 90, 0}, {0, 5}, {-12, 0}},  // facing +X: the barn is ahead
      {{0, 180, 0}, {-5, 0}, {0, -12}},
      {{0, -90, 0}, {0, -5}, {12, 0}},
      {{0, 45, 0}, {3.5355339f, 3.5355339f}, {-8.4852814f, 8.4852814f}},
      {{-30, 90, 0}, {0, 5}, {-12, 0}},  // nose up a slope: the heading is what counts
      {{90, 90, 0}, {0, 5}, {-12, 0}},   // straight down: the heading comes from its right side
  };
  map().rotateWithTarget = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rotation.x << " " << c.rotation.y);
    at("Player").transform().localRotation = glm::quat(glm::radians(c.rotation));
    auto got = offsets();
    EXPECT_THAT(got,
                UnorderedElementsAre(Pair("barn", Near(c.barn.x, c.barn.y)), Pair("silo", Near(c.silo.x, c.silo.y))));
  }
  map().rotateWithTarget = false;
  // The player still has the last case's rotation here, so the plain offsets show that it is
  // ignored once the flag is off.
  EXPECT_THAT(offsets(), UnorderedElementsAre(Pair("barn", Near(5, 0)), Pair("silo", Near(0, 12))));
}

}  // namespace
}  // namespace wr
