/*
 * Fills materials, sprites, textures and audio clips from JSON. makeAsset picks the class for a
 * kind name, and the object's load then takes its fields through read. An absent key leaves the
 * member as it was, while a value of the wrong type throws std::invalid_argument.
 */
#include "core/Assets.hpp"

namespace wr {

namespace {
template <class T>
void read(const Json& j, const char* key, T& out) {
  auto it = j.find(key);
  if (it == j.end()) return;
  LoadContext none;
  if (!FieldTraits<T>::load(out, *it, none))
    throw std::invalid_argument(std::string("field `") + key + "` expects " + FieldTraits<T>::expects);
}
}  // namespace

void Material::load(const Json& j) {
  read(j, "color", color);
  read(j, "texture", texture);
}

void Sprite::load(const Json& j) {
  read(j, "color", color);
  read(j, "icon", icon);
  read(j, "style", style);
  read(j, "corner", corner);
  read(j, "dim", dim);
  // Checked after the fields are stored, so a sprite whose load throws here already holds the
  // refused style.
  if (style != "flat" && style != "card" && style != "button" && style != "round")
    throw std::invalid_argument("field `style` expects \"flat\", \"card\", \"button\" or \"round\", not \"" + style +
                                "\"");
  dim = glm::clamp(dim, 0.0f, 1.0f);
}

void Texture::load(const Json& j) {
  read(j, "width", width);
  read(j, "height", height);
  if (width < 0 || height < 0 || width > 4096 || height > 4096)
    throw std::invalid_argument("field `width`/`height` must be 0 to 4096");
  glm::vec4 fill{1.0f};
  read(j, "color", fill);
  pixels.assign(size_t(width) * height * 4, 0);
  // i % 4 runs through red, green, blue and alpha; a channel of 0.5 gives 127.5, which the cast
  // cuts to 127.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(glm::clamp(fill[i % 4], 0.0f, 1.0f) * 255.0f);
}

void AudioClip::load(const Json& j) {
  read(j, "length", length);
  read(j, "sound", sound);
}

// Kinds are compared exactly, case included, and a new asset class needs its own line here.
std::unique_ptr<Asset> makeAsset(std::string_view kind) {
  if (kind == "Material") return std::make_unique<Material>();
  if (kind == "Sprite") return std::make_unique<Sprite>();
  if (kind == "Texture") return std::make_unique<Texture>();
  if (kind == "AudioClip") return std::make_unique<AudioClip>();
  return nullptr;
}

}  // namespace wr
