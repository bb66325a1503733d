// The feed routine that all three displays share, seen through the banner: it shows itself,
// so what a run picked and whether it got through is plain to see.
#include <gmock/gmock.h>

#include "PromoFixture.hpp"

namespace wr::promotest {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Tests read three things after a run: the label, the alpha and the first error line since the
// last mark(). A run that gets through leaves alpha at 1, so shown() compares with exactly that.
class PromoFeedTest : public PromoFixture {
protected:
  PromoBanner& banner() { return on<PromoBanner>("Banner"); }
  bool shown() { return alpha("Banner") == 1.0f; }
  std::string errorLine() { return lineStarting("Tolmi icon ERROR: "); }
  // Starts the banner on the feed and lets the run, and the picture it starts, end.
  void firstRun(const std::string& xml, const std::string& extra = "") {
    // The feed goes into the table before the load; a path that is missing there answers 404. The
    // counter is left alone, so a caller that needs a certain pick sets it first.
    serveFeed(xml);
    load({bannerObject(extra)});
    ASSERT_TRUE(settle());
  }
  void nextRun() {
    banner().goPromoGame();
    ASSERT_TRUE(settle());
  }
};

TEST_F(PromoFeedTest, FeedAddressesAreBuiltFromThePromotionServer) {
  struct Case {
    std::optional<std::string> server;
    std::string google, apple;
  } cases[] = {
      {std::nullopt, "https://promo.wheatroad.example/Int_Plim_Google.xml",
       "https://promo.wheatroad.example/Int_Plim_Apple.xml"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/Int_Plim_Google.xml",
       "http://127.0.0.1:8080/Int_Plim_Apple.xml"},
      {"http://promo.example/feeds/", "http://promo.example/feeds/Int_Plim_Google.xml",
       "http://promo.example/feeds/Int_Plim_Apple.xml"},
  };
  for (const Case& c : cases) {
    // A fresh engine per case: the fixture's own already has promo-server set, which would hide
    // the built-in address that the first case expects. The option goes in before the component is
    // added, and a server given without a closing slash gets one.
    Engine e;
    if (c.server) e.setOption("promo-server", *c.server);
    auto& icon = e.createObject("Icon").addComponent<PromoIcon>();
    EXPECT_EQ(icon.crossPromoXMLUrlAndroid, c.google);
    EXPECT_EQ(icon.crossPromoXMLUrlIOS, c.apple);
    EXPECT_EQ(icon.crossPromoXMLUrlWeb, c.google);
  }
}

TEST_F(PromoFeedTest, ThePlatformChoosesTheAddress) {
  const std::pair<const char*, const char*> cases[] = {
      {"android", "/Int_Plim_Google.xml"}, {"iphone", "/Int_Plim_Apple.xml"}, {"other", "/web.xml"}};
  for (auto [platform, asked] : cases) {
    engine.setOption("platform", platform);
    server.serve(asked, feedXml("3", games(3)));
    // By default the web address equals the Google one, so the scene gives it a path of its own to
    // tell the two apart. The counter runs on over the loop, picking games 1, 2 and 3.
    load({bannerObject(R"(, "crossPromoXMLUrlWeb": ")" + server.url("/web.xml") + "\"")});
    ASSERT_TRUE(settle());
    EXPECT_EQ(server.hits(asked), 1) << platform;
    EXPECT_TRUE(shown()) << platform;
  }
}

// The menu's displays start together: one download and one parse serve them all, and one
// download their common picture, while a run after the feed arrived reads the server again.
TEST_F(PromoFeedTest, DisplaysStartingTogetherShareOneDownload) {
  serveFeed(feedXml("3", games(3)));
  load({bannerObject(), iconObject(), interstitialObject()});
  ASSERT_TRUE(settle());
  EXPECT_EQ(server.hits("/Int_Plim_Google.xml"), 1);
  // All three pick game 1 and share its picture.
  EXPECT_EQ(server.hits("/pic/1.png"), 1);
  EXPECT_TRUE(shown());
  EXPECT_EQ(label("Banner/Label"), "Game 1");
  EXPECT_EQ(alpha("Icon"), 1.0f);
  nextRun();
  EXPECT_EQ(server.hits("/Int_Plim_Google.xml"), 2);
}

