/*
 * Checks how the bootstrap turns the stored level number into a playable level: one root and one
 * machine switched on, and the vehicle put at the spawn. The scenes are built as text with nine
 * levels, loaded, and stepped for one frame, in which the whole setup happens. Results are read
 * from the active flags, the vehicle's world transform, the log and the store. Further tests cover
 * the input that setup must survive: no stored level, a number out of range, an empty or destroyed
 * vehicle, and lists that are short or absent.
 */
#include "level/LevelManager.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>

#include <glm/gtc/quaternion.hpp>

#include "core/Engine.hpp"
#include "progress/Preferences.hpp"
#include "support/SceneFixture.hpp"
#include "system/SettingsStore.hpp"

namespace wr {
namespace {

// Builder and expectations share this count, but the out-of-range cases and their message spell
// out 9, so they must change along with it.
constexpr int kLevels = 9;

// Nine inactive level roots and machines, and spawn markers under a turned and moved parent,
// so that only world values put the vehicle in the right place.
std::string levelScene(const std::string& player, bool respawn) {
  // `player` goes into the JSON as it is, so a name has to bring its own quotes, while null goes
  // in bare.
  std::string roots, spawns, machines, rootRefs, spawnRefs, machineRefs;
  for (int i = 1; i <= kLevels; ++i) {
    std::string n = std::to_string(i), sep = i > 1 ? ", " : "";
    roots += sep + R"({"name": "Level)" + n + R"(", "active": false})";
    machines += sep + R"({"name": "Machine)" + n + R"(", "active": false})";
    // Position and turn both depend on the level number, so a vehicle put at the wrong spawn can't
    // pass by chance.
    spawns += sep + R"({"name": "Spawn)" + n + R"(", "position": [)" + n + R"(, 0, 2], "rotation": [0, )" +
              std::to_string(10 * i) + ", 0]}";
    rootRefs += sep + "\"Level" + n + "\"";
    spawnRefs += sep + "\"Spawns/Spawn" + n + "\"";
    machineRefs += sep + "\"Machines/Machine" + n + "\"";
  }
  // The vehicle starts at (-5, 1, -5), away from all nine spawns, so it is plain whether it was
  // moved.
  return R"({"objects": [
    {"name": "Boot", "components": [{"type": "LevelManager", "Player": )" +
         player + R"(, "respawnPlayer": )" + (respawn ? "true" : "false") + R"(, "Levels": [)" + rootRefs +
         R"(], "playerSpawns": [)" + spawnRefs + R"(], "Machines": [)" + machineRefs + R"(]}]},
    {"name": "Tractor", "position": [-5, 1, -5], "rotation": [0, 0, 0]},
    {"name": "Spawns", "position": [100, 0, 0], "rotation": [0, 90, 0], "children": [)" +
         spawns + R"(]},
    {"name": "Machines", "children": [)" +
         machines + R"(]},
    )" + roots +
         "]}";
}

class LevelManagerTest : public SceneFixture {
protected:
  // Without a stored level the key isn't written at all, which is the state of a first run. The
  // single step at the end is the frame that sets the level up.
  void play(std::optional<int> storedLevel, const std::string& player = "\"Tractor\"", bool respawn = true) {
    if (storedLevel) engine.store().setInt("level", *storedLevel);
    auto err = engine.loadSceneFromText("GamePlay", levelScene(player, respawn));
    ASSERT_FALSE(err) << *err;
    engine.step(1.0 / 60);
  }

  // Numbers of the objects under prefix that are active, in order.
  std::vector<int> activeOf(const std::string& prefix) {
    // Returns every active number and not just the first, so a second root left on by mistake
    // fails the comparison.
    std::vector<int> on;
    for (int i = 1; i <= kLevels; ++i)
      if (at(prefix + std::to_string(i)).activeSelf()) on.push_back(i);
    return on;
  }

  // Matches the whole line, so "level 1" isn't found inside "level 10".
  bool logged(const std::string& line) {
    auto& lines = engine.log().lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
};

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The spawn of level n sits at local (n, 0, 2) turned n*10 degrees, under a parent at
// (100, 0, 0) turned 90 degrees: in the world that is (102, 0, -n), turned 90 + n*10.
glm::vec3 spawnPosition(int n) { return {102.0f, 0.0f, -float(n)}; }
float spawnYaw(int n) { return 90.0f + 10.0f * float(n); }

void expectYaw(const glm::quat& q, float degrees) {
  // A quaternion and its negative are the same turn, hence the absolute value. The dot product is
  // the cosine of half the angle between the turns, so 1e-5 allows about half a degree, far less
  // than the 10 degrees between neighbouring spawns.
  glm::quat want = glm::angleAxis(glm::radians(degrees), glm::vec3(0, 1, 0));
  EXPECT_NEAR(std::abs(glm::dot(q, want)), 1.0f, 1e-5f) << "expected a turn of " << degrees << " degrees";
}

struct LevelCase {
  // `machinesOn` holds machine numbers counted from 1, and is empty for a level that uses none.
  int stored;
  std::vector<int> machinesOn;
};

class StoredLevel : public LevelManagerTest, public ::testing::WithParamInterface<LevelCase> {};

// For level 3 the vehicle must stand at (102, 0, -3), turned 120 degrees. Using the spawn's local
// values would give (3, 0, 2) and 30 degrees instead.
TEST_P(StoredLevel, ActivatesOnlyItsRootAndMachineAndPlacesTheVehicleAtItsSpawn) {
  const LevelCase& c = GetParam();
  play(c.stored);

  EXPECT_THAT(activeOf("Level"), ElementsAre(c.stored));
  EXPECT_THAT(activeOf("Machines/Machine"), ElementsAreArray(c.machinesOn));
  glm::vec3 p = at("Tractor").transform().position();
  glm::vec3 want = spawnPosition(c.stored);
  EXPECT_NEAR(p.x, want.x, 1e-4f);
  EXPECT_NEAR(p.y, want.y, 1e-4f);
  EXPECT_NEAR(p.z, want.z, 1e-4f);
  expectYaw(at("Tractor").transform().rotation(), spawnYaw(c.stored));
  EXPECT_TRUE(logged("level " + std::to_string(c.stored)));
  // Exactly one line means the setup met no problem on the way; if there are more, the last one is
  // shown with the failure.
  EXPECT_EQ(engine.log().size(), 1u) << engine.log().lines().back();
  EXPECT_EQ(at("Boot").getComponent<LevelManager>()->getCurLevel(), c.stored);
}

// Level 8 has no machine of its own and level 9 takes entry 8: machine 8 is never switched on.
INSTANTIATE_TEST_SUITE_P(LevelManager, StoredLevel,
                         ::testing::Values(LevelCase{1, {1}}, LevelCase{3, {3}}, LevelCase{7, {7}}, LevelCase{8, {}},
                                           LevelCase{9, {9}}),
                         [](const auto& info) { return "Level" + std::to_string(info.param.stored); });

// An absent level counts as 1 and, unlike a number out of range, is no reason for a message about
// it.
TEST_F(LevelManagerTest, FirstRunPlaysLevelOne) {
  play(std::nullopt);
  EXPECT_THAT(activeOf("Level"), ElementsAre(1));
  EXPECT_TRUE(logged("level 1"));
}

// Turning respawn off affects the vehicle alone; root and machine are still chosen by the stored
// level.
TEST_F(LevelManagerTest, WithoutRespawnTheVehicleStaysButTheLevelIsSetUp) {
  play(4, "\"Tractor\"", false);
  glm::vec3 p = at("Tractor").transform().position();
  EXPECT_EQ(p, glm::vec3(-5, 1, -5));
  EXPECT_THAT(activeOf("Level"), ElementsAre(4));
  EXPECT_THAT(activeOf("Machines/Machine"), ElementsAre(4));
}

// An empty reference is a permitted setting here, so it must not stop the rest of the setup or
// leave a line in the log.
TEST_F(LevelManagerTest, AnEmptyPlayerSkipsOnlyThePlacing) {
  play(2, "null");
  EXPECT_THAT(activeOf("Level"), ElementsAre(2));
  EXPECT_THAT(activeOf("Machines/Machine"), ElementsAre(2));
  EXPECT_EQ(at("Tractor").transform().position(), glm::vec3(-5, 1, -5));
  EXPECT_EQ(engine.log().size(), 1u) << "no failure should be logged";
}

// The vehicle goes after the load but before the frame that would place it, so the reference has
// to be checked when it is used.
TEST_F(LevelManagerTest, APlayerDestroyedBeforeTheFirstFrameIsSkippedToo) {
  engine.store().setInt("level", 5);
  ASSERT_FALSE(engine.loadSceneFromText("GamePlay", levelScene("\"Tractor\"", true)));
  engine.destroy(at("Tractor"));
  engine.step(1.0 / 60);
  EXPECT_THAT(activeOf("Level"), ElementsAre(5));
  EXPECT_THAT(engine.log().lines(), ElementsAre("level 5"));
}

// A stored level the scene lacks plays the nearest level there is, and the store is set to
// it, so that completion and the next-level button work on the level being played.
TEST_F(LevelManagerTest, AStoredLevelOutsideTheSceneIsBroughtIntoRange) {
  // Covers both ends, each just outside the range and far from it: 0 and -3 become 1, while 10 and
  // 1000 become 9.
  struct Case {
    int stored, played;
  } cases[] = {{0, 1}, {-3, 1}, {10, 9}, {1000, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE("stored level " + std::to_string(c.stored));
    play(c.stored);
    EXPECT_THAT(activeOf("Level"), ElementsAre(c.played));
    EXPECT_EQ(engine.store().getInt("level", -1), c.played);
    // The message names the number as it was stored, before the correction, which also makes this
    // line different for each case.
    EXPECT_TRUE(logged("stored level " + std::to_string(c.stored) +
                       " is not a level of this scene (1 to 9): playing level " + std::to_string(c.played)));
    EXPECT_TRUE(logged("level " + std::to_string(c.played)));
    EXPECT_NEAR(at("Tractor").transform().position().z, spawnPosition(c.played).z, 1e-4f);
  }
}

// Level 3 has a root, but spawns and machines list one entry each. Setup must neither read past
// the end of a list nor fall back on entry 1, so M1 stays off and the vehicle stays at (7, 0, 7).
TEST_F(LevelManagerTest, ShortSpawnAndMachineListsLeaveTheVehicleAndSayWhy) {
  engine.store().setInt("level", 3);
  ASSERT_FALSE(engine.loadSceneFromText("GamePlay", R"({"objects": [
    {"name": "Boot", "components": [{"type": "LevelManager", "Player": "Tractor",
      "Levels": ["L1", "L2", "L3"], "playerSpawns": ["S1"], "Machines": ["M1"]}]},
    {"name": "Tractor", "position": [7, 0, 7]},
    {"name": "S1"}, {"name": "M1", "active": false},
    {"name": "L1", "active": false}, {"name": "L2", "active": false}, {"name": "L3", "active": false}]})"));
  engine.step(1.0 / 60);
  EXPECT_TRUE(at("L3").activeSelf());
  EXPECT_FALSE(at("M1").activeSelf());
  EXPECT_EQ(at("Tractor").transform().position(), glm::vec3(7, 0, 7));
  // The usual level line and two more.
  EXPECT_EQ(engine.log().size(), 3u);
  EXPECT_TRUE(logged("level 3"));
}

// With no roots there is no range to bring the stored level into, so it keeps its 2, and the
// message takes the place of the usual level line.
TEST_F(LevelManagerTest, NoLevelRootsSetsUpNothing) {
  engine.store().setInt("level", 2);
  ASSERT_FALSE(engine.loadSceneFromText("GamePlay", R"({"objects": [
    {"name": "Boot", "components": [{"type": "LevelManager", "Player": "Tractor"}]}, {"name": "Tractor"}]})"));
  engine.step(1.0 / 60);
  EXPECT_THAT(engine.log().lines(), ElementsAre("LevelManager: `Levels` lists no level roots; no level is set up"));
  EXPECT_EQ(engine.store().getInt("level", -1), 2);
}

}  // namespace
}  // namespace wr
