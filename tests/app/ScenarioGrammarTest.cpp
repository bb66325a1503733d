#include <gtest/gtest.h>

#include "app/Scenario.hpp"
#include "system/SettingsStore.hpp"

namespace wr {
namespace {

using Misfit = ScenarioPattern::Misfit;

Words after(const std::string& line) { return ScenarioRunner::tokenize(line); }

// What a pattern binds from the words after its name, or why they do not fit.
TEST(ScenarioPattern, BindsNamedWordsOrSaysWhyNot) {
  struct Case {
    const char* usage;
    const char* words;
    Misfit misfit;
    const char* name = nullptr;  // a bound name and the text it holds
    const char* text = nullptr;
  } cases[] = {
      {"drive PATH to X Z within T", "Tractor to 3 4 within 5", Misfit::none, "Z", "4"},
      {"drive PATH to X Z within T", "Tractor to 3 4 within", Misfit::tooFew},
      {"drive PATH to X Z within T", "Tractor at 3 4 within 5", Misfit::wrongWord},
      // A quoted word is a value, never one of the fixed words.
      {"drive PATH to X Z within T", "Tractor \"to\" 3 4 within 5", Misfit::wrongWord},
      {"drive PATH to X Z within T", "Tractor to 3 4 within 5 more", Misfit::tooMany},
      {"press PATH [ARG]", "Canvas/Play", Misfit::none, "PATH", "Canvas/Play"},
      {"press PATH [ARG]", "Canvas/Play 2", Misfit::none, "ARG", "2"},
      {"press PATH [ARG]", "Canvas/Play 2 3", Misfit::tooMany},
      {"toggle PATH on|off", "Canvas/Work off", Misfit::none, "on|off", "off"},
      {"toggle PATH on|off", "Canvas/Work maybe", Misfit::wrongWord},
      {"text PATH \"TEXT\"", "Canvas/Title \"two words\"", Misfit::none, "TEXT", "two words"},
      // The words after a NAME... are matched from the back, so a text may hold them.
      {"until CONDITION within T", "log \"done within\" within 2", Misfit::none, "T", "2"},
      {"until CONDITION within T", "active Canvas/Title", Misfit::tooFew},
      {"until CONDITION within T", "active Canvas/Title after 2", Misfit::wrongWord},
      {"set PATH COMPONENT.FIELD VALUE...", "Box Transform.position 1 2 3", Misfit::none, "COMPONENT.FIELD",
       "Transform.position"},
      {"set PATH COMPONENT.FIELD VALUE...", "Box Transform.position", Misfit::tooFew},
      {"mark", "", Misfit::none},
      {"mark", "now", Misfit::tooMany},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.usage) + " <- " + c.words);
    ScenarioArgs a;
    ASSERT_EQ(ScenarioPattern(c.usage).bind(after(c.words), a), c.misfit);
    if (c.name) {
      EXPECT_EQ(a[c.name], c.text);
    }
  }
}

TEST(ScenarioPattern, RestWordsOptionalWordsAndChoicesReadBack) {
  ScenarioArgs a;
  ASSERT_EQ(ScenarioPattern("until CONDITION within T").bind(after("log \"a b\" within 3"), a), Misfit::none);
  EXPECT_EQ(a.words("CONDITION"), (Words{{"log", false}, {"a b", true}}));
  EXPECT_EQ(a.number("T"), 3.0);

  ASSERT_EQ(ScenarioPattern("press PATH [ARG]").bind(after("Canvas/Play"), a), Misfit::none);
  EXPECT_FALSE(a.has("ARG"));
  EXPECT_TRUE(a.has("PATH"));

  ASSERT_EQ(ScenarioPattern("steer PATH to X Z within T by keys|touch").bind(after("V to 1 2 within 3 by touch"), a),
            Misfit::none);
  EXPECT_TRUE(a.is("touch"));
  EXPECT_FALSE(a.is("keys"));
  // A verb that asks for a name its pattern lacks fails in words, not with a crash.
  EXPECT_THROW(a["HOW"], ScenarioFailure);
}

// A verb with several forms: the form whose first fixed word was written is the one meant.
const bool added = ScenarioGrammar::add(
    {"grammar test",
     false,
     {
         {Who::player, "probe one N", "one number",
          [](ScenarioRunner& r, const ScenarioArgs& a) { r.engine().store().setInt("probe", int(a.integer("N"))); }},
         {Who::player, "probe two N M", sameRow, [](ScenarioRunner&, const ScenarioArgs&) {}},
         {Who::tester, "probe three|four", "a tester's form", [](ScenarioRunner&, const ScenarioArgs&) {}},
     },
     {}});

TEST(ScenarioGrammar, SeveralFormsOfOneVerbAreToldApartInTheirMessages) {
  ASSERT_TRUE(added);
  struct Case {
    const char* line;
    const char* says;  // "" when it fits
  } cases[] = {
      {"probe one 7", ""},
      {"probe four", ""},
      {"probe two 1", "expected `probe two N M`"},
      {"probe one 1 2", "too many words for `probe one N`; put a text with spaces in double quotes"},
      {"probe", "expected `probe one N`, `probe two N M` or `probe three|four`"},
      {"probe five 1", "expected `probe one N`, `probe two N M` or `probe three|four`"},
      {"probes 1", "unknown command `probes`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ScenarioArgs a;
    std::string said;
    try {
      ScenarioGrammar::verb(after(c.line), a);
    } catch (const ScenarioFailure& f) {
      said = f.what();
    }
    EXPECT_EQ(said, c.says);
  }
  // Only a verb whose every form is a player's is one.
  EXPECT_FALSE(ScenarioGrammar::forPlayers("probe"));
  EXPECT_TRUE(ScenarioGrammar::forPlayers("drive"));
  EXPECT_FALSE(ScenarioGrammar::forPlayers("nonsense"));
}

TEST(ScenarioGrammar, TheRunnerRunsTheDeclarationWithItsWordsBound) {
  Engine engine;
  ScenarioRunner runner(engine, 1.0 / 60);
  auto r = runner.runText("t.scenario", "probe one 42\n");
  ASSERT_TRUE(r.passed) << r.message;
  EXPECT_EQ(engine.store().getInt("probe", 0), 42);
}

// Forms that share a description share a row; a | in a pattern is escaped for Markdown.
TEST(ScenarioGrammar, TablesJoinRowsAndSayWhoMayUseAVerb) {
  const std::string t = ScenarioGrammar::tables();
  EXPECT_NE(t.find("| `probe one N`, `probe two N M` | player | one number |\n"), std::string::npos) << t;
  EXPECT_NE(t.find("| `probe three\\|four` | tester | a tester's form |\n"), std::string::npos);
  EXPECT_NE(t.find("| `log \"LINE\"`, `nolog \"LINE\"` | a log line equal to LINE"), std::string::npos);
  EXPECT_EQ(t.rfind("| verb | who | what it does |\n|---|---|---|\n| `scene NAME` | tester |", 0), 0u);
}

}  // namespace
}  // namespace wr
