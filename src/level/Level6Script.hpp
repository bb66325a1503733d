#pragma once
#include "core/Component.hpp"

namespace wr {

// Level 6 set-up: no cow and no implement buttons; the mini-map follows the horse. The
// hauling points switch its horse, camera and maps later through instance.
class Level6Script : public Component {
  WR_COMPONENT(Level6Script)
public:
  // The one of the loaded scene; a handle, so it tests false once that scene is gone.
  static Handle<Level6Script> instance;
  Handle<GameObject> cow;
  Handle<GameObject> cowCamera;
  Handle<GameObject> AttacthButton;  // on-screen coupling button
  Handle<GameObject> plowButton;
  Handle<GameObject> horse;
  Handle<GameObject> minimap;      // carries the MiniMap
  Handle<GameObject> minimapFull;  // the full-screen map
  Handle<GameObject> HorseCam;

  void awake() override;
  void start() override;
};

}  // namespace wr
