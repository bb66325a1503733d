/*
 * Sets the boolean named by key to true on press and false on release; with key "run" the log gets
 * "run123", then "run456".
 */
#include "props/CharacterAnimation.hpp"

namespace wr {

WR_REGISTER(CharacterAnimation, t) {
  t.field("PlayerAnimator", &CharacterAnimation::PlayerAnimator, "animator");
  t.field("key", &CharacterAnimation::key, "boolean parameter");
  t.op("OnPress", &CharacterAnimation::OnPress);
  t.op("OnUnPress", &CharacterAnimation::OnUnPress);
}

void CharacterAnimation::OnPress() {
  PlayerAnimator->setBool(key, true);
  log(key + "123");
}

void CharacterAnimation::OnUnPress() {
  PlayerAnimator->setBool(key, false);
  log(key + "456");
}

}  // namespace wr
