/*
 * Supplies the banner's log lines and rotation counter to the shared feed run.
 */
#include "promo/PromoBanner.hpp"

namespace wr {

// Each run advances it first: with countAds 3, ids go 1, 2, 3, 1.
double PromoBanner::pickGame = 0;

WR_REGISTER(PromoBanner, t) {
  t.base(PromoTile::staticType());
  t.field("bannerText", &PromoBanner::bannerText, "text label");
}

const PromoFeed::Lines& PromoBanner::lines() const {
  static const Lines l{"Tolmi icon ERROR: ", "tolmi icon name matched", true};
  return l;
}

}  // namespace wr
