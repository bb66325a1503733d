/*
 * Drives the ad service through an engine stepped by hand, one sixtieth of a second at a time, and
 * checks what shows, what is counted and logged, and when callbacks come. The fixture builds an
 * engine with a chosen provider; a test then starts the service, asks for ads and steps a counted
 * number of frames up to and past the moment something should happen. Callbacks write into locals
 * of the test, which are compared between steps. The scenario tests at the end go the same way
 * through script text instead of direct calls.
 */
#include "ads/AdService.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ads/TestAdProvider.hpp"
#include "app/Scenario.hpp"
#include "core/Engine.hpp"
#include "scene/Ui.hpp"
#include "system/SettingsStore.hpp"

namespace wr {
namespace {

constexpr double frame = 1.0 / 60;

// Rounded rather than cut off, because 1.0 / 60 is not exact: 10 s must be 600 frames even if the
// division lands just below. Tests step one frame less than this and then one more to pin down a
// close.
long framesFor(double seconds) { return long(std::lround(seconds / frame)); }

// What a rewarded callback saw, and whether it came from inside a frame.
struct Rewards {
  struct Call {
    bool completed;
    std::string advertiser;
    bool inFrame;
  };
  std::vector<Call> calls;
  // Points at the fixture's flag in tests that care where the call came from; left null, each call
  // is recorded with inFrame false.
  const bool* stepping = nullptr;
  // The callback holds this object's address, so the object must stay in place for as long as a
  // video may still report to it.
  RewardedCallback callback() {
    return [this](bool completed, const std::string& advertiser) {
      calls.push_back({completed, advertiser, stepping && *stepping});
    };
  }
};

// Holds one engine at a time. The service is looked up through the engine on each use instead of
// being stored, so after fresh() the helpers reach the new engine's service and not a dangling
// one.
class AdServiceTest : public ::testing::Test {
protected:
  void SetUp() override { fresh("test"); }

  // A new run: a new engine with the given provider and a service that has never been used.
  void fresh(const std::string& provider) {
    // The old engine is destroyed before the next is built, so the two never exist side by side;
    // the consent test relies on this when it opens the same store file again.
    engine.reset();
    engine = std::make_unique<Engine>();
    engine->setOption("ads", provider);
  }
  AdService& ads() { return AdService::of(*engine); }
  // Only for runs with the "test" provider: the cast to a reference throws std::bad_cast for
  // another provider type.
  TestAdProvider& testAds() { return dynamic_cast<TestAdProvider&>(ads().provider()); }
  void frames(long n) {
    for (long i = 0; i < n; ++i) {
      // True exactly while the engine steps. A callback made straight from an ask or a button
      // press, outside this loop, would therefore be recorded as not in a frame.
      stepping = true;
      engine->step(frame);
      stepping = false;
    }
  }
  bool anyShowing() {
    for (int i = 0; i < adKindCount; ++i)
      if (ads().showing(AdKind(i))) return true;
    return false;
  }
  // The engine draws every canvas active in the hierarchy: none may be up when nothing shows.
  bool anyCanvasOnScreen() const {
    // Looks at the object tree instead of asking the service, so a canvas left active after its ad
    // closed is caught even when showing() says false.
    bool any = false;
    engine->forEachObject([&](GameObject& o) {
      if (o.activeInHierarchy() && o.getComponent<Canvas>()) any = true;
    });
    return any;
  }
  size_t logLinesContaining(const std::string& text) const {
    const auto& l = engine->log().lines();
    return size_t(
        std::count_if(l.begin(), l.end(), [&](const std::string& s) { return s.find(text) != std::string::npos; }));
  }
  // Both arguments are captured by reference, so they must live as long as the ads asked for here
  // can call back.
  void askForEverything(Rewards& rewards, int& closes) {
    ads().presentBanner(BannerPosition::Top);
    ads().presentInterstitial([&] { ++closes; });
    ads().presentRewardedVideo(rewards.callback());
    SplashAdService::showSplashAd(*engine);
  }

