/*
 * A static flag lets the first awake() of a run keep its object; later ones destroy theirs.
 */
#include "frontend/PersistAcrossScenes.hpp"

#include "core/Engine.hpp"

namespace wr {

bool PersistAcrossScenes::created = false;

WR_REGISTER(PersistAcrossScenes, t) {}

void PersistAcrossScenes::awake() {
  log("Dont destroy : " + gameObject().name());
  if (created) {
    engine().destroy(gameObject());
    return;
  }
  engine().keepAcrossLoads(gameObject());
  created = true;
}

}  // namespace wr
