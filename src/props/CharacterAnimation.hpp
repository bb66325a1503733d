#pragma once
#include <string>

#include "core/Component.hpp"
#include "scene/Animation.hpp"

namespace wr {

// Holds a boolean of a state machine on while an on-screen control is held.
class CharacterAnimation : public Component {
  WR_COMPONENT(CharacterAnimation)
public:
  Handle<Animator> PlayerAnimator;
  std::string key;  // name of the boolean parameter

  // Bound to the control's press and release.
  void OnPress();
  void OnUnPress();
};

}  // namespace wr
