/*
 * Tests the small scripts that prepare single levels by switching shared scene objects on or off
 * and pointing the map at a target. Each script sits under an inactive level root; switching the
 * root on creates it, and its work is done in the next frame, once. Two of the scripts also
 * publish themselves through a static `instance`, whose life is followed through creation,
 * replacement, destruction and scene changes. `sceneStates` is the common base: the scene is built
 * from it, and expected results are that table with a script's switches laid over it. The last
 * fixture loads from a file, because a retry reads the scene again.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

#include "core/Engine.hpp"
#include "level/Level5Script.hpp"
#include "level/Level6Script.hpp"
#include "level/Level7Script.hpp"
#include "level/Level8Scripty.hpp"
#include "level/Level9Field.hpp"
#include "scene/MiniMap.hpp"
#include "support/SceneFixture.hpp"

namespace wr {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Everything the scripts switch, each in the state the scene gives it: what a script must
// switch on starts off and the rest starts on, so that every switch shows.
const std::map<std::string, bool> sceneStates = {
    {"Cow", true},          {"CowCamera", true},    {"AttachButton", true}, {"PlowButton", true},
    {"Horse", true},        {"HorseCam", false},    {"Flatbed", true},      {"MiniMap", true},
    {"MiniMapFull", false}, {"StoryBanner", false}, {"UiButtons", false},   {"UiButtons1", true},
    {"CartBanda", false},   {"Arrow", false},       {"BandaCamera", false}, {"Player", true},
};

// The shared objects, then the level's root (inactive, as the bootstrap expects) holding `script`.
std::string levelScene(const std::string& script, bool rootActive = false) {
  // `script` is the text of one or more components, separated by commas, so that several scripts
  // can share the one object.
  std::string s = R"({"objects": [)";
  for (auto& [name, on] : sceneStates) {
    s += R"({"name": ")" + name + R"(", "active": )" + (on ? "true" : "false");
    // The map needs a target of its own to start with; Player is the value that shows a script
    // hasn't touched it.
    if (name == "MiniMap") s += R"(, "components": [{"type": "MiniMap", "target": "Player"}])";
    s += "},\n";
  }
  // The shared objects stay outside the level root, so switching the root changes nothing but the
  // script. Each of them ends with a comma, which is why the root has to come last.
  return s + R"({"name": "Level", "active": )" + (rootActive ? "true" : "false") + R"(, "children": [
    {"name": "Script", "components": [)" +
         script + "]}]}]}";
}

// One script with its expected effect. Objects missing from both lists must keep their state, and
// `mapFollows` is Player where the script leaves the target alone.
struct ScriptCase {
  const char* name;
  std::string component;             // the scene's entry for it
  std::vector<std::string> on, off;  // what its first frame switches
  const char* mapFollows;
};
void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

// The keys must be spelled exactly as the components read them, including AttacthButton.
const std::string cowAndButtons =
    R"("cow": "Cow", "cowCamera": "CowCamera", "AttacthButton": "AttachButton", "plowButton": "PlowButton")";
const std::string level9Fields = R"("StoryBanner": "StoryBanner", "uiButtons": "UiButtons", "uiButtons1": "UiButtons1",
  "cartBanda": "CartBanda", "arrow": "Arrow", "bandaCamera": "BandaCamera")";

class LevelScriptTest : public SceneFixture {
protected:
  // Hides the fixture's own `load`, so that the scenes in these tests are loaded under the same
  // name.
  void load(const std::string& text) { SceneFixture::load(text, "GamePlay"); }
  // Reads each object's own flag for exactly the names in `sceneStates`, so the two maps can be
  // compared whole.
  std::map<std::string, bool> states() {
    std::map<std::string, bool> out;
    for (auto& [name, on] : sceneStates) out[name] = at(name).activeSelf();
    return out;
  }
  std::string mapTarget() {
    // The target may be empty, and a word in its place lets the comparison fail with a readable
    // message instead of a crash.
    GameObject* t = at("MiniMap").getComponent<MiniMap>()->target.get();
    return t ? t->name() : "nothing";
  }
  void frame() { engine.step(1.0 / 60); }
};

class LevelSetUp : public LevelScriptTest, public ::testing::WithParamInterface<ScriptCase> {};

// Goes through three stages: nothing happens while the root is off, the switches happen in the
// first frame after it is on, and they don't happen again in later frames.
TEST_P(LevelSetUp, SwitchesItsLevelsObjectsOnTheFirstFrameOfItsLevelOnly) {
  const ScriptCase& c = GetParam();
  load(levelScene(c.component));
  // Several frames, so that a script which ran late, and not just at once, would be caught too.
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(states(), sceneStates) << "before its level is switched on";
  EXPECT_EQ(mapTarget(), "Player");

  at("Level").setActive(true);
  frame();
  // Starts from the full table, so a script that switches something it shouldn't fails as well.
  std::map<std::string, bool> want = sceneStates;
  for (auto& n : c.on) want[n] = true;
  for (auto& n : c.off) want[n] = false;
  EXPECT_EQ(states(), want);
  EXPECT_EQ(mapTarget(), c.mapFollows);

  // Once only: what the level switches later stays switched.
  for (auto& [name, on] : want) at(name).setActive(!on);
  // Every object is now the opposite of what the script set, and the map is back on Player. A
  // script that repeated its work in any of the next three frames would undo part of this.
  at("MiniMap").getComponent<MiniMap>()->setTarget(&at("Player"));
  for (int i = 0; i < 3; ++i) frame();
  for (auto& [name, on] : want) EXPECT_EQ(at(name).activeSelf(), !on) << name;
  EXPECT_EQ(mapTarget(), "Player");
}

// Level7Script switches the map's object off instead of giving it a new target, so Player stays
// there; Level9Field has no map field at all.
INSTANTIATE_TEST_SUITE_P(
    LevelScripts, LevelSetUp,
    ::testing::Values(
        ScriptCase{"Level5Script",
                   R"({"type": "Level5Script", )" + cowAndButtons + R"(, "minimap": "MiniMap", "flatbed": "Flatbed"})",
                   {},
                   {"Cow", "CowCamera", "AttachButton", "PlowButton"},
                   "Flatbed"},
        ScriptCase{
            "Level6Script",
            R"({"type": "Level6Script", )" + cowAndButtons +
                R"(, "horse": "Horse", "minimap": "MiniMap", "minimapFull": "MiniMapFull", "HorseCam": "HorseCam"})",
            {},
            {"Cow", "CowCamera", "AttachButton", "PlowButton"},
            "Horse"},
        ScriptCase{"Level7Script",
                   R"({"type": "Level7Script", "cow": "Cow", "cowCamera": "CowCamera", "minimap": "MiniMap"})",
                   {},
                   {"Cow", "CowCamera", "MiniMap"},
                   "Player"},
        ScriptCase{
            "Level8Scripty",
            R"({"type": "Level8Scripty", "cow": "Cow", "cowCamera": "CowCamera", "horse": "Horse", "minimap": "MiniMap"})",
            {},
            {"Cow", "CowCamera"},
            "Horse"},
        ScriptCase{"Level9Field",
                   R"({"type": "Level9Field", )" + level9Fields + "}",
                   {"StoryBanner", "UiButtons", "CartBanda", "Arrow", "BandaCamera"},
                   {"UiButtons1"},
                   "Player"}),
    [](const auto& info) { return std::string(info.param.name); });

// Flatbed exists but carries no MiniMap component, so the object is found and the map on it is
// not.
TEST_F(LevelScriptTest, MiniMapObjectWithoutAMapIsOneLogLineNotACrash) {
  // The scene forgot the map: the level still plays, and the line says who tripped.
  std::string text = levelScene(R"({"type": "Level8Scripty", "cow": "Cow", "cowCamera": "CowCamera", "horse": "Horse",
    "minimap": "Flatbed"})");
  load(text);
  at("Level").setActive(true);
  // Counted after the root is switched on, so just the lines of the next frame are measured. The
  // message must name object, component and stage, as that is what leads to the faulty scene
  // entry.
  size_t before = engine.log().size();
  frame();
  ASSERT_EQ(engine.log().size(), before + 1);
  EXPECT_THAT(engine.log().lines().back(), HasSubstr("Level/Script (Level8Scripty) start: empty reference"));
}

// Runs the same life story for any component with a static `instance`. It uses an engine of its
// own, and one step while the root is off to show that loading alone doesn't create the component.
template <class T>
void publishesItselfWhileItLives(const std::string& component) {
  Engine engine;
  auto err = engine.loadSceneFromText("GamePlay", levelScene(component));
  ASSERT_FALSE(err) << *err;
  engine.step(1.0 / 60);
  EXPECT_FALSE(T::instance) << "not made before its level is switched on";

  // No frame is run between this and the check: publishing belongs to creation, so others can rely
  // on the instance before the script's first frame.
  engine.resolvePath("Level")->setActive(true);
  T* made = engine.resolvePath("Level/Script")->getComponent<T>();
  EXPECT_EQ(T::instance.get(), made) << "set when made, before its first frame";

  // A second one made later takes over; the first one going away leaves the newer in place.
  GameObject& other = engine.createObject("Other");
  // Added from code, with none of its references set. No frame runs while it exists, so its
  // first-frame work is never reached.
  T& newer = other.addComponent<T>();
  EXPECT_EQ(T::instance.get(), &newer);
  // The older component must clear the static only if it still points to itself; clearing it
  // regardless would lose the newer one here.
  engine.destroy(*engine.resolvePath("Level"));
  EXPECT_EQ(T::instance.get(), &newer);
  engine.destroy(other);
  // Emptied by the destroy call itself, and still empty after the following frame.
  EXPECT_FALSE(T::instance);
  engine.step(1.0 / 60);
  EXPECT_FALSE(T::instance);
}

TEST_F(LevelScriptTest, Level6ScriptPublishesItselfWhileItLives) {
  publishesItselfWhileItLives<Level6Script>(R"({"type": "Level6Script", )" + cowAndButtons +
                                            R"(, "horse": "Horse", "minimap": "MiniMap"})");
}

// The same checks for the second script that publishes itself, with its own set of fields.
TEST_F(LevelScriptTest, Level9FieldPublishesItselfWhileItLives) {
  publishesItselfWhileItLives<Level9Field>(R"({"type": "Level9Field", )" + level9Fields + "}");
}

// The root is active from the start, so both components are made during the load and no frame is
// needed before the check.
TEST_F(LevelScriptTest, InstancesGoWithTheSceneThatHeldThem) {
  load(levelScene(R"({"type": "Level6Script", )" + cowAndButtons + R"(, "horse": "Horse", "minimap": "MiniMap"},
    {"type": "Level9Field", )" +
                      level9Fields + "}",
                  true));
  ASSERT_TRUE(Level6Script::instance);
  ASSERT_TRUE(Level9Field::instance);
  // A scene without either script has to leave both statics empty; otherwise code in the menu
  // could reach objects of a level that is gone.
  load(R"({"objects": [{"name": "Menu"}]})");
  EXPECT_FALSE(Level6Script::instance);
  EXPECT_FALSE(Level9Field::instance);
}

// Retry reloads the scene file: the level starts over from the scene's own states.
class LevelScriptRetry : public LevelScriptTest {
protected:
  // `mkdtemp` fills in the pattern in place, so the folder's name can be taken from `pattern` only
  // after the call.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "wr-level9-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    engine.setScenesDir(dir);
    // Level 9 as the bootstrap leaves it: its root switched on. Level6Script sits with it,
    // since the drop point reaches both instances.
    std::ofstream(dir / "GamePlay.json") << levelScene(R"({"type": "Level9Field", )" + level9Fields + R"(},
          {"type": "Level6Script", "cow": "Cow", "cowCamera": "CowCamera", "AttacthButton": "AttachButton",
           "plowButton": "PlowButton", "horse": "Horse", "minimap": "MiniMap", "minimapFull": "MiniMapFull",
           "HorseCam": "HorseCam"})",
                                                       true);
    // Loads from the file just written, the same one that the reload in the test will read.
    auto err = engine.loadSceneNow("GamePlay");
    ASSERT_FALSE(err) << *err;
  }
  // The folder belongs to this test alone, so it is removed whole.
  void TearDown() override { fs::remove_all(dir); }

  fs::path dir;
};

// Changes everything the drop point changes, reloads, and expects the exact states of the first
// start. Anything carried over from the old scene would make the two tables differ.
TEST_F(LevelScriptRetry, Level9FieldRetryAfterTheDropPointShowsTheBannerButtonsCartCameraAndArrowAgain) {
  frame();
  // Taken after the first frame, when both scripts have done their switching, so it already
  // differs from `sceneStates`.
  const std::map<std::string, bool> started = states();
  // Makes sure the snapshot shows a level that was really set up; two equal tables of an idle
  // scene would prove nothing.
  ASSERT_TRUE(started.at("StoryBanner") && started.at("CartBanda") && !started.at("UiButtons1"));
  // Turns false when the old component is destroyed, which tells the reloaded one apart from it.
  Handle<Level9Field> first = Level9Field::instance;

  // What the drop point does with the two instances.
  Level9Field& l9 = *Level9Field::instance;
  l9.StoryBanner->setActive(false);
  l9.uiButtons->setActive(false);
  l9.uiButtons1->setActive(true);
  l9.cartBanda->setActive(false);
  l9.arrow->setActive(false);
  l9.bandaCamera->setActive(false);
  // Three of these start on or are left as they were by the script, but the horse camera and the
  // full map start off, so the retry has to bring them back to off.
  Level6Script& l6 = *Level6Script::instance;
  l6.horse->setActive(true);
  l6.HorseCam->setActive(true);
  l6.minimap->setActive(true);
  l6.minimapFull->setActive(true);
  // Half a second of play with the changed states, so that the retry comes well after the first
  // frame.
  for (int i = 0; i < 30; ++i) frame();

  // Only asks for the reload; the old scene lives on until the next step ends.
  engine.reloadScene();
  frame();  // the load happens at the frame's end
  EXPECT_FALSE(first);
  ASSERT_TRUE(Level9Field::instance);
  // This is the first frame of the new scene, and the scripts do their switching in it, so the
  // states can't be compared any earlier.
  frame();
  EXPECT_EQ(states(), started);
  // Level6Script sets this target; the scene file itself says Player, so Horse shows that its
  // first frame ran again too.
  EXPECT_EQ(mapTarget(), "Horse");
}

}  // namespace
}  // namespace wr
