#include "scene/UiHit.hpp"

#include <algorithm>

#include "core/Engine.hpp"
#include "physics/Pedal.hpp"
#include "scene/Ui.hpp"

namespace wr {

namespace {

bool canvasShows(const Canvas& c) { return c.enabled() && c.shown; }

// A canvas inside a hidden one is hidden with it.
bool insideHidden(const GameObject& o) {
  for (const GameObject* at = o.parent(); at; at = at->parent())
    if (const Canvas* c = at->getComponent<Canvas>(); c && !canvasShows(*c)) return true;
  return false;
}

}  // namespace

std::vector<Canvas*> drawnCanvases(const Engine& e) {
  std::vector<Handle<GameObject>> candidates;
  e.forEachObject([&](GameObject& o) {
    if (o.getComponent<Canvas>()) candidates.emplace_back(&o);
  });
  return drawnCanvases(candidates);
}

std::vector<Canvas*> drawnCanvases(const std::vector<Handle<GameObject>>& candidates) {
  std::vector<Canvas*> out;
  for (const Handle<GameObject>& h : candidates) {
    GameObject* o = h.get();
    if (!o || !o->activeInHierarchy()) continue;
    if (Canvas* c = o->getComponent<Canvas>(); c && canvasShows(*c) && !insideHidden(*o)) out.push_back(c);
  }
  std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) { return a->sortOrder < b->sortOrder; });
  return out;
}

namespace {

void collect(GameObject& o, std::vector<GameObject*>& out) {
  if (!o.activeInHierarchy()) return;
  out.push_back(&o);
  for (auto& child : o.children())
    if (!child->getComponent<Canvas>()) collect(*child, out);
}

// What a pointer lands on: something drawn, or a control, visible at all.
bool catchesPointers(const GameObject& o) {
  if (groupAlpha(o) <= 0.0f) return false;
  if (o.getComponent<Button>() || o.getComponent<Pedal>() || o.getComponent<Toggle>()) return true;
  if (const Image* i = o.getComponent<Image>(); i && i->enabled() && i->color.a > 0.0f) return true;
  if (const Picture* p = o.getComponent<Picture>(); p && p->enabled() && p->color.a > 0.0f) return true;
  return false;
}

// A modal panel's dimmed backdrop is part of it: pointers around its card land on it, not on
// the controls it dims.
bool hitAt(const GameObject& o, glm::vec2 px, glm::vec2 screenSize) {
  if (const Image* i = o.getComponent<Image>(); i && i->enabled() && i->sprite && i->sprite->dim > 0) return true;
  return screenRect(o, screenSize).contains(px);
}

}  // namespace

std::vector<GameObject*> canvasElements(const Canvas& c) {
  std::vector<GameObject*> out;
  collect(c.gameObject(), out);
  return out;
}

UiHit uiHitAt(const Engine& e, glm::vec2 px, glm::vec2 screenSize) {
  UiHit hit;
  auto canvases = drawnCanvases(e);
  // Top-most first: the last canvas drawn, and inside it the last element drawn.
  for (auto c = canvases.rbegin(); c != canvases.rend() && !hit.element; ++c) {
    auto elements = canvasElements(**c);
    for (auto el = elements.rbegin(); el != elements.rend(); ++el)
      if (catchesPointers(**el) && hitAt(**el, px, screenSize)) {
        hit.element = *el;
        break;
      }
  }
  // A press on a button's label or icon is a press on the button.
  for (GameObject* at = hit.element; at; at = at->parent()) {
    Button* b = at->getComponent<Button>();
    Pedal* p = at->getComponent<Pedal>();
    Toggle* t = at->getComponent<Toggle>();
    if (!b && !p && !t) continue;
    if (b && b->canInteract()) hit.button = b;
    if (p && p->isActiveAndEnabled() && groupsInteractable(*at)) hit.pedal = p;
    if (t && t->canInteract()) hit.toggle = t;
    break;
  }
  return hit;
}

UiHit uiKeyControl(const Engine& e, std::string_view key) {
  UiHit hit;
  if (key.empty()) return hit;
  auto canvases = drawnCanvases(e);
  for (auto c = canvases.rbegin(); c != canvases.rend(); ++c) {
    auto elements = canvasElements(**c);
    for (auto el = elements.rbegin(); el != elements.rend(); ++el) {
      if (groupAlpha(**el) <= 0.0f) continue;  // faded out: not there to be pressed
      Button* b = (*el)->getComponent<Button>();
      Toggle* t = (*el)->getComponent<Toggle>();
      if (b && b->key == key && b->canInteract()) hit.button = b;
      if (t && t->key == key && t->canInteract()) hit.toggle = t;
      if (hit.button || hit.toggle) {
        hit.element = *el;
        return hit;
      }
    }
  }
  return hit;
}

bool UiPointers::heldByOther(int id, const Held& h) const {
  for (auto& [other, o] : held_) {
    if (other == id) continue;
    if ((h.pedal && o.pedal == h.pedal) || (h.button && o.button == h.button)) return true;
  }
  return false;
}

bool UiPointers::change(Engine& e, int id, glm::vec2 px, bool down, glm::vec2 screenSize) {
  if (down) {
    // Still the same press, moving: a finger that lands beside the UI and slides onto a
    // control does not press it.
    if (auto it = held_.find(id); it != held_.end()) return it->second.taken;
    UiHit hit = uiHitAt(e, px, screenSize);
    Held h{hit.pedal, hit.button, hit.toggle, hit.element != nullptr};
    if (hit.pedal) hit.pedal->hold();
    if (hit.button) hit.button->setPressed(true);
    held_[id] = h;
    return h.taken;
  }
  auto it = held_.find(id);
  if (it == held_.end()) return false;
  Held h = it->second;
  held_.erase(it);
  if (!h.taken) return false;
  // Another finger on the same pedal or button keeps it down.
  bool kept = heldByOther(id, h);
  if (h.pedal && !kept) h.pedal->release();
  UiHit over = uiHitAt(e, px, screenSize);
  if (h.button) {
    if (!kept) h.button->setPressed(false);
    if (over.button == h.button.get()) h.button->click();
  }
  if (h.toggle && over.toggle == h.toggle.get()) h.toggle->toggle();
  return true;
}

void UiPointers::releaseAll() {
  for (auto& [id, h] : held_) {
    if (h.pedal) h.pedal->release();
    if (h.button) h.button->setPressed(false);
  }
  held_.clear();
}

}  // namespace wr
