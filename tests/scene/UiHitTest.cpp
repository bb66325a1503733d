#include "scene/UiHit.hpp"

#include <gtest/gtest.h>

#include "physics/Pedal.hpp"
#include "scene/Ui.hpp"
#include "support/SceneFixture.hpp"

namespace wr {
namespace {

constexpr double frame = 1.0 / 60;
const glm::vec2 screen{800, 600};

// Counts the clicks and flips that the controls send it.
class UiHitProbe : public Component {
  WR_COMPONENT(UiHitProbe)
public:
  int clicks = 0;
  int flips = 0;
  void click() { ++clicks; }
  void flip() { ++flips; }
};

WR_REGISTER(UiHitProbe, t) {
  t.op("click", &UiHitProbe::click);
  t.op("flip", &UiHitProbe::flip);
}

// Rects by their top-left corner inside the parent and their size, in pixels.
std::string rect(int x, int y, int w, int h) {
  return R"({"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "anchoredPosition": [)" +
         std::to_string(x) + ", " + std::to_string(y) + R"(], "size": [)" + std::to_string(w) + ", " +
         std::to_string(h) + "]}";
}

// Top canvas (sortOrder 5) written first, so that drawing order is not file order.
const std::string scene = R"({"objects": [
  {"name": "Top", "components": [{"type": "Canvas", "sortOrder": 5}], "children": [
    {"name": "Popup", "components": [)" +
                          rect(300, 0, 200, 100) + R"(, {"type": "Image"}]},
    {"name": "Faded", "components": [)" +
                          rect(0, 500, 100, 100) + R"(, {"type": "CanvasGroup", "alpha": 0}], "children": [
      {"name": "Ghost", "components": [)" +
                          rect(0, 0, 100, 100) + R"(, {"type": "Button"}]}]},
    {"name": "Off", "active": false, "components": [)" +
                          rect(0, 0, 100, 100) + R"(, {"type": "Image"}]}]},
  {"name": "Hud", "components": [{"type": "Canvas"}], "children": [
    {"name": "Gas", "components": [)" +
                          rect(600, 400, 100, 100) + R"(, {"type": "Pedal"}, {"type": "Image"}]},
    {"name": "Left", "components": [)" +
                          rect(0, 400, 100, 100) + R"(, {"type": "Pedal"}]},
    {"name": "Pause", "components": [)" +
                          rect(0, 0, 100, 100) + R"(,
       {"type": "Button", "onClick": [{"target": "Probe", "call": "UiHitProbe.click"}]}], "children": [
      {"name": "Icon", "components": [)" +
                          rect(25, 25, 50, 50) + R"(, {"type": "Image"}]}]},
    {"name": "Sound", "components": [)" +
                          rect(150, 0, 100, 100) + R"(,
       {"type": "Toggle", "onValueChanged": [{"target": "Probe", "call": "UiHitProbe.flip"}]}]},
    {"name": "Under", "components": [)" +
                          rect(300, 0, 100, 100) + R"(, {"type": "Button"}]},
    {"name": "Locked", "components": [)" +
                          rect(0, 200, 100, 100) + R"(, {"type": "CanvasGroup", "interactable": false}], "children": [
      {"name": "Dead", "components": [)" +
                          rect(0, 0, 100, 100) + R"(, {"type": "Button"}]}]},
    {"name": "Hidden", "components": [{"type": "Canvas", "sortOrder": 9, "shown": false}], "children": [
      {"name": "Cover", "components": [)" +
                          rect(600, 400, 100, 100) + R"(, {"type": "Image"}]},
      {"name": "Inner", "components": [{"type": "Canvas", "sortOrder": 10}], "children": [
        {"name": "InnerCover", "components": [)" +
                          rect(600, 400, 100, 100) + R"(, {"type": "Image"}]}]}]},
    {"name": "Label", "components": [)" +
                          rect(0, 300, 100, 50) + R"(, {"type": "Text", "text": "hi"}]}]},
  {"name": "Probe", "components": [{"type": "UiHitProbe"}]}]})";

class UiHitTest : public SceneFixture {
protected:
  void SetUp() override {
    load(scene);
    engine.step(frame);
  }
  std::string hitName(glm::vec2 px) {
    UiHit h = uiHitAt(engine, px, screen);
    return h.element ? h.element->name() : "";
  }
  UiHitProbe& probe() { return *at("Probe").getComponent<UiHitProbe>(); }
  Pedal& pedal(const char* path) { return *at(path).getComponent<Pedal>(); }

  UiPointers pointers;
};

TEST_F(UiHitTest, FindsTheTopMostElementThatCatchesPointers) {
  struct Case {
    glm::vec2 px;
    std::string element;
  } cases[] = {
      {{650, 450}, "Gas"},                        // the hidden canvas above it, and the one inside that, do not count
      {{350, 50}, "Popup"},                       // the higher canvas wins though it comes first in the file
      {{450, 50}, "Popup"}, {{10, 10}, "Pause"},  // the inactive image above it does not count
      {{50, 50}, "Icon"},                         // the child is drawn after its parent
      {{50, 550}, ""},                            // a fully transparent group catches nothing
      {{50, 320}, ""},                            // labels let pointers through
      {{700, 450}, ""},                           // the right edge is outside
      {{400, 300}, ""},
  };
  for (auto& c : cases) EXPECT_EQ(hitName(c.px), c.element) << c.px.x << "," << c.px.y;
}

TEST_F(UiHitTest, ControlIsTheElementsOrItsParentsWhenUsable) {
  EXPECT_EQ(uiHitAt(engine, {50, 50}, screen).button, at("Hud/Pause").getComponent<Button>());
  EXPECT_EQ(uiHitAt(engine, {650, 450}, screen).pedal, &pedal("Hud/Gas"));
  UiHit locked = uiHitAt(engine, {50, 250}, screen);
  EXPECT_EQ(locked.element, &at("Hud/Locked/Dead"));
  EXPECT_EQ(locked.button, nullptr);
  EXPECT_EQ(uiHitAt(engine, {350, 50}, screen).button, nullptr);  // the popup covers the button under it
}

TEST_F(UiHitTest, OneFingerHoldsThePedalWhileAnotherSteers) {
  EXPECT_TRUE(pointers.change(engine, 1, {650, 450}, true, screen));
  EXPECT_TRUE(pointers.change(engine, 2, {50, 450}, true, screen));
  EXPECT_TRUE(pedal("Hud/Gas").held());
  EXPECT_TRUE(pedal("Hud/Left").held());
  pointers.change(engine, 2, {50, 450}, false, screen);
  EXPECT_FALSE(pedal("Hud/Left").held());
  EXPECT_TRUE(pedal("Hud/Gas").held());
  for (int i = 0; i < 60; ++i) engine.step(frame);
  EXPECT_FLOAT_EQ(pedal("Hud/Gas").amount(), 1.0f);
  // The gas finger slid off the pedal: it still holds it until it lifts.
  pointers.change(engine, 1, {400, 300}, false, screen);
  EXPECT_FALSE(pedal("Hud/Gas").held());
  EXPECT_EQ(pointers.held(), 0u);
}

TEST_F(UiHitTest, APedalTwoFingersHoldStaysHeldUntilBothLift) {
  pointers.change(engine, 1, {610, 410}, true, screen);
  pointers.change(engine, 2, {690, 490}, true, screen);
  pointers.change(engine, 1, {610, 410}, false, screen);
  EXPECT_TRUE(pedal("Hud/Gas").held());
  pointers.change(engine, 2, {690, 490}, false, screen);
  EXPECT_FALSE(pedal("Hud/Gas").held());
}

TEST_F(UiHitTest, ButtonsAndTogglesActOnReleaseOverThem) {
  Button& pause = *at("Hud/Pause").getComponent<Button>();
  Toggle& sound = *at("Hud/Sound").getComponent<Toggle>();
  pointers.change(engine, 0, {50, 50}, true, screen);
  EXPECT_TRUE(pause.pressed());
  EXPECT_EQ(probe().clicks, 0);
  pointers.change(engine, 0, {60, 60}, false, screen);
  EXPECT_FALSE(pause.pressed());
  EXPECT_EQ(probe().clicks, 1);
  // Pressed, then dragged away before letting go: no click.
  pointers.change(engine, 0, {50, 50}, true, screen);
  pointers.change(engine, 0, {500, 500}, false, screen);
  EXPECT_FALSE(pause.pressed());
  EXPECT_EQ(probe().clicks, 1);

  pointers.change(engine, 0, {200, 50}, true, screen);
  EXPECT_FALSE(sound.isOn());
  pointers.change(engine, 0, {200, 50}, false, screen);
  EXPECT_TRUE(sound.isOn());
  pointers.change(engine, 0, {200, 50}, true, screen);
  pointers.change(engine, 0, {500, 500}, false, screen);
  EXPECT_TRUE(sound.isOn());
  EXPECT_EQ(probe().flips, 1);
}

TEST_F(UiHitTest, PointersOffTheUiAreNotTaken) {
  EXPECT_FALSE(pointers.change(engine, 0, {400, 300}, true, screen));
  EXPECT_FALSE(pointers.change(engine, 0, {400, 300}, false, screen));
  EXPECT_FALSE(pointers.change(engine, 3, {50, 50}, false, screen));  // a release never pressed
  EXPECT_TRUE(pointers.change(engine, 0, {50, 250}, true, screen));   // a locked button still covers
  // Down beside the UI, then dragged onto the gas pedal: the drag does not press it.
  EXPECT_FALSE(pointers.change(engine, 1, {400, 300}, true, screen));
  EXPECT_FALSE(pointers.change(engine, 1, {650, 450}, true, screen));
  EXPECT_FALSE(pedal("Hud/Gas").held());
  EXPECT_FALSE(pointers.change(engine, 1, {650, 450}, false, screen));
  EXPECT_FALSE(at("Hud/Locked/Dead").getComponent<Button>()->pressed());
}

TEST_F(UiHitTest, AHeldControlThatGoesAwayIsLetGo) {
  pointers.change(engine, 0, {50, 50}, true, screen);
  pointers.change(engine, 1, {650, 450}, true, screen);
  engine.destroy(at("Hud/Gas"));
  at("Hud/Pause").setActive(false);
  engine.step(frame);
  pointers.change(engine, 0, {50, 50}, false, screen);
  pointers.change(engine, 1, {650, 450}, false, screen);
  EXPECT_EQ(probe().clicks, 0);
  EXPECT_EQ(pointers.held(), 0u);
}

// A key works the top-most usable control bound to it: the pause panel's Resume once the
// panel covers the HUD's Pause, and never a control that is faded out or locked.
class UiModalTest : public SceneFixture {};

// A panel whose sprite dims the screen behind it keeps the pointers off what it dims, around
// its card as well as on it; its own controls still take them.
TEST_F(UiModalTest, AModalPanelsBackdropTakesThePointersAroundItsCard) {
  load(R"({"assets": {"Modal": {"kind": "Sprite", "style": "card", "dim": 0.4}},
    "objects": [{"name": "Ui", "components": [{"type": "Canvas"}], "children": [
    {"name": "Pause", "components": [)" +
       rect(0, 0, 100, 100) + R"(, {"type": "Button"}]},
    {"name": "Panel", "components": [)" +
       rect(200, 200, 400, 200) + R"(, {"type": "Image", "sprite": "Modal"}], "children": [
      {"name": "Close", "components": [)" +
       rect(10, 10, 100, 50) + R"(, {"type": "Button"}]}]}]}]})");
  engine.step(frame);
  const Button* close = at("Ui/Panel/Close").getComponent<Button>();
  struct Case {
    glm::vec2 px;
    const char* element;
    const Button* button;
  } cases[] = {
      {{50, 50}, "Panel", nullptr},  // the button the backdrop dims
      {{700, 550}, "Panel", nullptr},
      {{300, 300}, "Panel", nullptr},
      {{220, 220}, "Close", close},
  };
  for (auto& c : cases) {
    UiHit h = uiHitAt(engine, c.px, screen);
    EXPECT_EQ(h.element ? h.element->name() : "", c.element) << c.px.x << "," << c.px.y;
    EXPECT_EQ(h.button, c.button) << c.px.x << "," << c.px.y;
  }
  at("Ui/Panel").setActive(false);
  EXPECT_EQ(uiHitAt(engine, {50, 50}, screen).button, at("Ui/Pause").getComponent<Button>());
}

class UiKeyTest : public SceneFixture {};

TEST_F(UiKeyTest, KeyWorksTheTopMostUsableControlBoundToIt) {
  load(R"({"objects": [{"name": "Ui", "components": [{"type": "Canvas"}], "children": [
    {"name": "Pause", "components": [{"type": "Button", "key": "p"}]},
    {"name": "Work", "components": [{"type": "Toggle", "key": "space"}]},
    {"name": "Faded", "components": [{"type": "CanvasGroup", "alpha": 0}], "children": [
      {"name": "Ghost", "components": [{"type": "Button", "key": "e"}]}]},
    {"name": "Locked", "components": [{"type": "CanvasGroup", "interactable": false}], "children": [
      {"name": "Dead", "components": [{"type": "Button", "key": "e"}]}]},
    {"name": "Paused", "active": false, "children": [
      {"name": "Resume", "components": [{"type": "Button", "key": "p"}]}]}]}]})");
  engine.step(frame);
  auto bound = [&](std::string_view key) {
    UiHit h = uiKeyControl(engine, key);
    return h.element ? h.element->name() : "";
  };
  struct Case {
    const char* key;
    bool panelShown;
    const char* control;
  } cases[] = {
      {"p", false, "Pause"}, {"p", true, "Resume"}, {"space", false, "Work"},
      {"e", false, ""},      {"x", false, ""},      {"", false, ""},
  };
  for (const Case& c : cases) {
    at("Ui/Paused").setActive(c.panelShown);
    EXPECT_EQ(bound(c.key), c.control) << "key `" << c.key << "`, panel " << (c.panelShown ? "shown" : "hidden");
  }
  EXPECT_EQ(uiKeyControl(engine, "space").toggle, at("Ui/Work").getComponent<Toggle>());
}

}  // namespace
}  // namespace wr
