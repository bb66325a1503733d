#pragma once
#include "core/Component.hpp"

namespace wr {

// Level 5 set-up: no cow and no implement buttons; the mini-map follows the flatbed.
class Level5Script : public Component {
  WR_COMPONENT(Level5Script)
public:
  Handle<GameObject> cow;
  Handle<GameObject> cowCamera;
  Handle<GameObject> AttacthButton;  // on-screen coupling button
  Handle<GameObject> plowButton;
  Handle<GameObject> minimap;  // carries the MiniMap
  Handle<GameObject> flatbed;

  void start() override;
};

}  // namespace wr
