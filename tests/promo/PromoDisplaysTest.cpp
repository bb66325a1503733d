// What the interstitial, the banner and the icon do alike, each with its own lines and its
// own rotation: the same cases run on all three.
#include <gmock/gmock.h>

#include <set>

#include "PromoFixture.hpp"
#include "system/Device.hpp"

namespace wr::promotest {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// A row of what differs between the displays. pickGame points at the class's own static counter,
// so a test can set the starting point of the rotation and read it back.
struct Display {
  const char* type;
  std::string (*object)(const std::string& extra, const std::string& name);
  const char* name;    // of the object that object() makes by default
  const char* inside;  // from there to the component
  const char* again;   // the operation that starts a new run
  const char* errorLine;
  const char* thisGameLine;
  double* pickGame;
};
// GoogleTest finds this by its name and prints the class name in failure messages in place of the
// struct's raw bytes.
void PrintTo(const Display& d, std::ostream* os) { *os << d.type; }

// The log texts have to agree to the letter: errorLine is looked up as a prefix, thisGameLine is
// compared with whole lines.
const Display displays[] = {
    {"CrossPromo", interstitialObject, "Promo", "/Interstitial", "requestTolmiAds",
     "Tolmi Interstitial ERROR: ", "name matched intersitial", &CrossPromo::pickGame},
    {"PromoBanner", bannerObject, "Banner", "", "goPromoGame", "Tolmi icon ERROR: ", "tolmi icon name matched",
     &PromoBanner::pickGame},
    {"PromoIcon", iconObject, "Icon", "", "goPromoGame", "ICON ERROR: ", "ICON name matched", &PromoIcon::pickGame},
};

class PromoDisplays : public PromoFixture, public ::testing::WithParamInterface<Display> {
protected:
  const Display& d() { return GetParam(); }
  // For the interstitial, path("First") is First/Interstitial, as its component sits on a child of
  // the named object; for the other two it is First.
  std::string path(const std::string& name = "") { return (name.empty() ? d().name : name) + d().inside; }
  std::string picked() { return field(path(), d().type, "promoText"); }
  void again() {
    call(path(), d().type, d().again);
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_TRUE(settle());
  }
};

TEST_P(PromoDisplays, FirstRunPicksOneThenTheRotationWrapsAtTheCount) {
  serveFeed(feedXml("3", games(3)));
  load({d().object("", d().name)});
  ASSERT_TRUE(settle());
  EXPECT_EQ(*d().pickGame, 1);
  EXPECT_EQ(field(path(), d().type, "countAds"), "3");
  EXPECT_EQ(picked(), "Game 1");
  EXPECT_EQ(field(path(), d().type, "link"), "https://games.example/1");
  // The load has picked 1, so with a count of 3 the next four runs give 2, 3 and then 1 and 2
  // again. Five runs read the feed five times.
  for (int expected : {2, 3, 1, 2}) {
    again();
    EXPECT_EQ(*d().pickGame, expected);
    EXPECT_EQ(picked(), "Game " + std::to_string(expected));
  }
  EXPECT_EQ(server.hits("/Int_Plim_Google.xml"), 5);
}

TEST_P(PromoDisplays, UnreachableServerGivesTheErrorLineWithTheErrorText) {
  // Replaces the address from SetUp before the scene's components are made.
  engine.setOption("promo-server", "http://127.0.0.1:9/");
  load({d().object("", d().name)});
  ASSERT_TRUE(settle());
  std::string line = lineStarting(d().errorLine);
  EXPECT_THAT(line, HasSubstr("127.0.0.1 port 9"));
  EXPECT_THAT(line, HasSubstr("(http://127.0.0.1:9/Int_Plim_Google.xml)"));
  // The counter moves once a feed has arrived, so it is still 0.
  EXPECT_EQ(*d().pickGame, 0);
  EXPECT_EQ(field(path(), d().type, "promoText"), "");
  // Nothing is retried: the frames go on and nothing more is asked for.
  size_t lines = engine.log().size();
  for (int i = 0; i < 120; ++i) engine.step(dt);
  EXPECT_EQ(engine.log().size(), lines);
  EXPECT_EQ(Web::of(engine).inFlight(), 0u);
}

TEST_P(PromoDisplays, ThisGameIsSkippedForTheNextOne) {
  auto list = games(3);
  // Starting from 1, the first run picks 2, finds this game's application id in the link and
  // starts again; the second picks 3. That makes two feed downloads and one this-game line.
  list[1].link = std::string("market://details?id=") + Device::ownApplicationId;
  serveFeed(feedXml("3", list));
  *d().pickGame = 1;
  load({d().object("", d().name)});
  ASSERT_TRUE(settle());
  EXPECT_EQ(count(d().thisGameLine), 1);
  EXPECT_EQ(*d().pickGame, 3);
  EXPECT_EQ(picked(), "Game 3");
  EXPECT_EQ(server.hits("/Int_Plim_Google.xml"), 2);
  EXPECT_EQ(server.hits("/pic/2.png"), 0) << "this game's own picture is never fetched";
  EXPECT_EQ(server.hits("/pic/3.png"), 1);
}

TEST_P(PromoDisplays, ThisGameAloneInTheRotationIsFetchedAgainAndAgainAndNeverShown) {
  auto list = games(1);
  // Here the id sits in the path with a query behind it, not in a market address, and still counts
  // as this game. With a count of 1 the rotation comes back to it on each run, so the test waits
  // for five log lines rather than for the downloads to end.
  list[0].link = "https://store.example/app/" + std::string(Device::ownApplicationId) + "?ref=promo";
  serveFeed(feedXml("1", list));
  load({d().object("", d().name)});
  ASSERT_TRUE(framesUntil([&] { return count(d().thisGameLine) >= 5; }));
  EXPECT_GE(server.hits("/Int_Plim_Google.xml"), 5);
  EXPECT_EQ(server.hits("/pic/1.png"), 0);
  EXPECT_EQ(*d().pickGame, 1);
  EXPECT_EQ(alpha(path()), 0.0f);
  // Switching the display off is what ends it.
  at(path()).setActive(false);
  ASSERT_TRUE(settle());
}

TEST_P(PromoDisplays, AnotherApplicationIdIsNotSkipped) {
  auto list = games(1);
  list[0].link = std::string("market://details?id=") + Device::ownApplicationId;
  serveFeed(feedXml("1", list));
  // The link that is skipped under the default id goes through once the option names another
  // application.
  engine.setOption("app-id", "com.wheatroad.other");
  load({d().object("", d().name)});
  ASSERT_TRUE(settle());
  EXPECT_EQ(count(d().thisGameLine), 0);
  EXPECT_EQ(server.hits("/pic/1.png"), 1);
}

TEST_P(PromoDisplays, TwoOfOneClassShareTheirRotation) {
  serveFeed(feedXml("3", games(3)));
  load({d().object("", "First"), d().object("", "Second")});
  ASSERT_TRUE(settle());
  // A set, because it does not matter which of the two gets game 1, just that they differ.
  std::set<std::string> shown = {field(path("First"), d().type, "promoText"),
                                 field(path("Second"), d().type, "promoText")};
  EXPECT_EQ(shown, (std::set<std::string>{"Game 1", "Game 2"}));
  EXPECT_EQ(*d().pickGame, 2);
}

INSTANTIATE_TEST_SUITE_P(Promo, PromoDisplays, ::testing::ValuesIn(displays),
                         [](const auto& info) { return std::string(info.param.type); });

// Each class keeps its own counter, and the counters outlive scene loads.
TEST_F(PromoFixture, ClassesRotateApartAndTheirCountersOutliveSceneLoads) {
  // SetUp has put the counters at 0, whatever tests ran earlier in the process.
  serveFeed(feedXml("5", games(5)));
  auto scene = [&] { load({interstitialObject(), bannerObject(), iconObject()}); };
  scene();
  ASSERT_TRUE(settle());
  EXPECT_EQ(label("Banner/Label"), "Game 1");
  EXPECT_EQ(label("Icon/Label"), "Game 1");
  EXPECT_EQ(label("Promo/Interstitial/_t8t_title"), "Game 1");
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(on<Button>("Banner").click());
    ASSERT_TRUE(settle());
  }
  EXPECT_EQ(label("Banner/Label"), "Game 3");
  EXPECT_EQ(label("Icon/Label"), "Game 1");

  // The new load goes on from where each class stood: the banner from 3 to 4, the icon and the
  // interstitial from 1 to 2.
  scene();
  ASSERT_TRUE(settle());
  EXPECT_EQ(label("Banner/Label"), "Game 4");
  EXPECT_EQ(label("Icon/Label"), "Game 2");
  EXPECT_EQ(label("Promo/Interstitial/_t8t_title"), "Game 2");
}

}  // namespace
}  // namespace wr::promotest
