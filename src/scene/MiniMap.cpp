#include "scene/MiniMap.hpp"

#include <algorithm>
#include <cmath>

#include "core/Engine.hpp"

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
  t.field("showRoute", &MiniMap::showRoute);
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

bool MiniMap::frame(Frame& out) const {
  GameObject* followed = target.get();
  if (!followed) return false;
  const Transform& t = followed->transform();
  out = {t.position(), {1, 0}, {0, 1}};

  // Map axes in world X-Z: "up" is the target's heading when the map turns with it.
  if (rotateWithTarget) {
    glm::vec3 f = t.forward();
    glm::vec2 heading{f.x, f.z};
    if (glm::dot(heading, heading) < 1e-8f) {
      // Facing straight up or down: the right vector still carries the heading.
      glm::vec3 r = t.right();
      heading = {-r.z, r.x};
    }
    if (glm::dot(heading, heading) > 1e-8f) {
      out.up = glm::normalize(heading);
      out.right = {out.up.y, -out.up.x};
    }
  }
  return true;
}

std::vector<MiniMap::Blip> MiniMap::blips() const {
  std::vector<Blip> out;
  Frame f;
  if (!frame(f)) return out;
  const float reach = zoom * 0.5f;
  for (const Handle<MapMarker>& h : allMarkers()) {
    MapMarker* m = h.get();
    if (!m || &m->engine() != &engine() || !m->isActiveAndEnabled()) continue;
    glm::vec2 d = f.toMap(m->transform().position());
    if (glm::dot(d, d) > reach * reach) continue;
    out.push_back({d, m->icon, m->color});
  }
  return out;
}

}  // namespace wr
