/*
 * Lays out UI elements, fades and locks branches, and runs the calls that buttons and toggles are
 * wired to. Layout, scale, alpha and locking are worked out afresh on each call by walking up the
 * parents, so nothing is cached. A binding is checked against the type registry while it loads,
 * finds its target through the load context, and is carried out by runBindings when a control is
 * used. State changes of Button and Toggle reach their bindings only once awake has set live_.
 */
#include "scene/Ui.hpp"

#include <cmath>

#include "core/Engine.hpp"

namespace wr {

namespace {
float unit(float v) { return std::isnan(v) ? 0.0f : glm::clamp(v, 0.0f, 1.0f); }
}  // namespace

// ---- layout

WR_REGISTER(UiRect, t) {
  t.field("anchorMin", &UiRect::anchorMin, "0..1 of the parent");
  t.field("anchorMax", &UiRect::anchorMax, "0..1 of the parent");
  t.field("pivot", &UiRect::pivot, "0..1 of the rect");
  t.field("anchoredPosition", &UiRect::anchoredPosition, "px");
  t.field("size", &UiRect::size, "px");
}

float scaleToFit(glm::vec2 reference, glm::vec2 screenSize) {
  // Keeps the divisions below, and screenRect's division by the result, away from zero.
  if (reference.x <= 0 || reference.y <= 0 || screenSize.x <= 0 || screenSize.y <= 0) return 1.0f;
  // The smaller ratio wins, so neither axis overflows: a 1000x500 layout on a 2000x1500 screen
  // gets min(2, 3) = 2 and has height to spare.
  return std::min(screenSize.x / reference.x, screenSize.y / reference.y);
}

// The nearest canvas at or above the object decides: a nested canvas without a referenceSize gives
// 1 even inside one that scales.
float uiScale(const GameObject& o, glm::vec2 screenSize) {
  for (const GameObject* at = &o; at; at = at->parent())
    if (const Canvas* c = at->getComponent<Canvas>()) return scaleToFit(c->referenceSize, screenSize);
  return 1.0f;
}

namespace {

// The element's rect in its canvas's own pixels, on a screen of that many of them.
Rect layoutRect(const GameObject& o, glm::vec2 canvasSize) {
  const Rect screen{0.0f, 0.0f, canvasSize.x, canvasSize.y};
  // Ends the recursion: a UiRect on the canvas's own object, and whatever lies above it, has no
  // effect.
  if (o.getComponent<Canvas>()) return screen;
  Rect parent = o.parent() ? layoutRect(*o.parent(), canvasSize) : screen;
  const UiRect* r = o.getComponent<UiRect>();
  if (!r) return parent;
  glm::vec2 origin{parent.x, parent.y}, extent{parent.w, parent.h};
  // Example: in an 800x600 parent at the origin, both anchors (1, 0), pivot (1, 0),
  // anchoredPosition (-10, 10) and size (100, 40) give lo = hi = (800, 0), pivotAt = (790, 10) and
  // corner = (690, 10).
  glm::vec2 lo = origin + r->anchorMin * extent;
  glm::vec2 hi = origin + r->anchorMax * extent;
  // With anchors 0 and 1 the span is the parent's, so a size of -20 leaves 780 of 800 px: a margin
  // of 10 on each side when the pivot is 0.5.
  glm::vec2 size = (hi - lo) + r->size;
  glm::vec2 pivotAt = lo + r->pivot * (hi - lo) + r->anchoredPosition;
  glm::vec2 corner = pivotAt - r->pivot * size;
  return {corner.x, corner.y, size.x, size.y};
}

}  // namespace

Rect screenRect(const GameObject& o, glm::vec2 screenSize) {
  float s = uiScale(o, screenSize);
  // Layout works in canvas pixels: 2000x1500 at scale 2 is laid out as 1000x750 and multiplied
  // back, so anchored elements still meet the real screen edges.
  Rect r = layoutRect(o, screenSize / s);
  return {r.x * s, r.y * s, r.w * s, r.h * s};
}

WR_REGISTER(Canvas, t) {
  t.field("sortOrder", &Canvas::sortOrder, "drawing order");
  t.field("shown", &Canvas::shown);
  t.field("referenceSize", &Canvas::referenceSize, "px");
}

WR_REGISTER(CanvasGroup, t) {
  t.property("alpha", &CanvasGroup::alpha, &CanvasGroup::setAlpha, "0..1");
  t.field("interactable", &CanvasGroup::interactable);
}

void CanvasGroup::setAlpha(float a) { alpha_ = unit(a); }

// The walk passes canvases on its way to the root, so a group above a nested canvas fades it too.
// Nested groups of 0.5 and 0.5 give 0.25.
float groupAlpha(const GameObject& o) {
  float alpha = 1.0f;
  for (const GameObject* at = &o; at; at = at->parent())
    for (CanvasGroup* g : at->getComponents<CanvasGroup>())
      if (g->enabled()) alpha *= g->alpha();
  return alpha;
}

// One locked group is enough: an interactable group further down cannot unlock its branch.
bool groupsInteractable(const GameObject& o) {
  for (const GameObject* at = &o; at; at = at->parent())
    for (CanvasGroup* g : at->getComponents<CanvasGroup>())
      if (g->enabled() && !g->interactable) return false;
  return true;
}

// ---- labels and pictures

WR_REGISTER(Text, t) {
  t.field("text", &Text::text);
  t.field("fontSize", &Text::fontSize, "px");
  t.field("color", &Text::color, "rgba 0..1");
  t.property("alignment", &Text::getAlignment, &Text::setAlignment, "left, center or right");
}

namespace {
// A word field that takes one of a few words, refused with the words it takes.
std::string oneOf(std::string word, std::initializer_list<const char*> words) {
  std::string list;
  size_t i = 0;
  for (const char* w : words) {
    if (word == w) return word;
    // Grows while the words are compared, so it is complete once none has matched: "left",
    // "center" or "right".
    list += std::string(i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + "\"" + w + "\"";
    ++i;
  }
  throw std::invalid_argument("expects " + list + ", not `" + word + "`");
}
}  // namespace

// oneOf throws before the assignment, so a refused word leaves the old alignment in place.
void Text::setAlignment(std::string a) { alignment_ = oneOf(std::move(a), {"left", "center", "right"}); }

WR_REGISTER(Image, t) {
  t.field("sprite", &Image::sprite);
  t.field("color", &Image::color, "rgba 0..1");
  t.property("fillAmount", &Image::fillAmount, &Image::setFillAmount, "0..1");
  t.property("fillMethod", &Image::getFillMethod, &Image::setFillMethod, "horizontal, vertical or radial");
}

void Image::setFillAmount(float f) { fillAmount_ = unit(f); }
void Image::setFillMethod(std::string m) { fillMethod = oneOf(std::move(m), {"horizontal", "vertical", "radial"}); }

WR_REGISTER(Picture, t) {
  t.field("texture", &Picture::texture);
  t.field("color", &Picture::color, "rgba 0..1");
}

// ---- bindings

bool FieldTraits<ButtonBinding>::load(ButtonBinding& b, const Json& j, LoadContext& ctx) {
  if (!j.is_object()) return false;
  // Refuses a misspelt optional key such as `args`, which would otherwise be dropped silently.
  for (auto& [k, v] : j.items())
    if (k != "target" && k != "call" && k != "arg")
      throw std::invalid_argument("binding has an unknown key `" + k + "` (it takes target, call and arg)");
  auto target = j.find("target");
  if (target == j.end() || !target->is_string())
    throw std::invalid_argument("binding needs a `target`: the path of an object");
  auto call = j.find("call");
  if (call == j.end() || !call->is_string()) throw std::invalid_argument("binding needs a `call`: \"Type.operation\"");
  std::string text = call->get<std::string>();
  size_t dot = text.find('.');
  // Both sides of the first dot must hold text, so ".click" and "Button." are refused.
  if (dot == std::string::npos || dot == 0 || dot + 1 == text.size())
    throw std::invalid_argument("binding `call` expects \"Type.operation\", not `" + text + "`");

  // A misspelt call is a fault of the scene file, so it fails the load rather than the click.
  ButtonBinding out;
  out.component = text.substr(0, dot);
  out.operation = text.substr(dot + 1);
  const TypeInfo* type = Registry::global().find(out.component);
  if (!type) throw std::invalid_argument("binding calls `" + text + "`: no component type `" + out.component + "`");
  const OperationInfo* op = type->operation(out.operation);
  if (!op) throw std::invalid_argument("binding calls `" + text + "`: " + out.component + " has no such operation");
  // An explicit null counts as no arg, which leaves room for the value that runBindings may pass
  // on.
  if (auto arg = j.find("arg"); arg != j.end() && !arg->is_null()) {
    if (!arg->is_number_integer()) throw std::invalid_argument("binding `arg` expects an integer");
    if (!op->takesInt) throw std::invalid_argument("binding calls `" + text + "`, which takes no argument");
    out.arg = arg->get<int>();
  }
  out.targetPath = target->get<std::string>();
  // Moved only after the checks above, so a binding that fails one of them leaves b as it was.
  b = std::move(out);

  // Targets resolve once the whole scene exists, so a binding may name an object further
  // down the file or an inactive one. The lookup is copied: the context does not outlive the load.
  Handle<GameObject>* slot = &b.target;
  // The path is copied too, but slot points into b itself: b must stay at its address until the
  // resolver has run.
  auto resolve = [slot, ref = b.targetPath, find = ctx.object]() -> std::string {
    GameObject* o = find ? find(ref) : nullptr;
    if (!o) return "no object at path `" + ref + "`";
    *slot = o;
    return "";
  };
  // A deferred resolver hands its error back as a string; without a queue it runs here and the
  // error is thrown.
  if (ctx.later) {
    ctx.later(std::move(resolve));
  } else if (std::string err = resolve(); !err.empty()) {
    throw std::invalid_argument(err);
  }
  return true;
}

void FieldTraits<ButtonBinding>::text(const ButtonBinding& b, std::string& out) {
  GameObject* o = b.target.get();
  // A living target shows its present path, a lost one the path the scene gave.
  out += o ? o->path() : b.targetPath.empty() ? "null" : b.targetPath;
  out += ' ';
  out += b.component + "." + b.operation;
  if (b.arg) out += " " + std::to_string(*b.arg);
}

void runBindings(Component& source, const char* event, const std::vector<ButtonBinding>& bindings,
                 std::optional<int> value) {
  // A call may change the list or end the source (a scene load), so work from copies.
  Engine& engine = source.engine();
  // Built before the calls, since the source may be gone by the time a message needs it.
  const std::string where = source.path() + " " + event + ": ";
  const std::vector<ButtonBinding> calls = bindings;
  for (const ButtonBinding& b : calls) {
    // Looked up anew for each call, because an earlier one may have destroyed the target.
    GameObject* target = b.target.get();
    if (!target) {
      engine.log().write(where +
                         (b.targetPath.empty() ? "a binding has no target" : "target `" + b.targetPath + "` is gone"));
      continue;
    }
    const TypeInfo* type = Registry::global().find(b.component);
    Component* comp = type ? target->componentByType(b.component) : nullptr;
    // Covers an unknown type as well, so type is not null below this check.
    if (!comp) {
      engine.log().write(where + "object `" + target->path() + "` has no component " + b.component + " to call " +
                         b.operation + " on");
      continue;
    }
    std::optional<int> arg = b.arg;
    // The binding's own arg wins: with arg 3 a toggle still passes 3, without one it passes 1 or
    // 0, and an operation that takes no integer gets nothing.
    if (!arg && value)
      if (const OperationInfo* op = type->operation(b.operation); op && op->takesInt) arg = value;
    std::string err;
    engine.guarded(*comp, event, [&] { err = type->call(*comp, b.operation, arg); });
    if (!err.empty()) engine.log().write(where + err);
  }
}

// ---- controls

namespace {
bool usable(const Component& c, bool interactable) {
  return interactable && c.isActiveAndEnabled() && groupsInteractable(c.gameObject());
}
}  // namespace

WR_REGISTER(Button, t) {
  t.field("interactable", &Button::interactable);
  t.field("key", &Button::key);
  t.field("onClick", &Button::onClick);
  t.field("onDown", &Button::onDown);
  t.field("onUp", &Button::onUp);
  t.property("pressed", &Button::pressed, &Button::setPressed, "held by a pointer");
  t.op("click", &Button::clickOp);
}

bool Button::canInteract() const { return usable(*this, interactable); }

// True means the button was usable, not that its bindings succeeded; their failures only reach the
// log.
bool Button::click(std::optional<int> value) {
  if (!canInteract()) return false;
  runBindings(*this, "onClick", onClick, value);
  return true;
}

void Button::setPressed(bool on) {
  // Only pressing needs a usable button. Letting go is accepted even after it was locked or
  // disabled, so onUp can still follow onDown.
  if (on == pressed_ || (on && !canInteract())) return;
  // Stored before the bindings run, so one that sets the same state again returns at once.
  pressed_ = on;
  if (live_) runBindings(*this, on ? "onDown" : "onUp", on ? onDown : onUp);
}

// A held button that goes away lets go, so that whatever it was driving stops.
void Button::onDisable() { setPressed(false); }

WR_REGISTER(Toggle, t) {
  t.property("isOn", &Toggle::isOn, &Toggle::setIsOn);
  t.field("interactable", &Toggle::interactable);
  t.field("key", &Toggle::key);
  t.field("onValueChanged", &Toggle::onValueChanged);
  t.op("toggle", &Toggle::toggle);
}

bool Toggle::canInteract() const { return usable(*this, interactable); }

// Does not ask canInteract, so code can set a locked toggle; the player's flip goes through
// toggle.
void Toggle::setIsOn(bool on) {
  if (on == isOn_) return;
  // Set first, so bindings that read isOn see the new value.
  isOn_ = on;
  if (live_) runBindings(*this, "onValueChanged", onValueChanged, on ? 1 : 0);
}

void Toggle::toggle() {
  if (canInteract()) setIsOn(!isOn_);
}

}  // namespace wr
