/*
 * Asks for the walk clip again in every update, looking the clip animation up only while the
 * cached handle is empty.
 */
#include "props/AnimationDefault.hpp"

#include "core/GameObject.hpp"
#include "scene/Animation.hpp"

namespace wr {

WR_REGISTER(AnimationDefault, t) {}

void AnimationDefault::start() { Handle<ClipAnimation>(getComponent<ClipAnimation>())->wrapLoop = true; }

void AnimationDefault::update() {
  static const std::string walk = "walk";
  if (!clips_) clips_ = getComponent<ClipAnimation>();
  clips_->play(walk);
}

}  // namespace wr
