#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "core/Handle.hpp"
#include "core/Registry.hpp"

namespace wr {

// Shared data that scenes refer to by name: materials, sprites, textures, sounds.
class Asset : public Node {
public:
  std::string name;
  virtual const char* kind() const = 0;
  // Reads the asset's own values; throws std::invalid_argument naming the field.
  virtual void load(const Json& j) = 0;
};

class Material : public Asset {
public:
  glm::vec4 color{1.0f};
  std::string texture;  // name of a built-in pattern the window draws, "" for flat colour
  const char* kind() const override { return "Material"; }
  void load(const Json& j) override;
};

class Sprite : public Asset {
public:
  glm::vec4 color{1.0f};
  std::string icon;  // built-in picture the window draws ("lock", "arrow", ...)
  // How the window dresses it: "flat" (a plain rectangle), "card" (a panel: rounded, shadowed,
  // opaque), "button" (rounded, a top-lit gradient and a shadow) or "round" (a disc button).
  std::string style = "flat";
  float corner = -1;  // px at the canvas's reference size; below 0: the style's own radius
  float dim = 0;      // 0..1: how much of the screen behind it is darkened (a modal panel's backdrop)
  const char* kind() const override { return "Sprite"; }
  void load(const Json& j) override;
};

// Pixels in memory, RGBA 8 bits each: promotion pictures arrive as these.
class Texture : public Asset {
public:
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  const char* kind() const override { return "Texture"; }
  void load(const Json& j) override;
};

class AudioClip : public Asset {
public:
  double length = 1.0;  // s
  std::string sound;    // what the sound output synthesises: "click", "couple", "music", ...
  const char* kind() const override { return "AudioClip"; }
  void load(const Json& j) override;
};

// Makes an asset of a kind named in a scene file, or null for an unknown kind.
std::unique_ptr<Asset> makeAsset(std::string_view kind);

}  // namespace wr
