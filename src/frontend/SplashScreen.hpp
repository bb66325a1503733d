#pragma once
#include "core/Component.hpp"

namespace wr {

// The start screen: a way into the level selection, the page of our other games and the
// store page for rating. It offers the splash advertisement once the player has consented.
class SplashScreen : public Component {
  WR_COMPONENT(SplashScreen)
public:
  void start() override;

  void SelectLevel();   // loads "LevelSelect"
  void btn_More_Fun();  // opens the page of our other games
  void btn_rate_Now();  // opens the game's store page
};

}  // namespace wr
