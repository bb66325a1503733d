#pragma once
#include "core/Component.hpp"

namespace wr {

// Keeps the walking clip of the clip animation on its own object playing, looped.
class AnimationDefault : public Component {
  WR_COMPONENT(AnimationDefault)
public:
  void start() override;
  void update() override;
};

}  // namespace wr
