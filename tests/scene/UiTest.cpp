/*
 * Checks how UI components loaded from JSON scenes behave: buttons and toggles that call bound
 * operations, value clamping, and the layout of rectangles on a screen. Scenes are loaded into a
 * fresh engine through sceneFrom, and object and comp then look up by path what a test acts on.
 * For bindings, control runs from a click, press or value change through the scene's binding list
 * into UiTestProbe, whose list of calls is then compared with the expected one. Failures met while
 * bindings run show up in the engine's log, while bad scene values make the load itself return an
 * error. The layout tests pass the screen size as an argument, so they need no window.
 */
#include "scene/Ui.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>

#include "core/Engine.hpp"

namespace wr {
namespace {

// Records the operations that buttons and toggles call on it.
class UiTestProbe : public Component {
  WR_COMPONENT(UiTestProbe)
public:
  // One list shared by hit and take, so a comparison checks the order across operations as well as
  // the count. Tests clear it between phases to look at the later calls alone.
  std::vector<std::string> calls;
  void hit() { calls.push_back("hit"); }
  void take(int n) { calls.push_back("take " + std::to_string(n)); }
  // Throws before anything is recorded, so a failing binding leaves its mark in the log and not in
  // calls.
  void fail() { throw std::runtime_error("probe failed"); }
};

// The strings given here are the names scene files use after the dot, as in "UiTestProbe.take".
// Renaming one breaks the JSON in the tests below, and the compiler will not notice.
WR_REGISTER(UiTestProbe, t) {
  t.op("hit", &UiTestProbe::hit);
  t.op("take", &UiTestProbe::take);
  t.op("fail", &UiTestProbe::fail);
}

constexpr double frame = 1.0 / 60;

// A load error is reported with ADD_FAILURE because the ASSERT macros return without a value and
// cannot be used in a function that returns one. The engine is still handed back, so a test whose
// scene failed to load goes on until object finds nothing and throws.
std::unique_ptr<Engine> sceneFrom(const std::string& json) {
  auto e = std::make_unique<Engine>();
  if (auto err = e->loadSceneFromText("T", json)) ADD_FAILURE() << *err;
  return e;
}

// Throws on an unknown path, since a reference has no null to return. GoogleTest reports the
// exception as a failure of the running test, with the path in the message.
GameObject& object(Engine& e, const std::string& path) {
  GameObject* o = e.resolvePath(path);
  if (!o) throw std::runtime_error("fixture has no object " + path);
  return *o;
}

// Gives a reference into the engine's scene, so the engine must outlive its use; the tests keep it
// in a local `e` declared first.
template <class T>
T& comp(Engine& e, const std::string& path) {
  T* c = object(e, path).getComponent<T>();
  if (!c) throw std::runtime_error("fixture object " + path + " lacks the component");
  return *c;
}

// A button inside a canvas group, wired to a probe that comes later in the file and is
// inactive: bindings must reach both.
std::string buttonScene(const std::string& onClick) {
  // onClick is pasted in unchecked and must be a complete JSON array. The names and nesting here
  // fix the paths Canvas/Panel/Btn and Manager that the button tests look up, and the group on
  // Panel is the one they lock.
  return R"json({"objects": [
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Panel", "components": [{"type": "CanvasGroup"}], "children": [
        {"name": "Btn", "components": [{"type": "Button", "onClick": )json" +
         onClick + R"json(}]}]}]},
    {"name": "Manager", "active": false, "components": [{"type": "UiTestProbe"}]}]})json";
}

// One click on a button with these bindings leaves two entries, "hit" and then "take 3". The
// counts of 2 in the refusal test rest on that.
const std::string hitAndTake3 = R"json([{"target": "Manager", "call": "UiTestProbe.hit"},
                                        {"target": "Manager", "call": "UiTestProbe.take", "arg": 3}])json";

TEST(UiButtonTest, ClickCallsBoundOperationsInOrderWithTheirArgs) {
  auto e = sceneFrom(buttonScene(hitAndTake3));
  e->step(frame);
  auto& button = comp<Button>(*e, "Canvas/Panel/Btn");
  auto& probe = comp<UiTestProbe>(*e, "Manager");
  EXPECT_TRUE(button.click());
  EXPECT_TRUE(button.click());
  EXPECT_EQ(probe.calls, (std::vector<std::string>{"hit", "take 3", "hit", "take 3"}));
  // click returns true even when a binding fails, so the empty log is what shows that both
  // bindings ran without trouble.
  EXPECT_TRUE(e->log().lines().empty());
}

