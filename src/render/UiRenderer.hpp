#pragma once
#include <memory>

#include <glm/vec2.hpp>

namespace wr {

class Engine;
struct CameraView;

// Draws the UI model over the 3D world and turns pointer and touch changes into the
// player's controls (pedals, buttons, toggles). It reads the object model; it changes game
// state only the way a player's finger would.
class UiRenderer {
public:
  explicit UiRenderer(Engine& engine);
  bool init();  // after the GL context exists
  // After the 3D pass; GL state: viewport set, depth test off, blend on.
  void draw(int width, int height, const CameraView& view);
  // A pointer or touch state change; true if a UI element took it.
  bool pointer(int id, glm::vec2 px, bool down, int width, int height);
  void releaseAll();  // every pointer lets go (the window lost focus)
  // The last frame's draw calls, and how many textures they drew with.
  int drawCalls() const;
  int texturesUsed() const;
  ~UiRenderer();

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace wr
