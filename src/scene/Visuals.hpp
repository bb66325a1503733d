#pragma once
#include <string>

#include <glm/glm.hpp>

#include "core/Assets.hpp"
#include "core/Component.hpp"
#include "core/SharedName.hpp"

namespace wr {

// What the window draws for an object: a built-in mesh in a material. A disabled renderer
// hides the object without switching it off.
class MeshRenderer : public Component {
  WR_COMPONENT(MeshRenderer)
public:
  SharedName mesh = cube();  // built-in shape: "cube", "tile", "tractor", ...
  Handle<Material> material;

private:
  // A field's thousands of renderers start from one copy of the default, not a look-up each.
  static const SharedName& cube();
};

// A stream of particles (dust behind a plow, water from the tank). Plays while its object
// is active and enabled when playOnAwake is set, since the game shows effects by switching
// their objects on and off.
class ParticleEffect : public Component {
  WR_COMPONENT(ParticleEffect)
public:
  bool playOnAwake = true;
  float rate = 10.0f;  // particles per s
  glm::vec4 color{1.0f};

  bool isPlaying() const { return playing_; }
  void play();  // only while active and enabled
  void stop() { playing_ = false; }

  void onEnable() override;
  void onDisable() override { stop(); }

  void setIsPlayingField(bool);  // refuses

private:
  bool playing_ = false;
};

}  // namespace wr
