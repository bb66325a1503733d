/*
 * Checks the banner against a loopback server, from the feed to the picture on show, and what a
 * press does at different moments of a download. A test fills the server's table, loads a scene
 * and steps frames by hand, since downloads are brought in while frames run. The rotation counter
 * is a static of the class, so a run's pick depends on the runs before it in the same test. The
 * last test plays a whole scene through the scenario runner.
 */
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "PromoFixture.hpp"
#include "app/Scenario.hpp"
#include "promo/TestPromo.hpp"
#include "system/UrlHandOff.hpp"

namespace wr::promotest {
namespace {

class PromoBannerTest : public PromoFixture {};

// Game k has a picture k + 10 pixels wide, so 11 is game 1 and 12 is game 2. The press opens the
// link of the game on show, hides the banner and starts the next run.
TEST_F(PromoBannerTest, ShowsItselfOnceThePictureIsInAndAPressMovesOn) {
  serveFeed(feedXml("3", games(3)));
  load({bannerObject()});
  engine.step(dt);
  EXPECT_EQ(alpha("Banner"), 0.0f);
  ASSERT_TRUE(settle());
  EXPECT_EQ(alpha("Banner"), 1.0f);
  EXPECT_EQ(label("Banner/Label"), "Game 1");
  EXPECT_EQ(pictureWidth("Banner"), 11);
  EXPECT_EQ(lineStarting("starting thumb setting : "), "starting thumb setting : " + server.url("/pic/1.png"));

  ASSERT_TRUE(on<Button>("Banner").click());
  EXPECT_EQ(engine.urls().opened().back(), "https://games.example/1");
  EXPECT_EQ(alpha("Banner"), 0.0f) << "hidden at once";
  ASSERT_TRUE(settle());
  EXPECT_EQ(alpha("Banner"), 1.0f);
  EXPECT_EQ(label("Banner/Label"), "Game 2");
  EXPECT_EQ(pictureWidth("Banner"), 12);
}

TEST_F(PromoBannerTest, ThePressBeforeAnyPickOpensNothing) {
  serveFeed(feedXml("3", games(3)));
  // Holding comes after serveFeed, because serve() replaces the whole table entry and would clear
  // the held flag.
  server.hold("/Int_Plim_Google.xml");
  load({bannerObject()});
  engine.step(dt);
  ASSERT_TRUE(on<Button>("Banner").click());
  EXPECT_TRUE(engine.urls().opened().empty());
  server.release();
  ASSERT_TRUE(settle());
  // The load's run and the press's run both count up once the held feed is let go, 0 to 1 to 2.
  EXPECT_EQ(PromoBanner::pickGame, 2) << "the press started a run of its own";
}

// The label shows what was picked last when a picture arrives, even under an older picture.
TEST_F(PromoBannerTest, TheTextIsTheLatestPickWhenAPictureArrives) {
  serveFeed(feedXml("3", games(3)));
  server.hold("/pic/1.png");
  load({bannerObject()});
  // The server counts a hit before it waits on the hold, so one hit means the first run has picked
  // game 1 and asked for its picture.
  ASSERT_TRUE(framesUntil([&] { return server.hits("/pic/1.png") == 1; }));
  on<PromoBanner>("Banner").goPromoGame();
  ASSERT_TRUE(framesUntil([&] { return alpha("Banner") == 1.0f; }));
  EXPECT_EQ(label("Banner/Label"), "Game 2");
  EXPECT_EQ(pictureWidth("Banner"), 12);

  server.release();
  ASSERT_TRUE(settle());
  EXPECT_EQ(pictureWidth("Banner"), 11);
  EXPECT_EQ(label("Banner/Label"), "Game 2");
}

TEST_F(PromoBannerTest, ThePictureOutlivesItsDownload) {
  serveFeed(feedXml("3", games(3)));
  load({bannerObject()});
  ASSERT_TRUE(settle());
  for (int i = 0; i < 30; ++i) engine.step(dt);
  Texture* t = on<Picture>("Banner").texture.get();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->pixels.size(), size_t(11 * 2 * 4));
}

TEST_F(PromoBannerTest, TestPromoDoesNothing) {
  load({R"({"name": "Tester", "components": [{"type": "TestPromo"}]})", bannerObject()});
  engine.step(dt);
  size_t lines = engine.log().size();
  call("Tester", "TestPromo", "Show");
  EXPECT_EQ(engine.log().size(), lines);
  EXPECT_EQ(Web::of(engine).inFlight(), 1u) << "only the banner's feed";
}

// Binary mode keeps the picture bytes as they are; a file that cannot be opened gives an empty
// string.
std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The sample feed of the promotion server on the test scene, played as a tester would.
TEST_F(PromoBannerTest, SampleFeedOnTheTestScene) {
  const std::filesystem::path sample = std::filesystem::path(WR_SOURCE_DIR) / "tools/promo-sample";
  std::string feed = readFile(sample / "Int_Plim_Google.xml");
  // root() ends in a slash, which is cut off before the address replaces the eight characters of
  // the marker.
  for (size_t at = feed.find("@SERVER@"); at != std::string::npos; at = feed.find("@SERVER@"))
    feed.replace(at, 8, server.root().substr(0, server.root().size() - 1));
  serveFeed(feed);
  for (const char* name : {"orchard", "wheatroad", "mill", "harbour"})
    server.serve(std::string("/pictures/") + name + ".png",
                 readFile(sample / "pictures" / (std::string(name) + ".png")), "image/png");
  engine.setScenesDir(std::filesystem::path(WR_SOURCE_DIR) / "scenes");
  ScenarioRunner runner(engine, dt);
  // The displays begin at game 1. Install starts a second interstitial run, which meets this
  // game's own entry, logs it and moves on to Mill Valley. The icon goes the same way on its
  // press, while the banner, with its own counter and no press, stays on Orchard Lane.
  auto result = runner.runText("promo-sample.scenario", R"(
scene PromoTest
downloads within 20
expect field Menu/Banner CanvasGroup.alpha 1
expect text Menu/Banner/Text "Orchard Lane: pick, press and sell"
expect field Menu/Icon CanvasGroup.alpha 1
expect text Menu/Icon/Name "Orchard Lane: pick, press and sell"
expect field Promo Canvas.sortOrder 12
expect field Promo Canvas.shown false
press Menu/MoreGames
expect field Promo Canvas.shown true
expect field Promo/Interstitial CanvasGroup.alpha 1
expect text Promo/Interstitial/_t8t_title "Orchard Lane: pick, press and sell"
press Promo/Interstitial/Install
expect opened "market://details?id=com.wheatroad.orchard"
expect field Promo Canvas.shown false
downloads within 20
expect log "name matched intersitial"
press Menu/MoreGames
expect text Promo/Interstitial/_t8t_title "Mill Valley: grind the harvest"
press Promo/Interstitial/Close
press Menu/Icon
downloads within 20
expect log "ICON name matched"
expect text Menu/Icon/Name "Mill Valley: grind the harvest"
expect text Menu/Banner/Text "Orchard Lane: pick, press and sell"
press Menu/Play
expect active Menu/Started
)");
  EXPECT_TRUE(result.passed) << result.message;
}

}  // namespace
}  // namespace wr::promotest
