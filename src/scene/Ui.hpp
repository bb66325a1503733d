#pragma once
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "core/Assets.hpp"
#include "core/Component.hpp"

// The on-screen UI as data: rectangles, canvases, labels, buttons, images and toggles.
// Nothing here draws; the window reads these components, draws them and feeds clicks back.

namespace wr {

class GameObject;

// A pixel rectangle on screen: origin at the top left, y growing downward.
struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
  bool contains(glm::vec2 p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
};

// Where an element sits inside its parent's rect. Every coordinate runs like the screen's:
// (0, 0) is the top-left corner and y grows downward, so anchors (1, 0) are the top right.
class UiRect : public Component {
  WR_COMPONENT(UiRect)
public:
  glm::vec2 anchorMin{0.5f};         // 0..1 of the parent rect
  glm::vec2 anchorMax{0.5f};         // 0..1 of the parent rect
  glm::vec2 pivot{0.5f};             // 0..1 of this rect: the point that anchoredPosition places
  glm::vec2 anchoredPosition{0.0f};  // px from the anchors' reference point to the pivot
  glm::vec2 size{100.0f};            // px added to the anchors' span: the whole size when they meet
};

// The element's rect on a screen of screenSize pixels, worked out through its UiRect
// parents. A canvas covers the whole screen; an object without a UiRect takes its parent's.
Rect screenRect(const GameObject& o, glm::vec2 screenSize);

class Canvas : public Component {
  WR_COMPONENT(Canvas)
public:
  int sortOrder = 0;  // canvases with higher orders draw later, on top
  bool shown = true;
  // The screen size the canvas was laid out for. On any other screen it scales evenly, by as
  // much as lets all of it fit, and anchored elements keep to their edges. 0: pixels as they are.
  glm::vec2 referenceSize{0.0f};
};

// How many screen pixels one pixel of a layout made for `reference` takes on a screen of
// screenSize: as many as let all of it fit. 1 when either size is unknown.
float scaleToFit(glm::vec2 reference, glm::vec2 screenSize);
// The same for the element's canvas, by its referenceSize.
float uiScale(const GameObject& o, glm::vec2 screenSize);

// Fades and locks a whole branch of the UI at once.
class CanvasGroup : public Component {
  WR_COMPONENT(CanvasGroup)
public:
  bool interactable = true;
  float alpha() const { return alpha_; }
  void setAlpha(float a);  // kept within 0..1

private:
  float alpha_ = 1.0f;
};

// The product of the alphas of the enabled groups on o and above it: what the window draws with.
float groupAlpha(const GameObject& o);
// False when an enabled group on o or above it is not interactable.
bool groupsInteractable(const GameObject& o);

class Text : public Component {
  WR_COMPONENT(Text)
public:
  std::string text;
  float fontSize = 14.0f;  // px
  glm::vec4 color{1.0f};
  const std::string& alignment() const { return alignment_; }
  // "left", "center" or "right"; anything else throws std::invalid_argument.
  void setAlignment(std::string a);

  std::string getAlignment() const { return alignment_; }  // for the registry

private:
  std::string alignment_ = "left";
};

// One scene-wired call: an operation of a component type on a target object, as in
// {"target": "Manager", "call": "GameManager.btn_Pause"} or with "arg": 3.
struct ButtonBinding {
  Handle<GameObject> target;
  std::string targetPath;  // as the scene wrote it, for messages once the target is gone
  std::string component;
  std::string operation;
  std::optional<int> arg;
};

template <>
struct FieldTraits<ButtonBinding> {
  static constexpr const char* expects = "a binding {\"target\": PATH, \"call\": \"Type.operation\", \"arg\": N}";
  static bool load(ButtonBinding& b, const Json& j, LoadContext& ctx);
  static void text(const ButtonBinding& b, std::string& out);
};

// Calls each binding's operation for the component `source` (a button, a toggle). A value
// goes to operations that take an integer when the binding has no arg of its own. Failures are
// logged, one line each, and the remaining bindings still run.
void runBindings(Component& source, const char* event, const std::vector<ButtonBinding>& bindings,
                 std::optional<int> value = std::nullopt);

class Button : public Component {
  WR_COMPONENT(Button)
public:
  bool interactable = true;
  std::string key;  // the keyboard key that presses it while it shows ("space", "e", "p"; "" none)
  std::vector<ButtonBinding> onClick;
  std::vector<ButtonBinding> onDown;  // when a pointer starts holding the button
  std::vector<ButtonBinding> onUp;    // when it lets go, or the button goes away while held

  // Active, enabled, interactable and not locked by a canvas group.
  bool canInteract() const;
  // Runs onClick if the button can be used now; false if it could not. A value goes to the
  // bindings whose operation takes an integer and that have no arg of their own.
  bool click(std::optional<int> value = std::nullopt);
  void clickOp() { click(); }

  // Set by the window while a pointer holds the button; a button that cannot be used is not pressed.
  bool pressed() const { return pressed_; }
  void setPressed(bool on);

  void awake() override { live_ = true; }
  void onDisable() override;

private:
  bool pressed_ = false;
  bool live_ = false;  // values loaded with the scene fire nothing
};

class Image : public Component {
  WR_COMPONENT(Image)
public:
  Handle<Sprite> sprite;
  glm::vec4 color{1.0f};
  std::string fillMethod = "horizontal";  // how the window cuts the image: "horizontal", "vertical", "radial"
  float fillAmount() const { return fillAmount_; }
  // One of the three above; anything else throws std::invalid_argument.
  void setFillMethod(std::string m);
  std::string getFillMethod() const { return fillMethod; }  // for the registry
  void setFillAmount(float f);                              // kept within 0..1

private:
  float fillAmount_ = 1.0f;
};

// A texture drawn as it is: pictures downloaded or made at run time.
class Picture : public Component {
  WR_COMPONENT(Picture)
public:
  Handle<Texture> texture;
  glm::vec4 color{1.0f};
};

class Toggle : public Component {
  WR_COMPONENT(Toggle)
public:
  std::string key;  // the keyboard key that flips it while it shows ("" none)
  bool interactable = true;
  // Called when isOn changes; operations that take an integer get 1 for on, 0 for off.
  std::vector<ButtonBinding> onValueChanged;

  bool isOn() const { return isOn_; }
  void setIsOn(bool on);
  bool canInteract() const;
  // The player's flip: only when the toggle can be used.
  void toggle();

  void awake() override { live_ = true; }

private:
  bool isOn_ = false;
  bool live_ = false;  // the scene's starting value fires nothing
};

}  // namespace wr