// With click(7) the first binding has no arg and takes the 7, the second keeps its own 3, and hit,
// which takes no integer, runs without it.
TEST(UiButtonTest, ClickValueGoesOnlyToIntegerBindingsWithoutTheirOwnArg) {
  auto e = sceneFrom(buttonScene(R"json([{"target": "Manager", "call": "UiTestProbe.take"},
                                         {"target": "Manager", "call": "UiTestProbe.take", "arg": 3},
                                         {"target": "Manager", "call": "UiTestProbe.hit"}])json"));
  auto& button = comp<Button>(*e, "Canvas/Panel/Btn");
  auto& probe = comp<UiTestProbe>(*e, "Manager");
  EXPECT_TRUE(button.click(7));
  EXPECT_EQ(probe.calls, (std::vector<std::string>{"take 7", "take 3", "hit"}));

  // Without a value the argument-less integer binding cannot run; the others still do.
  probe.calls.clear();
  EXPECT_TRUE(button.click());
  EXPECT_EQ(probe.calls, (std::vector<std::string>{"take 3", "hit"}));
  // Exactly one line after two clicks also shows that click(7) logged nothing.
  ASSERT_EQ(e->log().size(), 1u);
  EXPECT_NE(e->log().lines()[0].find("Canvas/Panel/Btn (Button) onClick"), std::string::npos);
  EXPECT_NE(e->log().lines()[0].find("needs an integer"), std::string::npos);
}

