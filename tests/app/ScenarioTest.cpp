#include <gtest/gtest.h>

#include "app/Scenario.hpp"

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
      {"frames", "t.scenario:1: `frames` needs 1 argument(s)"},
      {"expect text Canvas/Title \"Hello", "t.scenario:1: a text in double quotes is not closed"},
      {"press Canvas/Nowhere", "t.scenario:1: no object at `Canvas/Nowhere`"},
      {"press Canvas/Title", "t.scenario:1: object `Canvas/Title` has no Button"},
      {"press Canvas/Hidden",
       "t.scenario:1: button `Canvas/Hidden` cannot be pressed (inactive, disabled or not interactable)"},
      {"set Canvas/Title Text.size 3", "t.scenario:1: Text has no field `size`"},
      {"set Canvas/Title Text.text 3", "t.scenario:1: Text.text expects a string"},
      {"until inactive Canvas/Title within 0.1",
       "t.scenario:1: inactive Canvas/Title did not hold within 0.1 s; found it active"},
      {"until active Canvas/Title", "t.scenario:1: `until` needs 3 argument(s)"},
      {"scene Nowhere", "t.scenario:1: no scene named `Nowhere` (looked for Nowhere.json)"},
      {"key f13", "t.scenario:1: unknown key `f13`"},
      {"call Canvas/Title Text.explode", "t.scenario:1: Text has no operation `explode`"},
  };
  for (auto& c : cases) {
    auto r = run(c.script);
    EXPECT_FALSE(r.passed) << c.script;
    EXPECT_EQ(r.message, c.message) << c.script;
  }
}

TEST_F(RunnerFixture, UntilRunsFramesOnlyUntilTheConditionHolds) {
  auto r = run("activate Canvas/Hidden\nuntil active Canvas/Hidden within 5\n");
  EXPECT_TRUE(r.passed) << r.message;
  EXPECT_EQ(engine.frameCount(), 0u);  // it already held: no frame was needed
}

TEST(ScenarioTokens, QuotesEscapesAndComments) {
  auto t = ScenarioRunner::tokenize(R"(expect log "say \"hi\" # not a comment" # a comment)");
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0], "expect");
  EXPECT_EQ(t[2], "\x01say \"hi\" # not a comment");
}

}  // namespace
}  // namespace wr