// Each case is a list of feeds, one a run, and the numbers the runs pick.
TEST_F(PromoFeedTest, TheCountDecidesWhereTheRotationWraps) {
  auto withCount = [&](std::optional<std::string> count) { return feedXml(count, games(5)); };
  // Two counts in one feed: the rotation reaches 4 before it wraps, so the later one is used.
  std::string several = "<games><count id=\"2\"/><count id=\"4\"/>";
  for (const Game& g : games(5)) several += gameXml(g);
  several += "</games>";
  struct Case {
    const char* name;
    std::vector<std::string> feeds;
    std::vector<double> picks;
  } cases[] = {
      {"zero", {withCount("0")}, {1, 1, 1}},
      {"below zero", {withCount("-4")}, {1, 1}},
      {"one", {withCount("1")}, {1, 1}},
      {"absent: wraps at 3", {withCount(std::nullopt)}, {1, 2, 3, 1}},
      {"last of several wins", {several}, {1, 2, 3, 4, 1}},
      {"absent keeps the last count seen", {withCount("2"), withCount(std::nullopt)}, {1, 2, 1}},
      {"count falls below the pick", {withCount("5"), withCount("5"), withCount("5"), withCount("2")}, {1, 2, 3, 1}},
  };
  for (const Case& c : cases) {
    PromoBanner::pickGame = 0;
    std::vector<double> picks;
    for (size_t run = 0; run < c.picks.size(); ++run) {
      // Runs beyond the list reuse its last feed: with two feeds and three picks, run 0 reads the
      // first and runs 1 and 2 the second.
      serveFeed(c.feeds[std::min(run, c.feeds.size() - 1)]);
      // A single load per case keeps one banner for its runs, and with it the last count seen:
      // after a count of 2, a feed without one still gives 1, 2, 1 instead of going on to 3.
      if (run == 0) {
        load({bannerObject()});
        ASSERT_TRUE(settle());
      } else {
        nextRun();
      }
      picks.push_back(PromoBanner::pickGame);
      EXPECT_EQ(label("Banner/Label"), "Game " + std::to_string(int(PromoBanner::pickGame))) << c.name;
    }
    EXPECT_EQ(picks, c.picks) << c.name;
  }
}

TEST_F(PromoFeedTest, IdFormsThatMatchAndIdsThatEndTheRun) {
  // matches and error are apart because an id can be a good number and still not be the picked
  // one: -2 leaves the banner hidden without an error line. An id outside the signed 16-bit range,
  // such as 40000, ends the run with one.
  struct Case {
    const char* countId;
    const char* gameId;
    bool matches;
    const char* error;  // "" when the run goes through
  } cases[] = {
      {"3", "02", true, ""},
      {"3", "+2", true, ""},
      {"3", " 2 ", true, ""},
      {"3", "2", true, ""},
      {"3", "-2", false, ""},
      {"3", "40000", false, "<game> has the \"id\" \"40000\", not a number from -32768 to 32767"},
      {"3", "two", false, "<game> has the \"id\" \"two\""},
      {"3", "2.0", false, "<game> has the \"id\" \"2.0\""},
      {"3", "", false, "<game> has the \"id\" \"\""},
      {"three", "2", false, "<count> has the \"id\" \"three\""},
      {"70000", "2", false, "<count> has the \"id\" \"70000\""},
  };
  for (const Case& c : cases) {
    // The log grows over the cases, so error lines are looked for from here on.
    mark();
    // With a good count the counter goes from 1 to 2, and the entry list[1], which would be game
    // 2, carries the id under test.
    PromoBanner::pickGame = 1;
    auto list = games(3);
    list[1].id = c.gameId;
    firstRun(feedXml(c.countId, list));
    EXPECT_EQ(shown(), c.matches) << c.gameId;
    EXPECT_EQ(label("Banner/Label"), c.matches ? "Game 2" : "") << c.gameId;
    if (*c.error) {
      EXPECT_THAT(errorLine(), StartsWith("Tolmi icon ERROR: promotion feed " + server.url("/Int_Plim_Google.xml")));
      EXPECT_THAT(errorLine(), HasSubstr(c.error));
    } else {
      EXPECT_EQ(errorLine(), "") << c.gameId;
    }
  }
}

