/*
 * Checks what references to objects and components do when their target is destroyed, and that
 * searches of the tree keep up with changes to it. Scenes are loaded from text; probe components
 * record their callbacks in a shared trace and their destructors in a shared list, so a test can
 * tell being destroyed, which shows at once, from being freed, which waits for the end of the
 * frame. A test usually runs one frame, destroys or changes something, looks at handles and
 * searches straight away, then steps again and compares the trace. The later suites pair one
 * change with one query on a common scene.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/CallbackTrace.hpp"
#include "support/SceneFixture.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>

#include "core/Engine.hpp"

namespace wr {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// The engine builds probes from scene text, so they reach the recorder through these file-wide
// variables and not through the fixture.
std::vector<std::string> trace;
CallbackActions actions;         // run right after "label:callback" is recorded
std::vector<std::string> freed;  // labels of probes whose memory is gone

// A component that reports its own life. Each callback notes "label:callback" and then runs the
// action stored under that text, which lets a test destroy or create things from inside a running
// update.
class HdProbe : public Component {
  WR_COMPONENT(HdProbe)
public:
  std::string label;
  std::string use;  // "target" or "buddy": which reference update reads
  // Scene text fills both handles with the path of an object; a buddy then points at the probe on
  // that object.
  Handle<GameObject> target;
  Handle<HdProbe> buddy;

  // Records the moment the memory goes, which is later than onDestroy().
  ~HdProbe() override { freed.push_back(label); }
  void update() override {
    // Noted before the handle is read, so "gate:update" stands in the trace even when the read
    // below throws.
    note("update");
    // An empty handle throws EmptyReference from ->, before push_back() is reached. The update
    // ends there and leaves no half-written entry.
    if (use == "target") trace.push_back("reads " + target->name());
    if (use == "buddy") trace.push_back("reads " + buddy->label);
  }
  void onDestroy() override { note("onDestroy"); }

private:
  void note(const char* callback) { noteCallback(trace, actions, label, callback); }
};

// Registration lets scene text create the type by name and set these fields, handles included.
WR_REGISTER(HdProbe, t) {
  t.field("label", &HdProbe::label);
  t.field("use", &HdProbe::use);
  t.field("target", &HdProbe::target);
  t.field("buddy", &HdProbe::buddy);
}

// Carries no data and no callbacks: it exists to be searched for and counted.
class FdMark : public Component {
  WR_COMPONENT(FdMark)
};

// No fields to declare, but scene text still needs the registration to create the type.
WR_REGISTER(FdMark, t) {}

// A type of its own that is still a mark: a search for marks must meet it even when it first
// appears after the search had decided every type there was.
class FdMarkKind : public FdMark {
  WR_COMPONENT(FdMarkKind)
};

// Registered under its own name, so scene text can bring in this type when the engine has so far
// met only plain marks.
WR_REGISTER(FdMarkKind, t) {}

class HandleTest : public SceneFixture {
protected:
  // The lists outlive a test, so leftovers from the one before must go, as must actions holding
  // references to its local variables.
  void SetUp() override {
    trace.clear();
    actions.clear();
    freed.clear();
  }

  // The path must lead to an object with a probe: a missing one is dereferenced here, not
  // reported.
  HdProbe& probe(std::string_view path) { return *at(path).getComponent<HdProbe>(); }
  // Clears the trace, runs one frame and returns a copy, so the result holds that frame's
  // callbacks alone. What was recorded between frames must be read before calling this. The list
  // of freed labels is left as it is.
  std::vector<std::string> frame() {
    trace.clear();
    engine.step(1.0 / 60);
    return trace;
  }
};

TEST_F(HandleTest, UnsetHandleIsFalseAndItsUseThrows) {
  Handle<GameObject> none;
  Handle<Component> null = nullptr;
  EXPECT_FALSE(none);
  EXPECT_FALSE(null);
  // get() is the way to look without risk: it returns null where -> and * throw.
  EXPECT_EQ(none.get(), nullptr);
  EXPECT_THROW(none->name(), EmptyReference);
  EXPECT_THROW(*null, EmptyReference);
}

// Which of the handles into Farm/Barn (and its child Door) must still resolve after a destroy.
struct DestroyCase {
  // Names the case in the test's title, so it must be unique within its suite and made of letters,
  // digits or underscores.
  const char* name;
  std::function<void(Engine&)> destroy;
  // True means the handle must still resolve after the destroy.
  bool barn, barnProbe, barnTransform, door, doorProbe;
};
// GoogleTest calls this to show the parameter; without it a failure would print the struct's raw
// bytes.
void PrintTo(const DestroyCase& c, std::ostream* os) { *os << c.name; }

class HandleAfterDestroy : public HandleTest, public ::testing::WithParamInterface<DestroyCase> {};

// Takes five handles into a branch of the tree, destroys one part of it and looks at them three
// times: at once, after the frame that frees the memory, and after new nodes have had the chance
// to take the slots.
TEST_P(HandleAfterDestroy, IsFalseAtOnceAndAfterItsSlotIsReused) {
  load(R"({"objects": [{"name": "Farm", "children": [
    {"name": "Barn", "components": [{"type": "HdProbe", "label": "barn"}],
     "children": [{"name": "Door", "components": [{"type": "HdProbe", "label": "door"}]}]}]}]})");
  frame();
  Handle<GameObject> barn = &at("Farm/Barn");
  Handle<HdProbe> barnProbe = &probe("Farm/Barn");
  Handle<Transform> barnTransform = &at("Farm/Barn").transform();
  Handle<GameObject> door = &at("Farm/Barn/Door");
  // Held as a Handle of the base type, so that a handle not typed to its exact target is covered
  // too.
  Handle<Component> doorProbe = &probe("Farm/Barn/Door");
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    const DestroyCase& c = GetParam();
    EXPECT_EQ(bool(barn), c.barn);
    EXPECT_EQ(bool(barnProbe), c.barnProbe);
    EXPECT_EQ(bool(barnTransform), c.barnTransform);
    EXPECT_EQ(bool(door), c.door);
    EXPECT_EQ(bool(doorProbe), c.doorProbe);
  };

  GetParam().destroy(engine);
  check("same frame");
  frame();
  check("after the frame");

  // New nodes take the freed slots; the old handles must not come back to life.
  std::vector<Handle<GameObject>> fresh;
  // A node gets its slot with its first handle, so it is the handle stored in `fresh` that claims
  // one, not the object's creation. 200 is far more than the five nodes pointed at above.
  for (int i = 0; i < 200; ++i) {
    GameObject& o = engine.createObject("Fresh" + std::to_string(i));
    o.addComponent<FdMark>();
    fresh.emplace_back(&o);
  }
  check("after reuse");
  // The other side of reuse: giving a slot to a new node must not leave the new handle empty.
  for (auto& h : fresh) EXPECT_TRUE(h);
}

// Destroying an object or its parent empties all five handles. A component goes alone, so just
// barnProbe turns false. Destroying a transform counts as destroying its object and takes the
// child too. Destroying the child leaves the three handles into Barn as they were.
INSTANTIATE_TEST_SUITE_P(
    Handles, HandleAfterDestroy,
    ::testing::Values(
        DestroyCase{"Object", [](Engine& e) { e.destroy(*e.resolvePath("Farm/Barn")); }, false, false, false, false,
                    false},
        DestroyCase{"Parent", [](Engine& e) { e.destroy(*e.resolvePath("Farm")); }, false, false, false, false, false},
        DestroyCase{"Component", [](Engine& e) { e.destroy(*e.resolvePath("Farm/Barn")->getComponent<HdProbe>()); },
                    true, false, true, true, true},
        DestroyCase{"Transform", [](Engine& e) { e.destroy(e.resolvePath("Farm/Barn")->transform()); }, false, false,
                    false, false, false},
        DestroyCase{"Child", [](Engine& e) { e.destroy(*e.resolvePath("Farm/Barn/Door")); }, true, true, true, false,
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

// A node gets its slot with its first handle: one first pointed at after its destroy must
// still test false, whichever part of the object it is.
TEST_F(HandleTest, HandleFirstTakenAfterTheDestroyIsFalse) {
  // The functions return the common base Node, so one loop can test an object, a transform and a
  // component alike.
  const std::vector<std::pair<const char*, std::function<Node*(GameObject&)>>> parts = {
      {"object", [](GameObject& o) { return &o; }},
      {"transform", [](GameObject& o) { return &o.transform(); }},
      {"component", [](GameObject& o) { return o.getComponent<FdMark>(); }},
  };
  for (const auto& [name, part] : parts) {
    SCOPED_TRACE(name);
    GameObject& o = engine.createObject("Late");
    o.addComponent<FdMark>();
    // The plain pointer is taken before the destroy and turned into a handle after it. That is
    // allowed because the memory stays until the frame ends.
    Node* target = part(o);
    engine.destroy(o);
    EXPECT_FALSE(Handle<Node>(target));
    EXPECT_THROW(*Handle<Node>(target), EmptyReference);
    // Frees the object, so it must follow the last use of `target`.
    frame();
  }
}

// Up to three components sit in the object; more move out, and the order holds either way.
TEST_F(HandleTest, ComponentsKeepTheirOrderPastThoseHeldInline) {
  GameObject& o = engine.createObject("Busy");
  std::vector<Handle<FdMark>> marks;
  for (int i = 0; i < 6; ++i) marks.emplace_back(&o.addComponent<FdMark>());
  // One mark from the front and one from the back: with three held inline, marks[1] is inside the
  // object and marks[4] outside it, whether or not the transform counts as one of the three.
  engine.destroy(*marks[1]);
  engine.destroy(*marks[4]);
  frame();
  // Added once the gaps are gone. It must go to the end and not into a place left by a destroyed
  // mark.
  marks.emplace_back(&o.addComponent<FdMark>());
  std::vector<Component*> want = {&o.transform(), marks[0].get(), marks[2].get(),
                                  marks[3].get(), marks[5].get(), marks[6].get()};
  std::vector<Component*> got;
  for (auto& c : o.components()) got.push_back(c.get());
  EXPECT_THAT(got, ElementsAreArray(want));
  // Seven marks were made and two destroyed; the transform is not a mark.
  EXPECT_EQ(o.getComponents<FdMark>().size(), 5u);
  EXPECT_FALSE(marks[1]);
  // Takes away the remaining early marks, so the two left are ones that began outside the object.
  // They must keep their order as the list shrinks to the transform and two marks.
  engine.destroy(*marks[0]);
  engine.destroy(*marks[2]);
  engine.destroy(*marks[3]);
  frame();
  EXPECT_THAT(o.getComponents<FdMark>(), ElementsAre(marks[5].get(), marks[6].get()));
}

TEST_F(HandleTest, ReusedSlotDoesNotReviveAnOldHandle) {
  GameObject& doomed = engine.createObject("Doomed");
  // Read while the object lives; after the frame below `doomed` refers to freed memory.
  const uint32_t slot = doomed.slot();
  Handle<GameObject> old = &doomed;
  engine.destroy(doomed);
  frame();
  GameObject* heir = nullptr;
  // The test does not assume which free slot is handed out next. It creates objects until one gets
  // the old slot, and gives up after 100.
  for (int i = 0; i < 100 && !heir; ++i) {
    GameObject& o = engine.createObject("Heir");
    if (o.slot() == slot) heir = &o;
  }
  ASSERT_NE(heir, nullptr) << "the freed slot was never reused";
  // Both handles now concern the same slot, so the slot number alone cannot decide whether a
  // handle is alive.
  EXPECT_FALSE(old);
  EXPECT_TRUE(Handle<GameObject>(heir));
}

struct EmptyUseCase {
  const char* name;
  // Which handle the gate reads in its update: "target" or "buddy".
  const char* use;
  std::function<void(Engine&)> breakIt;  // makes the reference empty
};
void PrintTo(const EmptyUseCase& c, std::ostream* os) { *os << c.name; }

class EmptyHandleInUpdate : public HandleTest, public ::testing::WithParamInterface<EmptyUseCase> {};

TEST_P(EmptyHandleInUpdate, LogsOneLinePerCallbackAndLaterComponentsStillUpdate) {
  // The parameter is spliced into the text as the gate's `use`. The post comes after the gate in
  // scene order, and the well lies outside Farm, so later components both near and far are
  // watched.
  load(std::string(R"({"objects": [
    {"name": "Farm", "children": [
      {"name": "Gate", "components": [{"type": "HdProbe", "label": "gate", "use": ")") +
       GetParam().use + R"(", "target": "Farm/Post", "buddy": "Farm/Post"}]},
      {"name": "Post", "components": [{"type": "HdProbe", "label": "post"}]}]},
    {"name": "Well", "components": [{"type": "HdProbe", "label": "well"}]}]})");
  // First a frame with whole references. Reading the target gives the object's name, "Post", and
  // reading the buddy gives the probe's label, "post".
  EXPECT_THAT(frame(), ElementsAre("gate:update", GetParam().use == std::string("target") ? "reads Post" : "reads post",
                                   "post:update", "well:update"));

  GetParam().breakIt(engine);
  // Counted after the break, so that anything the destroy itself logs is left out.
  const size_t before = engine.log().size();
  // The gate's update starts but reads nothing, the post no longer updates in any of the cases,
  // and the well shows that the exception stopped neither the frame nor the components after it.
  EXPECT_THAT(frame(), ElementsAre("gate:update", "well:update"));
  ASSERT_EQ(engine.log().size(), before + 1);
  // The line must say where it happened: the object's path, the component's type and the callback.
  const std::string& line = engine.log().lines().back();
  EXPECT_THAT(line, HasSubstr("Farm/Gate"));
  EXPECT_THAT(line, HasSubstr("HdProbe"));
  EXPECT_THAT(line, HasSubstr("update"));

  EXPECT_THAT(frame(), ElementsAre("gate:update", "well:update"));
  // One more line for one more frame: the failing component is neither switched off nor silenced
  // after its first failure.
  EXPECT_EQ(engine.log().size(), before + 2);
}

INSTANTIATE_TEST_SUITE_P(
    Handles, EmptyHandleInUpdate,
    ::testing::Values(EmptyUseCase{"DestroyedObject", "target",
                                   [](Engine& e) { e.destroy(*e.resolvePath("Farm/Post")); }},
                      EmptyUseCase{"DestroyedComponent", "buddy",
                                   [](Engine& e) { e.destroy(*e.resolvePath("Farm/Post")->getComponent<HdProbe>()); }},
                      EmptyUseCase{"Unset", "target",
                                   [](Engine& e) {
                                     // The post goes as in the other cases, so the expected traces
                                     // are the same.
                                     e.destroy(*e.resolvePath("Farm/Post"));
                                     // Then the handle itself is cleared, which makes this a
                                     // reference to nothing and not one to something destroyed.
                                     e.resolvePath("Farm/Gate")->getComponent<HdProbe>()->target = nullptr;
                                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// Who destroys B (with child B1) in frame 2; A, B, B1, C update in that order.
struct DestroyerCase {
  const char* name;
  const char* trigger;  // "label:update" whose action destroys B, or "" for between frames
  // The whole trace of the second frame, with the onDestroy calls at the point where the destroy
  // happened.
  std::vector<std::string> frame2;
};
void PrintTo(const DestroyerCase& c, std::ostream* os) { *os << c.name; }

class DestroyWhileRunning : public HandleTest, public ::testing::WithParamInterface<DestroyerCase> {};

// B has a child, a tag and the scene's one mark, so a single destroy can be checked against
// handles, names, paths, tags and component searches.
TEST_P(DestroyWhileRunning, StopsCallbacksHidesItAndFreesItAtFrameEnd) {
  load(R"({"objects": [
    {"name": "A", "components": [{"type": "HdProbe", "label": "a"}]},
    {"name": "B", "tag": "Crop", "components": [{"type": "HdProbe", "label": "b"}, {"type": "FdMark"}],
     "children": [{"name": "B1", "components": [{"type": "HdProbe", "label": "b1"}]}]},
    {"name": "C", "components": [{"type": "HdProbe", "label": "c"}]}]})");
  frame();
  Handle<GameObject> b = &at("B");
  Handle<GameObject> b1 = &at("B/B1");
  // Runs the checks directly after the destroy, often from inside a running update: B and its
  // child must already be gone for all lookups while their memory is still there.
  auto destroyB = [&] {
    engine.destroy(at("B"));
    EXPECT_FALSE(b);
    EXPECT_FALSE(b1);
    EXPECT_EQ(engine.find("B"), nullptr);
    EXPECT_EQ(engine.find("B1"), nullptr);
    EXPECT_EQ(engine.find("B/B1"), nullptr);
    EXPECT_EQ(engine.findWithTag("Crop"), nullptr);
    EXPECT_EQ(engine.findComponent<FdMark>(), nullptr);
    EXPECT_EQ(engine.resolvePath("B"), nullptr);
    EXPECT_THAT(freed, IsEmpty());  // still in memory until the frame ends
  };

  std::string trigger = GetParam().trigger;
  if (trigger.empty()) {
    trace.clear();
    destroyB();
    // The callbacks run within destroy(), parent before child. This has to be checked before
    // frame() clears the trace.
    EXPECT_THAT(trace, ElementsAre("b:onDestroy", "b1:onDestroy"));
    EXPECT_THAT(frame(), ElementsAreArray(GetParam().frame2));
  } else {
    actions[trigger] = [&] {
      // The action runs on each update of its trigger. Without the frame test, "a:update" would
      // call it again in the third frame, where at("B") has nothing to find.
      if (engine.frameCount() == 2) destroyB();
    };
    EXPECT_THAT(frame(), ElementsAreArray(GetParam().frame2));
  }
  // Compared without order: what matters is that both are freed by the end of the frame.
  EXPECT_THAT(freed, UnorderedElementsAre("b", "b1"));
  EXPECT_THAT(frame(), ElementsAre("a:update", "c:update"));
}

// The later the trigger comes in scene order, the more of B's branch has updated before it goes.
// Destroyed by a, neither b nor b1 updates. Destroyed by b itself, b has had its turn and b1 loses
// its own. Destroyed by c, both have updated and just the onDestroy calls follow.
INSTANTIATE_TEST_SUITE_P(
    Destroy, DestroyWhileRunning,
    ::testing::Values(
        DestroyerCase{"BetweenFrames", "", {"a:update", "c:update"}},
        DestroyerCase{"ByAnEarlierComponent", "a:update", {"a:update", "b:onDestroy", "b1:onDestroy", "c:update"}},
        DestroyerCase{"ByItself", "b:update", {"a:update", "b:update", "b:onDestroy", "b1:onDestroy", "c:update"}},
        DestroyerCase{"ByItsChild",
                      "b1:update",
                      {"a:update", "b:update", "b1:update", "b:onDestroy", "b1:onDestroy", "c:update"}},
        DestroyerCase{"ByALaterComponent",
                      "c:update",
                      {"a:update", "b:update", "b1:update", "c:update", "b:onDestroy", "b1:onDestroy"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HandleTest, UpdateMayDestroyEverythingAndBuildAnew) {
  load(R"({"objects": [
    {"name": "A", "components": [{"type": "HdProbe", "label": "a"}]},
    {"name": "B", "components": [{"type": "HdProbe", "label": "b"}]},
    {"name": "C", "components": [{"type": "HdProbe", "label": "c"}]}]})");
  frame();
  bool done = false;
  actions["b:update"] = [&] {
    // Makes the action work once, whatever updates follow.
    if (std::exchange(done, true)) return;
    // The pointers are copied out first, as destroying roots while walking the engine's own list
    // of them could upset the walk.
    std::vector<GameObject*> all;
    for (auto& r : engine.roots()) all.push_back(r.get());
    // This includes B, whose update is the one running. Its memory has to last until that call
    // returns.
    for (GameObject* o : all) engine.destroy(*o);
    GameObject& fresh = engine.createObject("Fresh");
    fresh.addComponent<HdProbe>().label = "fresh";
  };
  // C is destroyed before its turn and does not update. The new object does not update either: its
  // first update comes with the next frame.
  EXPECT_THAT(frame(), ElementsAre("a:update", "b:update", "a:onDestroy", "b:onDestroy", "c:onDestroy"));
  EXPECT_THAT(freed, UnorderedElementsAre("a", "b", "c"));
  EXPECT_THAT(frame(), ElementsAre("fresh:update"));
  // Nothing of the old scene is still counted, only Fresh.
  EXPECT_EQ(engine.objectCount(), 1u);
}

// The common scene of the search tests. Barn and Shed appear twice, so order decides which is
// found. Silo and Yard are switched off, while Ladder and Yard/Barn are on themselves but lie
// under a parent that is off. Silo's mark comes before Counter's, so a search that forgot about
// activity would return the wrong one.
class FindTest : public HandleTest {
protected:
  void SetUp() override {
    // Must come first: it clears the shared lists before the scene is built.
    HandleTest::SetUp();
    load(R"({"objects": [
      {"name": "Farm", "tag": "Zone", "children": [
        {"name": "Barn", "tag": "Building", "children": [{"name": "Door"}]},
        {"name": "Silo", "tag": "Building", "active": false, "components": [{"type": "FdMark"}],
         "children": [{"name": "Ladder", "tag": "Building"}]},
        {"name": "Shed", "tag": "Building"}]},
      {"name": "Yard", "tag": "Zone", "active": false, "children": [{"name": "Barn", "tag": "Building"}]},
      {"name": "Canvas", "children": [{"name": "HUD", "children": [{"name": "Counter", "components": [{"type": "FdMark"}]}]}]},
      {"name": "Shed", "tag": "Building"}]})");
  }
};

struct FindCase {
  const char* name;
  // Returns a list even for a search with one answer, so that single and multiple results are
  // compared in the same way.
  std::function<std::vector<GameObject*>(Engine&)> query;
  // Expected paths in order, with "null" where a search should find nothing.
  std::vector<std::string> paths;
};
void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }

class Find : public FindTest, public ::testing::WithParamInterface<FindCase> {};

TEST_P(Find, SeesActiveObjectsOnlyAndResolvePathSeesAll) {
  std::vector<std::string> got;
  // A null result becomes the word "null", so a miss can be listed and compared like a path.
  for (GameObject* o : GetParam().query(engine)) got.push_back(o ? o->path() : "null");
  EXPECT_THAT(got, ElementsAreArray(GetParam().paths));
}

// Goes through find(), which takes a bare name or a path with slashes and passes over inactive
// objects. The text is captured by value because the returned function runs long after this call.
std::function<std::vector<GameObject*>(Engine&)> byName(std::string n) {
  return [n](Engine& e) { return std::vector{e.find(n)}; };
}
// Goes through resolvePath(), which also reaches inactive objects but needs the path to start at a
// root: "Barn" alone gives null.
std::function<std::vector<GameObject*>(Engine&)> byPath(std::string p) {
  return [p](Engine& e) { return std::vector{e.resolvePath(p)}; };
}

// Scene order is a walk from the top, parents before their children and siblings in turn. So
// "Shed" gives Farm/Shed although a root has that name, and the tag Building gives Farm/Barn,
// Farm/Shed and Shed, leaving out Silo, Ladder and Yard/Barn.
INSTANTIATE_TEST_SUITE_P(
    Find, Find,
    ::testing::Values(
        FindCase{"NameFirstInSceneOrder", byName("Barn"), {"Farm/Barn"}},
        FindCase{"NameOfASecondRoot", byName("Shed"), {"Farm/Shed"}},
        FindCase{"Path", byName("Canvas/HUD/Counter"), {"Canvas/HUD/Counter"}},
        FindCase{"InactiveByName", byName("Silo"), {"null"}},
        FindCase{"UnderInactiveByName", byName("Ladder"), {"null"}},
        FindCase{"UnderInactiveByPath", byName("Farm/Silo/Ladder"), {"null"}},
        FindCase{"InactiveRootPath", byName("Yard/Barn"), {"null"}}, FindCase{"Missing", byName("Stable"), {"null"}},
        FindCase{"MissingPath", byName("Farm/Stable"), {"null"}},
        FindCase{"TagFirst", [](Engine& e) { return std::vector{e.findWithTag("Building")}; }, {"Farm/Barn"}},
        FindCase{"TagAll", [](Engine& e) { return e.findAllWithTag("Building"); }, {"Farm/Barn", "Farm/Shed", "Shed"}},
        FindCase{"TagAllSkipsInactive", [](Engine& e) { return e.findAllWithTag("Zone"); }, {"Farm"}},
        FindCase{"TagNone", [](Engine& e) { return e.findAllWithTag("Animal"); }, {}},
        FindCase{"TagDefault",
                 [](Engine& e) { return e.findAllWithTag("Untagged"); },
                 {"Farm/Barn/Door", "Canvas", "Canvas/HUD", "Canvas/HUD/Counter"}},
        FindCase{
            "TagDefaultFirst", [](Engine& e) { return std::vector{e.findWithTag("Untagged")}; }, {"Farm/Barn/Door"}},
        FindCase{"TransformOfTheFirstActive",
                 [](Engine& e) {
                   // With Farm off, Canvas is the first active object. A search for the base type
                   // Component must match its transform, so both searches end at the same object.
                   e.resolvePath("Farm")->setActive(false);
                   return std::vector{&e.findComponent<Transform>()->gameObject(),
                                      &e.findComponent<Component>()->gameObject()};
                 },
                 {"Canvas", "Canvas"}},
        FindCase{"ComponentSkipsInactive",
                 [](Engine& e) {
                   // Silo's mark is earlier in the scene but inactive, so Counter's is the one to
                   // find.
                   FdMark* m = e.findComponent<FdMark>();
                   return std::vector{m ? &m->gameObject() : nullptr};
                 },
                 {"Canvas/HUD/Counter"}},
        FindCase{"ResolveInactive", byPath("Farm/Silo/Ladder"), {"Farm/Silo/Ladder"}},
        FindCase{"ResolveInactiveRoot", byPath("Yard/Barn"), {"Yard/Barn"}},
        FindCase{"ResolveNeedsARoot", byPath("Barn"), {"null"}},
        FindCase{"ResolveMissing", byPath("Farm/Barn/Window"), {"null"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Finding goes through an index kept beside the tree: after each kind of change the tree can
// undergo, it must still answer in scene order, as a walk of the tree would.
struct ChangeCase {
  const char* name;
  std::function<void(Engine&)> change;
  std::function<std::vector<GameObject*>(Engine&)> query;
  std::vector<std::string> paths;
};
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class FindAfter : public FindTest, public ::testing::WithParamInterface<ChangeCase> {};

// The change and the query run with no frame between them, unless the change steps the engine
// itself: searches must be right at once.
TEST_P(FindAfter, ATreeChangeFindsInSceneOrder) {
  GetParam().change(engine);
  std::vector<std::string> got;
  for (GameObject* o : GetParam().query(engine)) got.push_back(o ? o->path() : "null");
  EXPECT_THAT(got, ElementsAreArray(GetParam().paths));
}

// Counting by tag reads the same lists without building one: after any change it must agree.
TEST_P(FindAfter, CountingByTagAgreesWithTheList) {
  GetParam().change(engine);
  // "Animal" is on no object and covers a tag without a list, where the count must be 0.
  for (const char* tag : {"Building", "Zone", "Untagged", "Animal"})
    EXPECT_EQ(engine.countWithTag(tag), engine.findAllWithTag(tag).size()) << tag;
}

// For paths known to exist, active or not: the result is dereferenced unchecked.
GameObject& object(Engine& e, const char* path) { return *e.resolvePath(path); }
std::vector<GameObject*> buildings(Engine& e) { return e.findAllWithTag("Building"); }
// A list of one, holding null when there is no active mark.
std::vector<GameObject*> firstMark(Engine& e) {
  FdMark* m = e.findComponent<FdMark>();
  return {m ? &m->gameObject() : nullptr};
}

// The changes hit different places of the index. A new parent moves an entry: Shed goes from last
// to second among the buildings when put under Farm/Barn. An object created under Farm lands
// before the root Shed, although it is the newest. Switching a parent on or off adds or removes a
// whole branch.
INSTANTIATE_TEST_SUITE_P(
    FindAfter, FindAfter,
    ::testing::Values(
        ChangeCase{"NewParent",
                   [](Engine& e) { object(e, "Shed").setParent(&object(e, "Farm/Barn")); },
                   buildings,
                   {"Farm/Barn", "Farm/Barn/Shed", "Farm/Shed"}},
        ChangeCase{"NewParentNameFirst",
                   [](Engine& e) { object(e, "Shed").setParent(&object(e, "Farm/Barn")); },
                   byName("Shed"),
                   {"Farm/Barn/Shed"}},
        ChangeCase{"CreatedInTheMiddle",
                   [](Engine& e) { e.createObject("Mill", &object(e, "Farm")).setTag("Building"); },
                   buildings,
                   {"Farm/Barn", "Farm/Shed", "Farm/Mill", "Shed"}},
        ChangeCase{"CreatedLast",
                   [](Engine& e) { e.createObject("Mill").setTag("Building"); },
                   buildings,
                   {"Farm/Barn", "Farm/Shed", "Shed", "Mill"}},
        ChangeCase{"CreatedUnderTheLast",
                   [](Engine& e) { e.createObject("Mill", &object(e, "Shed")).setTag("Building"); },
                   buildings,
                   {"Farm/Barn", "Farm/Shed", "Shed", "Shed/Mill"}},
        ChangeCase{"Renamed",
                   [](Engine& e) {
                     // The root Shed becomes a second active Barn, and switching Farm off hides
                     // the first. What is found can only come from the new name, since Yard/Barn
                     // is inactive too.
                     object(e, "Shed").setName("Barn");
                     object(e, "Farm").setActive(false);
                   },
                   byName("Barn"),
                   {"Barn"}},
        ChangeCase{
            "RenamedAway", [](Engine& e) { object(e, "Farm/Barn").setName("Stable"); }, byName("Barn"), {"null"}},
        ChangeCase{"Retagged",
                   [](Engine& e) { object(e, "Farm/Shed").setTag("Zone"); },
                   [](Engine& e) { return e.findAllWithTag("Zone"); },
                   {"Farm", "Farm/Shed"}},
        ChangeCase{"TagTakenAway",
                   [](Engine& e) {
                     // Two opposite moves: Farm/Barn joins the untagged at their front, and
                     // Canvas/HUD leaves them for the buildings.
                     object(e, "Farm/Barn").setTag("Untagged");
                     object(e, "Canvas/HUD").setTag("Building");
                   },
                   [](Engine& e) {
                     auto found = e.findAllWithTag("Untagged");
                     // Two answers in one list: the untagged objects, then the first building,
                     // which is now Farm/Shed because it comes before Canvas/HUD.
                     found.push_back(e.findWithTag("Building"));
                     return found;
                   },
                   {"Farm/Barn", "Farm/Barn/Door", "Canvas", "Canvas/HUD/Counter", "Farm/Shed"}},
        ChangeCase{"Destroyed",
                   [](Engine& e) { e.destroy(object(e, "Farm/Barn")); },
                   [](Engine& e) { return std::vector{e.findWithTag("Building")}; },
                   {"Farm/Shed"}},
        ChangeCase{"DestroyedAndFreed",
                   [](Engine& e) {
                     e.destroy(object(e, "Farm/Barn"));
                     // The step frees the memory, so an entry left in the index would now point at
                     // nothing valid. The case without a step covers the time in between.
                     e.step(1.0 / 60);
                   },
                   buildings,
                   {"Farm/Shed", "Shed"}},
        ChangeCase{"ParentDestroyedAndFreed",
                   [](Engine& e) {
                     e.destroy(object(e, "Farm"));
                     e.step(1.0 / 60);
                   },
                   byName("Shed"),
                   {"Shed"}},
        ChangeCase{"ComponentDestroyedAndFreed",
                   [](Engine& e) {
                     // The component goes while its object stays. Silo still has a mark, but an
                     // inactive one, so the result is null.
                     e.destroy(*object(e, "Canvas/HUD/Counter").getComponent<FdMark>());
                     e.step(1.0 / 60);
                   },
                   firstMark,
                   {"null"}},
        ChangeCase{"ComponentAddedEarlier",
                   [](Engine& e) { object(e, "Farm/Barn/Door").addComponent<FdMark>(); },
                   firstMark,
                   {"Farm/Barn/Door"}},
        ChangeCase{"NewTypeAddedEarlierAfterASearch",
                   [](Engine& e) {
                     // This search's result is dropped: it is run to make the engine settle which
                     // known types count as marks before the derived one appears.
                     firstMark(e);
                     object(e, "Farm/Barn/Door").addComponent<FdMarkKind>();
                   },
                   firstMark,
                   {"Farm/Barn/Door"}},
        ChangeCase{"NewTypeInAFreshSceneAfterASearch",
                   [](Engine& e) {
                     // The same first search as above, but the new type arrives with a scene and
                     // not through addComponent().
                     firstMark(e);
                     // ASSERT_FALSE leaves just this lambda when it fails; the test goes on to its
                     // query.
                     ASSERT_FALSE(e.loadSceneFromText("Other", R"({"objects": [{"name": "Plain"},
                       {"name": "Kind", "components": [{"type": "FdMarkKind"}]}]})"));
                   },
                   firstMark,
                   {"Kind"}},
        ChangeCase{"ComponentDestroyed",
                   [](Engine& e) { e.destroy(*object(e, "Canvas/HUD/Counter").getComponent<FdMark>()); },
                   firstMark,
                   {"null"}},
        ChangeCase{"SwitchedOnWithItsChildren",
                   [](Engine& e) { object(e, "Yard").setActive(true); },
                   buildings,
                   {"Farm/Barn", "Farm/Shed", "Yard/Barn", "Shed"}},
        ChangeCase{"SwitchedOnInside",
                   [](Engine& e) { object(e, "Farm/Silo").setActive(true); },
                   buildings,
                   {"Farm/Barn", "Farm/Silo", "Farm/Silo/Ladder", "Farm/Shed", "Shed"}},
        ChangeCase{"SwitchedOffAbove", [](Engine& e) { object(e, "Farm").setActive(false); }, buildings, {"Shed"}},
        ChangeCase{"ActiveParentDestroyed", [](Engine& e) { e.destroy(object(e, "Farm")); }, buildings, {"Shed"}},
        ChangeCase{"RetaggedWhileOffThenSwitchedOn",
                   [](Engine& e) {
                     // The tag changes while Silo is inactive, so the switch on below must enter
                     // it under Zone and not under its old tag.
                     object(e, "Farm/Silo").setTag("Zone");
                     object(e, "Farm/Silo").setActive(true);
                     // Yard is a Zone as well. Turned on and straight off again, it must leave no
                     // entry behind.
                     object(e, "Yard").setActive(true);
                     object(e, "Yard").setActive(false);
                   },
                   [](Engine& e) { return e.findAllWithTag("Zone"); },
                   {"Farm", "Farm/Silo"}},
        ChangeCase{"ComponentMovedWithItsObject",
                   [](Engine& e) { object(e, "Canvas").setParent(&object(e, "Farm/Barn")); },
                   firstMark,
                   {"Farm/Barn/Canvas/HUD/Counter"}},
        // A scene loaded over this one: only its objects (and those kept) are found, counted and listed.
        ChangeCase{"AnotherSceneLoaded",
                   [](Engine& e) {
                     e.loadSceneFromText("Other", R"({"objects": [{"name": "Pen", "tag": "Building"},
                       {"name": "Field", "children": [{"name": "Barn", "components": [{"type": "FdMark"}]}]}]})");
                   },
                   [](Engine& e) {
                     // Six answers in a row: Pen as the one building, the new Barn, null for Shed
                     // and Canvas, null for the tag Zone, and the mark on the new Barn. Nothing
                     // from the first scene may show.
                     auto found = buildings(e);
                     for (const char* n : {"Barn", "Shed", "Canvas"}) found.push_back(e.find(n));
                     found.push_back(e.findWithTag("Zone"));
                     found.push_back(firstMark(e).front());
                     return found;
                   },
                   {"Pen", "Field/Barn", "null", "null", "null", "Field/Barn"}},
        ChangeCase{
            "SameSceneLoadedTwiceMore",
            [](Engine& e) {
              // Both names and both tags also exist in the first scene, but used differently: here
              // Shed is inactive, and Barn is a Zone.
              const std::string text =
                  R"({"objects": [{"name": "Shed", "tag": "Building", "active": false}, {"name": "Barn", "tag": "Zone"}]})";
              e.loadSceneFromText("Again", text);
              // The second load replaces objects of the same names, so a stale entry would show up
              // as a second Barn in the Zone list.
              e.loadSceneFromText("Again", text);
            },
            [](Engine& e) {
              auto found = e.findAllWithTag("Zone");
              for (const char* n : {"Shed", "Barn"}) found.push_back(e.find(n));
              found.push_back(e.findWithTag("Building"));
              return found;
            },
            {"Barn", "null", "Barn", "null"}},
        ChangeCase{"KeptAcrossALoad",
                   [](Engine& e) {
                     // Must come before the load. The kept Shed is then listed ahead of the new
                     // scene's Barn.
                     e.keepAcrossLoads(object(e, "Shed"));
                     e.loadSceneFromText("Other", R"({"objects": [{"name": "Barn", "tag": "Building"}]})");
                   },
                   buildings,
                   {"Shed", "Barn"}}),
    [](const auto& info) { return std::string(info.param.name); });

// What the window caches from a walk of the tree holds while the tree's version stays: every
// change of what the tree holds moves it on, and a quiet frame does not.
class TreeVersionAfter : public FindTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(TreeVersionAfter, MovesOnWithEachChangeOfTheTree) {
  // Lets the effects of loading the scene settle, so that the next frame is a quiet one.
  engine.step(1.0 / 60);
  const uint64_t before = engine.treeVersion();
  engine.step(1.0 / 60);
  EXPECT_EQ(engine.treeVersion(), before);
  GetParam().change(engine);
  // Tested for being different, not for how far it moved: a single change may raise the version by
  // more than one.
  EXPECT_NE(engine.treeVersion(), before);
}

// These cases use the change alone, so query and paths stay empty. They cover moving, creating and
// destroying objects, adding and destroying components, and loading a scene.
INSTANTIATE_TEST_SUITE_P(
    TreeVersionAfter, TreeVersionAfter,
    ::testing::Values(
        ChangeCase{"NewParent", [](Engine& e) { object(e, "Shed").setParent(&object(e, "Farm/Barn")); }, {}, {}},
        ChangeCase{"Created", [](Engine& e) { e.createObject("Mill", &object(e, "Farm")); }, {}, {}},
        ChangeCase{"Destroyed", [](Engine& e) { e.destroy(object(e, "Farm/Barn")); }, {}, {}},
        ChangeCase{"ComponentAdded", [](Engine& e) { object(e, "Farm/Barn/Door").addComponent<FdMark>(); }, {}, {}},
        ChangeCase{"ComponentDestroyed",
                   [](Engine& e) { e.destroy(*object(e, "Canvas/HUD/Counter").getComponent<FdMark>()); },
                   {},
                   {}},
        ChangeCase{"SceneTaken",
                   [](Engine& e) { e.loadSceneFromText("Other", R"({"objects": [{"name": "Field"}]})"); },
                   {},
                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FindTest, ActivationChangesWhatIsFound) {
  // Silo is on by itself from here, but with Farm off it stays hidden, as does everything else
  // below Farm.
  at("Farm/Silo").setActive(true);
  at("Farm").setActive(false);
  EXPECT_EQ(engine.find("Silo"), nullptr);
  EXPECT_EQ(engine.find("Barn"), nullptr);
  at("Yard").setActive(true);
  // With Farm's Barn hidden, the search falls through to the second one.
  EXPECT_EQ(engine.find("Barn"), &at("Yard/Barn"));
  at("Farm").setActive(true);
  // Switching Farm back on did not touch Silo's own flag, so Silo and the Ladder under it are now
  // found.
  EXPECT_EQ(engine.find("Ladder"), &at("Farm/Silo/Ladder"));
  // Silo's mark is active at last and comes before Counter's in scene order.
  EXPECT_EQ(engine.findComponent<FdMark>(), at("Farm/Silo").getComponent<FdMark>());
}

}  // namespace
}  // namespace wr
