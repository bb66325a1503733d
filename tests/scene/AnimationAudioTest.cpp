/*
 * Loads small JSON scenes into an engine, steps it in sixtieths of a second and checks what sound
 * sources, animators, clip animations and particle effects report. A test builds its scene with
 * sceneFrom, takes a component out by object path with comp, then drives it by direct calls, by
 * activation or by steps. Lengths of time are counted in frames, so a clip of 0.5 s lasts 30.
 * Where a call is refused, the size of the engine's log is often checked exactly, so one message
 * too many fails as well.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "core/Engine.hpp"
#include "scene/Animation.hpp"
#include "scene/Audio.hpp"
#include "scene/Visuals.hpp"

namespace wr {
namespace {

constexpr double frame = 1.0 / 60;

// A load error is recorded as a failure but does not stop the test: the engine is returned all the
// same, and comp then throws for whatever was not loaded.
std::unique_ptr<Engine> sceneFrom(const std::string& json) {
  auto e = std::make_unique<Engine>();
  if (auto err = e->loadSceneFromText("T", json)) ADD_FAILURE() << *err;
  return e;
}

// Throws instead of returning null, so a wrong path or type ends the test with a message and
// callers use the reference unchecked. It lasts only as long as the engine holds the component.
template <class T>
T& comp(Engine& e, const std::string& path) {
  GameObject* o = e.resolvePath(path);
  T* c = o ? o->getComponent<T>() : nullptr;
  if (!c) throw std::runtime_error("fixture has no such component on " + path);
  return *c;
}

void steps(Engine& e, int n) {
  for (int i = 0; i < n; ++i) e.step(frame);
}

// A speaker with a half-second clip, by default started with the scene.
std::string speaker(bool loop, bool playOnAwake = true) {
  return std::string(R"json({"assets": {"beep": {"kind": "AudioClip", "length": 0.5},
                                        "ding": {"kind": "AudioClip", "length": 0.2}},
    "objects": [{"name": "Speaker", "components": [{"type": "AudioSource", "clip": "beep", "loop": )json") +
         (loop ? "true" : "false") + ", \"playOnAwake\": " + (playOnAwake ? "true" : "false") + "}]}]}";
}

TEST(AudioSourceTest, OneShotEndsAfterItsLengthOfUnscaledTimeAndALoopGoesOn) {
  struct Case {
    bool loop;
    int frames;
    bool playing;
  };
  // The 0.5 s clip is 30 frames: after 29 (0.483 s) a one-shot still plays, after 30 it has ended.
  // For the loop, 120 frames are four full rounds, and they still count as one play.
  const std::vector<Case> cases = {{false, 29, true}, {false, 30, false}, {true, 30, true}, {true, 120, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "loop " << c.loop << ", " << c.frames << " frames");
    auto e = sceneFrom(speaker(c.loop));
    e->setTimeScale(0);  // a stopped game clock does not hold sounds
    auto& source = comp<AudioSource>(*e, "Speaker");
    EXPECT_TRUE(source.isPlaying());
    steps(*e, c.frames);
    EXPECT_EQ(source.isPlaying(), c.playing);
    EXPECT_EQ(source.playCount(), 1);
  }
}

TEST(AudioSourceTest, GlobalPauseSilencesAndHoldsPlayback) {
  auto e = sceneFrom(speaker(false));
  auto& source = comp<AudioSource>(*e, "Speaker");
  // These 15 frames use up half the clip. The 60 paused frames would outlast the other half four
  // times over, so a clock that ran on would show. After the pause, 14 frames leave one to go and
  // the next ends it.
  steps(*e, 15);
  EXPECT_TRUE(source.audible());
  e->setAudioPaused(true);
  EXPECT_TRUE(source.isPlaying());
  EXPECT_FALSE(source.audible());
  steps(*e, 60);
  EXPECT_TRUE(source.isPlaying()) << "ran on while paused";
  e->setAudioPaused(false);
  EXPECT_TRUE(source.audible());
  steps(*e, 14);
  EXPECT_TRUE(source.isPlaying());
  steps(*e, 1);
  EXPECT_FALSE(source.isPlaying());
  EXPECT_FALSE(source.audible());
}

TEST(AudioSourceTest, OneShotPlaysOverTheMainClipWithoutReplacingIt) {
  auto e = sceneFrom(speaker(false));
  auto& source = comp<AudioSource>(*e, "Speaker");
  auto* ding = dynamic_cast<AudioClip*>(e->asset("ding"));
  ASSERT_NE(ding, nullptr);
  source.playOneShot(ding);
  EXPECT_EQ(source.voices().size(), 2u);
  EXPECT_EQ(source.clip->name, "beep");
  EXPECT_EQ(source.playCount(), 1);
  EXPECT_EQ(source.oneShotCount(), 1);
  steps(*e, 12);  // the one-shot's 0.2 s
  // The main clip still has 18 of its 30 frames left, so the voice that remains must be the main
  // one.
  ASSERT_EQ(source.voices().size(), 1u);
  EXPECT_TRUE(source.voices()[0].main);
  source.playOneShot(ding);
  source.stop();
  EXPECT_FALSE(source.isPlaying());
}

TEST(AudioSourceTest, ActivationPlaysOnAwakeSourcesAndDeactivationStopsThem) {
  {
    auto quiet = sceneFrom(speaker(false, false));
    EXPECT_FALSE(comp<AudioSource>(*quiet, "Speaker").isPlaying());
    EXPECT_EQ(comp<AudioSource>(*quiet, "Speaker").playCount(), 0);
  }
  auto e = sceneFrom(speaker(true));
  GameObject& o = *e->resolvePath("Speaker");
  auto& source = comp<AudioSource>(*e, "Speaker");
  steps(*e, 3);
  o.setActive(false);
  EXPECT_FALSE(source.isPlaying());
  source.play();  // an inactive source cannot play
  EXPECT_FALSE(source.isPlaying());
  EXPECT_EQ(e->log().size(), 1u);
  o.setActive(true);
  EXPECT_TRUE(source.isPlaying());
  // Three plays: the start with the scene, the refused call, which counts as well, and the restart
  // on activation.
  EXPECT_EQ(source.playCount(), 3);
}

const char* menuScene = R"json({"objects": [{"name": "Menu", "components": [
  {"type": "Animator", "states": ["MainMenuAnim", "RateUsAnim", "ExitAnim"]}]}]})json";

TEST(AnimatorTest, PlayRecordsStateAndHistoryAndUnknownStatesAreLoggedOnly) {
  auto e = sceneFrom(menuScene);
  e->step(frame);
  auto& anim = comp<Animator>(*e, "Menu");
  // Listing states does not enter one; the state stays empty until the first play().
  EXPECT_EQ(anim.state(), "");
  anim.play("MainMenuAnim");
  anim.play("RateUsAnim");
  anim.play("MainMenuAnim");
  anim.play("HelpAnim");
  EXPECT_EQ(anim.state(), "MainMenuAnim");
  // Going back to an earlier state adds it again, so the history gives the order of plays. The
  // unknown HelpAnim leaves no entry.
  EXPECT_EQ(anim.history(), (std::vector<std::string>{"MainMenuAnim", "RateUsAnim", "MainMenuAnim"}));
  ASSERT_EQ(e->log().size(), 1u);
  EXPECT_NE(e->log().lines()[0].find("Menu (Animator)"), std::string::npos) << e->log().lines()[0];
  EXPECT_NE(e->log().lines()[0].find("`HelpAnim`"), std::string::npos) << e->log().lines()[0];

  // Scenarios read the state through the registry and cannot write it.
  const FieldInfo* state = Animator::staticType().field("state");
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->text(anim), "MainMenuAnim");
  LoadContext none;
  // Loading into the field throws, and the state is read again afterwards to show that nothing was
  // written before the throw.
  EXPECT_THROW(state->load(anim, Json("ExitAnim"), none), std::invalid_argument);
  EXPECT_EQ(anim.state(), "MainMenuAnim");
}

// Three panels and a shared frame: each state shows its own panel, the frame shows with two.
const char* panelScene = R"json({"objects": [{"name": "Menu", "components": [
  {"type": "Animator", "states": ["Main", "Exit", "Help"],
   "shows": [["Menu/Main", "Menu/Frame"], ["Menu/Exit", "Menu/Frame"], ["Menu/Help"]]}], "children": [
  {"name": "Main"}, {"name": "Exit", "active": false}, {"name": "Help"}, {"name": "Frame"}]}]})json";

// The scene starts with Main, Help and Frame active, so the first play must already hide Help. The
// cases share one animator and each starts from what the last one left: Frame goes with Help and
// comes back with Main, and the unknown Nowhere leaves Help showing.
TEST(AnimatorTest, EachStateShowsWhatItListsAndHidesWhatOnlyOthersList) {
  auto e = sceneFrom(panelScene);
  e->step(frame);
  auto& anim = comp<Animator>(*e, "Menu");
  auto shown = [&] {
    std::string out;
    for (const char* name : {"Main", "Exit", "Help", "Frame"})
      if (e->resolvePath(std::string("Menu/") + name)->activeInHierarchy())
        out += std::string(out.empty() ? "" : " ") + name;
    return out;
  };
  struct Case {
    const char* state;
    const char* shows;
  } cases[] = {
      {"Main", "Main Frame"}, {"Exit", "Exit Frame"}, {"Help", "Help"}, {"Nowhere", "Help"}, {"Main", "Main Frame"}};
  for (const Case& c : cases) {
    anim.play(c.state);
    EXPECT_EQ(shown(), c.shows) << "after playing " << c.state;
  }
}

TEST(AnimatorTest, ShowListsThatDoNotMatchTheStatesAreLoggedAndIgnored) {
  auto e = sceneFrom(R"json({"objects": [{"name": "Menu", "components": [
    {"type": "Animator", "states": ["Main", "Exit"], "shows": [["Menu/Main"]]}], "children": [{"name": "Main"}]}]})json");
  e->step(frame);
  comp<Animator>(*e, "Menu").play("Exit");
  EXPECT_NE(e->resolvePath("Menu/Main"), nullptr);
  ASSERT_EQ(e->log().size(), 1u);
  EXPECT_NE(e->log().lines()[0].find("1 lists for 2 states"), std::string::npos) << e->log().lines()[0];
}

TEST(AnimatorTest, BoolsAreUnsetUntilSetAndHistoryStaysBounded) {
  auto e = sceneFrom(menuScene);
  auto& anim = comp<Animator>(*e, "Menu");
  // boolParam keeps a flag that was never set (nullopt) apart from one set to false; getBool turns
  // the unset case into plain false.
  EXPECT_EQ(anim.boolParam("walk"), std::nullopt);
  EXPECT_FALSE(anim.getBool("walk"));
  anim.setBool("walk", true);
  anim.setBool("idle", false);
  EXPECT_EQ(anim.boolParam("walk"), true);
  EXPECT_EQ(anim.boolParam("idle"), false);

  // A state played every frame for minutes must not grow the history without end.
  for (int i = 0; i < 20000; ++i) anim.play(i % 2 ? "RateUsAnim" : "ExitAnim");
  // A size between one and two times historyKept leaves room to trim in batches instead of on each
  // play. The newest entry must survive: the last i, 19999, is odd and so plays RateUsAnim.
  EXPECT_GE(anim.history().size(), Animator::historyKept);
  EXPECT_LE(anim.history().size(), 2 * Animator::historyKept);
  EXPECT_EQ(anim.history().back(), "RateUsAnim");
}

// The extra text lands right after the clips list, inside the component's braces, so it must be
// empty or begin with a comma.
std::string bullScene(const std::string& extra) {
  return R"json({"objects": [{"name": "Bulls", "components": [
    {"type": "ClipAnimation", "clips": ["idle", "walk1"])json" +
         extra + "}]}]}";
}

TEST(AnimationClipTest, FirstFramePlaysTheDefaultClip) {
  struct Case {
    const char* extra;
    bool playing;
    const char* clip;
  };
  const std::vector<Case> cases = {
      {"", true, "idle"},
      {R"json(, "clip": "walk1")json", true, "walk1"},
      {R"json(, "playAutomatically": false)json", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    auto e = sceneFrom(bullScene(c.extra));
    auto& anim = comp<ClipAnimation>(*e, "Bulls");
    // The checks wait for one step because the first frame takes up the default clip. With no clip
    // named that is the first one listed, idle; without playAutomatically the name stays empty.
    e->step(frame);
    EXPECT_EQ(anim.isPlaying(), c.playing);
    EXPECT_EQ(anim.clip, c.clip);
  }
}

TEST(AnimationClipTest, CrossFadeRecordsClipAndFadeAndUnknownClipsChangeNothing) {
  auto e = sceneFrom(bullScene(""));
  auto& anim = comp<ClipAnimation>(*e, "Bulls");
  e->step(frame);
  anim.crossFade("walk1", 0.3f);
  EXPECT_EQ(anim.clip, "walk1");
  EXPECT_FLOAT_EQ(anim.lastFadeLength(), 0.3f);
  EXPECT_EQ(anim.fadingFrom(), "idle");
  // The 0.3 s fade is 18 frames long, after which the clip it came from is forgotten.
  steps(*e, 18);
  EXPECT_EQ(anim.fadingFrom(), "");

  anim.crossFade("gallop", 1.0f);
  EXPECT_EQ(anim.clip, "walk1");
  EXPECT_FLOAT_EQ(anim.lastFadeLength(), 0.3f);
  ASSERT_EQ(e->log().size(), 1u);
  EXPECT_NE(e->log().lines()[0].find("`gallop`"), std::string::npos);

  anim.stop("idle");  // not the one playing
  EXPECT_TRUE(anim.isPlayingClip("walk1"));
  anim.stop("walk1");
  EXPECT_FALSE(anim.isPlaying());
}

// Dust leaves playOnAwake at its default, which starts it on activation, while Spray switches it
// off and waits for play(). Calling play() on an inactive effect does not start it.
TEST(AnimationParticleTest, EffectPlaysWhileItsObjectIsActive) {
  auto e = sceneFrom(R"json({"objects": [
    {"name": "Dust", "active": false, "components": [{"type": "ParticleEffect"}]},
    {"name": "Spray", "components": [{"type": "ParticleEffect", "playOnAwake": false}]}]})json");
  auto& dust = comp<ParticleEffect>(*e, "Dust");
  EXPECT_FALSE(dust.isPlaying());
  e->resolvePath("Dust")->setActive(true);
  EXPECT_TRUE(dust.isPlaying());
  e->resolvePath("Dust")->setActive(false);
  EXPECT_FALSE(dust.isPlaying());
  dust.play();
  EXPECT_FALSE(dust.isPlaying());

  auto& spray = comp<ParticleEffect>(*e, "Spray");
  EXPECT_FALSE(spray.isPlaying());
  spray.play();
  EXPECT_TRUE(spray.isPlaying());
}

}  // namespace
}  // namespace wr
