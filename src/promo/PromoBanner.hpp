#pragma once
#include "promo/PromoTile.hpp"

namespace wr {

// Another of our games as a banner: its picture and promotion text; a press opens its store page.
class PromoBanner : public PromoTile {
  WR_COMPONENT(PromoBanner)
public:
  Handle<Text> bannerText;  // shows the promotion text
  static double pickGame;   // the banners' rotation, for the whole run of the game

protected:
  Text& label() const override { return *bannerText; }
  const Lines& lines() const override;
  double& rotation() const override { return pickGame; }
};

}  // namespace wr
