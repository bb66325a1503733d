#include "platform/MiniMap.hpp"

#include <algorithm>
#include <cmath>

#include "platform/Engine.hpp"

namespace wr {

namespace {
// Markers sign in when they first come to life, so a map never walks the whole scene (a field
// holds many thousands of tiles). Stale handles are skipped and swept out now and then.
std::vector<Handle<MapMarker>>& allMarkers() {
  static std::vector<Handle<MapMarker>> markers;
  return markers;
}
size_t liveAtLastSweep = 0;
}  // namespace

WR_REGISTER(MapMarker, t) {
  t.field("icon", &MapMarker::icon);
  t.field("color", &MapMarker::color, "RGBA 0..1");
  t.op("removeNow", &MapMarker::removeNow);
}

WR_REGISTER(MiniMap, t) {
  t.field("target", &MiniMap::target);
  t.field("zoom", &MiniMap::zoom, "m across");
  t.field("rotateWithTarget", &MiniMap::rotateWithTarget);
}

// Awake comes before a marker can first show: on scene load, or on first activation.
void MapMarker::awake() {
  auto& markers = allMarkers();
  if (markers.size() >= 2 * liveAtLastSweep + 16) {
    std::erase_if(markers, [](const Handle<MapMarker>& h) { return !h; });
    liveAtLastSweep = markers.size();
  }
  markers.emplace_back(this);
}

void MapMarker::removeNow() { engine().destroy(*this); }

std::vector<MiniMap::Blip> MiniMap::blips() const {
  std::vector<Blip> out;
  GameObject* followed = target.get();
  if (!followed) return out;
  const Transform& t = followed->transform();
  const glm::vec3 centre = t.position();

  // Map axes in world X-Z: "up" is the target's heading when the map turns with it.
  glm::vec2 right{1, 0}, up{0, 1};
  if (rotateWithTarget) {
    glm::vec3 f = t.forward();
    glm::vec2 heading{f.x, f.z};
    if (glm::dot(heading, heading) < 1e-8f) {
      // Facing straight up or down: the right vector still carries the heading.
      glm::vec3 r = t.right();
      heading = {-r.z, r.x};
    }
    if (glm::dot(heading, heading) > 1e-8f) {
      up = glm::normalize(heading);
      right = {up.y, -up.x};
    }
  }

  const float reach = zoom * 0.5f;
  for (const Handle<MapMarker>& h : allMarkers()) {
    MapMarker* m = h.get();
    if (!m || &m->engine() != &engine() || !m->isActiveAndEnabled()) continue;
    glm::vec3 d3 = m->transform().position() - centre;
    glm::vec2 d{d3.x, d3.z};
    if (glm::dot(d, d) > reach * reach) continue;
    out.push_back({{glm::dot(d, right), glm::dot(d, up)}, m->icon, m->color});
  }
  return out;
}

}  // namespace wr
