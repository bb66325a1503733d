#pragma once
#include "core/Component.hpp"
#include "core/Transform.hpp"

namespace wr {

// Shows the way from the vehicle being driven: the arrow lies on the ground ahead of it, turned
// toward the goal and bobbing gently, so the chase view sees it beyond the animals wherever they go.
class GuideArrow : public Component {
  WR_COMPONENT(GuideArrow)
public:
  Handle<Transform> vehicle;  // what the arrow leads
  Handle<Transform> goal;     // where it points
  float height = 0.2f;        // m above the vehicle's origin
  float ahead = 11.0f;        // m from the vehicle toward the goal
  float bob = 0.15f;          // m up and down, once a second

  void update() override;
};

}  // namespace wr