  std::unique_ptr<Engine> engine;
  bool stepping = false;
};

TEST_F(AdServiceTest, NoneProviderShowsNothingAndNeverCallsBack) {
  fresh("none");
  ads().startService();
  Rewards rewards;
  int closes = 0;
  EXPECT_FALSE(ads().rewardedVideoReady());
  askForEverything(rewards, closes);
  frames(framesFor(30));
  EXPECT_FALSE(anyShowing());
  EXPECT_FALSE(anyCanvasOnScreen());
  EXPECT_TRUE(rewards.calls.empty());
  EXPECT_EQ(closes, 0);
  for (int i = 0; i < adKindCount; ++i) EXPECT_EQ(ads().shownCount(AdKind(i)), 0);
  // The whole log is compared, not searched: the start is its only line, so the four asks above
  // must leave no trace in it.
  EXPECT_EQ(engine->log().lines(), std::vector<std::string>{"ads: started (none)"});
  EXPECT_EQ(ads().askedCount(AdKind::Interstitial), 1) << "the asks still count, for tests of the callers";
}

TEST_F(AdServiceTest, NothingShowsBeforeTheServiceStarts) {
  Rewards rewards;
  int closes = 0;
  EXPECT_FALSE(ads().rewardedVideoReady());
  askForEverything(rewards, closes);
  frames(framesFor(10));
  EXPECT_FALSE(anyShowing());
  EXPECT_FALSE(anyCanvasOnScreen());
  EXPECT_TRUE(rewards.calls.empty());
  EXPECT_EQ(logLinesContaining("ads:"), 0u);

  // The same service, once started, shows an interstitial with no frame in between, so it was the
  // missing start that held the earlier asks back.
  ads().startService();
  EXPECT_TRUE(ads().rewardedVideoReady());
  ads().presentInterstitial();
  EXPECT_TRUE(ads().showing(AdKind::Interstitial));
}

// The game may stand at time scale 0 (paused) while the interstitial shows: it closes on real time.
TEST_F(AdServiceTest, InterstitialClosesAfterItsRealTimeWhateverTheTimeScale) {
  // At scale 0 a close counted in scaled time would never come, and at 0.25 it would come four
  // times too late; the same frame counts must hold for all three.
  for (float scale : {1.0f, 0.0f, 0.25f}) {
    SCOPED_TRACE("time scale " + std::to_string(scale));
    fresh("test");
    ads().startService();
    frames(7);  // not at time 0: the close is counted from the ask
    engine->setTimeScale(scale);
    int closes = 0;
    ads().presentInterstitial([&] { ++closes; });
    EXPECT_TRUE(ads().showing(AdKind::Interstitial));
    Text& label = *engine->resolvePath("Ads/Interstitial/Label")->getComponent<Text>();
    EXPECT_EQ(label.text, "TEST AD — interstitial (TestAds)");
    // One frame short of the full time the ad must still be up, and the next frame must close it,
    // so a close that is a single frame early or late fails the test.
    frames(framesFor(TestAdProvider::interstitialSeconds) - 1);
    EXPECT_TRUE(ads().showing(AdKind::Interstitial));
    EXPECT_EQ(closes, 0);
    frames(1);
    EXPECT_FALSE(ads().showing(AdKind::Interstitial));
    EXPECT_EQ(closes, 1);
    frames(framesFor(10));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(ads().shownCount(AdKind::Interstitial), 1);
    EXPECT_EQ(logLinesContaining("ads: interstitial shown"), 1u);
  }
}

TEST_F(AdServiceTest, ClosePressHidesTheAdAtOnceAndCallsBackInTheNextFrame) {
  ads().startService();
  engine->setTimeScale(0.0f);
  int closes = 0;
  ads().presentInterstitial([&] { ++closes; });
  frames(30);
  // The press happens between frames. It takes the ad off the screen at once, but the callback
  // waits for the next step, so the caller's code runs inside the frame loop.
  ASSERT_TRUE(engine->resolvePath("Ads/Interstitial/Close")->getComponent<Button>()->click());
  EXPECT_FALSE(ads().showing(AdKind::Interstitial));
  EXPECT_FALSE(anyCanvasOnScreen());
  EXPECT_EQ(closes, 0) << "a press is not the frame loop";
  frames(1);
  EXPECT_EQ(closes, 1);
  frames(framesFor(10));
  EXPECT_EQ(closes, 1);
}

// One full-screen ad at a time: the second ask while one is up shows nothing and never closes.
TEST_F(AdServiceTest, AskWhileAFullScreenAdShowsIsDropped) {
  ads().startService();
  int first = 0, second = 0;
  ads().presentInterstitial([&] { ++first; });
  ads().presentInterstitial([&] { ++second; });
  // A rewarded video is full-screen too, so it is not ready while the interstitial is up; it is
  // ready again once that has closed.
  EXPECT_FALSE(ads().rewardedVideoReady());
  frames(framesFor(20));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(ads().shownCount(AdKind::Interstitial), 1);
  // The asked count includes the dropped ask, while the shown count does not.
  EXPECT_EQ(ads().askedCount(AdKind::Interstitial), 2);
  EXPECT_TRUE(ads().rewardedVideoReady());
}

TEST_F(AdServiceTest, RewardedVideoCallsBackOnceFromTheFrameLoopWithItsOutcome) {
  // The first two cases let the video run out, with viewerCompletes deciding the outcome and
  // closesAfter the frame it ends on. The third presses Close after 1 s: completed is expected
  // false although viewerCompletes is true, because closing early outweighs that setting.
  struct Case {
    const char* name;
    bool viewerCompletes;
    double pressCloseAt;  // s after the start, or -1 to leave it alone
    bool completed;
    double closesAfter;  // s
  } cases[] = {
      {"watched to the end", true, -1, true, TestAdProvider::rewardedSeconds},
      {"skipped by the viewer", false, -1, false, TestAdProvider::skippedSeconds},
      {"closed early", true, 1.0, false, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh("test");
    ads().startService();
    // Outcome and advertiser are set before the ask, since the video must report what held when it
    // started.
    testAds().rewardedCompletes = c.viewerCompletes;
    testAds().advertiser = "Acme Test Network";
    engine->setTimeScale(0.0f);
    Rewards rewards;
    rewards.stepping = &stepping;
    ASSERT_TRUE(ads().rewardedVideoReady());
    ads().presentRewardedVideo(rewards.callback());
    EXPECT_TRUE(rewards.calls.empty()) << "never from inside the ask";
    EXPECT_TRUE(ads().showing(AdKind::Rewarded));
    EXPECT_EQ(engine->resolvePath("Ads/Rewarded/Label")->getComponent<Text>()->text,
              "TEST AD — rewarded video (Acme Test Network)");
    testAds().advertiser = "Renamed";  // the video already playing keeps its advertiser
    long closeFrame = framesFor(c.closesAfter);
    if (c.pressCloseAt >= 0) {
      // 1.0 s is 60 frames; the press follows them, and frame 61 delivers the callback.
      frames(framesFor(c.pressCloseAt));
      engine->resolvePath("Ads/Rewarded/Close")->getComponent<Button>()->click();
      frames(1);
    } else {
      frames(closeFrame - 1);
      EXPECT_TRUE(rewards.calls.empty());
      EXPECT_TRUE(ads().showing(AdKind::Rewarded));
      frames(1);
    }
    frames(framesFor(10));
    // An assertion that ends the test, because the lines below index calls[0] and an empty list
    // would be read out of bounds.
    ASSERT_EQ(rewards.calls.size(), 1u);
    EXPECT_EQ(rewards.calls[0].completed, c.completed);
    EXPECT_EQ(rewards.calls[0].advertiser, "Acme Test Network");
    // Holds for the pressed case as well: the click comes outside a step, yet its callback is put
    // off until the following one.
    EXPECT_TRUE(rewards.calls[0].inFrame);
    EXPECT_FALSE(ads().showing(AdKind::Rewarded));
    EXPECT_EQ(ads().shownCount(AdKind::Rewarded), 1);
  }
}

TEST_F(AdServiceTest, NoRewardedVideoReadyMeansNothingShowsAndNoCallback) {
  ads().startService();
  // With no video to show, an ask is logged and otherwise dropped. The callback is not even called
  // with completed false, as it is for a skipped video, so a caller that waits for an outcome must
  // check rewardedVideoReady() first.
  testAds().rewardedFill = false;
  EXPECT_FALSE(ads().rewardedVideoReady());
  Rewards rewards;
  ads().presentRewardedVideo(rewards.callback());
  frames(framesFor(20));
  EXPECT_TRUE(rewards.calls.empty());
  EXPECT_FALSE(ads().showing(AdKind::Rewarded));
  EXPECT_EQ(ads().shownCount(AdKind::Rewarded), 0);
  EXPECT_EQ(logLinesContaining("ads: rewarded not shown"), 1u);
}

// The banner spans the screen's width at the edge asked for, and stays.
TEST_F(AdServiceTest, BannerStaysAtTheEdgeAskedFor) {
  const glm::vec2 screen{1280, 720};
  ads().startService();
  ads().presentBanner(BannerPosition::Top);
  frames(framesFor(60));
  // This reference is read again after the second ask. That works because the banner is moved, not
  // rebuilt, and a shown count of 1 confirms it.
  GameObject& strip = *engine->resolvePath("Ads/Banner/Strip");
  ASSERT_TRUE(ads().showing(AdKind::Banner));
  Rect top = screenRect(strip, screen);
  EXPECT_EQ(top.y, 0.0f);
  EXPECT_EQ(top.w, screen.x);
  EXPECT_EQ(top.h, TestAdProvider::bannerHeight);

  ads().presentBanner(BannerPosition::Bottom);
  // No frame is stepped after the second ask, so the move must take effect at once. With y growing
  // downwards, the strip's lower edge has to land on 720.
  Rect bottom = screenRect(strip, screen);
  EXPECT_EQ(bottom.y + bottom.h, screen.y);
  EXPECT_EQ(bottom.w, screen.x);
  EXPECT_EQ(ads().shownCount(AdKind::Banner), 1) << "the same banner, moved";
  EXPECT_EQ(logLinesContaining("ads: banner shown"), 1u);
}

TEST_F(AdServiceTest, ConsentHoldsAcrossRunsThroughTheStore) {
  std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "wr-ad-consent";
  // A run that was broken off may have left its store behind, and a recorded consent in it would
  // fail the first expectation.
  std::filesystem::remove_all(dir);
  // Each call is a new game on the same file. The store is set before the service is first used,
  // so the consent is read from this file.
  auto run = [&] {
    fresh("none");
    engine->setStore(SettingsStore::open(dir / "settings.db", [](const std::string&) {}));
  };
  run();
  EXPECT_FALSE(ads().consentRecorded());
  ads().recordConsent(true);
  EXPECT_TRUE(ads().consentRecorded());
  // The fallback of -1 tells a missing key from a stored 0. After the refusal further down,
  // consentRecorded() is false in either case, and only this value proves that the answer was
  // written.
  EXPECT_EQ(engine->store().getInt(AdService::consentKey, -1), 1);

  run();  // no flush of the caller's own: the service flushed
  EXPECT_TRUE(ads().consentRecorded());
  ads().recordConsent(false);

  run();
  EXPECT_FALSE(ads().consentRecorded());
  EXPECT_EQ(engine->store().getInt(AdService::consentKey, -1), 0);
  std::filesystem::remove_all(dir);
}

// Started from a scene's first frame, the service and its open ads outlive the next load.
TEST_F(AdServiceTest, ServiceStartedByASceneSurvivesTheNextSceneLoad) {
  // The loader returns an error message when it fails, so a false result means the scene is
  // loaded.
  ASSERT_FALSE(engine->loadSceneFromText("Menu", R"({"objects": [
    {"name": "Boot", "components": [{"type": "AdServiceStarter"}]}]})"));
  EXPECT_FALSE(ads().started()) << "it starts on the first frame";
  frames(1);
  ASSERT_TRUE(ads().started());
  AdService* before = &ads();
  ads().presentBanner(BannerPosition::Top);
  int closes = 0;
  ads().presentInterstitial([&] { ++closes; });
  ads().writeDebugLine("kept");

  ASSERT_FALSE(engine->loadSceneFromText("Level", R"({"objects": [{"name": "Field"}]})"));
  EXPECT_EQ(&ads(), before);
  // The object that started the service is gone with its scene, while the service at the same
  // address and both open ads remain.
  EXPECT_EQ(engine->resolvePath("Boot"), nullptr);
  EXPECT_TRUE(ads().showing(AdKind::Banner));
  EXPECT_TRUE(ads().showing(AdKind::Interstitial));
  // No frame has run since the ask, so the full showing time is still due. The count of 1 shows
  // that the scene load neither dropped the callback nor fired it early.
  frames(framesFor(TestAdProvider::interstitialSeconds));
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(ads().showing(AdKind::Banner));
  EXPECT_EQ(ads().debugLines(), std::vector<std::string>{"kept"});
  EXPECT_EQ(logLinesContaining("ads: started (test)"), 1u);
}

// The service belongs to its engine: a new engine is a new game, with a service that has not
// started, shows nothing and counts nothing, and an ad open in the old one ends without a
// callback, since whoever asked for it is gone.
TEST_F(AdServiceTest, ANewEngineHasAFreshServiceAndTheOldOnesAdsEndSilently) {
  ads().startService();
  ads().presentBanner(BannerPosition::Bottom);
  Rewards rewards;
  ads().presentRewardedVideo(rewards.callback());
  ads().writeDebugLine("old");
  // A handle, unlike a plain reference, may be tested after its object is destroyed: it turns
  // false.
  Handle<GameObject> oldRoot = engine->resolvePath("Ads");

  engine.reset();
  EXPECT_FALSE(oldRoot);
  EXPECT_TRUE(rewards.calls.empty());
  engine = std::make_unique<Engine>();
  engine->setOption("ads", "test");
  EXPECT_FALSE(ads().started());
  EXPECT_FALSE(ads().showing(AdKind::Banner));
  EXPECT_FALSE(ads().rewardedVideoReady());
  EXPECT_EQ(ads().askedCount(AdKind::Banner), 0);
  EXPECT_TRUE(ads().debugLines().empty());
  EXPECT_EQ(engine->resolvePath("Ads"), nullptr) << "no UI until the new game asks for an ad";

  ads().startService();
  ads().presentRewardedVideo(rewards.callback());
  frames(framesFor(TestAdProvider::rewardedSeconds));
  // The same Rewards object served the old engine's video, so exactly 1 means that only the new
  // video reported and nothing was carried over.
  EXPECT_EQ(rewards.calls.size(), 1u);
}

TEST_F(AdServiceTest, DebugLinesAreKeptAndShownOnlyInDebugMode) {
  for (const char* mode : {"", "1"}) {
    SCOPED_TRACE(std::string("ads-debug=") + mode);
    // The service is not started here and the provider shows no ads, yet debug lines must still be
    // kept: they depend on neither.
    fresh("none");
    engine->setOption("ads-debug", mode);
    ads().writeDebugLine("Closed rewarded from: TestAds -> Completed True");
    ads().writeDebugLine("second");
    EXPECT_EQ(ads().debugLines(),
              (std::vector<std::string>{"Closed rewarded from: TestAds -> Completed True", "second"}));
    GameObject& lines = *engine->resolvePath("Ads/Debug/Lines");
    EXPECT_EQ(lines.getComponent<Text>()->text, "Closed rewarded from: TestAds -> Completed True\nsecond");
    // The text object exists and holds both lines in either mode; the option decides only whether
    // it is active.
    EXPECT_EQ(lines.activeInHierarchy(), std::string(mode) == "1");
    EXPECT_EQ(logLinesContaining("Closed rewarded"), 0u) << "the debug text is not the log";
  }
}

// ---- scenarios

// Asks for ads as the game's buttons would, and reports a rewarded video's outcome.
class AdTestProbe : public Component {
  WR_COMPONENT(AdTestProbe)
public:
  void interstitial() { AdService::of(engine()).presentInterstitial(); }
  void rewarded() {
    AdService& ads = AdService::of(engine());
    // Captures the service and not this probe: the service outlives a scene load, while the probe
    // goes with its scene and may be gone when the video ends.
    ads.presentRewardedVideo([&ads](bool completed, const std::string& advertiser) {
      ads.writeDebugLine("Closed rewarded from: " + advertiser + " -> Completed " + (completed ? "True" : "False"));
    });
  }
};

// Scripts call these by type and operation name, as in "AdTestProbe.rewarded", and the scene text
// below names the type, so a rename here must be made there too.
WR_REGISTER(AdTestProbe, t) {
  t.op("interstitial", &AdTestProbe::interstitial);
  t.op("rewarded", &AdTestProbe::rewarded);
}

class AdScenarioTest : public AdServiceTest {
protected:
  // Loads the scene anew but keeps the engine, so counts, log and a started service carry over
  // from one call to the next within a test. A scene that fails to load is returned as a failed
  // result with the loader's message.
  ScenarioRunner::Result run(const std::string& script) {
    if (auto err = engine->loadSceneFromText("Ads", R"({"objects": [
      {"name": "Boot", "components": [{"type": "AdServiceStarter"}, {"type": "AdTestProbe"}]}]})"))
      return {false, *err};
    // The runner steps with the same frame length as the fixture, so a script's seconds mean the
    // same number of frames as in the tests above.
    ScenarioRunner runner(*engine, frame);
    return runner.runText("ads.scenario", script);
  }
};

TEST_F(AdScenarioTest, VerbsSetWhatTheTestAdsDoAndConditionsSeeIt) {
  // The first frame is needed for the starter to start the service. Seven lines must pass and the
  // eighth must fail, because the press has already closed the ad; the message has to name the
  // script and that line.
  auto r = run(R"(frames 1
expect ad count interstitial 0
call Boot AdTestProbe.interstitial
expect ad shown interstitial
expect log "ads: interstitial shown"
press Ads/Interstitial/Close
expect ad count interstitial 1
until ad shown interstitial within 0.1
)");
  EXPECT_FALSE(r.passed);
  EXPECT_NE(r.message.find("ads.scenario:8: ad shown interstitial did not hold"), std::string::npos) << r.message;

  // The service is still started from the first script, so no opening frame is needed. Of the
  // first three rewarded asks, one is skipped, one completes and one finds no video, which gives a
  // count of 2; the last makes it 3. The waits of 2 s and 5 s must cover the provider's
  // skippedSeconds and rewardedSeconds, so raising those may mean raising these.
  r = run(R"(ads advertiser "Field Test Ads"
ads rewarded skips
call Boot AdTestProbe.rewarded
expect ad shown rewarded
seconds 2
expect ad debug "Closed rewarded from: Field Test Ads -> Completed False"
ads rewarded completes
call Boot AdTestProbe.rewarded
seconds 5
expect ad debug "Field Test Ads -> Completed True"
ads rewarded none
call Boot AdTestProbe.rewarded
expect ad count rewarded 2
ads rewarded ready
call Boot AdTestProbe.rewarded
expect ad count rewarded 3
)");
  EXPECT_TRUE(r.passed) << r.message;
}

TEST_F(AdScenarioTest, BadLinesAndTheNoneProviderFailWithAClearMessage) {
  // Each row runs one line against one provider, and says needs to be only a part of the message.
  // The last two rows differ: without a number the condition is malformed, while with 1 it is well
  // formed but untrue, so the message gives the count found.
  struct Case {
    const char* provider;
    const char* line;
    const char* says;
  } cases[] = {
      {"none", "ads rewarded ready", "needs the test ad provider, but this run has `none`: run with --ads test"},
      {"none", "ads advertiser X", "needs the test ad provider"},
      {"test", "ads rewarded maybe", "expected `ads rewarded ready|none`, `ads rewarded completes|skips`"},
      {"test", "expect ad shown popup", "unknown ad kind `popup`"},
      {"test", "expect ad count banner", "expected `ad count KIND N`"},
      {"test", "expect ad count banner 1", "expected ad count banner 1, found 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A new engine for each row, so that neither the provider nor any count comes from the row
    // before.
    fresh(c.provider);
    auto r = run(c.line);
    EXPECT_FALSE(r.passed);
    EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
  }
}

}  // namespace
}  // namespace wr
