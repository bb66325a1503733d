#pragma once
#include <memory>

#include "promo/PromoFeed.hpp"
#include "scene/Ui.hpp"

namespace wr {

// The interstitial offer of another of our games: a panel above every other canvas with the
// game's title, its large picture and a link to its store page. It prepares the next game
// while hidden and shows only when asked to, once the picture is in.
class CrossPromo : public PromoFeed {
  WR_COMPONENT(CrossPromo)
public:
  Handle<Text> txtTitle;        // the game's promotion text; else the label of "_t8t_title"
  Handle<Picture> imgPromo512;  // the game's picture; else the picture of "_promo512"
  static double pickGame;       // the interstitials' rotation, for the whole run of the game

  void requestTolmiAds();
  void showTolmiAds();
  void goPromoGame();
  void closePromoGame();

  bool getNetwork() const { return network; }  // for the registry

protected:
  Routine setThumb() override;
  const Lines& lines() const override;
  double& rotation() const override { return pickGame; }
  void prepare() override;
  void fed() override { network = true; }

private:
  CanvasGroup& group() const;

  Handle<Canvas> thisCanv;                 // the parent's canvas: shown flag and drawing order
  std::shared_ptr<WebRequest> www;         // the latest picture download
  std::shared_ptr<Texture> shownPicture_;  // the picture on the panel, kept while it is shown
  bool network = false;                    // a feed run has gone through
};

}  // namespace wr
