#pragma once
#include <vector>

#include "core/Component.hpp"
#include "scene/Ui.hpp"

namespace wr {

// The level-complete panel's reward: one to three stars for the share of the countdown still
// left when the panel shows, and the seconds left as the score.
class LevelStars : public Component {
  WR_COMPONENT(LevelStars)
public:
  float threeStars = 0.5f;                // share of the level's time left that earns three stars
  float twoStars = 0.25f;                 // share that earns two; less earns one
  std::vector<Handle<GameObject>> stars;  // the star pictures, the first lit first
  Handle<Text> Score;                     // optional: says the seconds left

  void onEnable() override;

  int count() const { return count_; }  // stars lit the last time the panel showed
  // Stars for `left` seconds of a level of `total`: a level without a time earns three.
  static int starsFor(float left, float total, float three, float two);

private:
  int count_ = 0;
};

}  // namespace wr
