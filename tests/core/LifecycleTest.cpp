/*
 * Runs small JSON scenes through the engine and checks which component callbacks fire, and in what
 * order. A probe component writes "label:callback" to a shared trace, then runs whatever action a
 * test has registered under that same key, so a test can change the scene from inside a callback.
 * Loading fires awake, and stepping a frame fires the start pass and then the update pass; the
 * tests compare the trace after either, or after direct calls between frames. The trace, the
 * actions and the label for the next probe are globals, reset before each test. An action meant
 * for awake has to be registered before the load, because awake has already run when the load
 * returns.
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
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Global because the engine creates the probes, both from a scene and in addComponent, so a test
// has no chance to hand them a recorder. Entries pile up until someone clears them, so a test
// clears before the stretch it wants to measure.
std::vector<std::string> trace;
// What a probe does right after it records "label:callback".
CallbackActions actions;
// A probe added in code awakes inside addComponent, before anyone can set its label.
std::string nextLabel;

// Reports each lifecycle callback it receives and does nothing else by itself. Tests tell probes
// apart by label, so two probes with the same label would also share their actions.
class LcProbe : public Component {
  WR_COMPONENT(LcProbe)
public:
  // Read once, at construction. A scene that gives a label overwrites it before awake, which is
  // why a load can trace "a:awake" while nextLabel is empty.
  std::string label = nextLabel;

  void awake() override { note("awake"); }
  void start() override { note("start"); }
  void update() override { note("update"); }
  void onEnable() override { note("onEnable"); }
  void onDisable() override { note("onDisable"); }
  void onDestroy() override { note("onDestroy"); }
  bool resting() const override { return rest_; }
  // The flag is stored before the engine is notified, so that resting() already gives the new
  // answer if it is asked during the notification. A change without the notification could leave
  // the running update pass on the old answer.
  void rest(bool on) {
    rest_ = on;
    restingChanged();
  }

private:
  bool rest_ = false;
  void note(const char* callback) { noteCallback(trace, actions, label, callback); }
};

// Makes the type name and its label usable from scene JSON, which is how most probes here get
// their names.
WR_REGISTER(LcProbe, t) { t.field("label", &LcProbe::label); }

// The entries of the trace for the given callbacks, in order.
std::vector<std::string> only(const std::vector<std::string>& entries,
                              std::initializer_list<std::string_view> callbacks) {
  std::vector<std::string> out;
  // Matches on the colon plus the callback name, so "b:start" passes for "start" whatever the
  // label is. Bracket entries such as "[+Shelf" have no such ending and drop out. A callback
  // listed twice would put its entries in twice.
  for (auto& e : entries)
    for (auto cb : callbacks)
      if (e.ends_with(":" + std::string(cb))) out.push_back(e);
  return out;
}

class LifecycleTest : public SceneFixture {
protected:
  // The globals outlive a test. Actions often capture locals of the test body by reference, so one
  // left behind would reach into a stack frame that is gone as soon as the next test fires the
  // same key.
  void SetUp() override {
    trace.clear();
    actions.clear();
    nextLabel.clear();
  }

  // The object must exist and carry an LcProbe, since the pointer is dereferenced without a check.
  LcProbe& probe(std::string_view path) { return *at(path).getComponent<LcProbe>(); }

  // The trace of one frame.
  std::vector<std::string> frame() {
    // Whatever happened between frames is dropped here, such as the onEnable of a setEnabled call
    // just before. The result is a copy, so a later frame does not alter it.
    trace.clear();
    engine.step(1.0 / 60);
    return trace;
  }
};

// Scene order is depth first with the parent ahead: an object's components in file order, then its
// children, then the next sibling. So a11, two levels down, awakes before a2.
TEST_F(LifecycleTest, AwakeRunsForTheWholeSceneInSceneOrderOnceItIsBuilt) {
  // Stays empty if the lookup finds nothing, or if the label was not loaded yet, and either one
  // fails the comparison below.
  std::string laterSeenAs;
  actions["a:awake"] = [&] {
    // A reference to an object further down the file must already work, fields loaded.
    if (GameObject* later = engine.find("Later")) laterSeenAs = later->getComponent<LcProbe>()->label;
  };
  load(R"({"objects": [
    {"name": "A", "components": [{"type": "LcProbe", "label": "a"}],
     "children": [
       {"name": "A1", "components": [{"type": "LcProbe", "label": "a1"}, {"type": "LcProbe", "label": "a1b"}],
        "children": [{"name": "A11", "components": [{"type": "LcProbe", "label": "a11"}]}]},
       {"name": "A2", "components": [{"type": "LcProbe", "label": "a2"}]}]},
    {"name": "Later", "components": [{"type": "LcProbe", "label": "later"}]}]})");

  EXPECT_EQ(laterSeenAs, "later");
  EXPECT_THAT(only(trace, {"awake"}),
              ElementsAre("a:awake", "a1:awake", "a1b:awake", "a11:awake", "a2:awake", "later:awake"));
  // Loading stops after awake; start and update wait for the first step.
  EXPECT_THAT(only(trace, {"start", "update"}), IsEmpty());
}

// "+P" activates the object at path P, "-P" deactivates it; each is bracketed in the trace.
struct ActivationCase {
  const char* name;
  std::vector<std::string> ops;
  // The complete trace with its brackets, so a case also fixes which call a callback ran in. An
  // empty pair, "[+Shelf/Lid" followed by "]", means the call fired nothing.
  std::vector<std::string> expected;
};
// GoogleTest finds this by argument lookup and prints the case name in failure messages instead of
// the raw bytes of the struct.
void PrintTo(const ActivationCase& c, std::ostream* os) { *os << c.name; }

class InactiveAwake : public LifecycleTest, public ::testing::WithParamInterface<ActivationCase> {};

TEST_P(InactiveAwake, HappensInsideTheCallThatFirstActivatesIt) {
  load(R"({"objects": [
    {"name": "Shelf", "active": false, "components": [{"type": "LcProbe", "label": "shelf"}],
     "children": [
       {"name": "Jar", "components": [{"type": "LcProbe", "label": "jar"}]},
       {"name": "Lid", "active": false, "components": [{"type": "LcProbe", "label": "lid"}]}]}]})");
  // Under an inactive root not even awake runs, and letting frames pass does not change that.
  EXPECT_THAT(frame(), IsEmpty());
  EXPECT_THAT(frame(), IsEmpty());

  trace.clear();
  for (const std::string& op : GetParam().ops) {
    trace.push_back("[" + op);
    // The first character is the operation and the rest is the path: "+Shelf/Lid" activates
    // "Shelf/Lid".
    at(op.substr(1)).setActive(op[0] == '+');
    trace.push_back("]");
  }
  EXPECT_THAT(trace, ElementsAreArray(GetParam().expected));
}

// Each object gets awake and then onEnable before the walk goes on to the next one. In "Parent"
// the lid stays silent because its own flag is still off. In the second case that flag is set
// first, which fires nothing under the inactive shelf, and the lid then awakes last when the shelf
// comes on. In "OnlyOnce" the second activation repeats onEnable but not awake.
INSTANTIATE_TEST_SUITE_P(
    Lifecycle, InactiveAwake,
    ::testing::Values(
        ActivationCase{
            "Parent", {"+Shelf"}, {"[+Shelf", "shelf:awake", "shelf:onEnable", "jar:awake", "jar:onEnable", "]"}},
        ActivationCase{"ChildOfInactiveParentWaitsForTheParent",
                       {"+Shelf/Lid", "+Shelf"},
                       {"[+Shelf/Lid", "]", "[+Shelf", "shelf:awake", "shelf:onEnable", "jar:awake", "jar:onEnable",
                        "lid:awake", "lid:onEnable", "]"}},
        ActivationCase{"OnlyOnce",
                       {"+Shelf", "-Shelf", "+Shelf"},
                       {"[+Shelf", "shelf:awake", "shelf:onEnable", "jar:awake", "jar:onEnable", "]", "[-Shelf",
                        "shelf:onDisable", "jar:onDisable", "]", "[+Shelf", "shelf:onEnable", "jar:onEnable", "]"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LifecycleTest, StartPassRunsInSceneOrderBeforeAnyUpdateAndTakesInWhatItActivates) {
  load(R"({"objects": [
    {"name": "A", "components": [{"type": "LcProbe", "label": "a"}]},
    {"name": "B", "active": false, "components": [{"type": "LcProbe", "label": "b"}]},
    {"name": "C", "components": [{"type": "LcProbe", "label": "c"}]}]})");
  actions["a:start"] = [&] { at("B").setActive(true); };

  // The activation also fires b's awake and onEnable in this frame; the filter removes them so
  // that the positions below count starts and updates alone.
  auto first = only(frame(), {"start", "update"});
  // b was made active by a's start: it starts in the same pass, before anyone updates.
  EXPECT_THAT(std::vector(first.begin(), first.begin() + 3), UnorderedElementsAre("a:start", "b:start", "c:start"));
  // A has to start first, since its start is what brings b in. Whether b then starts before or
  // after c is left open by the unordered match.
  EXPECT_EQ(first.front(), "a:start");
  // Updates do follow scene order: b comes between a and c although it joined late.
  EXPECT_THAT(std::vector(first.begin() + 3, first.end()), ElementsAre("a:update", "b:update", "c:update"));

  // Unfiltered, so this also shows that no start is repeated and no other callback fires in a
  // quiet frame.
  EXPECT_THAT(frame(), ElementsAre("a:update", "b:update", "c:update"));
}

// Three ways for a component that has not started yet to become active in the middle of an update
// pass. All of them must lead to the same trace.
enum class MadeActive { ByActivatingItsObject, ByEnablingIt, ByAddingIt };

class ActiveDuringUpdate : public LifecycleTest, public ::testing::WithParamInterface<MadeActive> {};

TEST_P(ActiveDuringUpdate, StartsAtTheBeginningOfTheNextFrameWithNoUpdateBefore) {
  const MadeActive how = GetParam();
  // B comes after A in scene order, so an early update of b would show in the same frame.
  load(std::string(R"({"objects": [{"name": "A", "components": [{"type": "LcProbe", "label": "a"}]},)") +
       (how == MadeActive::ByActivatingItsObject
            ? R"({"name": "B", "active": false, "components": [{"type": "LcProbe", "label": "b"}]}]})"
        : how == MadeActive::ByEnablingIt
            ? R"({"name": "B", "components": [{"type": "LcProbe", "label": "b", "enabled": false}]}]})"
            : R"({"name": "B"}]})"));
  actions["a:update"] = [&] {
    // The count is 1 during the first step, so the change happens in that frame alone. Without
    // this check the ByAddingIt case would put another probe on B in every frame.
    if (engine.frameCount() != 1) return;
    switch (how) {
      case MadeActive::ByActivatingItsObject: at("B").setActive(true); break;
      case MadeActive::ByEnablingIt: probe("B").setEnabled(true); break;
      case MadeActive::ByAddingIt:
        // Must come before addComponent, which constructs the probe and runs its awake and
        // onEnable before returning.
        nextLabel = "b";
        at("B").addComponent<LcProbe>();
        break;
    }
  };

  auto first = frame();
  EXPECT_THAT(only(first, {"start", "update"}), ElementsAre("a:start", "a:update"));
  // Enabling takes effect inside the call, even though start has to wait for the next frame.
  EXPECT_THAT(only(first, {"onEnable"}), ElementsAre("b:onEnable"));
  // The start pass comes ahead of the whole update pass, so b:start precedes a:update although B
  // is behind A in the scene.
  EXPECT_THAT(only(frame(), {"start", "update"}), ElementsAre("b:start", "a:update", "b:update"));
  EXPECT_THAT(frame(), ElementsAre("a:update", "b:update"));
}

INSTANTIATE_TEST_SUITE_P(Lifecycle, ActiveDuringUpdate,
                         ::testing::Values(MadeActive::ByActivatingItsObject, MadeActive::ByEnablingIt,
                                           MadeActive::ByAddingIt));

// An update changes who updates after it, or before it, in the same pass: the rest of the
// pass follows the change at once, and a frame where nothing changes updates the same again.
struct PassChange {
  const char* name;
  std::function<void(Engine&)> before;  // between frames, after the first
  std::function<void(Engine&)> change;  // by b's update in the frame after that
  // Start and update entries of the frame in which the change runs, and of the frame after it.
  std::vector<std::string> during, next;
};
void PrintTo(const PassChange& c, std::ostream* os) { *os << c.name; }

class ChangedDuringTheUpdatePass : public LifecycleTest, public ::testing::WithParamInterface<PassChange> {};

TEST_P(ChangedDuringTheUpdatePass, TheRestOfThePassFollowsIt) {
  load(R"({"objects": [
    {"name": "A", "components": [{"type": "LcProbe", "label": "a"}]},
    {"name": "B", "components": [{"type": "LcProbe", "label": "b"}]},
    {"name": "C", "components": [{"type": "LcProbe", "label": "c"}]},
    {"name": "D", "active": false, "components": [{"type": "LcProbe", "label": "d"}]}]})");
  // Starts a, b and c, so that a later return of one of them counts as already started. D is
  // inactive and remains unstarted.
  frame();
  if (GetParam().before) GetParam().before(engine);
  // Lets one whole frame run with the earlier change in force, so the change under test meets an
  // update pass that has already adapted to it.
  frame();
  // B updates in each of the three frames checked below, but the change may be applied just once.
  bool done = false;
  actions["b:update"] = [&] {
    if (!done) GetParam().change(engine);
    done = true;
  };
  EXPECT_THAT(only(frame(), {"start", "update"}), ElementsAreArray(GetParam().during));
  const std::vector<std::string> next = GetParam().next;
  EXPECT_THAT(only(frame(), {"start", "update"}), ElementsAreArray(next));
  // One frame later the starts must be gone and the updates the same. For
  // "ActivateUnstartedLater", d:start disappears and the updates of a, b, c and d remain.
  EXPECT_THAT(only(frame(), {"start", "update"}), ElementsAreArray(only(next, {"update"})));
}

// The change runs in b's update, so A has had its turn and C has not. Deactivating A therefore
// still shows a:update in that frame and drops it from the next, while deactivating C removes
// c:update at once. D, never started, is missing from the frame that activates it and opens the
// next one with d:start.
INSTANTIATE_TEST_SUITE_P(
    Lifecycle, ChangedDuringTheUpdatePass,
    ::testing::Values(PassChange{"DeactivateLater",
                                 nullptr,
                                 [](Engine& e) { e.find("C")->setActive(false); },
                                 {"a:update", "b:update"},
                                 {"a:update", "b:update"}},
                      PassChange{"DeactivateEarlier",
                                 nullptr,
                                 [](Engine& e) { e.find("A")->setActive(false); },
                                 {"a:update", "b:update", "c:update"},
                                 {"b:update", "c:update"}},
                      PassChange{"DisableLater",
                                 nullptr,
                                 [](Engine& e) { e.find("C")->getComponent<LcProbe>()->setEnabled(false); },
                                 {"a:update", "b:update"},
                                 {"a:update", "b:update"}},
                      PassChange{"DestroyLater",
                                 nullptr,
                                 [](Engine& e) { e.destroy(*e.find("C")); },
                                 {"a:update", "b:update"},
                                 {"a:update", "b:update"}},
                      // Started before, so it updates in this pass as soon as it is back.
                      PassChange{"ReenableStartedLater",
                                 [](Engine& e) { e.find("C")->getComponent<LcProbe>()->setEnabled(false); },
                                 [](Engine& e) { e.resolvePath("C")->getComponent<LcProbe>()->setEnabled(true); },
                                 {"a:update", "b:update", "c:update"},
                                 {"a:update", "b:update", "c:update"}},
                      PassChange{"ReactivateStartedLater",
                                 [](Engine& e) { e.find("C")->setActive(false); },
                                 [](Engine& e) { e.resolvePath("C")->setActive(true); },
                                 {"a:update", "b:update", "c:update"},
                                 {"a:update", "b:update", "c:update"}},
                      // An update with nothing to do is left out, and is back in the pass that wakes it.
                      PassChange{"RestLater",
                                 nullptr,
                                 [](Engine& e) { e.find("C")->getComponent<LcProbe>()->rest(true); },
                                 {"a:update", "b:update"},
                                 {"a:update", "b:update"}},
                      PassChange{"RestEarlier",
                                 nullptr,
                                 [](Engine& e) { e.find("A")->getComponent<LcProbe>()->rest(true); },
                                 {"a:update", "b:update", "c:update"},
                                 {"b:update", "c:update"}},
                      PassChange{"WakeLater",
                                 [](Engine& e) { e.find("C")->getComponent<LcProbe>()->rest(true); },
                                 [](Engine& e) { e.find("C")->getComponent<LcProbe>()->rest(false); },
                                 {"a:update", "b:update", "c:update"},
                                 {"a:update", "b:update", "c:update"}},
                      // Never started: it waits for the next frame's start pass.
                      PassChange{"ActivateUnstartedLater",
                                 nullptr,
                                 [](Engine& e) { e.resolvePath("D")->setActive(true); },
                                 {"a:update", "b:update", "c:update"},
                                 {"d:start", "a:update", "b:update", "c:update", "d:update"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LifecycleTest, DisabledComponentAwakesButStartsAndUpdatesOnlyOnceEnabled) {
  load(R"({"objects": [{"name": "A", "components": [{"type": "LcProbe", "label": "a", "enabled": false}]}]})");
  // Awake depends on the object being active, not on the component being enabled. There is no
  // onEnable yet.
  EXPECT_THAT(trace, ElementsAre("a:awake"));
  for (int i = 0; i < 3; ++i) EXPECT_THAT(frame(), IsEmpty());

  trace.clear();
  probe("A").setEnabled(true);
  // No second awake: enabling fires onEnable alone, and start follows in the next frame.
  EXPECT_THAT(trace, ElementsAre("a:onEnable"));
  EXPECT_THAT(frame(), ElementsAre("a:start", "a:update"));

  trace.clear();
  probe("A").setEnabled(false);
  EXPECT_THAT(trace, ElementsAre("a:onDisable"));
  EXPECT_THAT(frame(), IsEmpty());
  // This fires onEnable too, but frame() clears the trace before stepping, so the next line sees
  // the update alone.
  probe("A").setEnabled(true);
  EXPECT_THAT(frame(), ElementsAre("a:update"));  // started once already
}

// Ops between frames on a started hierarchy: "+P"/"-P" activate or deactivate the object at
// P, "^P"/"~P" enable or disable its probe, "xP" destroys the object, ">P|Q" moves P under Q
// (the root when Q is empty).
struct EnableCase {
  const char* name;
  std::vector<std::string> ops;
  // The trace of all the operations joined together, with no brackets between them. No frame runs
  // in between, so each callback here must come from inside one of the calls.
  std::vector<std::string> expected;
};
void PrintTo(const EnableCase& c, std::ostream* os) { *os << c.name; }

class EnableDisable : public LifecycleTest, public ::testing::WithParamInterface<EnableCase> {};

TEST_P(EnableDisable, FollowActivationChanges) {
  load(R"({"objects": [
    {"name": "P", "components": [{"type": "LcProbe", "label": "p"}],
     "children": [
       {"name": "C", "components": [{"type": "LcProbe", "label": "c"}]},
       {"name": "D", "active": false, "components": [{"type": "LcProbe", "label": "d"}]}]}]})");
  // Gets p and c started before the operations; what it records is cleared right after.
  frame();

  trace.clear();
  for (const std::string& op : GetParam().ops) {
    // Handled ahead of the lookup below because the text after '>' holds two paths. In ">P/C|P/D"
    // the bar is at index 4, so the child is the 3 characters "P/C" and the parent is "P/D". In
    // ">P/D|" the parent is empty, which becomes a null parent, the root.
    if (op[0] == '>') {
      size_t bar = op.find('|');
      std::string parent = op.substr(bar + 1);
      at(op.substr(1, bar - 1)).setParent(parent.empty() ? nullptr : &at(parent));
      continue;
    }
    // Looked up again for each operation, since an earlier one may have moved or destroyed
    // objects.
    GameObject& o = at(op.substr(1));
    switch (op[0]) {
      case '+': o.setActive(true); break;
      case '-': o.setActive(false); break;
      case '^': o.getComponent<LcProbe>()->setEnabled(true); break;
      case '~': o.getComponent<LcProbe>()->setEnabled(false); break;
      // The reference must not be used after this. The expected onDestroy entries have to be in
      // the trace by the time the call returns, as no frame follows.
      case 'x': engine.destroy(o); break;
    }
  }
  EXPECT_THAT(trace, ElementsAreArray(GetParam().expected));
}

// A callback fires when the effective state flips, not when a flag is set. In
// "ChildAlreadyInactive" C is off before P, so deactivating P reports p alone, and switching C
// back on under the inactive P reports nothing. "Destroy" pairs onDisable with onDestroy object by
// object, while "DestroyInactive" has no second onDisable. "MoveOutFromUnderInactive" awakes d
// inside setParent, because its own flag was already on.
INSTANTIATE_TEST_SUITE_P(
    Lifecycle, EnableDisable,
    ::testing::Values(
        EnableCase{"DeactivateParent", {"-P"}, {"p:onDisable", "c:onDisable"}},
        EnableCase{"Reactivate", {"-P", "+P"}, {"p:onDisable", "c:onDisable", "p:onEnable", "c:onEnable"}},
        EnableCase{"ChildAlreadyInactive", {"-P/C", "-P", "+P/C"}, {"c:onDisable", "p:onDisable"}},
        EnableCase{"DisabledComponentStaysQuiet", {"~P/C", "-P", "+P"}, {"c:onDisable", "p:onDisable", "p:onEnable"}},
        EnableCase{"ActivatedUnderInactiveParent",
                   {"-P", "+P/D", "+P"},
                   {"p:onDisable", "c:onDisable", "p:onEnable", "c:onEnable", "d:awake", "d:onEnable"}},
        EnableCase{"MoveUnderInactive", {">P/C|P/D"}, {"c:onDisable"}},
        EnableCase{"MoveOutFromUnderInactive",
                   {"-P", "+P/D", ">P/D|"},
                   {"p:onDisable", "c:onDisable", "d:awake", "d:onEnable"}},
        EnableCase{"Destroy", {"xP"}, {"p:onDisable", "p:onDestroy", "c:onDisable", "c:onDestroy"}},
        EnableCase{"DestroyInactive", {"-P", "xP"}, {"p:onDisable", "c:onDisable", "p:onDestroy", "c:onDestroy"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A callback of the first child changes the row of children that the activation (or the awake
// after a load) is walking: each child that was there when the walk began and is still under
// the row when its turn comes is visited once, in order; one added meanwhile is not visited
// again, and one moved away is not visited by a walk that switches the row on.
struct RowChange {
  const char* name;
  std::function<void(Engine&)> change;  // run by the first child's callback
  std::vector<std::string> switchedOn;  // the onEnable calls when the row is switched on
  std::vector<std::string> loaded;      // the awake calls when the row loads switched on
};
void PrintTo(const RowChange& c, std::ostream* os) { *os << c.name; }

// One list of changes serves two walks, the activation of an existing row and the awake pass of a
// load, because their results can differ.
class RowChangedDuringTheWalk : public LifecycleTest, public ::testing::WithParamInterface<RowChange> {
protected:
  // Builds a scene with one object, Row, holding A to D, each with a probe labelled by the
  // lower-case letter: 'B' - 'A' + 'a' gives 'b'. The sum is an int, so it is cast back to char
  // before being appended.
  std::string row(bool active) {
    std::string kids;
    for (const char* k : {"A", "B", "C", "D"}) {
      if (!kids.empty()) kids += ",";
      kids += std::string(R"({"name": ")") + k + R"(", "components": [{"type": "LcProbe", "label": ")" +
              char(k[0] - 'A' + 'a') + R"("}]})";
    }
    return std::string(R"({"objects": [{"name": "Row", "active": )") + (active ? "true" : "false") +
           R"(, "children": [)" + kids + "]}]}";
  }
};

TEST_P(RowChangedDuringTheWalk, VisitsWhatWasThereAndStaysOnce) {
  // Loaded inactive, so no child awakes here and the whole walk takes place inside the setActive
  // call below.
  load(row(false));
  actions["a:onEnable"] = [&] { GetParam().change(engine); };
  trace.clear();
  at("Row").setActive(true);
  EXPECT_THAT(only(trace, {"onEnable"}), ElementsAreArray(GetParam().switchedOn));
}

TEST_P(RowChangedDuringTheWalk, AwakesWhatWasThereOnce) {
  // Registered before the load, since the awake pass it has to disturb runs inside that call.
  actions["a:awake"] = [&] { GetParam().change(engine); };
  load(row(true));
  EXPECT_THAT(only(trace, {"awake"}), ElementsAreArray(GetParam().loaded));
}

// "ALaterOneMovedAway" is where the two walks differ. Moving C to the root during activation makes
// it active on the spot, so c:onEnable comes right after a's and the walk does not visit it again.
// During a load the same move leaves c its old turn, between b and d. "TheFirstDestroyed" removes
// the child whose callback is running, and b must not be skipped because of it.
INSTANTIATE_TEST_SUITE_P(Lifecycle, RowChangedDuringTheWalk,
                         ::testing::Values(RowChange{"ALaterOneDestroyed",
                                                     [](Engine& e) { e.destroy(*e.resolvePath("Row/C")); },
                                                     {"a:onEnable", "b:onEnable", "d:onEnable"},
                                                     {"a:awake", "b:awake", "d:awake"}},
                                           RowChange{"TheFirstDestroyed",
                                                     [](Engine& e) { e.destroy(*e.resolvePath("Row/A")); },
                                                     {"a:onEnable", "b:onEnable", "c:onEnable", "d:onEnable"},
                                                     {"a:awake", "b:awake", "c:awake", "d:awake"}},
                                           RowChange{"TwoLaterOnesDestroyed",
                                                     [](Engine& e) {
                                                       // B is next in line and D is last, so the walk has
                                                       // to step over a gap right in front of it and
                                                       // another at its end.
                                                       e.destroy(*e.resolvePath("Row/B"));
                                                       e.destroy(*e.resolvePath("Row/D"));
                                                     },
                                                     {"a:onEnable", "c:onEnable"},
                                                     {"a:awake", "c:awake"}},
                                           RowChange{"ALaterOneMovedAway",
                                                     [](Engine& e) { e.resolvePath("Row/C")->setParent(nullptr); },
                                                     {"a:onEnable", "c:onEnable", "b:onEnable", "d:onEnable"},
                                                     {"a:awake", "b:awake", "c:awake", "d:awake"}},
                                           RowChange{
                                               "OneAdded",
                                               [](Engine& e) {
                                                 // Set first so that the new probe reports as "e".
                                                 // Its callbacks run inside addComponent, which puts
                                                 // e directly after a in both lists, and the walk
                                                 // must not report it a second time.
                                                 nextLabel = "e";
                                                 e.createObject("E", e.resolvePath("Row")).addComponent<LcProbe>();
                                               },
                                               {"a:onEnable", "e:onEnable", "b:onEnable", "c:onEnable", "d:onEnable"},
                                               {"a:awake", "e:awake", "b:awake", "c:awake", "d:awake"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wr
