#pragma once
#include "promo/PromoTile.hpp"

namespace wr {

// Another of our games as an icon with its name; a press opens its store page. It rotates
// apart from the banner.
class PromoIcon : public PromoTile {
  WR_COMPONENT(PromoIcon)
public:
  Handle<Text> gameName;   // shows the promotion text
  static double pickGame;  // the icons' rotation, for the whole run of the game

protected:
  Text& label() const override { return *gameName; }
  const Lines& lines() const override;
  double& rotation() const override { return pickGame; }
};

}  // namespace wr
