#pragma once
#include <memory>

#include "promo/PromoFeed.hpp"
#include "scene/Ui.hpp"

namespace wr {

// The banner and the icon: one design. Hidden while it loads, it shows itself as soon as
// the picked game's picture is in; a press opens the game's store page and moves on to
// the next game. Of its visibility, only the canvas group's opacity is touched.
class PromoTile : public PromoFeed {
  WR_COMPONENT(PromoTile)
public:
  Handle<Picture> promoImage;  // the picked game's picture

  void goPromoGame();

protected:
  // The label that shows the promotion text: bannerText or gameName.
  virtual Text& label() const = 0;
  Routine setThumb() override;
  void prepare() override;

private:
  CanvasGroup& group() const;

  std::shared_ptr<Texture> shownPicture_;  // the picture on promoImage, kept while it is shown
};

}  // namespace wr
