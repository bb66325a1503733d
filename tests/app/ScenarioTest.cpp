#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/Scenario.hpp"
#include "platform/SettingsStore.hpp"

namespace wr {
namespace {

constexpr const char* scene = R"({"objects": [
  {"name": "Canvas", "children": [
    {"name": "Title", "components": [{"type": "Text", "text": "Hello"}]},
    {"name": "Hidden", "active": false, "components": [{"type": "Button"}]}
  ]}
]})";

struct RunnerFixture : ::testing::Test {
  Engine engine;
  ScenarioRunner runner{engine, 1.0 / 60};
  void SetUp() override { ASSERT_FALSE(engine.loadSceneFromText("T", scene)); }
  ScenarioRunner::Result run(const std::string& text) { return runner.runText("t.scenario", text); }
};

TEST_F(RunnerFixture, PassingScriptCountsItsChecks) {
  auto r = run("# a comment\nframes 2\nexpect text Canvas/Title \"Hello\"   # trailing comment\n"
               "until active Canvas/Title within 1\n");
  EXPECT_TRUE(r.passed) << r.message;
  EXPECT_EQ(r.message, "scenario passed: 2 checks");
  EXPECT_EQ(engine.frameCount(), 2u);
}

// Each bad line fails the scenario with its file and line and says what is wrong.
TEST_F(RunnerFixture, BadLinesFailWithFileLineAndReason) {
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
      {"until active Canvas/Nowhere within 1e300", "t.scenario:1: a time must be from 0 to 86400 s of game time (24 h)"},
  };
  for (auto& c : cases) {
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
  EXPECT_EQ(engine.frameCount(), 0u);
  EXPECT_FALSE(engine.store().hasKey("ran"));
}

// A file that does nothing, or checks nothing, would pass whatever the game does.
TEST(ScenarioFiles, EmptyOrUncheckedFilesFailSayingSo) {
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
  auto file = std::filesystem::temp_directory_path() / ("wr-scenario-" + std::to_string(::getpid()) + ".scenario");
  for (auto& c : cases) {
    std::ofstream(file) << c.text;
    auto r = runner.runFile(file.string());
    EXPECT_FALSE(r.passed) << c.text;
    EXPECT_EQ(r.message, file.string() + ": " + c.says) << c.text;
  }
  std::filesystem::remove(file);
}

TEST_F(RunnerFixture, UntilRunsFramesOnlyUntilTheConditionHolds) {
  auto r = run("activate Canvas/Hidden\nuntil active Canvas/Hidden within 5\n");
  EXPECT_TRUE(r.passed) << r.message;
  EXPECT_EQ(engine.frameCount(), 0u);  // it already held: no frame was needed
}

TEST(ScenarioTokens, QuotesEscapesAndComments) {
  auto t = ScenarioRunner::tokenize(R"(expect log "say \"hi\" # not a comment" # a comment)");
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0], (Word{"expect", false}));
  EXPECT_EQ(t[2], (Word{"say \"hi\" # not a comment", true}));
}

}  // namespace
}  // namespace wr
