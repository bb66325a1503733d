/*
 * Feeds JSON scene text and scene files to an engine and checks the objects built, the callbacks
 * run and the one-line error that a refused scene gives. Probe components append their callbacks
 * to a file-wide `trace`; `frame()` empties it, steps the engine once and returns what that step
 * recorded, so tests run one frame after a load to use up the start-up callbacks before they
 * compare exact lists. Tables of JSON drive the faulty scenes, the grids and the references. Loads
 * by name go through a temporary folder made for each test, where an object kept across loads and
 * the engine's kept or shared parses are followed from one scene to the next.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/CallbackTrace.hpp"
#include "support/SceneFixture.hpp"
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>

#include "core/Engine.hpp"

namespace wr {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// Global because the engine creates the probes from JSON, which leaves a test no place to hand
// them a recorder. Entries stay until `SetUp`, `frame()` or a test clears them.
std::vector<std::string> trace;
CallbackActions actions;  // run right after "label:callback" is recorded

// Overrides no callback, so it adds nothing to the trace. It serves as the component that an
// instance adds to its prefab and as the target of the typed `mark` reference.
class SfMark : public Component {
  WR_COMPONENT(SfMark)
public:
  std::string kind;
};

// The registered string is the key that a scene file uses and the name that error messages quote,
// so the JSON in the tests has to change together with it.
WR_REGISTER(SfMark, t) { t.field("kind", &SfMark::kind); }

// Has one field for each kind of value the tests load: text, a fraction, a whole number, an
// object, a component and a list of objects. Its callbacks go to the trace under its label, which
// makes the order across objects visible.
class SfProbe : public Component {
  WR_COMPONENT(SfProbe)
public:
  // Loaded from the scene before `awake` runs: the switch test expects `next:awake`, which could
  // not carry the label otherwise.
  std::string label;
  float speed = 0;  // m/s
  // A whole number, so the loader has to refuse 1.5 for it rather than round; one of the bad
  // scenes depends on that.
  int count = 0;
  Handle<GameObject> target;
  // The file gives the path of an object, and the handle ends up on that object's `SfMark`. A path
  // to an object without one is an error, not an empty handle.
  Handle<SfMark> mark;
  std::vector<Handle<GameObject>> targets;

  void awake() override { note("awake"); }
  void start() override { note("start"); }
  void update() override { note("update"); }
  void onDisable() override { note("onDisable"); }
  void onDestroy() override { note("onDestroy"); }

private:
  // Passes the shared trace and actions along with the label, so an action stored under a key such
  // as `keep:update` can act from inside the callback, in the middle of a frame.
  void note(const char* callback) { noteCallback(trace, actions, label, callback); }
};

WR_REGISTER(SfProbe, t) {
  t.field("label", &SfProbe::label);
  t.field("speed", &SfProbe::speed, "m/s");
  t.field("count", &SfProbe::count);
  t.field("target", &SfProbe::target);
  t.field("mark", &SfProbe::mark);
  t.field("targets", &SfProbe::targets);
}

// Adds path lookups and a one-frame step to the scene fixture. The lookups throw on a miss because
// they return references, and a fatal gtest assertion can stand only in a function returning void;
// gtest reports the exception as a failure of the test.
class SceneFileTest : public SceneFixture {
protected:
  // Both globals outlive a test. An action may hold references to locals of the test that set it,
  // so one left over would reach a dead variable if a later probe had the same label.
  void SetUp() override {
    trace.clear();
    actions.clear();
  }

  GameObject& at(std::string_view path) {
    GameObject* o = engine.resolvePath(path);
    if (!o) throw std::runtime_error("scene has no object " + std::string(path));
    return *o;
  }
  SfProbe& probe(std::string_view path) {
    SfProbe* p = at(path).getComponent<SfProbe>();
    if (!p) throw std::runtime_error(std::string(path) + " has no probe");
    return *p;
  }
  // Callbacks recorded since the last step are dropped first, so `awake` calls made during a load
  // do not show up here. The result is a copy and stays as it is when the trace is cleared again.
  std::vector<std::string> frame() {
    trace.clear();
    engine.step(1.0 / 60);
    return trace;
  }
};

// One faulty scene and the parts its message must contain. The parts are matched as substrings, so
// a case fixes the place and the cause but leaves the rest of the wording free.
struct BadScene {
  const char* name;
  const char* text;
  const char* path;   // the object the message must name, "" for none
  const char* field;  // the field, key or name the message must name
};
// gtest finds this by the argument's type, so it must stay in the namespace of the struct. Without
// it a failure would print the raw bytes of the parameter.
void PrintTo(const BadScene& c, std::ostream* os) { *os << c.name; }

class BadSceneFile : public SceneFileTest, public ::testing::WithParamInterface<BadScene> {};

TEST_P(BadSceneFile, GivesOneMessageNamingFileObjectAndFieldAndKeepsTheCurrentScene) {
  load(R"({"objects": [{"name": "Home", "components": [{"type": "SfProbe", "label": "home"}]}]})");
  // Uses up the first frame's start-up callbacks of `home`, so that the frame after the failed
  // load can be compared with `home:update` alone.
  frame();
  // A handle rather than a pointer: it tells whether the component still exists, where a plain
  // pointer would dangle if the failed load had replaced the scene.
  Handle<SfProbe> home = &probe("Home");
  const size_t objects = engine.objectCount();
  trace.clear();

  // The result holds a message on failure and nothing on success, so a true value is the expected
  // outcome here. The name passed in comes back in the message as `Bad.json`, though no file is
  // read.
  auto err = engine.loadSceneFromText("Bad", GetParam().text);
  ASSERT_TRUE(err) << "the scene loaded";
  EXPECT_THAT(*err, StartsWith("Bad.json: "));
  EXPECT_THAT(*err, HasSubstr(GetParam().path));
  EXPECT_THAT(*err, HasSubstr(GetParam().field));
  EXPECT_THAT(*err, Not(HasSubstr("\n")));

  // Nothing of the bad scene ran or stayed; the old one plays on.
  EXPECT_THAT(trace, IsEmpty());
  EXPECT_EQ(engine.sceneName(), "Fixture");
  EXPECT_TRUE(home);
  EXPECT_EQ(engine.objectCount(), objects);
  EXPECT_THAT(frame(), ElementsAre("home:update"));
  // Shows that the engine still takes new components after the refusal. The probe has no label, so
  // its entry is `:awake`, and it comes at once, without a step. The trace also holds the
  // `home:update` of the frame above, hence `Contains` rather than an exact list.
  engine.createObject("Late").addComponent<SfProbe>();
  EXPECT_THAT(trace, Contains(":awake"));
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores. The expected path is the nearest object that can be named: a child whose `name`
// is 5 has no usable name, so its parent `Farm` is blamed. Faults inside a component add its type,
// as in `Farm/Gate (SfProbe)`, and faults in an asset use `assets/` and its key.
INSTANTIATE_TEST_SUITE_P(
    SceneFiles, BadSceneFile,
    ::testing::Values(
        BadScene{"ComponentFieldType",
                 R"({"objects": [{"name": "Farm", "children": [{"name": "Gate",
                     "components": [{"type": "SfProbe", "speed": "fast"}]}]}]})",
                 "Farm/Gate (SfProbe)", "field `speed` expects a number"},
        BadScene{"IntegerFieldGivenAFraction",
                 R"({"objects": [{"name": "Farm", "components": [{"type": "SfProbe", "count": 1.5}]}]})",
                 "Farm (SfProbe)", "`count`"},
        BadScene{"ObjectFieldType",
                 R"({"objects": [{"name": "Farm", "children": [{"name": "Gate", "position": [1, 2]}]}]})", "Farm/Gate",
                 "field `position` expects 3 numbers"},
        BadScene{"NameType", R"({"objects": [{"name": "Farm", "children": [{"name": 5}]}]})", "Farm",
                 "field `name` expects a string"},
        BadScene{"ActiveType", R"({"objects": [{"name": "Farm", "active": "yes"}]})", "Farm", "`active`"},
        BadScene{"EnabledType", R"({"objects": [{"name": "Farm", "components": [{"type": "SfProbe", "enabled": 1}]}]})",
                 "Farm (SfProbe)", "`enabled`"},
        BadScene{"UnknownField",
                 R"({"objects": [{"name": "Farm", "children": [{"name": "Gate",
                     "components": [{"type": "SfProbe", "sped": 2}]}]}]})",
                 "Farm/Gate (SfProbe)", "`sped`"},
        BadScene{
            "UnknownComponentType",
            R"({"objects": [{"name": "Farm", "children": [{"name": "Gate", "components": [{"type": "SfNope"}]}]}]})",
            "Farm/Gate", "`SfNope`"},
        BadScene{"ComponentWithoutType", R"({"objects": [{"name": "Farm", "components": [{"speed": 1}]}]})", "Farm",
                 "`type`"},
        BadScene{"ComponentsNotAList", R"({"objects": [{"name": "Farm", "components": {}}]})", "Farm", "`components`"},
        BadScene{"UnknownKey",
                 R"({"objects": [{"name": "Farm", "children": [{"name": "Gate", "postion": [0, 0, 0]}]}]})",
                 "Farm/Gate", "`postion`"},
        BadScene{"ReferenceToAMissingPath",
                 R"({"objects": [{"name": "Farm", "children": [{"name": "Gate",
                     "components": [{"type": "SfProbe", "target": "Farm/Nowhere"}]}]}]})",
                 "Farm/Gate (SfProbe)", "field `target`: no object at path `Farm/Nowhere`"},
        BadScene{
            "ReferenceInAListToAMissingPath",
            R"({"objects": [{"name": "Farm", "components": [{"type": "SfProbe", "targets": ["Farm", "Nowhere"]}]}]})",
            "Farm (SfProbe)", "field `targets`: no object at path `Nowhere`"},
        BadScene{"ReferenceToAnObjectWithoutTheComponent",
                 R"({"objects": [{"name": "Farm", "components": [{"type": "SfProbe", "mark": "Farm"}]}]})",
                 "Farm (SfProbe)", "field `mark`"},
        BadScene{"ReferenceNotAString",
                 R"({"objects": [{"name": "Farm", "components": [{"type": "SfProbe", "target": 5}]}]})",
                 "Farm (SfProbe)", "field `target` expects the path of an object"},
        BadScene{"BadJson", R"({"objects": [{"name": "Farm",]})", "", "not a valid scene file"},
        BadScene{"NoObjects", R"({"prefabs": {}})", "", "`objects`"},
        BadScene{"MissingPrefab", R"({"objects": [{"name": "Farm", "children": [{"name": "Cow1", "prefab": "Cow"}]}]})",
                 "Farm/Cow1", "no prefab named `Cow`"},
        BadScene{"PrefabNameType", R"({"objects": [{"name": "Farm", "children": [{"prefab": 7}]}]})", "Farm",
                 "field `prefab` expects a string"},
        BadScene{"PrefabOverrideWithoutType",
                 R"({"prefabs": {"Cow": {"components": [{"type": "SfProbe"}]}},
                     "objects": [{"name": "Farm", "children": [{"name": "Cow1", "prefab": "Cow",
                                  "components": [{"type": 3}]}]}]})",
                 "Farm/Cow1", "`type`"},
        BadScene{"GridPrefabListType",
                 R"({"prefabs": {"Tile": {}},
                     "objects": [{"name": "Farm", "children": [{"name": "Field",
                                  "grid": {"prefabs": ["Tile", 3], "columns": 2, "rows": 2}}]}]})",
                 "Farm/Field", "`prefabs`"},
        BadScene{"GridMissingPrefab",
                 R"({"objects": [{"name": "Farm", "children": [{"name": "Field",
                     "grid": {"prefab": "Tile", "columns": 2, "rows": 2}}]}]})",
                 "Farm/Field", "no prefab named `Tile`"},
        BadScene{"GridWithoutRows",
                 R"({"prefabs": {"Tile": {}},
                     "objects": [{"name": "Field", "grid": {"prefab": "Tile", "columns": 2}}]})",
                 "Field", "`rows`"},
        BadScene{"AssetFieldType", R"({"assets": {"Mud": {"kind": "Material", "color": "brown"}}, "objects": []})",
                 "assets/Mud", "field `color`"},
        BadScene{"SpriteStyleUnknown", R"({"assets": {"Knob": {"kind": "Sprite", "style": "shiny"}}, "objects": []})",
                 "assets/Knob", "field `style` expects \"flat\", \"card\", \"button\" or \"round\""}),
    [](const auto& info) { return std::string(info.param.name); });

// The failing load comes between a destroy and the next step, so cleaning up after the failure
// meets an object that has just been destroyed. The exact lists also say that `b` runs no callback
// within either frame, not even `onDisable` or `onDestroy`; anything it recorded before the step
// is cleared by `frame()`.
TEST_F(SceneFileTest, BadLoadRightAfterADestroyLeavesTheFrameLoopSound) {
  load(R"({"objects": [{"name": "A", "components": [{"type": "SfProbe", "label": "a"}]},
                       {"name": "B", "components": [{"type": "SfProbe", "label": "b"}]}]})");
  frame();
  engine.destroy(at("B"));
  ASSERT_TRUE(engine.loadSceneFromText("Bad", R"({"objects": [{"name": "X", "oops": 1}]})"));
  EXPECT_THAT(frame(), ElementsAre("a:update"));
  EXPECT_THAT(frame(), ElementsAre("a:update"));
}

// Fixes how an instance merges with its prefab. A component entry of a type the prefab has changes
// that component field by field, and one of a new type is added. Children are appended after the
// prefab's own, and values such as the position replace the prefab's. `Herd` holds instances
// itself, so the merge is also checked one prefab inside another.
TEST_F(SceneFileTest, PrefabInstancesOverrideFieldsAndAddComponentsAndChildren) {
  load(R"({
    "prefabs": {
      "Cow": {"name": "Cow", "tag": "Animal", "position": [1, 0, 0],
              "components": [{"type": "SfProbe", "label": "moo", "speed": 1}],
              "children": [{"name": "Bell"}]},
      "Herd": {"children": [{"prefab": "Cow"}, {"prefab": "Cow", "name": "Calf", "scale": [0.5, 0.5, 0.5]}]}},
    "objects": [
      {"prefab": "Cow"},
      {"prefab": "Cow", "name": "Daisy", "position": [5, 0, 2],
       "components": [{"type": "SfProbe", "speed": 3}, {"type": "SfMark", "kind": "spotted"}],
       "children": [{"name": "Hat"}]},
      {"name": "Meadow", "prefab": "Herd"}]})");

  EXPECT_EQ(engine.roots().size(), 3u);  // prefabs themselves are not in the scene
  SfProbe& plain = probe("Cow");
  EXPECT_EQ(plain.label, "moo");
  EXPECT_EQ(plain.speed, 1.0f);
  EXPECT_EQ(at("Cow").tag(), "Animal");
  EXPECT_EQ(at("Cow").getComponent<SfMark>(), nullptr);

  GameObject& daisy = at("Daisy");
  // The instance lists `SfProbe` again, with a speed of 3. One probe, not two, means the entry was
  // merged into the prefab's component.
  EXPECT_EQ(daisy.getComponents<SfProbe>().size(), 1u);
  EXPECT_EQ(probe("Daisy").speed, 3.0f);
  EXPECT_EQ(probe("Daisy").label, "moo");  // fields the instance leaves out keep the prefab's value
  ASSERT_NE(daisy.getComponent<SfMark>(), nullptr);
  EXPECT_EQ(daisy.getComponent<SfMark>()->kind, "spotted");
  EXPECT_EQ(daisy.tag(), "Animal");
  EXPECT_EQ(daisy.transform().localPosition, glm::vec3(5, 0, 2));
  ASSERT_EQ(daisy.children().size(), 2u);
  EXPECT_EQ(daisy.children()[0]->name(), "Bell");
  EXPECT_EQ(daisy.children()[1]->name(), "Hat");

  // The first child of `Herd` gives no name, so it takes `Cow` from its prefab, while the second
  // overrides it with `Calf`. Both paths start at `Meadow`, the instance's name.
  EXPECT_EQ(probe("Meadow/Cow").label, "moo");
  EXPECT_EQ(at("Meadow/Calf").transform().localScale, glm::vec3(0.5f));
  EXPECT_NE(engine.resolvePath("Meadow/Calf/Bell"), nullptr);
}

struct Tile {
  std::string name;
  glm::vec3 position;  // world
  std::string tag;
};

// A grid and what it must lay out. `tiles` samples a few children rather than listing all of them;
// `count` is what catches surplus or lacking ones, and `absent` mostly names the first index past
// the end.
struct GridCase {
  const char* name;
  const char* grid;
  size_t count;
  std::vector<Tile> tiles;
  std::vector<std::string> absent;
};
void PrintTo(const GridCase& c, std::ostream* os) { *os << c.name; }

class GridSpawner : public SceneFileTest, public ::testing::WithParamInterface<GridCase> {};

// Tiles are numbered along the rows: tile i stands in column i % columns and row i / columns, with
// columns along x and rows along z. With 3 columns and a spacing of 2 by 1.5, `Wheat_4` is in
// column 1 of row 1, so under a field at x = 10 it stands at (12, 0, 1.5). The positions used are
// exact in floating point, so plain equality holds.
TEST_P(GridSpawner, LaysOutTilesOnTheLocalGround) {
  load(std::string(R"({
    "prefabs": {"Wheat": {"tag": "Wheat", "components": [{"type": "SfMark"}]}, "Corn": {"tag": "Corn"}},
    "objects": [{"name": "Field", "position": [10, 0, 0], "grid": )") +
       GetParam().grid + "}]}");
  GameObject& field = at("Field");
  EXPECT_EQ(field.children().size(), GetParam().count);
  for (auto& [name, position, tag] : GetParam().tiles) {
    // Adds the tile's name to any failure reported in this pass of the loop, since the position
    // and the tag alone would not say which tile was wrong.
    SCOPED_TRACE(name);
    GameObject& tile = at("Field/" + name);
    EXPECT_EQ(tile.transform().position(), position);
    EXPECT_EQ(tile.tag(), tag);
  }
  for (auto& name : GetParam().absent) EXPECT_EQ(engine.resolvePath("Field/" + name), nullptr) << name;
}

// Without a spacing the tiles stand 1 apart. A count above columns times rows is cut to the grid:
// 9 asked of a 2 by 2 grid gives 4. With two prefabs the kind follows column plus row, not the
// index: `Tile_2` is at column 0, row 1, an odd sum, so it is `Corn`, where index 2 taken modulo 2
// would give `Wheat`. A single prefab lends the tiles its name, a list uses `Tile`, and `name`
// replaces either.
INSTANTIATE_TEST_SUITE_P(
    SceneFiles, GridSpawner,
    ::testing::Values(
        GridCase{
            "RowsAndColumns",
            R"({"prefab": "Wheat", "columns": 3, "rows": 2, "spacing": [2, 1.5]})",
            6,
            {{"Wheat_0", {10, 0, 0}, "Wheat"}, {"Wheat_2", {14, 0, 0}, "Wheat"}, {"Wheat_4", {12, 0, 1.5f}, "Wheat"}},
            {"Wheat_6"}},
        GridCase{"CountBelowTheGrid",
                 R"({"prefab": "Wheat", "columns": 3, "rows": 2, "count": 4})",
                 4,
                 {{"Wheat_3", {10, 0, 1}, "Wheat"}},
                 {"Wheat_4"}},
        GridCase{"CountAboveTheGrid", R"({"prefab": "Corn", "columns": 2, "rows": 2, "count": 9})", 4, {}, {"Corn_4"}},
        GridCase{"Chessboard",
                 R"({"prefabs": ["Wheat", "Corn"], "columns": 2, "rows": 2})",
                 4,
                 {{"Tile_0", {10, 0, 0}, "Wheat"},
                  {"Tile_1", {11, 0, 0}, "Corn"},
                  {"Tile_2", {10, 0, 1}, "Corn"},
                  {"Tile_3", {11, 0, 1}, "Wheat"}},
                 {}},
        GridCase{"Named",
                 R"({"prefab": "Wheat", "name": "Plot", "columns": 1, "rows": 3})",
                 3,
                 {{"Plot_2", {10, 0, 2}, "Wheat"}},
                 {"Wheat_0"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A quarter turn about y carries the local x axis to world -z, so the second tile, at local (1, 0,
// 0), lands at (0, 0, -1). The rotation goes through rounded trigonometry, hence the tolerance.
TEST_F(SceneFileTest, GridOnARotatedParentFollowsItsLocalAxes) {
  load(R"({"prefabs": {"Tile": {}},
    "objects": [{"name": "Field", "rotation": [0, 90, 0], "grid": {"prefab": "Tile", "columns": 2, "rows": 1}}]})");
  glm::vec3 p = at("Field/Tile_1").transform().position();
  EXPECT_NEAR(p.x, 0, 1e-5);
  EXPECT_NEAR(p.z, -1, 1e-5);
}

// A reference text and the object it must reach. The text is read from the point of view of
// `Farm/Barn`, so the relative ones change meaning if that probe moves.
struct RefCase {
  const char* name;
  const char* ref;       // held by Farm/Barn
  const char* resolved;  // path of the object it must reach
};
void PrintTo(const RefCase& c, std::ostream* os) { *os << c.name; }

class References : public SceneFileTest, public ::testing::WithParamInterface<RefCase> {};

// The same text is spliced into `target`, the first entry of `targets` and `mark`, so one case
// covers all three kinds of handle. `Later` stands after the barn in the file, so its reference
// cannot be resolved while the barn itself is being built. `Silo` and `Deep` are inactive and must
// still be found.
TEST_P(References, ResolveByPathOnceTheWholeSceneIsBuilt) {
  const std::string ref = GetParam().ref;
  load(R"({"objects": [
    {"name": "Farm", "children": [
      {"name": "Barn", "components": [
         {"type": "SfProbe", "target": ")" +
       ref + R"(", "targets": [")" + ref + R"(", "Farm"], "mark": ")" + ref + R"("}],
       "children": [{"name": "Door", "components": [{"type": "SfMark"}]}]},
      {"name": "Silo", "active": false, "components": [{"type": "SfMark"}],
       "children": [{"name": "Ladder", "components": [{"type": "SfMark"}]}]}],
     "components": [{"type": "SfMark"}]},
    {"name": "Later", "components": [{"type": "SfMark"}], "children": [{"name": "Deep", "active": false,
      "components": [{"type": "SfMark"}]}]}]})");
  SfProbe& barn = probe("Farm/Barn");
  GameObject& expected = at(GetParam().resolved);
  EXPECT_EQ(barn.target.get(), &expected);
  ASSERT_EQ(barn.targets.size(), 2u);
  EXPECT_EQ(barn.targets[0].get(), &expected);
  EXPECT_EQ(barn.targets[1].get(), &at("Farm"));
  // Every object that a case resolves to carries an `SfMark`, so this does not compare two null
  // pointers. A new case needs a mark on its target too.
  EXPECT_EQ(barn.mark.get(), expected.getComponent<SfMark>());
}

// A bare path starts at the roots, `./` at the children of the object holding the reference, and
// `..` at its parent. From `Farm/Barn`, `../Silo/Ladder` therefore goes up to `Farm` and down
// again to `Farm/Silo/Ladder`.
INSTANTIATE_TEST_SUITE_P(SceneFiles, References,
                         ::testing::Values(RefCase{"FromARoot", "Farm/Barn/Door", "Farm/Barn/Door"},
                                           RefCase{"Child", "./Door", "Farm/Barn/Door"},
                                           RefCase{"Parent", "..", "Farm"}, RefCase{"Sibling", "../Silo", "Farm/Silo"},
                                           RefCase{"InactiveObject", "Farm/Silo/Ladder", "Farm/Silo/Ladder"},
                                           RefCase{"UnderInactiveObject", "../Silo/Ladder", "Farm/Silo/Ladder"},
                                           RefCase{"LaterInTheFile", "Later", "Later"},
                                           RefCase{"InactiveLaterInTheFile", "Later/Deep", "Later/Deep"}),
                         [](const auto& info) { return std::string(info.param.name); });

// `Barn` and `Shed` hold the same text, `./Door`, and must reach different doors, so a result
// cannot be reused by text alone. The two children of `Silo` point at each other, which makes one
// of the references lead to a later sibling and the other to an earlier one.
TEST_F(SceneFileTest, RelativeReferencesResolveFromTheObjectThatHoldsThem) {
  load(R"({"objects": [
    {"name": "Barn", "components": [{"type": "SfProbe", "target": "./Door"}], "children": [{"name": "Door"}]},
    {"name": "Shed", "components": [{"type": "SfProbe", "target": "./Door"}], "children": [{"name": "Door"}]},
    {"name": "Silo", "children": [
      {"name": "Ladder", "components": [{"type": "SfProbe", "target": "../Hatch"}]},
      {"name": "Hatch", "components": [{"type": "SfProbe", "target": "../Ladder"}]}]}]})");
  EXPECT_EQ(probe("Barn").target.get(), &at("Barn/Door"));
  EXPECT_EQ(probe("Shed").target.get(), &at("Shed/Door"));
  EXPECT_EQ(probe("Silo/Ladder").target.get(), &at("Silo/Hatch"));
  EXPECT_EQ(probe("Silo/Hatch").target.get(), &at("Silo/Ladder"));
}

// An explicit null is a valid way to say no object, unlike a path that leads nowhere, which
// refuses the whole scene.
TEST_F(SceneFileTest, NullReferenceLoadsAsAnEmptyHandle) {
  load(R"({"objects": [{"name": "Farm", "components": [{"type": "SfProbe", "target": null}]}]})");
  EXPECT_FALSE(probe("Farm").target);
}

// Scene loads by name read files from a scenes folder of their own.
class SceneSwitchTest : public SceneFileTest {
protected:
  // The base part runs first and clears the globals, then the folder must exist before a file is
  // written or loaded. `First` stays the current scene, with `Keeper` marked as kept and its
  // start-up frame done, so each test begins with probes that just update.
  void SetUp() override {
    SceneFileTest::SetUp();
    std::string pattern = (fs::temp_directory_path() / "wr-scenes-XXXXXX").string();
    // `mkdtemp` replaces the X characters in place, so it needs a writable buffer, and the real
    // folder name can be taken from `pattern` only after the call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    engine.setScenesDir(dir);
    // `Next` refers to `Keeper`, which is not in its own file. It loads because the kept object is
    // still there to be found, so a test that loads it depends on the `keepAcrossLoads` call
    // below.
    write(
        "Next",
        R"({"objects": [{"name": "Next", "components": [{"type": "SfProbe", "label": "next", "target": "Keeper"}]}]})");
    write("First", R"({"objects": [
      {"name": "Keeper", "components": [{"type": "SfProbe", "label": "keep", "target": "Old"}],
       "children": [{"name": "Lamp"}]},
      {"name": "Old", "components": [{"type": "SfProbe", "label": "old"}],
       "children": [{"name": "OldChild", "components": [{"type": "SfProbe", "label": "oldChild"}]}]}]})");
    auto err = engine.loadSceneNow("First");
    ASSERT_FALSE(err) << *err;
    // The object has to exist to be marked, so this comes after the load. `Keeper` in turn points
    // at `Old`, which is not kept, and that leaves a reference to watch when the scene changes.
    engine.keepAcrossLoads(at("Keeper"));
    frame();
  }
  void TearDown() override { fs::remove_all(dir); }
  // The stream is a temporary, so it is flushed and closed at the end of the statement and a load
  // right after reads the whole text. An existing file of that name is replaced, which the tests
  // about changed files use.
  void write(const std::string& name, const std::string& text) { std::ofstream(dir / (name + ".json")) << text; }

  fs::path dir;
};

TEST_F(SceneSwitchTest, LoadTakesEffectAtFrameEndAndDropsTheOldSceneWithoutCallbacks) {
  Handle<GameObject> old = &at("Old");
  Handle<GameObject> oldChild = &at("Old/OldChild");
  Handle<SfProbe> oldProbe = &probe("Old");
  Handle<SfProbe> keeper = &probe("Keeper");
  ASSERT_TRUE(keeper->target);
  bool asked = false;
  // `Keeper` survives the switch and updates in the next frame too, so without the `asked` flag it
  // would ask for `Next` a second time. `std::exchange` returns the old value while setting the
  // new one, so the load is requested in the first update alone.
  actions["keep:update"] = [&] {
    if (!std::exchange(asked, true)) engine.loadScene("Next");
  };

  // The old scene still updates in the frame that asks for the load; the new one awakes after.
  EXPECT_THAT(frame(), ElementsAre("keep:update", "old:update", "oldChild:update", "next:awake"));
  EXPECT_EQ(engine.sceneName(), "Next");
  EXPECT_FALSE(old);
  EXPECT_FALSE(oldChild);
  EXPECT_FALSE(oldProbe);
  // The kept probe pointed at `Old`. Its handle must turn empty with the object, not dangle.
  EXPECT_FALSE(keeper->target);
  EXPECT_EQ(engine.find("Old"), nullptr);
  ASSERT_TRUE(keeper);
  EXPECT_NE(engine.find("Keeper/Lamp"), nullptr);
  EXPECT_EQ(probe("Next").target.get(), &at("Keeper"));  // kept objects can be referred to

  // `keep` shows neither `awake` nor `start` again, so being kept is not a fresh beginning. `next`
  // starts before anything updates, and the kept object updates ahead of the newly loaded one.
  EXPECT_THAT(frame(), ElementsAre("next:start", "keep:update", "next:update"));
}

// Small files that ask for too much: each is refused with one line, before it builds, and the
// scene that was playing plays on.
std::string doubling(int levels) {  // prefab Pi holds two of Pi+1: 2^(levels+1) - 1 objects
  std::string prefabs;
  for (int i = 0; i < levels; ++i)
    prefabs += "\"P" + std::to_string(i) + "\": {\"name\": \"n\", \"children\": [{\"prefab\": \"P" +
               std::to_string(i + 1) + "\"}, {\"prefab\": \"P" + std::to_string(i + 1) + "\"}]},";
  // Each entry written by the loop ends in a comma, so the leaf has to follow to keep the JSON
  // valid. For 2 levels, `P0` holds two `P1` and each of them two `P2`: 1 + 2 + 4 = 7 objects, or
  // 2^3 - 1. The text grows by one entry a level while the objects double.
  prefabs += "\"P" + std::to_string(levels) + "\": {\"name\": \"leaf\"}";
  return "{\"prefabs\": {" + prefabs + "}, \"objects\": [{\"prefab\": \"P0\"}]}";
}

TEST_F(SceneFileTest, SceneBombsAreRefusedBeforeTheyBuild) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // The expected numbers follow from the texts. 20 doublings make 2^21 - 1 = 2,097,151 objects; 60
  // make 2^61 - 1, about 2.3 * 10^18, for which the message gives a bound instead of a count. The
  // grid of grids is one field, 10^6 rows and 10^6 cells in each row: 1 + 10^6 + 10^12 =
  // 1,000,001,000,001.
  struct Bomb {
    const char* name;
    std::string text;
    const char* says;
  } bombs[] = {
      {"nested arrays in a prefab",
       R"({"prefabs": {"Deep": {"name": "D", "components": [{"type": "SfProbe", "label": )" + deep + "}]}}, " +
           R"("objects": [{"prefab": "Deep"}]})",
       "values nest deeper than 128 levels"},
      {"prefabs doubling 20 times", doubling(20), "would build 2,097,151 objects, more than the 1,000,000"},
      {"prefabs doubling 60 times", doubling(60), "would build more than 10^15 objects"},
      {"a grid of grids",
       R"({"prefabs": {"Cell": {"name": "c"}, "Row": {"name": "r", "grid": {"prefab": "Cell", "columns": 1000, "rows": 1000}}},
           "objects": [{"name": "Field", "grid": {"prefab": "Row", "columns": 1000, "rows": 1000}}]})",
       "would build 1,000,001,000,001 objects"},
  };
  load(R"({"objects": [{"name": "Home", "components": [{"type": "SfProbe", "label": "home"}]}]})");
  frame();
  const size_t objects = engine.objectCount();
  for (const Bomb& b : bombs) {
    auto err = engine.loadSceneFromText("Bomb", b.text);
    ASSERT_TRUE(err) << b.name << " loaded";
    EXPECT_THAT(*err, StartsWith("Bomb.json: ")) << b.name;
    EXPECT_THAT(*err, HasSubstr(b.says)) << b.name;
    EXPECT_THAT(*err, Not(HasSubstr("\n"))) << b.name;
    // Checked after each text, so objects left behind by one refusal are not blamed on the next.
    EXPECT_EQ(engine.objectCount(), objects) << b.name;
  }
  EXPECT_EQ(engine.sceneName(), "Fixture");
  EXPECT_THAT(frame(), ElementsAre("home:update"));
  // A big scene within the budget still builds.
  EXPECT_FALSE(engine.loadSceneFromText("Big", doubling(15)));
  // 2^16 - 1 objects and nothing more, so `Home` went away with the scene that was replaced.
  EXPECT_EQ(engine.objectCount(), 65535u);
}

// `loadScene` is carried out during a step and has no caller left to return an error to, so the
// failure goes to the log. The size is asserted first because `back()` on an empty list is
// undefined.
TEST_F(SceneSwitchTest, LoadOfAMissingSceneIsLoggedAndPlayGoesOn) {
  engine.loadScene("Nowhere");
  frame();
  ASSERT_GT(engine.log().size(), 0u);
  EXPECT_THAT(engine.log().lines().back(), HasSubstr("Nowhere"));
  EXPECT_EQ(engine.sceneName(), "First");
  EXPECT_THAT(frame(), ElementsAre("keep:update", "old:update", "oldChild:update"));
}

// A scene loaded by name is reported with the full path of its file, whereas one loaded from text
// gets just its name and `.json`. `speed` is a field of the probe, not a key of an object, which
// makes the file faulty.
TEST_F(SceneSwitchTest, BadSceneFileNamesItsFile) {
  write("Broken", R"({"objects": [{"name": "Farm", "speed": 1}]})");
  auto err = engine.loadSceneNow("Broken");
  ASSERT_TRUE(err);
  EXPECT_THAT(*err, StartsWith((dir / "Broken.json").string() + ": Farm: "));
  EXPECT_EQ(engine.sceneName(), "First");
}

// Engines given one table parse each file once between them; a file that fails to parse is not
// kept, and one written since is parsed again, whichever engine loads it.
TEST_F(SceneSwitchTest, SharedDocumentsParseEachFileOnceAndNeverKeepABadOne) {
  // The table is keyed by the full path of a file. `engine` loaded `First` before it was given
  // this table, so `First` is not counted in the sizes checked below.
  auto docs = std::make_shared<Engine::SceneDocuments>();
  engine.shareSceneDocuments(docs);
  const std::string broken = (dir / "Broken.json").string(), plain = (dir / "Plain.json").string();
  write("Broken", "{\"objects\": [");
  ASSERT_TRUE(engine.loadSceneNow("Broken"));
  EXPECT_EQ(docs->count(broken), 0u);
  write("Broken", R"({"objects": [{"name": "Mended"}]})");
  auto err = engine.loadSceneNow("Broken");  // read again: a failed parse is not kept
  ASSERT_FALSE(err) << *err;
  write("Plain", R"({"objects": [{"name": "Plain"}]})");
  ASSERT_FALSE(engine.loadSceneNow("Plain"));
  EXPECT_EQ(docs->size(), 2u);
  ASSERT_EQ(docs->count(plain), 1u);
  // The address serves as the identity of the parse. The table keeps the document alive, so
  // finding the same address after the other engine's load means it was reused, not parsed anew.
  const Json* parsed = docs->at(plain).doc.get();

  Engine other;
  other.setScenesDir(dir);
  other.shareSceneDocuments(docs);
  ASSERT_FALSE(other.loadSceneNow("Plain"));
  EXPECT_NE(other.find("Plain"), nullptr);
  EXPECT_EQ(docs->at(plain).doc.get(), parsed);  // the other engine took the parse that was there

  // The new text differs in length from the old one, so the change shows even if both writes get
  // the same file time.
  write("Plain", "not a scene");
  // `other` meets the bad text first and `engine` after it, so the second load shows that the
  // refusal does not depend on which engine found the fault or on a leftover entry.
  for (Engine* e : {&other, &engine}) {
    err = e->loadSceneNow("Plain");  // written since: parsed again, and refused
    ASSERT_TRUE(err);
    EXPECT_THAT(*err, StartsWith(plain + ": not a valid scene file: "));
  }
  // The good parse from before is gone as well: a file that stops parsing loses its entry, and
  // `Broken.json`, mended earlier, is the one left.
  EXPECT_EQ(docs->count(plain), 0u);
  EXPECT_EQ(docs->size(), 1u);

  // Without the table the engine keeps a table of its own again: the shared one sees no more.
  engine.shareSceneDocuments(nullptr);
  write("Plain", R"({"objects": [{"name": "Plainer"}]})");
  ASSERT_FALSE(engine.loadSceneNow("Plain"));
  EXPECT_NE(engine.find("Plainer"), nullptr);
  EXPECT_EQ(docs->size(), 1u);
}

// An engine keeps what it parsed while the file stays as it was: a file written since, whether
// its time or only its size tells, is read again.
TEST_F(SceneSwitchTest, AFileChangedSinceItWasParsedIsReadAgain) {
  const fs::path file = dir / "Next.json";
  ASSERT_FALSE(engine.loadSceneNow("Next"));
  // Each write moves the file's time, so the tests below set the time after writing. Taking it
  // from here lets them change time and size separately.
  const auto parsedAt = fs::last_write_time(file);
  // `Nyxt` and `nyxt` are as long as the words they replace, so the file keeps its size and the
  // time alone can give the change away.
  write("Next",
        R"({"objects": [{"name": "Nyxt", "components": [{"type": "SfProbe", "label": "nyxt", "target": "Keeper"}]}]})");
  fs::last_write_time(file, parsedAt + std::chrono::seconds(1));  // the same size: only the time differs
  ASSERT_FALSE(engine.loadSceneNow("Next"));
  EXPECT_NE(engine.find("Nyxt"), nullptr);
  write("Next", R"({"objects": [{"name": "Longer"}]})");
  fs::last_write_time(file, parsedAt + std::chrono::seconds(1));  // the same time: only the size differs
  ASSERT_FALSE(engine.loadSceneNow("Next"));
  EXPECT_NE(engine.find("Longer"), nullptr);
  // Another scene goes in between, so the second load of `Next` has to build the objects again
  // instead of finding them in place.
  ASSERT_FALSE(engine.loadSceneNow("First"));
  ASSERT_FALSE(engine.loadSceneNow("Next"));  // unchanged since: the same scene again
  EXPECT_NE(engine.find("Longer"), nullptr);
  // Written again with the same time and size, the file counts as unchanged: the kept parse is
  // built, so the text was not parsed again.
  write("Next", R"({"objects": [{"name": "Lunger"}]})");
  fs::last_write_time(file, parsedAt + std::chrono::seconds(1));
  ASSERT_FALSE(engine.loadSceneNow("Next"));
  EXPECT_NE(engine.find("Longer"), nullptr);
  EXPECT_EQ(engine.find("Lunger"), nullptr);
  // Another engine keeps a table of its own and parses the file as it now is.
  Engine other;
  other.setScenesDir(dir);
  ASSERT_FALSE(other.loadSceneNow("Next"));
  EXPECT_NE(other.find("Lunger"), nullptr);
}

// Every object of the scene below the kept ones, with its tag, place, switches and every field.
std::vector<std::string> dumpScene(const Engine& engine) {
  std::vector<std::string> out;
  // A `std::function` because the lambda calls itself by name, which a variable declared with
  // `auto` does not allow in its own initialiser.
  std::function<void(const GameObject&, const std::string&)> walk = [&](const GameObject& o, const std::string& at) {
    const std::string path = at.empty() ? o.name() : at + "/" + o.name();
    const glm::vec3 p = o.transform().localPosition;
    std::string line = path + " " + o.tag() + (o.activeSelf() ? " on " : " off ") + std::to_string(p.x) + "," +
                       std::to_string(p.y) + "," + std::to_string(p.z);
    for (const auto& c : o.components()) {
      // Fields are read through the registered type information, so a field newly registered on a
      // component enters the comparison without a change here.
      line += " | " + c->type().name + (c->enabled() ? "" : " (off)");
      for (const FieldInfo& f : c->type().fields) line += " " + f.name + "=" + f.text(*c);
    }
    out.push_back(line);
    // Parents come before their children and siblings keep their order, so two dumps are equal
    // only if the hierarchy is in the same order too.
    for (const auto& child : o.children()) walk(*child, path);
  };
  // A kept root is skipped with everything under it. `Keeper` belongs to the fixture and would
  // otherwise be counted among the objects of each scene.
  for (const auto& r : engine.roots())
    if (!r->keptAcrossLoads()) walk(*r, "");
  return out;
}

// What a scene file's first build works out is kept for the loads after it: a file loaded
// again builds exactly what it built the first time, and a file written since builds anew.
TEST_F(SceneSwitchTest, ASceneFileLoadedAgainBuildsWhatItBuiltTheFirstTime) {
  // Builds the same scene around a given label. It mixes nested prefabs, a merged instance, a
  // two-kind grid with an inactive kind, a reference inside a prefab and one to an object later in
  // the file, so a repeated load has each of these to reproduce.
  auto farm = [](const char* label) {
    return std::string(R"({"prefabs": {
      "Cow": {"name": "Cow", "tag": "Animal", "position": [1, 0, 0],
              "components": [{"type": "SfProbe", "label": ")") +
           label + R"(", "speed": 1, "target": "./Bell"}],
              "children": [{"name": "Bell", "components": [{"type": "SfMark", "kind": "brass"}]}]},
      "Wheat": {"tag": "Crop", "components": [{"type": "SfMark", "kind": "wheat"}]},
      "Corn": {"tag": "Crop", "active": false, "components": [{"type": "SfMark", "kind": "corn", "enabled": false}]},
      "Herd": {"children": [{"prefab": "Cow"}, {"prefab": "Cow", "name": "Calf", "scale": [0.5, 0.5, 0.5]}]}},
    "objects": [
      {"prefab": "Cow", "name": "Daisy", "position": [5, 0, 2],
       "components": [{"type": "SfProbe", "speed": 3, "mark": "Field/Tile_0"}, {"type": "SfMark", "kind": "spotted"}]},
      {"name": "Meadow", "prefab": "Herd"},
      {"name": "Field", "position": [10, 0, 0], "grid": {"prefabs": ["Wheat", "Corn"], "columns": 3, "rows": 2}},
      {"name": "Pen", "children": [{"prefab": "Cow"}, {"prefab": "Cow", "name": "Bull"}]}]})";
  };
  write("Farm", farm("moo"));
  ASSERT_FALSE(engine.loadSceneNow("Farm"));
  const std::vector<std::string> first = dumpScene(engine);
  // Daisy and her bell make 2, the meadow with two cows and their bells 5, the field with six
  // tiles 7, and the pen with two cows and their bells 5: 19 lines.
  ASSERT_EQ(first.size(), 19u);
  EXPECT_EQ(probe("Daisy").mark.get(), at("Field/Tile_0").getComponent<SfMark>());
  // `First` is loaded in between, so the objects of the farm are gone before it is built again.
  // The second round checks that a repeated build does not alter what is kept for the next one.
  for (int load = 0; load < 2; ++load) {
    ASSERT_FALSE(engine.loadSceneNow("First"));
    ASSERT_FALSE(engine.loadSceneNow("Farm"));
    EXPECT_EQ(dumpScene(engine), first);
    // References point into the objects of this load, not those of the one before.
    EXPECT_EQ(probe("Daisy").mark.get(), at("Field/Tile_0").getComponent<SfMark>());
    // The prefab says `./Bell`, and each instance must reach its own bell, not that of the `Cow`
    // beside it, even when the prefab's data is reused.
    EXPECT_EQ(probe("Pen/Bull").target.get(), &at("Pen/Bull/Bell"));
  }
  // `baa!` is one character longer than `moo`, so the file's size changes and the new text is
  // noticed even if the file time does not move.
  write("Farm", farm("baa!"));
  ASSERT_FALSE(engine.loadSceneNow("Farm"));
  EXPECT_EQ(probe("Daisy").label, "baa!");
  EXPECT_EQ(probe("Meadow/Calf").label, "baa!");
  EXPECT_EQ(dumpScene(engine).size(), first.size());
}

// A fault is found at every load of the file, and named where it stands each time, also when
// the entry that holds it was built fine elsewhere in the file.
TEST_F(SceneSwitchTest, AFaultyFileFailsTheSameAtEveryLoad) {
  struct Case {
    const char* name;
    const char* text;
    const char* says;
  };
  // Each expected message names the instance at fault, not the prefab. `Corn` is first used at
  // column 1 of row 0, hence `Field/Tile_1`, and `Bull` is blamed although `Daisy` built well from
  // the same prefab. The pair with `apple` and `zebra` must report `apple` whichever side holds
  // it, so the choice does not depend on the order in which instance and prefab are read.
  const Case cases[] = {
      {"a grid's second kind has an unknown key",
       R"({"prefabs": {"Wheat": {}, "Corn": {"colour": 1}},
           "objects": [{"name": "Field", "grid": {"prefabs": ["Wheat", "Corn"], "columns": 2, "rows": 1}}]})",
       "Field/Tile_1: unknown key `colour`"},
      {"an instance's component names no field",
       R"({"prefabs": {"Cow": {"components": [{"type": "SfProbe", "label": "moo"}]}},
           "objects": [{"prefab": "Cow", "name": "Daisy"},
                       {"prefab": "Cow", "name": "Bull", "components": [{"type": "SfProbe", "horns": 2}]}]})",
       "Bull (SfProbe): component SfProbe has no field `horns`"},
      {"a component switched by a number",
       R"({"objects": [{"name": "Gate", "components": [{"type": "SfProbe", "label": "a", "enabled": 1}]}]})",
       "Gate (SfProbe): field `enabled` expects true or false"},
      {"a field of the wrong kind in a prefab used twice",
       R"({"prefabs": {"Cow": {"components": [{"type": "SfProbe", "speed": "fast"}]}},
           "objects": [{"name": "Pen", "children": [{"prefab": "Cow", "name": "A"}, {"prefab": "Cow", "name": "B"}]}]})",
       "Pen/A (SfProbe): field `speed` expects a number"},
      {"an unknown key of an instance before its prefab's",
       R"({"prefabs": {"Cow": {"zebra": 1}}, "objects": [{"prefab": "Cow", "name": "Bull", "apple": 2}]})",
       "Bull: unknown key `apple`"},
      {"an unknown key of a prefab before its instance's",
       R"({"prefabs": {"Cow": {"apple": 1}}, "objects": [{"prefab": "Cow", "name": "Bull", "zebra": 2}]})",
       "Bull: unknown key `apple`"},
      {"a reference to nothing",
       R"({"objects": [{"name": "Gate", "components": [{"type": "SfProbe", "target": "Nowhere"}]}]})",
       "Gate (SfProbe): field `target`: no object at path `Nowhere`"},
  };
  for (const Case& c : cases) {
    // Written once for each case, so both loads below meet the same unchanged file and the second
    // can draw on whatever was kept from the first.
    write("Bad", c.text);
    std::optional<std::string> errors[2];
    for (auto& err : errors) {
      err = engine.loadSceneNow("Bad");
      ASSERT_TRUE(err) << c.name;
      EXPECT_THAT(*err, HasSubstr(c.says)) << c.name;
    }
    // Compares the whole messages, since the substring check would miss a difference in the rest
    // of the text.
    EXPECT_EQ(*errors[0], *errors[1]) << c.name;
    EXPECT_EQ(engine.sceneName(), "First") << c.name;
  }
}

}  // namespace
}  // namespace wr
