/*
 * Runs the cross-promotion panel against a test server that hands out a feed of games and their
 * pictures. Each feed test sets up the answers, loads a scene, steps frames until the downloads
 * reach the wanted point, and then shows, takes or closes the offer. Holding a path on the server
 * freezes a download midway, so the states between feed and picture can be checked. Results are
 * read from the canvas, the panel's alpha, its label and picture, the log and the opened links.
 */
#include <gmock/gmock.h>

#include "PromoFixture.hpp"
#include "system/UrlHandOff.hpp"

namespace wr::promotest {
namespace {

using ::testing::HasSubstr;

class CrossPromoTest : public PromoFixture {
protected:
  const std::string at_ = "Promo/Interstitial";
  CrossPromo& promo() { return on<CrossPromo>(at_); }
  Canvas& canvas() { return on<Canvas>("Promo"); }
  bool panelShown() { return canvas().shown && alpha(at_) == 1.0f; }
  // Not simply the opposite of shown: a canvas switched off with its alpha left at 1 fails both
  // checks.
  bool panelHidden() { return !canvas().shown && alpha(at_) == 0.0f; }
  std::string title() { return label(at_ + "/_t8t_title"); }
  // The width tells which picture arrived: 11 for the first game, 13 for the third, and 0 while
  // there is none.
  int picture() { return pictureWidth(at_ + "/_promo512"); }
  bool ready() { return field(at_, "CrossPromo", "network") == "true"; }
};

TEST_F(CrossPromoTest, ShowsOnlyWhenAskedAndOnlyOnceThePictureIsIn) {
  serveFeed(feedXml("3", games(3)));
  // Held before the scene loads, so the picture cannot arrive before the checks that need it
  // missing.
  server.hold("/pic/1.png");
  load({interstitialObject()});
  engine.step(dt);
  EXPECT_TRUE(panelHidden());

  // Before the feed: nothing happens and nothing is written.
  size_t lines = engine.log().size();
  promo().showTolmiAds();
  EXPECT_EQ(engine.log().size(), lines);
  EXPECT_TRUE(panelHidden());

  // The feed is in and the title set; the picture is still on its way.
  ASSERT_TRUE(framesUntil([&] { return ready(); }));
  EXPECT_EQ(title(), "Game 1");
  promo().showTolmiAds();
  EXPECT_EQ(engine.log().lines().back(), "no ads available");
  EXPECT_TRUE(panelHidden());
  EXPECT_EQ(picture(), 0);

  server.release();
  ASSERT_TRUE(settle());
  EXPECT_TRUE(panelHidden()) << "the interstitial never shows by itself";
  promo().showTolmiAds();
  EXPECT_TRUE(panelShown());
  EXPECT_EQ(picture(), 11);
  EXPECT_EQ(title(), "Game 1");
}

TEST_F(CrossPromoTest, TakingTheOfferOpensTheLinkHidesAndPreparesTheNextGame) {
  serveFeed(feedXml("3", games(3)));
  load({interstitialObject()});
  ASSERT_TRUE(settle());
  promo().showTolmiAds();
  ASSERT_TRUE(panelShown());

  // While the next feed is held, the panel still offers the game it has.
  server.hold("/Int_Plim_Google.xml");
  promo().goPromoGame();
  EXPECT_EQ(engine.urls().opened().back(), "https://games.example/1");
  EXPECT_TRUE(panelHidden());
  // The first hit came from loading the scene; the second proves that taking the offer has asked
  // for the next feed, whose answer is still held back.
  ASSERT_TRUE(framesUntil([&] { return server.hits("/Int_Plim_Google.xml") == 2; }));
  promo().showTolmiAds();
  EXPECT_TRUE(panelShown());
  EXPECT_EQ(picture(), 11);
  EXPECT_EQ(field(at_, "CrossPromo", "link"), "https://games.example/1");

  promo().closePromoGame();
  EXPECT_TRUE(panelHidden());
  server.release();
  ASSERT_TRUE(settle());
  EXPECT_EQ(CrossPromo::pickGame, 3) << "each run moves the rotation on";
  EXPECT_EQ(title(), "Game 3");
  promo().showTolmiAds();
  EXPECT_TRUE(panelShown());
  EXPECT_EQ(picture(), 13);
  // The single link is the one opened by taking the offer.
  EXPECT_EQ(engine.urls().opened().size(), 1u) << "closing opens nothing";
}

TEST_F(CrossPromoTest, AFailedPictureIsNoOffer) {
  serveFeed(feedXml("3", games(3)));
  // The feed itself is good and only the picture's bytes are bad, so the title is still set while
  // the offer is refused.
  server.serve("/pic/1.png", "not a picture at all", "image/png");
  load({interstitialObject()});
  ASSERT_TRUE(settle());
  EXPECT_THAT(lineStarting("Tolmi Interstitial ERROR: "), HasSubstr("not a picture"));
  EXPECT_EQ(title(), "Game 1");
  promo().showTolmiAds();
  EXPECT_EQ(engine.log().lines().back(), "no ads available");
  EXPECT_TRUE(panelHidden());
}

TEST_F(CrossPromoTest, AFeedThatEndsWithAnErrorLeavesItUnready) {
  serveFeed("<games><game id=\"one\"/></games>");
  load({interstitialObject()});
  ASSERT_TRUE(settle());
  EXPECT_THAT(lineStarting("Tolmi Interstitial ERROR: "), HasSubstr("\"one\""));
  EXPECT_FALSE(ready());
  size_t lines = engine.log().size();
  promo().showTolmiAds();
  // Without a usable feed the call stays silent, unlike a failed picture, which logs that no ads
  // are available.
  EXPECT_EQ(engine.log().size(), lines);
}

TEST_F(CrossPromoTest, LabelAndPictureGivenByTheSceneStayInUse) {
  serveFeed(feedXml("3", games(3)));
  load({interstitialObject(R"(, "txtTitle": "Own/Title", "imgPromo512": "Own/Picture")"),
        R"({"name": "Own", "children": [{"name": "Title", "components": [{"type": "Text"}]},
                                        {"name": "Picture", "components": [{"type": "Picture"}]}]})"});
  ASSERT_TRUE(settle());
  promo().showTolmiAds();
  EXPECT_EQ(label("Own/Title"), "Game 1");
  EXPECT_EQ(pictureWidth("Own/Picture"), 11);
  // The panel's own label and picture stay empty once the scene names others.
  EXPECT_EQ(title(), "");
  EXPECT_EQ(picture(), 0);
}

// Canvases listed in scene order; the interstitial's own is the one marked.
TEST_F(CrossPromoTest, ItsCanvasIsLiftedAboveEveryActiveCanvas) {
  struct Canvas_ {
    int order;
    bool own = false, active = true, shown = true;
  };
  struct Case {
    const char* name;
    std::vector<Canvas_> canvases;
    // The numbers fit a walk in scene order that goes one above each active canvas not below its
    // own. In the first case 5 meets 10 and becomes 11, then meets itself and becomes 12, and 3
    // changes nothing. With its own canvas first, 5 becomes 6, then 10 makes it 11.
    int lifted;
  } cases[] = {
      {"10, own 5, 3", {{10}, {5, true}, {3}}, 12},
      {"own 5, 10, 3", {{5, true}, {10}, {3}}, 11},
      {"alone", {{5, true}}, 6},
      {"below zero", {{-20, true}, {-30}}, -19},
      {"an inactive canvas is not counted", {{50, false, false}, {5, true}}, 6},
      {"a hidden canvas is counted", {{20, false, true, false}, {5, true}}, 22},
  };
  for (const Case& c : cases) {
    std::vector<std::string> objects;
    for (size_t i = 0; i < c.canvases.size(); ++i) {
      const Canvas_& k = c.canvases[i];
      std::string canvas = R"({"type": "Canvas", "sortOrder": )" + std::to_string(k.order) + R"(, "shown": )" +
                           (k.shown ? "true" : "false") + "}";
      // The marked canvas gets the names that the fixture's paths look up; the others are named by
      // their index.
      objects.push_back(k.own ? R"({"name": "Promo", "components": [)" + canvas + R"(], "children": [
                    {"name": "Interstitial", "components": [{"type": "CanvasGroup"}, {"type": "CrossPromo"}],
                     "children": [{"name": "_t8t_title", "components": [{"type": "Text"}]}]}]})"
                              : R"({"name": "C)" + std::to_string(i) + R"(", "active": )" +
                                    (k.active ? "true" : "false") + R"(, "components": [)" + canvas + "]}");
    }
    load(objects);
    // A single frame has to be enough for the lift, with no wait for a feed.
    engine.step(dt);
    EXPECT_EQ(canvas().sortOrder, c.lifted) << c.name;
    EXPECT_FALSE(canvas().shown) << c.name;
    // Its own canvas is always met, so every run lifts it once more.
    promo().requestTolmiAds();
    // No frame is stepped after the request, so the lift must happen within the call itself.
    EXPECT_EQ(canvas().sortOrder, c.lifted + 1) << c.name;
  }
}

}  // namespace
}  // namespace wr::promotest
