#pragma once
#include <map>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "core/Handle.hpp"

// Which UI element is under a pixel, and what a pointer does to the player's controls.
// No drawing here: the window draws and passes pointer changes in, tests call it directly.

namespace wr {

class Button;
class Canvas;
class Engine;
class GameObject;
class Pedal;
class Toggle;

// The canvases that draw this frame (shown, on an active object, not inside a hidden canvas),
// lowest sortOrder first and in scene order among equal orders: later ones draw on top.
std::vector<Canvas*> drawnCanvases(const Engine& e);
// The same among the given objects, in scene order: those that may hold a canvas.
std::vector<Canvas*> drawnCanvases(const std::vector<Handle<GameObject>>& candidates);

// The objects a canvas draws, parents before children, in scene order: the canvas's own
// object first. Inactive branches and nested canvases (they draw on their own) are left out.
std::vector<GameObject*> canvasElements(const Canvas& c);

struct UiHit {
  GameObject* element = nullptr;  // the top-most element under the pixel; null if none
  // The control that takes the pointer: the element's or its nearest parent's, if usable now.
  Button* button = nullptr;
  Pedal* pedal = nullptr;
  Toggle* toggle = nullptr;
};

// The top-most element under px on a screen of screenSize pixels. Images, pictures and
// controls catch pointers; fully transparent branches do not.
UiHit uiHitAt(const Engine& e, glm::vec2 px, glm::vec2 screenSize);

// The usable control that a key stands for (its `key`), the top-most one as a pointer would
// find it: on a panel over the HUD, the panel's control and not the one hidden under it.
UiHit uiKeyControl(const Engine& e, std::string_view key);

// Follows each pointer (mouse or finger, by id) from press to release, so several fingers
// can hold several controls at once: a pedal is held until its pointer lifts, a button is
// pressed while held and clicks when released over it, a toggle flips when released over it.
class UiPointers {
public:
  // A pointer went down or up at px; true if a UI element took it.
  bool change(Engine& e, int id, glm::vec2 px, bool down, glm::vec2 screenSize);
  // Lets every control go (the window lost focus).
  void releaseAll();
  size_t held() const { return held_.size(); }  // pointers down, on the UI or not

private:
  struct Held {
    Handle<Pedal> pedal;
    Handle<Button> button;
    Handle<Toggle> toggle;
    bool taken = false;  // it went down on the UI
  };
  bool heldByOther(int id, const Held& h) const;

  std::map<int, Held> held_;
};

}  // namespace wr
