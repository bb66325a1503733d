#pragma once
#include "core/Component.hpp"

namespace wr {

// Switches its own object off in the first frame in which it is active: for things that are
// only there while laying out the scene.
class offButton : public Component {
  WR_COMPONENT(offButton)
public:
  void update() override;
};

}  // namespace wr