// Feeds that pick nothing, or stop the run half-way: what was done before the fault stands.
TEST_F(PromoFeedTest, FeedsThatPickNothingOrEndEarly) {
  // game(1) also puts the picture on the server, so the cases below can write their own XML around
  // a working thumb address.
  const Game one = game(1);
  struct Case {
    const char* name;
    std::string xml;
    // A bad count ends the run before the pick is made, which leaves 0; feeds without a matching
    // game still move the counter to 1.
    double pick;        // pickGame after the run
    const char* shows;  // the label once all is done, "" for hidden
    const char* error;
  } cases[] = {
      {"another root", "<feed><game id=\"1\"><promoText>Game 1</promoText></game></feed>", 1, "", ""},
      {"no games", "<games><count id=\"3\"/></games>", 1, "", ""},
      {"no game with the number", feedXml("3", {Game{"5", "Game 5", one.thumb, one.link}}), 1, "", ""},
      {"game without an id", "<games><game><promoText>x</promoText></game></games>", 1, "", "<game> has no \"id\""},
      {"count without an id", "<games><count/>" + gameXml(one) + "</games>", 0, "", "<count> has no \"id\""},
      {"picked game without Link",
       "<games><game id=\"1\"><promoText>A</promoText><thumbURL>" + one.thumb + "</thumbURL></game></games>", 1, "",
       "the picked <game> has no <Link>"},
      {"links are case-sensitive",
       "<games><game id=\"1\"><promoText>A</promoText><thumbURL>" + one.thumb +
           "</thumbURL><link>x</link></game></games>",
       1, "", "has no <Link>"},
      {"a broken game after the pick", "<games>" + gameXml(one) + "<game id=\"x\"/></games>", 1, "Game 1",
       "<game> has the \"id\" \"x\""},
      {"inner text keeps markup's text and spaces",
       "<games><game id=\"1\"><promoText> Mill <b>Valley</b> </promoText><thumbURL>" + one.thumb + "</thumbURL><Link>" +
           one.link + "</Link></game></games>",
       1, " Mill Valley ", ""},
  };
  for (const Case& c : cases) {
    mark();
    PromoBanner::pickGame = 0;
    firstRun(c.xml);
    EXPECT_EQ(PromoBanner::pickGame, c.pick) << c.name;
    // A picture that was started before the run ended still arrives: the feed with a broken second
    // game gives both the label Game 1 and an error line.
    EXPECT_EQ(label("Banner/Label"), c.shows) << c.name;
    EXPECT_EQ(shown(), *c.shows != 0) << c.name;
    if (*c.error)
      EXPECT_THAT(errorLine(), HasSubstr(c.error)) << c.name;
    else
      EXPECT_EQ(errorLine(), "") << c.name;
  }
}

TEST_F(PromoFeedTest, TwoGamesWithThePickedNumberBothFetchTheirPictureAndTheLaterTextStays) {
  Game first = game(1), second = game(2);
  second.id = "1";
  second.text = "Second of number 1";
  firstRun(feedXml("3", {first, second}));
  EXPECT_EQ(server.hits("/pic/1.png"), 1);
  EXPECT_EQ(server.hits("/pic/2.png"), 1);
  EXPECT_EQ(count("starting thumb setting : " + first.thumb), 1);
  EXPECT_EQ(count("starting thumb setting : " + second.thumb), 1);
  EXPECT_EQ(label("Banner/Label"), "Second of number 1");
  EXPECT_EQ(field("Banner", "PromoBanner", "link"), second.link);
  EXPECT_TRUE(shown());
}

TEST_F(PromoFeedTest, AFeedListingOneNumberOverAndOverStartsFewPictures) {
  // Each with a picture of its own: displays asking for one address at once share its download.
  std::vector<Game> copies;
  // The comma operator renumbers the copy just added: the 50 entries match pick 1, while their
  // pictures stay 1 to 50.
  for (int k = 1; k <= 50; ++k) copies.push_back(game(k)), copies.back().id = "1";
  firstRun(feedXml("3", copies));
  int fetched = 0;
  for (int k = 1; k <= 50; ++k) fetched += server.hits("/pic/" + std::to_string(k) + ".png");
  EXPECT_EQ(fetched, PromoFeed::maxPicturesPerRun);
  EXPECT_EQ(errorLine(), "Tolmi icon ERROR: the feed lists game 1 more than 4 times; the rest are skipped");
  EXPECT_TRUE(shown());
}

TEST_F(PromoFeedTest, APictureAddressCannotWriteLinesOfItsOwn) {
  Game g = game(1);
  // count() compares whole lines, so a line break written to the log as it is would add a line
  // equal to the icon's own. The log shows a ? in its place, and the address is then refused.
  g.thumb += "\nICON name matched";
  firstRun(feedXml("3", {g}));
  EXPECT_EQ(count("ICON name matched"), 0);
  EXPECT_EQ(count("starting thumb setting : " + server.url("/pic/1.png") + "?ICON name matched"), 1);
  EXPECT_THAT(errorLine(), HasSubstr("spaces or control characters"));
  EXPECT_FALSE(shown());
}

