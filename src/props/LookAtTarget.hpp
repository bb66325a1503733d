#pragma once
#include "core/Component.hpp"
#include "core/Transform.hpp"

namespace wr {

// Keeps its object turned toward a target. The field missions' guide pointer: it starts on the
// level's "Magic Light" and the field work turns it to the mission's machine once a field is done.
class LookAtTarget : public Component {
  WR_COMPONENT(LookAtTarget)
public:
  Handle<Transform> target;  // what the forward axis points at; a gone target leaves it still

  void start() override;
  void update() override;
};

}  // namespace wr
