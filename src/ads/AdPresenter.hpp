#pragma once
#include "core/Component.hpp"

namespace wr {

class AdService;

// Sits on the ad UI root that the advertising service keeps across scene loads: it gives
// the service its frame (timers on real time, callbacks inside the frame loop) and is
// what the test ads' close buttons call.
class AdPresenter : public Component {
  WR_COMPONENT(AdPresenter)
public:
  void update() override;

  // Closes the open full-screen ad, as the viewer's press on its close button.
  void close();

private:
  AdService* service_ = nullptr;  // found on the first frame: the engine's systems outlive its objects
};

}  // namespace wr