// Whatever the network sends, the banner says why in one line, stays hidden, and the
// frames go on.
TEST_F(PromoFeedTest, BadAnswersGiveTheErrorLineAndNothingElse) {
  struct Case {
    const char* name;
    // A function rather than data, since the cases change the server, the options or the timeout,
    // and do so right before their own load.
    std::function<void()> arrange;
    const char* error;
  } cases[] = {
      {"malformed", [&] { serveFeed("<games><game id=\"1\"></games>"); }, "promotion feed"},
      {"truncated XML", [&] { serveFeed(feedXml("3", games(3)).substr(0, 90)); }, "not XML"},
      {"truncated transfer",
       [&] { server.truncate("/Int_Plim_Google.xml", feedXml("3", games(3)).substr(0, 90), 5000); }, "transfer closed"},
      {"huge", [&] { serveFeed("<games>" + std::string(PromoFeed::maxFeedBytes, ' ') + "</games>"); },
       "larger than the limit of 262144 bytes"},
      {"error status", [&] { server.serve("/Int_Plim_Google.xml", feedXml("3", games(3)), "application/xml", 503); },
       "status 503"},
      {"slow",
       [&] {
         serveFeed(feedXml("3", games(3)));
         server.hold("/Int_Plim_Google.xml");
         // 200 ms run out well before the server's ten-second hold does, so the client gives up
         // first.
         Web::of(engine).totalTimeoutMs = 200;
       },
       "timed out"},
      {"unreachable",
       [&] { engine.setOption("promo-server", "http://127.0.0.1:" + std::to_string(closedPort()) + "/"); }, "connect"},
      {"picture is no picture",
       [&] {
         serveFeed(feedXml("3", games(3)));
         // Put in after games(3), which would otherwise overwrite it with a real picture.
         server.serve("/pic/1.png", "<html>moved</html>", "text/html");
       },
       "not a picture"},
      {"picture too large",
       [&] {
         serveFeed(feedXml("3", games(3)));
         // One pixel past the limit: the expected 2049x1 holds for a maxPictureSide of 2048 and
         // changes with it.
         server.serve("/pic/1.png", png(PromoFeed::maxPictureSide + 1, 1), "image/png");
       },
       "2049x1 pixels"},
      {"picture address not on the web",
       [&] {
         auto list = games(3);
         list[0].thumb = "file:///etc/passwd";
         serveFeed(feedXml("3", list));
       },
       "only http and https"},
  };
  for (const Case& c : cases) {
    mark();
    // A feed that gets through thus picks game 1, the one whose picture or address the last three
    // cases spoil.
    PromoBanner::pickGame = 0;
    c.arrange();
    load({bannerObject()});
    ASSERT_TRUE(settle()) << c.name;
    EXPECT_THAT(errorLine(), HasSubstr(c.error)) << c.name;
    EXPECT_FALSE(shown()) << c.name;
    uint64_t frame = engine.frameCount();
    for (int i = 0; i < 10; ++i) engine.step(dt);
    EXPECT_EQ(engine.frameCount(), frame + 10);
    // Undoes what a case may have changed, so that the next starts with an open gate, the loopback
    // address and a timeout of 30 seconds. The held flag on the path goes when the feed is served
    // anew.
    server.release();
    engine.setOption("promo-server", server.root());
    Web::of(engine).totalTimeoutMs = 30'000;
  }
}

TEST_F(PromoFeedTest, FramesGoOnWhileTheFeedIsHeld) {
  serveFeed(feedXml("3", games(3)));
  server.hold("/Int_Plim_Google.xml");
  load({bannerObject()});
  // Waits until the request is at the server, so that the frames below run with the download
  // pending.
  ASSERT_TRUE(framesUntil([&] { return server.hits("/Int_Plim_Google.xml") == 1; }));
  // Were a frame to wait on the network, the server's ten-second guard would answer first.
  for (int i = 0; i < 200; ++i) engine.step(dt);
  EXPECT_EQ(Web::of(engine).inFlight(), 1u);
  // The pick is made when the feed has arrived, not when the run starts.
  EXPECT_EQ(PromoBanner::pickGame, 0);
  server.release();
  ASSERT_TRUE(settle());
  EXPECT_TRUE(shown());
}

}  // namespace
}  // namespace wr::promotest
