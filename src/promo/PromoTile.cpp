#include "promo/PromoTile.hpp"

#include "core/GameObject.hpp"

namespace wr {

WR_REGISTER(PromoTile, t) {
  t.base(PromoFeed::staticType());
  t.field("promoImage", &PromoTile::promoImage, "picture");
  t.op("goPromoGame", &PromoTile::goPromoGame);
}

CanvasGroup& PromoTile::group() const { return *Handle<CanvasGroup>(getComponent<CanvasGroup>()); }

void PromoTile::prepare() { group().setAlpha(0); }

// Each run waits for its own picture; the text is whatever was picked last when it arrives.
Routine PromoTile::setThumb() {
  auto picture = fetch(thumbURL, Web::Kind::Picture);
  co_await done(picture);
  if (picture->progress() != 1.0) {
    log(lines().downloadError + picture->error());
    co_return;
  }
  shownPicture_ = picture->picture();
  promoImage->texture = shownPicture_.get();
  label().text = promoText;
  group().setAlpha(1);
}

void PromoTile::goPromoGame() {
  openLink();
  startRoutine(loadPromoFeed());
}

}  // namespace wr
