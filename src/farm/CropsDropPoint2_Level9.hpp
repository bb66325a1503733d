#pragma once
#include "core/Component.hpp"

namespace wr {

// Level 9's drop point: the bull cart hands its load over to the horse. The bull cart, its
// camera, arrow and banner go; the horse with its camera and maps comes; the finish point
// opens and the point's station leaves the level. It does not complete the level.
class CropsDropPoint2_Level9 : public Component {
  WR_COMPONENT(CropsDropPoint2_Level9)
public:
  Handle<GameObject> cartStraw;     // the load on the bull cart
  Handle<GameObject> horseStraw;    // the load shown on the horse cart
  Handle<GameObject> FinishPoint2;  // the finish point the horse drives to
  Handle<GameObject> TrailerStraw;  // the load shown on the trailer

  void onTriggerEnter(Collider& other) override;
};

}  // namespace wr
