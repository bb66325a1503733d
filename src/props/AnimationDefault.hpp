#pragma once
#include "core/Component.hpp"
#include "core/Handle.hpp"
#include "scene/Animation.hpp"

namespace wr {

// Keeps the walking clip of the clip animation on its own object playing, looped.
class AnimationDefault : public Component {
  WR_COMPONENT(AnimationDefault)
public:
  void start() override;
  void update() override;

private:
  Handle<ClipAnimation> clips_;  // once found: it stays the first until destroyed
};

}  // namespace wr
