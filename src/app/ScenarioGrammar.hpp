#pragma once
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wr {

class ScenarioRunner;

// One word of a scenario line. A word written in "double quotes" is a text: it may hold spaces
// and is never taken for one of a verb's fixed words.
struct Word {
  std::string text;
  bool quoted = false;
  bool operator==(const Word&) const = default;
};
using Words = std::vector<Word>;

// Stops a scenario; its text follows "FILE:LINE: ".
struct ScenarioFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What a condition answers: whether it holds and, if not, what was found instead.
struct ScenarioCheck {
  bool holds = false;
  std::string found;
};

// The words of one command, bound to the names its pattern gives them.
class ScenarioArgs {
public:
  const std::string& operator[](std::string_view name) const;  // the word written for NAME or a|b
  const Word& word(std::string_view name) const;
  const Words& words(std::string_view name) const;  // for NAME... or CONDITION
  bool has(std::string_view name) const;            // an [OPTIONAL] word was written
  bool is(std::string_view alternative) const;      // this word of an a|b choice was written
  double number(std::string_view name) const;
  long integer(std::string_view name) const;

  void bind(std::string name, Words words) { bound_.emplace_back(std::move(name), std::move(words)); }

private:
  std::vector<std::pair<std::string, Words>> bound_;
};

// A verb's or a condition's words as the README writes them, `drive PATH to X Z within T`:
//   to, within   fixed words that stand as written
//   on|off       one of these fixed words
//   PATH, X      a value it names (any one word); "TEXT" is one that is usually a quoted text
//   [ARG]        a value that may be left out (at the end)
//   VALUE...     the remaining words, one at least
//   CONDITION    the words of a condition from the condition table, one at least
class ScenarioPattern {
public:
  explicit ScenarioPattern(std::string_view usage);
  const std::string& name() const { return name_; }
  const std::string& usage() const { return usage_; }
  size_t needs() const;  // the fewest words it takes after its name

  enum class Misfit { none, tooFew, tooMany, wrongWord };
  // Binds the words after the name into out, or says why they do not fit.
  Misfit bind(const Words& after, ScenarioArgs& out) const;
  // Whether its first fixed word is the one written there, so that the form is the one meant.
  bool leadsWith(const Words& after) const;

private:
  enum class Kind { fixed, choice, value, optional, rest, condition };
  struct Slot {
    Kind kind;
    std::string name;                // as looked up: PATH, VALUE, on|off, within
    std::vector<std::string> words;  // what a fixed word or a choice accepts
  };
  static bool fits(const Slot& s, const Word& w);
  bool takesRest(const Slot& s) const { return s.kind == Kind::rest || s.kind == Kind::condition; }

  std::string usage_, name_;
  std::vector<Slot> slots_;
};

// Who may use a verb: a player (their controls, and waiting and looking), or only a tester.
enum class Who { player, tester };

// Each verb and condition is declared once: its pattern, what it does (the README's tables are
// printed from these lines) and what it runs.
struct ScenarioVerb {
  Who who;
  std::string_view usage;
  std::string_view does;  // sameRow: it shares the line above in the tables
  std::function<void(ScenarioRunner&, const ScenarioArgs&)> run;
};
struct ScenarioCondition {
  std::string_view usage;
  std::string_view holds;  // sameRow as above
  std::function<ScenarioCheck(ScenarioRunner&, const ScenarioArgs&)> test;
};
inline constexpr std::string_view sameRow = "";

class ScenarioGrammar {
public:
  struct Group {
    std::string name;            // the tables list the engine's own group first, then the rest by name
    bool throughWindow = false;  // its verbs play through the window: a table of their own
    std::vector<ScenarioVerb> verbs;
    std::vector<ScenarioCondition> conditions;
  };
  // Each subsystem adds its group once, from its own source file:
  //   const bool added = ScenarioGrammar::add({"ads", false, {...verbs...}, {...conditions...}});
  static bool add(Group group);

  // The declaration whose pattern the words fit (the name first), with the words bound into out;
  // throws ScenarioFailure saying what was expected.
  static const ScenarioVerb& verb(const Words& line, ScenarioArgs& out);
  static const ScenarioCondition& condition(const Words& words, ScenarioArgs& out);
  static bool forPlayers(std::string_view verb);

  // The verb, condition and window tables in Markdown, as the README shows them.
  static std::string tables();
};

}  // namespace wr