// Each case gets its own engine, so one arrangement cannot leak into the next. A refused click
// must return false and also leave the probe untouched.
TEST(UiButtonTest, ClickIsRefusedUnlessTheButtonCanBeUsed) {
  struct Case {
    const char* name;
    std::function<void(Engine&)> arrange;
    bool clicks;
  };
  const std::vector<Case> cases = {
      {"usable", [](Engine&) {}, true},
      {"own object inactive", [](Engine& e) { object(e, "Canvas/Panel/Btn").setActive(false); }, false},
      {"ancestor inactive", [](Engine& e) { object(e, "Canvas").setActive(false); }, false},
      {"button disabled", [](Engine& e) { comp<Button>(e, "Canvas/Panel/Btn").setEnabled(false); }, false},
      {"not interactable", [](Engine& e) { comp<Button>(e, "Canvas/Panel/Btn").interactable = false; }, false},
      {"group above locked", [](Engine& e) { comp<CanvasGroup>(e, "Canvas/Panel").interactable = false; }, false},
      {"group on the button locked",
       [](Engine& e) { object(e, "Canvas/Panel/Btn").addComponent<CanvasGroup>().interactable = false; }, false},
      {"locked group that is disabled",
       [](Engine& e) {
         // The lock counts only while the group component is enabled: interactable is false here,
         // yet the click goes through because the group is switched off.
         auto& g = comp<CanvasGroup>(e, "Canvas/Panel");
         g.interactable = false;
         g.setEnabled(false);
       },
       true},
      {"transparent group", [](Engine& e) { comp<CanvasGroup>(e, "Canvas/Panel").setAlpha(0.0f); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = sceneFrom(buttonScene(hitAndTake3));
    e->step(frame);
    c.arrange(*e);
    EXPECT_EQ(comp<Button>(*e, "Canvas/Panel/Btn").click(), c.clicks);
    EXPECT_EQ(comp<UiTestProbe>(*e, "Manager").calls.size(), c.clicks ? 2u : 0u);
  }
}

TEST(UiButtonTest, FailingBindingsLogOneLineEachAndTheRestStillRun) {
  auto e = sceneFrom(buttonScene(R"json([{"target": "Canvas", "call": "UiTestProbe.hit"},
                                         {"target": "Manager", "call": "UiTestProbe.fail"},
                                         {"target": "Manager", "call": "UiTestProbe.hit"}])json"));
  auto& button = comp<Button>(*e, "Canvas/Panel/Btn");
  EXPECT_TRUE(button.click());
  EXPECT_EQ(comp<UiTestProbe>(*e, "Manager").calls, std::vector<std::string>{"hit"});
  // A reference, not a copy: the size check after the second click relies on seeing the lines
  // added since.
  const auto& log = e->log().lines();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[0].find("Canvas/Panel/Btn (Button) onClick"), std::string::npos) << log[0];
  EXPECT_NE(log[0].find("UiTestProbe"), std::string::npos) << log[0];
  EXPECT_NE(log[1].find("Manager (UiTestProbe) onClick"), std::string::npos) << log[1];
  EXPECT_NE(log[1].find("probe failed"), std::string::npos) << log[1];

  // A destroyed target is reported the same way.
  e->destroy(object(*e, "Manager"));
  // All three bindings fail now: Canvas still lacks the probe and the other two aim at the
  // destroyed Manager. That adds three lines to the earlier two, so the last is log[4].
  EXPECT_TRUE(button.click());
  ASSERT_EQ(log.size(), 5u);
  EXPECT_NE(log[4].find("Canvas/Panel/Btn (Button) onClick: target `Manager` is gone"), std::string::npos) << log[4];
}

TEST(UiSceneValueTest, BadValuesFailTheLoadNamingTheField) {
  struct Case {
    std::string component;
    std::string says;
  };
  // Wraps one binding in a button. The text goes in raw, so a case can also supply something that
  // is not an object, such as a bare string.
  auto button = [](const std::string& binding) {
    return R"json({"type": "Button", "onClick": [)json" + binding + "]}";
  };
  const std::vector<Case> cases = {
      {button(R"json({"target": "Manager", "call": "NoSuchType.hit"})json"), "no component type `NoSuchType`"},
      {button(R"json({"target": "Manager", "call": "UiTestProbe.nope"})json"), "has no such operation"},
      {button(R"json({"target": "Manager", "call": "UiTestProbe.hit", "arg": 2})json"), "takes no argument"},
      {button(R"json({"target": "Manager", "call": "UiTestProbe.take", "arg": "two"})json"), "expects an integer"},
      {button(R"json({"target": "Nobody", "call": "UiTestProbe.hit"})json"), "no object at path `Nobody`"},
      {button(R"json({"target": "Manager", "call": "hit"})json"), "Type.operation"},
      {button(R"json({"call": "UiTestProbe.hit"})json"), "needs a `target`"},
      {button(R"json({"target": "Manager", "call": "UiTestProbe.hit", "when": 1})json"), "unknown key `when`"},
      {button(R"json("Manager")json"), "expects a binding"},
      {R"json({"type": "Toggle", "onValueChanged": [{"target": "Manager", "call": "UiTestProbe.hop"}]})json",
       "field `onValueChanged`"},
      {R"json({"type": "Text", "alignment": "middle"})json", "field `alignment`"},
      {R"json({"type": "Image", "fillAmount": "half"})json", "field `fillAmount`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.component);
    Engine e;
    // Manager is valid in every case, so the component on Widget is the only cause of an error.
    auto err = e.loadSceneFromText("T", R"json({"objects": [
      {"name": "Widget", "components": [)json" +
                                            c.component + R"json(]},
      {"name": "Manager", "components": [{"type": "UiTestProbe"}]}]})json");
    // Must stop the test here, because the next lines dereference err.
    ASSERT_TRUE(err);
    EXPECT_NE(err->find("Widget ("), std::string::npos) << *err;
    EXPECT_NE(err->find(c.says), std::string::npos) << *err;
    // A failed load must leave no part of the scene behind, not even the objects that were fine.
    EXPECT_EQ(e.resolvePath("Manager"), nullptr);
  }
}

// NaN must become 0. It compares false against both bounds, so a clamp written as two plain
// comparisons would let it through.
TEST(UiImageTest, FillAmountIsKeptWithinZeroToOne) {
  struct Case {
    float in;
    float kept;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<Case> cases = {{-0.5f, 0.0f}, {0.0f, 0.0f}, {0.25f, 0.25f}, {1.0f, 1.0f},
                                   {1.5f, 1.0f},  {inf, 1.0f},  {-inf, 0.0f},   {std::nanf(""), 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    auto e = sceneFrom(R"json({"objects": [{"name": "Bar", "components": [{"type": "Image"}]}]})json");
    auto& image = comp<Image>(*e, "Bar");
    image.setFillAmount(c.in);
    EXPECT_EQ(image.fillAmount(), c.kept);
    if (!std::isfinite(c.in)) continue;  // a scene file cannot hold these
    // Sends the same number through the scene loader, which has to clamp like the setter.
    // std::to_string writes six decimals, enough to keep these values exact, so EXPECT_EQ can
    // compare them directly.
    auto fromFile = sceneFrom(R"json({"objects": [{"name": "Bar", "components": [
      {"type": "Image", "fillAmount": )json" +
                              std::to_string(c.in) + R"json(},
      {"type": "CanvasGroup", "alpha": )json" +
                              std::to_string(c.in) + "}]}]}");
    EXPECT_EQ(comp<Image>(*fromFile, "Bar").fillAmount(), c.kept);
    EXPECT_EQ(comp<CanvasGroup>(*fromFile, "Bar").alpha(), c.kept);
  }
}

// The new value reaches argument-less integer bindings as 0 or 1, so "take 0" means switched off.
// Loading isOn as true counts as a starting value, not a change.
TEST(UiToggleTest, BindingsFireOnlyWhenTheValueChanges) {
  auto e = sceneFrom(R"json({"objects": [
    {"name": "Work", "components": [{"type": "Toggle", "isOn": true, "onValueChanged": [
      {"target": "Manager", "call": "UiTestProbe.take"},
      {"target": "Manager", "call": "UiTestProbe.hit"}]}]},
    {"name": "Manager", "components": [{"type": "UiTestProbe"}]}]})json");
  e->step(frame);
  auto& toggle = comp<Toggle>(*e, "Work");
  auto& calls = comp<UiTestProbe>(*e, "Manager").calls;
  EXPECT_TRUE(toggle.isOn());
  EXPECT_TRUE(calls.empty()) << "the scene's starting value fired";

  toggle.setIsOn(true);
  EXPECT_TRUE(calls.empty());
  toggle.setIsOn(false);
  // A repeat of the value already held, so the list below still has a single "take 0" and "hit".
  toggle.setIsOn(false);
  EXPECT_EQ(calls, (std::vector<std::string>{"take 0", "hit"}));

  calls.clear();
  toggle.toggle();
  EXPECT_TRUE(toggle.isOn());
  EXPECT_EQ(calls, (std::vector<std::string>{"take 1", "hit"}));

  // The player cannot flip a locked toggle; the game's own code still can.
  calls.clear();
  toggle.interactable = false;
  toggle.toggle();
  EXPECT_TRUE(toggle.isOn());
  EXPECT_TRUE(calls.empty());
  toggle.setIsOn(false);
  EXPECT_EQ(calls, (std::vector<std::string>{"take 0", "hit"}));
}

// onDown and onUp must stay paired, or whatever the press started would go on after the button
// vanished. Hiding the parent therefore releases the button and fires onUp without a
// setPressed(false).
TEST(UiButtonTest, HoldingFiresDownAndUpOnceAndLetsGoWhenHidden) {
  auto e = sceneFrom(R"json({"objects": [
    {"name": "Pad", "children": [{"name": "Walk", "components": [{"type": "Button",
      "onDown": [{"target": "Manager", "call": "UiTestProbe.take", "arg": 1}],
      "onUp": [{"target": "Manager", "call": "UiTestProbe.take", "arg": 0}]}]}]},
    {"name": "Manager", "components": [{"type": "UiTestProbe"}]}]})json");
  e->step(frame);
  auto& button = comp<Button>(*e, "Pad/Walk");
  auto& calls = comp<UiTestProbe>(*e, "Manager").calls;
  button.setPressed(true);
  button.setPressed(true);
  EXPECT_EQ(calls, std::vector<std::string>{"take 1"});
  object(*e, "Pad").setActive(false);
  EXPECT_FALSE(button.pressed());
  EXPECT_EQ(calls, (std::vector<std::string>{"take 1", "take 0"}));

  object(*e, "Pad").setActive(true);
  button.interactable = false;
  button.setPressed(true);
  EXPECT_FALSE(button.pressed());
  // Still the two entries from before: showing the pad again does not restore the press, and the
  // refused press fires nothing.
  EXPECT_EQ(calls.size(), 2u);
}

