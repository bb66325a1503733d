#include "frontend/LoadingBar.hpp"

#include "core/GameObject.hpp"
#include "scene/Ui.hpp"

namespace wr {

WR_REGISTER(LoadingBar, t) {}

void LoadingBar::start() {
  LoadBar = getComponent<Image>();
  filled_ = LoadBar->fillAmount();
  lastTime_ = time();
}

// Counted beside the image on the game clock: a float sum of frame times falls a hair short of
// full at the moment the two seconds are up.
void LoadingBar::update() {
  filled_ += (time() - lastTime_) / 2;
  lastTime_ = time();
  LoadBar->setFillAmount(float(filled_));
}

}  // namespace wr
