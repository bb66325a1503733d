#pragma once
#include "core/Component.hpp"

namespace wr {

class Image;

// The loading screen's bar: the image on this object fills at half its width a second of game
// time, so from empty it is full when the loading screen's two seconds are up.
class LoadingBar : public Component {
  WR_COMPONENT(LoadingBar)
public:
  void start() override;
  void update() override;

private:
  Handle<Image> LoadBar;
  double filled_ = 0;    // 0..1 and on; the image keeps only 0..1
  double lastTime_ = 0;  // game time of the last fill
};

}  // namespace wr