// A canvas laid out for 800x600 shrinks evenly on a smaller screen and keeps its pixels on a
// larger one, anchored elements keeping to their edge, so that all of it stays on screen.
TEST(UiRectTest, CanvasWithAReferenceSizeScalesToFitTheScreen) {
  auto e = sceneFrom(R"json({"objects": [{"name": "Canvas",
    "components": [{"type": "Canvas", "referenceSize": [800, 600]}],
    "children": [{"name": "Corner", "components": [{"type": "UiRect", "anchorMin": [1, 0], "anchorMax": [1, 0],
      "pivot": [1, 0], "anchoredPosition": [-10, 10], "size": [200, 40]}]}]}]})json");
  // The expected scale is the smallest of width / 800, height / 600 and 1. For 400x600 that is
  // min(0.5, 1, 1) = 0.5, so the corner's x is 400 - 10 * 0.5 - 200 * 0.5 = 295.
  struct Case {
    const char* name;
    glm::vec2 screen;
    float scale;
    Rect expected;
  } cases[] = {
      {"the screen it was made for", {800, 600}, 1, {590, 10, 200, 40}},
      {"half the size", {400, 300}, 0.5f, {295, 5, 100, 20}},
      {"wider: the corner follows the right edge", {1600, 600}, 1, {1390, 10, 200, 40}},
      {"narrower than tall: the width decides", {400, 600}, 0.5f, {295, 5, 100, 20}},
  };
  // One engine serves all the cases, since only the screen argument differs between them.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GameObject& corner = object(*e, "Canvas/Corner");
    EXPECT_FLOAT_EQ(uiScale(corner, c.screen), c.scale);
    Rect r = screenRect(corner, c.screen);
    EXPECT_FLOAT_EQ(r.x, c.expected.x);
    EXPECT_FLOAT_EQ(r.y, c.expected.y);
    EXPECT_FLOAT_EQ(r.w, c.expected.w);
    EXPECT_FLOAT_EQ(r.h, c.expected.h);
  }
}

