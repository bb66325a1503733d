#include "promo/CrossPromo.hpp"

#include "core/Engine.hpp"
#include "core/GameObject.hpp"

namespace wr {

double CrossPromo::pickGame = 0;

WR_REGISTER(CrossPromo, t) {
  t.base(PromoFeed::staticType());
  t.field("txtTitle", &CrossPromo::txtTitle, "text label");
  t.field("imgPromo512", &CrossPromo::imgPromo512, "picture");
  t.readOnly("network", &CrossPromo::getNetwork, "a feed has been processed");
  t.op("requestTolmiAds", &CrossPromo::requestTolmiAds);
  t.op("showTolmiAds", &CrossPromo::showTolmiAds);
  t.op("goPromoGame", &CrossPromo::goPromoGame);
  t.op("closePromoGame", &CrossPromo::closePromoGame);
}

const PromoFeed::Lines& CrossPromo::lines() const {
  static const Lines l{"Tolmi Interstitial ERROR: ", "name matched intersitial", false};
  return l;
}

CanvasGroup& CrossPromo::group() const { return *Handle<CanvasGroup>(getComponent<CanvasGroup>()); }

void CrossPromo::prepare() {
  GameObject* parent = gameObject().parent();
  thisCanv = parent ? parent->getComponent<Canvas>() : nullptr;
  if (!txtTitle)
    if (GameObject* o = engine().find("_t8t_title")) txtTitle = o->getComponent<Text>();
  if (!imgPromo512)
    if (GameObject* o = engine().find("_promo512")) imgPromo512 = o->getComponent<Picture>();
  // Above every canvas of the scene, its own included, so that once shown it covers them all.
  Canvas& own = *thisCanv;
  engine().forEachObject([&](GameObject& o) {
    if (!o.activeInHierarchy()) return;
    for (Canvas* c : o.getComponents<Canvas>())
      if (c->sortOrder >= own.sortOrder) own.sortOrder = c->sortOrder + 1;
  });
  own.shown = false;
  group().setAlpha(0);
}

// The title changes at once, while the panel is hidden; the picture waits for showTolmiAds.
Routine CrossPromo::setThumb() {
  www = fetch(thumbURL, Web::Kind::Picture);
  txtTitle->text = promoText;
  auto picture = www;
  co_await done(picture);
  if (!picture->ok()) log(lines().downloadError + picture->error());
}

void CrossPromo::requestTolmiAds() { startRoutine(loadPromoFeed()); }

void CrossPromo::showTolmiAds() {
  if (!network || !www) return;
  // A picture that failed is no more an offer than one still on its way.
  if (!www->ok()) {
    log("no ads available");
    return;
  }
  thisCanv->shown = true;
  shownPicture_ = www->picture();
  imgPromo512->texture = shownPicture_.get();
  group().setAlpha(1);
}

void CrossPromo::goPromoGame() {
  openLink();
  closePromoGame();
}

void CrossPromo::closePromoGame() {
  group().setAlpha(0);
  thisCanv->shown = false;
  startRoutine(loadPromoFeed());
}

}  // namespace wr
