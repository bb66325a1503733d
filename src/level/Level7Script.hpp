#pragma once
#include "core/Component.hpp"

namespace wr {

// Level 7 set-up: no cow and no mini-map until something else shows it.
class Level7Script : public Component {
  WR_COMPONENT(Level7Script)
public:
  Handle<GameObject> cow;
  Handle<GameObject> cowCamera;
  Handle<GameObject> minimap;

  void start() override;
};

}  // namespace wr
