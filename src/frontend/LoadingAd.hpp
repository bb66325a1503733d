#pragma once
#include "core/Component.hpp"

namespace wr {

// Marks where the loading screen may one day show an advertisement of its own; the
// interstitial asked for on the level selection covers the screen for now.
class LoadingAd : public Component {
  WR_COMPONENT(LoadingAd)
public:
  void awake() override {}
};

}  // namespace wr
