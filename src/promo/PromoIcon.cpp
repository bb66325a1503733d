/*
 * Gives the shared tile code the icon's own message lines and a rotation value common to all
 * icons.
 */
#include "promo/PromoIcon.hpp"

namespace wr {

double PromoIcon::pickGame = 0;

WR_REGISTER(PromoIcon, t) {
  t.base(PromoTile::staticType());
  t.field("gameName", &PromoIcon::gameName, "text label");
}

const PromoFeed::Lines& PromoIcon::lines() const {
  static const Lines l{"ICON ERROR: ", "ICON name matched", true};
  return l;
}

}  // namespace wr
