#pragma once
#include "core/Component.hpp"

namespace wr {

// Level 8 set-up: no cow; the mini-map follows the horse.
class Level8Scripty : public Component {
  WR_COMPONENT(Level8Scripty)
public:
  Handle<GameObject> cow;
  Handle<GameObject> cowCamera;
  Handle<GameObject> horse;
  Handle<GameObject> minimap;  // carries the MiniMap

  void start() override;
};

}  // namespace wr
