#include "props/AnimationDefault.hpp"

#include "core/GameObject.hpp"
#include "scene/Animation.hpp"

namespace wr {

WR_REGISTER(AnimationDefault, t) {}

void AnimationDefault::start() { Handle<ClipAnimation>(getComponent<ClipAnimation>())->wrapLoop = true; }

void AnimationDefault::update() { Handle<ClipAnimation>(getComponent<ClipAnimation>())->play("walk"); }

}  // namespace wr
