#pragma once
#include "core/Component.hpp"

namespace wr {

// The launch scene's timer: after a short logo screen the game moves on to the main menu,
// whatever the player does or whether an advertisement is up.
class splas : public Component {
  WR_COMPONENT(splas)
public:
  void start() override;

private:
  Routine splashtoNext();
};

}  // namespace wr
