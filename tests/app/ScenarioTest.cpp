/*
 * Runs small scenario texts through a headless engine and compares the outcome, the exact message
 * and the number of frames with what is expected. A text goes to the runner, which checks it as a
 * whole, carries out its lines while stepping the engine, and returns passed or failed with a
 * message. Tests on the fixture share one engine and one runner between their runs, so frames and
 * stored keys pile up from run to run within a test. The last tests drive the same runner from an
 * outside loop and look at how a line is cut into words.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/Scenario.hpp"
#include "system/SettingsStore.hpp"

namespace wr {
namespace {

// Title has a Text but no Button, and Hidden has a Button but is switched off, so a press can fail
// for two different reasons.
constexpr const char* scene = R"({"objects": [
  {"name": "Canvas", "children": [
    {"name": "Title", "components": [{"type": "Text", "text": "Hello"}]},
    {"name": "Hidden", "active": false, "components": [{"type": "Button"}]}
  ]}
]})";

// The engine is declared before the runner because the runner is built on it: members are made in
// this order and destroyed in reverse.
struct RunnerFixture : ::testing::Test {
  Engine engine;
  ScenarioRunner runner{engine, 1.0 / 60};
  // Loading returns something that tests true when it fails. A fatal failure in SetUp also keeps
  // the test body from running on an empty scene.
  void SetUp() override { ASSERT_FALSE(engine.loadSceneFromText("T", scene)); }
  ScenarioRunner::Result run(const std::string& text) { return runner.runText("t.scenario", text); }
};

TEST_F(RunnerFixture, PassingScriptCountsItsChecks) {
  auto r =
      run("# a comment\nframes 2\nexpect text Canvas/Title \"Hello\"   # trailing comment\n"
          "until active Canvas/Title within 1\n");
  EXPECT_TRUE(r.passed) << r.message;
  // Both `expect` and `until` count as checks; `frames` and comments do not.
  EXPECT_EQ(r.message, "scenario passed: 2 checks");
  // Both frames come from `frames 2`. The `until` held at its first look and added none.
  EXPECT_EQ(engine.frameCount(), 2u);
}

// Each bad line fails the scenario with its file and line and says what is wrong.
TEST_F(RunnerFixture, BadLinesFailWithFileLineAndReason) {
  // The table mixes mistakes visible in the words alone, such as `jump 3`, with ones that depend
  // on the scene, such as pressing a Button that is switched off.
  struct Case {
    const char* script;
    const char* message;
  } cases[] = {
      {"frames 1\nexpect text Canvas/Title \"Bye\"", "t.scenario:2: expected text Canvas/Title Bye, found \"Hello\""},
      {"jump 3", "t.scenario:1: unknown command `jump`"},
      {"expect sky blue", "t.scenario:1: unknown condition `sky`"},
      {"frames lots", "t.scenario:1: expected an integer, got `lots`"},
      {"frames", "t.scenario:1: `frames` needs 1 argument(s) (`frames N`)"},
      {"expect text Canvas/Title \"Hello", "t.scenario:1: a text in double quotes is not closed"},
      {"press Canvas/Nowhere", "t.scenario:1: no object at `Canvas/Nowhere`"},
      {"press Canvas/Title", "t.scenario:1: object `Canvas/Title` has no Button"},
      {"press Canvas/Hidden",
       "t.scenario:1: button `Canvas/Hidden` cannot be pressed (inactive, disabled or not interactable)"},
      {"set Canvas/Title Text.size 3", "t.scenario:1: Text has no field `size`"},
      {"set Canvas/Title Text.text 3", "t.scenario:1: Text.text expects a string"},
      {"until inactive Canvas/Title within 0.1",
       "t.scenario:1: inactive Canvas/Title did not hold within 0.1 s; found it active"},
      {"until active Canvas/Title", "t.scenario:1: `until` needs 3 argument(s) (`until CONDITION within T`)"},
      {"scene Nowhere", "t.scenario:1: no scene named `Nowhere` (looked for Nowhere.json)"},
      {"key f13", "t.scenario:1: unknown key `f13`"},
      {"call Canvas/Title Text.explode", "t.scenario:1: Text has no operation `explode`"},
      // Numbers that would run for ever or overflow the frame count.
      {"seconds 1e300", "t.scenario:1: a time must be from 0 to 86400 s of game time (24 h)"},
      {"frames 9223372036854775807", "t.scenario:1: a time must be from 0 to 86400 s of game time (24 h)"},
      {"wait 1e300", "t.scenario:1: a time must be from 0 to 86400 s of game time (24 h)"},
      {"until active Canvas/Nowhere within 1e300",
       "t.scenario:1: a time must be from 0 to 86400 s of game time (24 h)"},
  };
  for (auto& c : cases) {
    // All cases go through the same runner, so a failed run must leave it ready for the next text,
    // with its line numbers starting at 1 again.
    auto r = run(c.script);
    EXPECT_FALSE(r.passed) << c.script;
    EXPECT_EQ(r.message, c.message) << c.script;
  }
}

// A mistake anywhere in the file is found before the first command runs, with the verb's usage.
TEST_F(RunnerFixture, TheWholeTextIsCheckedBeforeAnythingRuns) {
  struct Case {
    const char* lastLine;
    const char* message;
  } cases[] = {
      {"jump 3", "t.scenario:3: unknown command `jump`"},
      {"expect sky blue", "t.scenario:3: unknown condition `sky`"},
      {"until sky blue within 2", "t.scenario:3: unknown condition `sky`"},
      {"expect text Canvas/Title", "t.scenario:3: condition `text` needs 2 argument(s) (`text PATH \"TEXT\"`)"},
      {"drive Tractor 3 4 within 5", "t.scenario:3: `drive` needs 6 argument(s) (`drive PATH to X Z within T`)"},
      {"drive Tractor at 3 4 within 5", "t.scenario:3: expected `drive PATH to X Z within T`"},
      {"sweep Tractor 0 0 9 9 3 in 5", "t.scenario:3: expected `sweep PATH X0 Z0 X1 Z1 STEP within T`"},
      {"until active Canvas/Title after 2", "t.scenario:3: expected `until CONDITION within T`"},
      {"press \"Canvas/Title", "t.scenario:3: a text in double quotes is not closed"},
  };
  for (auto& c : cases) {
    auto r = run(std::string("frames 5\nstore ran 1\n") + c.lastLine);
    EXPECT_FALSE(r.passed) << c.lastLine;
    EXPECT_EQ(r.message, c.message) << c.lastLine;
  }
  // Looked at once after all the cases: they share the engine, so a single case that ran its first
  // lines would show here.
  EXPECT_EQ(engine.frameCount(), 0u);
  EXPECT_FALSE(engine.store().hasKey("ran"));
}

// A file that does nothing, or checks nothing, would pass whatever the game does.
TEST(ScenarioFiles, EmptyOrUncheckedFilesFailSayingSo) {
  // No scene is loaded, as none of these texts looks at an object.
  Engine engine;
  ScenarioRunner runner{engine, 1.0 / 60};
  struct Case {
    const char* text;
    const char* says;
  } cases[] = {
      {"", "the scenario has no commands"},
      {"# only a comment\n\n", "the scenario has no commands"},
      {"frames 3\n", "the scenario checks nothing: add an `expect` or `until` line"},
  };
  // The process id keeps test processes running side by side from writing over each other's file.
  auto file = std::filesystem::temp_directory_path() / ("wr-scenario-" + std::to_string(::getpid()) + ".scenario");
  for (auto& c : cases) {
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before runFile() reads it. Opening it again empties the file of the previous case.
    std::ofstream(file) << c.text;
    auto r = runner.runFile(file.string());
    EXPECT_FALSE(r.passed) << c.text;
    // The fault lies with the file as a whole, so the message gives its path without a line
    // number.
    EXPECT_EQ(r.message, file.string() + ": " + c.says) << c.text;
  }
  std::filesystem::remove(file);
}

TEST_F(RunnerFixture, UntilRunsFramesOnlyUntilTheConditionHolds) {
  auto r = run("activate Canvas/Hidden\nuntil active Canvas/Hidden within 5\n");
  EXPECT_TRUE(r.passed) << r.message;
  EXPECT_EQ(engine.frameCount(), 0u);  // it already held: no frame was needed
}

// A condition on the frame count, to see which frames a wait looks at.
const bool addedFrameCondition =
    ScenarioGrammar::add({"stepping test",
                          false,
                          {},
                          {
                              {"frame N", "the engine ran N frames or more",
                               [](ScenarioRunner& r, const ScenarioArgs& a) {
                                 // The second value is what a failure message quotes after
                                 // `found`.
                                 return ScenarioCheck{long(r.engine().frameCount()) >= a.integer("N"), "earlier"};
                               }},
                          }});

// A wait looks once more after its last frame: what holds only then still counts.
TEST_F(RunnerFixture, UntilCountsWhatHoldsOnItsLastFrame) {
  ASSERT_TRUE(addedFrameCondition);
  // 0.1 s is 6 frames of 1/60 s.
  EXPECT_TRUE(run("until frame 6 within 0.1\n").passed);
  // The engine's count carries on from the run above, which ended on frame 6. Six more frames
  // reach 12, so 13 is the first number this wait cannot see. Asking for 12 would still pass, on
  // the look after the last frame.
  auto late = run("until frame 13 within 0.1\n");
  EXPECT_FALSE(late.passed);
  EXPECT_EQ(late.message, "t.scenario:1: frame 13 did not hold within 0.1 s; found earlier");
  EXPECT_EQ(engine.frameCount(), 12u);
}

// A loop that steps the engine itself (the browser's) gets the same run from begin() and
// afterFrame() as runText() gives: the same frames, the same checks, the same failing line.
TEST(ScenarioStepped, ACallersLoopRunsTheTextAsRunTextDoes) {
  // The texts cover waits of no length, a condition that holds at once, one that runs out of time,
  // a failed check and a misspelt verb. The misspelt one must be refused before its first line
  // runs: begin() has to leave busy() false, or the loop below would step a frame that runText()
  // does not.
  const char* texts[] = {
      "frames 3\nexpect active Canvas/Title\nseconds 0.05\nframes 0\nuntil active Canvas/Title within 1\n",
      "activate Canvas/Hidden\nuntil active Canvas/Hidden within 5\nframes 2\n",
      "frames 2\nuntil inactive Canvas/Title within 0.1\nframes 5\n",
      "frames 1\nexpect active Canvas/Hidden\n",
      "frames 2\nfrmes 2\n",
  };
  for (const char* text : texts) {
    // Kept outside the block so that the result and the frame count outlive the first engine.
    ScenarioRunner::Result want;
    uint64_t wantFrames = 0;
    {
      Engine blocking;  // one engine at a time
      ASSERT_FALSE(blocking.loadSceneFromText("T", scene));
      want = ScenarioRunner(blocking, 1.0 / 60).runText("t.scenario", text);
      wantFrames = blocking.frameCount();
    }
    Engine stepped;
    ASSERT_FALSE(stepped.loadSceneFromText("T", scene));
    ScenarioRunner runner(stepped, 1.0 / 60);
    runner.begin("t.scenario", text);
    // The guard ends the loop if the runner never finishes; the check on busy() below then reports
    // it.
    for (int guard = 0; runner.busy() && guard < 1000; ++guard) {
      // The step comes first because afterFrame() acts on the frame just run. Swapped, checks
      // would look at the engine one frame early.
      stepped.step(1.0 / 60);
      runner.afterFrame();
    }
    EXPECT_FALSE(runner.busy()) << text;
    EXPECT_EQ(runner.result().passed, want.passed) << text;
    EXPECT_EQ(runner.result().message, want.message) << text;
    EXPECT_EQ(stepped.frameCount(), wantFrames) << text;
  }
}

TEST(ScenarioTokens, QuotesEscapesAndComments) {
  // Within the quotes `\"` gives a plain quote and # is ordinary text; the # after the closing
  // quote starts the comment. That leaves three words: `expect`, `log` and the text.
  auto t = ScenarioRunner::tokenize(R"(expect log "say \"hi\" # not a comment" # a comment)");
  // Fatal, since t[2] below would read past the end of a shorter list.
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0], (Word{"expect", false}));
  // The flag records that the word was quoted, which tells a text from a bare word of the same
  // letters.
  EXPECT_EQ(t[2], (Word{"say \"hi\" # not a comment", true}));
}

}  // namespace
}  // namespace wr
