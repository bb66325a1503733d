#pragma once
#include "core/Component.hpp"

namespace wr {

// The loading screen: two seconds of game time, then the gameplay scene.
class LoadingScene : public Component {
  WR_COMPONENT(LoadingScene)
public:
  void start() override;

private:
  Routine Loading();
};

}  // namespace wr
