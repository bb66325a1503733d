/*
 * Checks when coroutines started on a component run, wait, resume and end, and how the engine's
 * clock follows the time scale. The probe component writes its events to a shared trace, mostly
 * stamped with the frame number; the tests step the engine by hand and read the trace back.
 * Several tests clear the trace after their setup, so that frameOf finds the first entry of the
 * part under test. Parameterised suites cover the kinds of wait, the ways an object or component
 * can go away, and empty handles used inside a routine.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/SceneFixture.hpp"

#include <functional>
#include <optional>
#include <stdexcept>

#include "core/Engine.hpp"

namespace wr {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Shared by all probes, so entries of different components keep their relative order. It outlives
// a test, which is why SetUp empties it.
std::vector<std::string> trace;

// Sets its flag when destroyed: a routine holding one shows that its frame is gone.
struct EndFlag {
  std::shared_ptr<bool> ended;
  ~EndFlag() {
    if (ended) *ended = true;
  }
};

class RtProbe : public Component {
  WR_COMPONENT(RtProbe)
public:
  std::string label;

  std::function<void()> onUpdate;

  void update() override {
    trace.push_back(label + ":update");
    if (onUpdate) onUpdate();
  }

  void note(const std::string& what) { trace.push_back(what + "@" + std::to_string(engine().frameCount())); }

  // The parameters are taken by value so that they live in the coroutine's own frame; a reference
  // to a caller's temporary would dangle once the routine has suspended.
  Routine waitOnce(std::string tag, RoutineWait wait) {
    note(tag + " begins");
    co_await std::move(wait);
    note(tag + " resumes");
  }

  Routine startsAnother() {
    co_await nextFrame();
    startRoutine(waitOnce("fromRoutine", seconds(0)));
  }

  // The loop has no exit, so *ended turns true when the coroutine frame is destroyed and flag with
  // it.
  Routine tickEachFrame(std::string tag, std::shared_ptr<bool> ended) {
    EndFlag flag{std::move(ended)};
    for (;;) {
      note(tag);
      co_await nextFrame();
    }
  }

  // Cleanup that reads its component, as a routine's locals may when the routine ends.
  struct NoteOnEnd {
    // A bare pointer: the component must still be in memory when the routine's frame is destroyed,
    // since the destructor reads its label and engine.
    RtProbe* owner;
    std::string tag;
    ~NoteOnEnd() { owner->note(tag + " ends on " + owner->label); }
  };

  Routine tickUntilEnded(std::string tag) {
    NoteOnEnd end{this, tag};
    for (;;) {
      note(tag);
      co_await nextFrame();
    }
  }

  Routine destroyOnFrame(Handle<GameObject> victim, uint64_t frame) {
    while (engine().frameCount() < frame) co_await nextFrame();
    engine().destroy(*victim);
    note("destroyed");
    co_await nextFrame();
  }

  // An empty target throws at target->name(), so "after" is not noted and flag is destroyed as the
  // exception leaves the body. waitFirst moves the throw from the call that starts the routine to
  // a later resumption.
  Routine useHandle(Handle<GameObject> target, bool waitFirst, std::shared_ptr<bool> ended) {
    EndFlag flag{std::move(ended)};
    if (waitFirst) co_await nextFrame();
    note("uses " + target->name());
    co_await nextFrame();
    note("after");
  }
};

WR_REGISTER(RtProbe, t) { t.field("label", &RtProbe::label); }

// The frame of the first trace entry "what@frame", if any.
std::optional<int> frameOf(const std::string& what) {
  // The "@" in the prefix keeps apart names that begin alike: "tick" matches "tick@1" but not
  // "tick ends on gate@3".
  for (auto& e : trace)
    if (e.starts_with(what + "@")) return std::stoi(e.substr(what.size() + 1));
  return std::nullopt;
}

class RoutineTest : public SceneFixture {
protected:
  void SetUp() override {
    trace.clear();
    // Gate comes before Well in scene order, so gate updates first; the test of the resume order
    // relies on this.
    auto err = engine.loadSceneFromText("Fixture", R"({"objects": [
      {"name": "Farm", "children": [{"name": "Gate", "components": [{"type": "RtProbe", "label": "gate"}]}]},
      {"name": "Well", "components": [{"type": "RtProbe", "label": "well"}]}]})");
    ASSERT_FALSE(err) << *err;
  }

  RtProbe& gate() { return *at("Farm/Gate").getComponent<RtProbe>(); }
  RtProbe& well() { return *at("Well").getComponent<RtProbe>(); }
  void steps(int n) {
    for (int i = 0; i < n; ++i) engine.step(1.0 / 60);
  }
};

struct WaitCase {
  const char* name;
  // A maker, not a finished wait, because the test calls it after the engine has been stepped to
  // the start frame and given its time scale.
  std::function<RoutineWait()> wait;
  std::optional<double> seconds;  // the same wait as a delayed call, when it is one
  float timeScale;
  int startAtFrame;
  std::optional<int> framesLater;  // none: still waiting 300 frames on
};
void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class Waits : public RoutineTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(Waits, ResumeOnTheirFrameAndDelayedCallsAgree) {
  const WaitCase& c = GetParam();
  steps(c.startAtFrame);
  engine.setTimeScale(c.timeScale);
  trace.clear();
  gate().startRoutine(gate().waitOnce("r", c.wait()));
  if (c.seconds) gate().invoke([&] { gate().note("call"); }, *c.seconds);
  // Starting runs the routine at once, up to its wait.
  EXPECT_THAT(trace, ElementsAre("r begins@" + std::to_string(c.startAtFrame)));

  // Twice the longest expected wait of 150 frames, so a missing entry means that the wait is
  // really held.
  steps(300);
  std::optional<int> expected;
  if (c.framesLater) expected = c.startAtFrame + *c.framesLater;
  EXPECT_EQ(frameOf("r resumes"), expected);
  if (c.seconds) {
    EXPECT_EQ(frameOf("call"), expected);
  }
}

// framesLater is the wait divided by the scaled frame time: 2.5 s at 1/60 s a frame is 150 frames,
// and 1 s at half speed gains 1/120 s a frame and takes 120. A wait of 0 seconds still takes one
// frame. At scale 0 a wait in seconds makes no progress, while nextFrame resumes as usual.
INSTANTIATE_TEST_SUITE_P(
    Routines, Waits,
    ::testing::Values(WaitCase{"ZeroSecondsIsTheNextFrame", [] { return seconds(0); }, 0.0, 1.0f, 1, 1},
                      WaitCase{"NextFrame", [] { return nextFrame(); }, std::nullopt, 1.0f, 1, 1},
                      WaitCase{"OneFrameOfTime", [] { return seconds(1.0 / 60); }, 1.0 / 60, 1.0f, 5, 1},
                      WaitCase{"OneSecondFromTheFirstFrame", [] { return seconds(1); }, 1.0, 1.0f, 1, 60},
                      WaitCase{"OneSecondBeforeAnyFrame", [] { return seconds(1); }, 1.0, 1.0f, 0, 60},
                      WaitCase{"OneSecondLaterInPlay", [] { return seconds(1); }, 1.0, 1.0f, 37, 60},
                      WaitCase{"SecondsAfterLongPlay", [] { return seconds(2.5); }, 2.5, 1.0f, 1000, 150},
                      WaitCase{"HalfSpeed", [] { return seconds(1); }, 1.0, 0.5f, 1, 120},
                      WaitCase{"ScaleZeroHoldsSeconds", [] { return seconds(0.1); }, 0.1, 0.0f, 1, std::nullopt},
                      WaitCase{"ScaleZeroDoesNotHoldNextFrame", [] { return nextFrame(); }, std::nullopt, 0.0f, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RoutineTest, DownloadWaitIsPolledEveryFrameWhateverTheTimeScale) {
  steps(1);
  engine.setTimeScale(0);
  auto download = std::make_shared<Download>();
  gate().startRoutine(gate().waitOnce("fetch", done(download)));
  steps(5);
  EXPECT_EQ(frameOf("fetch resumes"), std::nullopt);
  download->finish();
  steps(1);
  // One step and then five with the download pending make frame 6; the first poll after finish()
  // is on frame 7.
  EXPECT_EQ(frameOf("fetch resumes"), 7);
}

TEST_F(RoutineTest, RoutinesResumeAfterUpdateInTheOrderTheyWereStarted) {
  steps(1);
  // Started against scene order: well's routine first, although well updates after gate.
  well().startRoutine(well().waitOnce("w", nextFrame()));
  gate().startRoutine(gate().waitOnce("g", seconds(0)));
  // A second routine on well, started last: if routines were resumed component by component, w2
  // would come before g.
  well().startRoutine(well().waitOnce("w2", seconds(0)));
  trace.clear();
  steps(1);
  EXPECT_THAT(trace, ElementsAre("gate:update", "well:update", "w resumes@2", "g resumes@2", "w2 resumes@2"));
}

// Started from update or from another routine's resumption, a routine waits at least
// until the next frame, even for 0 seconds.
TEST_F(RoutineTest, RoutineStartedDuringAFrameResumesNoEarlierThanTheNextFrame) {
  steps(1);
  gate().onUpdate = [&] {
    // The frame counter already reads 2 inside the second step's update. The check makes the hook
    // start one routine rather than one on each frame.
    if (engine.frameCount() == 2) gate().startRoutine(gate().waitOnce("fromUpdate", seconds(0)));
  };
  gate().startRoutine(gate().startsAnother());
  steps(1);
  EXPECT_EQ(frameOf("fromUpdate begins"), 2);
  EXPECT_EQ(frameOf("fromRoutine begins"), 2);
  EXPECT_EQ(frameOf("fromUpdate resumes"), std::nullopt);
  EXPECT_EQ(frameOf("fromRoutine resumes"), std::nullopt);
  steps(1);
  EXPECT_EQ(frameOf("fromUpdate resumes"), 3);
  EXPECT_EQ(frameOf("fromRoutine resumes"), 3);
}

struct EndCase {
  const char* name;
  std::function<void(Engine&)> act;
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class RoutineEnd : public RoutineTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(RoutineEnd, EndsRoutinesAndDelayedCallsForGood) {
  steps(1);
  auto ended = std::make_shared<bool>(false);
  gate().startRoutine(gate().tickEachFrame("tick", ended));
  // Due 30 frames after frame 1, so it is still pending when the case acts on frame 4.
  gate().invoke([&] { gate().note("call"); }, 0.5);
  steps(3);
  ASSERT_EQ(frameOf("tick"), 1);

  trace.clear();
  GetParam().act(engine);
  steps(1);
  // Bringing the object back must not bring its routines back.
  if (GameObject* farm = engine.resolvePath("Farm")) farm->setActive(true);
  // resolvePath gives null for what the case destroyed. Where the object still exists it is
  // switched on again, and the 60 steps that follow go well past frame 31, when the call was due.
  if (GameObject* g = engine.resolvePath("Farm/Gate")) g->setActive(true);
  steps(60);

  EXPECT_EQ(frameOf("tick"), std::nullopt);
  EXPECT_EQ(frameOf("call"), std::nullopt);
  EXPECT_TRUE(*ended);
}

INSTANTIATE_TEST_SUITE_P(
    Routines, RoutineEnd,
    ::testing::Values(EndCase{"DeactivateObject", [](Engine& e) { e.resolvePath("Farm/Gate")->setActive(false); }},
                      EndCase{"DeactivateParent", [](Engine& e) { e.resolvePath("Farm")->setActive(false); }},
                      EndCase{"DeactivateAndReactivateAtOnce",
                              [](Engine& e) {
                                // Both calls fall between two frames, so an engine that looked at
                                // the active state just once a step would see no change; the
                                // routine has to end because of setActive(false) itself.
                                e.resolvePath("Farm/Gate")->setActive(false);
                                e.resolvePath("Farm/Gate")->setActive(true);
                              }},
                      EndCase{"DestroyObject", [](Engine& e) { e.destroy(*e.resolvePath("Farm/Gate")); }},
                      EndCase{"DestroyParent", [](Engine& e) { e.destroy(*e.resolvePath("Farm")); }},
                      EndCase{"DestroyComponent",
                              [](Engine& e) { e.destroy(*e.resolvePath("Farm/Gate")->getComponent<RtProbe>()); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Well's routine destroys Gate after Gate's routine has had its turn in the pass.
TEST_F(RoutineTest, RoutineEndsBeforeTheMemoryOfItsComponentIsFreed) {
  steps(1);
  // Ticks on frames 1, 2 and 3, the first from the start call itself. Having been started before
  // well's routine, it gets its third tick before the destruction on that same frame.
  gate().startRoutine(gate().tickUntilEnded("tick"));
  well().startRoutine(well().destroyOnFrame(&at("Farm/Gate"), 3));
  steps(4);
  EXPECT_EQ(frameOf("destroyed"), 3);
  EXPECT_EQ(frameOf("tick ends on gate"), 3);
  EXPECT_EQ(std::count_if(trace.begin(), trace.end(), [](auto& e) { return e.starts_with("tick@"); }), 3);
}

struct ThrowCase {
  const char* name;
  bool waitFirst;
  bool destroyTarget;  // else the handle was never set
};
void PrintTo(const ThrowCase& c, std::ostream* os) { *os << c.name; }

class RoutineThrow : public RoutineTest, public ::testing::WithParamInterface<ThrowCase> {};

TEST_P(RoutineThrow, EmptyHandleLogsOneLineAndEndsOnlyThatRoutine) {
  const ThrowCase& c = GetParam();
  steps(1);
  Handle<GameObject> target;
  if (c.destroyTarget) target = &at("Well");
  auto ticking = std::make_shared<bool>(false);
  auto failing = std::make_shared<bool>(false);
  gate().startRoutine(gate().tickEachFrame("tick", ticking));
  // Counted before the failing routine starts, because the AtOnce cases log during startRoutine,
  // before any further step.
  const size_t logBefore = engine.log().size();
  if (c.destroyTarget) engine.destroy(at("Well"));
  gate().startRoutine(gate().useHandle(target, c.waitFirst, failing));
  trace.clear();
  steps(10);

  ASSERT_EQ(engine.log().size(), logBefore + 1);
  const std::string& line = engine.log().lines().back();
  EXPECT_THAT(line, HasSubstr("Farm/Gate (RtProbe)"));
  EXPECT_THAT(line, HasSubstr("routine"));
  EXPECT_EQ(frameOf("after"), std::nullopt);
  EXPECT_TRUE(*failing);
  // The component and its other routine go on.
  EXPECT_FALSE(*ticking);
  EXPECT_EQ(frameOf("tick"), 2);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "gate:update"), 10);
}

INSTANTIATE_TEST_SUITE_P(Routines, RoutineThrow,
                         ::testing::Values(ThrowCase{"AtOnceUnset", false, false},
                                           ThrowCase{"AtOnceDestroyed", false, true},
                                           ThrowCase{"AfterWaitUnset", true, false},
                                           ThrowCase{"AfterWaitDestroyed", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The clock over runs of frames at changing time scales.
TEST(Clock, DeltaTimeAndTimeFollowTheTimeScale) {
  struct Run {
    double dt;
    float scale;
    int frames;
  };
  Engine engine;
  double time = 0, unscaled = 0;
  uint64_t frames = 0;
  for (const Run& r : {Run{1.0 / 60, 1.0f, 30}, Run{1.0 / 60, 0.0f, 30}, Run{1.0 / 30, 0.5f, 12}, Run{0.1, 2.0f, 5},
                       Run{1.0 / 60, 1.0f, 1}}) {
    SCOPED_TRACE(testing::Message() << "dt " << r.dt << " scale " << r.scale);
    engine.setTimeScale(r.scale);
    for (int i = 0; i < r.frames; ++i) engine.step(r.dt);
    // The expected totals are added up by whole runs: scaled time gains 0.5, 0, 0.2, 1 and 1/60 s,
    // unscaled time 0.5, 0.5, 0.4, 0.5 and 1/60 s. They carry over from run to run, so a new scale
    // must not alter the time already counted.
    time += r.dt * r.scale * r.frames;
    unscaled += r.dt * r.frames;
    frames += r.frames;
    EXPECT_FLOAT_EQ(engine.deltaTime(), float(r.dt * r.scale));
    EXPECT_FLOAT_EQ(engine.unscaledDeltaTime(), float(r.dt));
    EXPECT_NEAR(engine.time(), time, 1e-9);
    EXPECT_NEAR(engine.unscaledTime(), unscaled, 1e-9);
    EXPECT_EQ(engine.frameCount(), frames);
  }
  engine.setTimeScale(-1);
  // A negative scale is held at 0, so it cannot make time run backwards.
  EXPECT_EQ(engine.timeScale(), 0.0f);
}

}  // namespace
}  // namespace wr