TEST(UiRectTest, ScreenRectFollowsNestedAnchors) {
  // Panel stretches over the canvas with 50 px and 25 px margins: {50, 25, 700, 550} on 800x600.
  const std::string panel = R"json({"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Panel", "components": [{"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1],
                                      "size": [-100, -50]}],
     "children": [{"name": "Plain", "children": [{"name": "Child", "components": [)json";
  // Expected values start from the panel's rectangle, because Plain has no UiRect and passes its
  // parent's area on. Top-right corner: the panel's right edge is 50 + 700 = 750, less 10 and the
  // width of 200 gives x = 540, and y = 25 + 10 = 35. Bottom bar: the lower edge is 25 + 550 =
  // 575, less 30 gives 545, and size 0 across stretched anchors keeps the full 700.
  struct Case {
    const char* name;
    std::string rect;
    glm::vec2 screen;
    Rect expected;
  };
  const std::vector<Case> cases = {
      {"centred by default", R"json({"type": "UiRect"})json", {800, 600}, {350, 250, 100, 100}},
      {"top-right corner",
       R"json({"type": "UiRect", "anchorMin": [1, 0], "anchorMax": [1, 0], "pivot": [1, 0],
               "anchoredPosition": [-10, 10], "size": [200, 40]})json",
       {800, 600},
       {540, 35, 200, 40}},
      {"bottom bar",
       R"json({"type": "UiRect", "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "size": [0, 30]})json",
       {800, 600},
       {50, 545, 700, 30}},
      {"bottom bar on a wider screen",
       R"json({"type": "UiRect", "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "size": [0, 30]})json",
       {1000, 600},
       {50, 545, 900, 30}},
      {"nested canvas covers the screen", R"json({"type": "Canvas"})json", {800, 600}, {0, 0, 800, 600}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The tail closes Child, Plain, Panel, Canvas and the outer object in turn, so it must change
    // along with the nesting in panel.
    auto e = sceneFrom(R"json({"objects": [)json" + panel + c.rect + "]}]}]}]}]}");
    Rect r = screenRect(object(*e, "Canvas/Panel/Plain/Child"), c.screen);
    EXPECT_FLOAT_EQ(r.x, c.expected.x);
    EXPECT_FLOAT_EQ(r.y, c.expected.y);
    EXPECT_FLOAT_EQ(r.w, c.expected.w);
    EXPECT_FLOAT_EQ(r.h, c.expected.h);
  }
  // The left and top edges belong to the rectangle and the right edge does not: x = 540 is inside,
  // but 540 + 200 = 740 is already outside. Two rectangles side by side thus never both contain a
  // point on their shared edge.
  Rect corner{540, 35, 200, 40};
  EXPECT_TRUE(corner.contains({540, 35}));
  EXPECT_TRUE(corner.contains({739.5f, 74.5f}));
  EXPECT_FALSE(corner.contains({740, 50}));
  EXPECT_FALSE(corner.contains({600, 34.9f}));
}

}  // namespace
}  // namespace wr
