/*
 * Exposes the mesh and particle components to scenes and keeps the particle effect's playing flag
 * in step with its object being enabled.
 */
#include "scene/Visuals.hpp"

namespace wr {

WR_REGISTER(MeshRenderer, t) {
  t.field("mesh", &MeshRenderer::mesh, "built-in shape");
  t.field("material", &MeshRenderer::material);
}

const SharedName& MeshRenderer::cube() {
  static const SharedName* name = new SharedName("cube");  // never freed: renderers may die at exit
  return *name;
}

WR_REGISTER(ParticleEffect, t) {
  t.field("playOnAwake", &ParticleEffect::playOnAwake);
  t.field("rate", &ParticleEffect::rate, "per s");
  t.field("color", &ParticleEffect::color, "rgba 0..1");
  t.property("isPlaying", &ParticleEffect::isPlaying, &ParticleEffect::setIsPlayingField, "read-only");
  t.op("play", &ParticleEffect::play);
  t.op("stop", &ParticleEffect::stop);
}

void ParticleEffect::play() {
  // A call while inactive is dropped, not remembered for later.
  if (isActiveAndEnabled()) playing_ = true;
}

// Runs at every enabling, so the effect restarts each time its object is switched back on.
void ParticleEffect::onEnable() {
  if (playOnAwake) play();
}

void ParticleEffect::setIsPlayingField(bool) {
  throw std::invalid_argument("cannot be set: use the play and stop operations");
}

}  // namespace wr
