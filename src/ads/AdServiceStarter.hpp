#pragma once
#include "core/Component.hpp"

namespace wr {

// Placed in a scene to start the advertising service on its first frame. Until some scene
// has done so, no ad shows and no rewarded video is ready.
class AdServiceStarter : public Component {
  WR_COMPONENT(AdServiceStarter)
public:
  void start() override;
};

}  // namespace wr
