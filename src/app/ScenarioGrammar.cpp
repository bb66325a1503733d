/*
 * Turns the usage strings of scenario verbs and conditions into patterns, matches scenario lines
 * against them and prints the same declarations as Markdown tables. Groups are collected by add
 * into one shared Grammar, and a lookup has indexed() parse those not yet read. verb and condition
 * then go through resolve, which tries the forms of a name with bind until one fits and fills a
 * ScenarioArgs. Lines that fit nothing end in a ScenarioFailure, while tables() works from the
 * groups alone and needs no index.
 */
#include "app/ScenarioGrammar.hpp"

#include <algorithm>
#include <deque>
#include <map>
#include <sstream>
#include <type_traits>

#include "app/Scenario.hpp"

namespace wr {

const Words& ScenarioArgs::words(std::string_view name) const {
  for (auto& [n, w] : bound_)
    if (n == name) return w;
  // A verb asked for a name its own pattern does not give: a mistake in the declaration.
  throw ScenarioFailure("the pattern has no word named `" + std::string(name) + "`");
}

const Word& ScenarioArgs::word(std::string_view name) const {
  const Words& w = words(name);
  // A left-out optional is bound to an empty list, so words() finds it and front() would have
  // nothing to return.
  if (w.empty()) throw ScenarioFailure("`" + std::string(name) + "` was left out");
  return w.front();
}

const std::string& ScenarioArgs::operator[](std::string_view name) const { return word(name).text; }

bool ScenarioArgs::has(std::string_view name) const {
  for (auto& [n, w] : bound_)
    if (n == name) return !w.empty();
  return false;
}

// Only names holding a | are searched, so a PATH that happens to read `on` is not mistaken for the
// choice on|off.
bool ScenarioArgs::is(std::string_view alternative) const {
  for (auto& [n, w] : bound_)
    if (n.find('|') != std::string::npos && w.size() == 1 && w[0].text == alternative) return true;
  return false;
}

double ScenarioArgs::number(std::string_view name) const { return ScenarioRunner::number((*this)[name]); }
long ScenarioArgs::integer(std::string_view name) const { return ScenarioRunner::integer((*this)[name]); }

// `drive PATH to X Z within T` gives the name drive and six slots: value, fixed, value, value,
// fixed, value.
ScenarioPattern::ScenarioPattern(std::string_view usage) : usage_(usage) {
  std::istringstream in(usage_);
  in >> name_;
  for (std::string w; in >> w;) {
    Slot s{Kind::value, w, {}};
    if (w.front() == '[') {
      s = {Kind::optional, w.substr(1, w.size() - 2), {}};
    } else if (w == "CONDITION") {
      s.kind = Kind::condition;
    } else if (w.ends_with("...")) {
      s = {Kind::rest, w.substr(0, w.size() - 3), {}};
    } else if (w.front() == '"') {
      s.name = w.substr(1, w.size() - 2);
    } else if (w.front() >= 'a' && w.front() <= 'z') {
      // A lower-case first letter marks words to be typed as they stand; on|off is split into on
      // and off, a plain word into itself alone.
      s.kind = w.find('|') == std::string::npos ? Kind::fixed : Kind::choice;
      std::istringstream alts(w);
      for (std::string alt; std::getline(alts, alt, '|');) s.words.push_back(alt);
    }
    slots_.push_back(std::move(s));
  }
}

bool ScenarioPattern::fits(const Slot& s, const Word& w) {
  if (s.kind != Kind::fixed && s.kind != Kind::choice) return true;
  return !w.quoted && std::find(s.words.begin(), s.words.end(), w.text) != s.words.end();
}

size_t ScenarioPattern::needs() const {
  return size_t(std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.kind != Kind::optional; }));
}

// Words before a NAME... are matched from the front, those after it from the back, and it
// takes what is left in between.
ScenarioPattern::Misfit ScenarioPattern::bind(const Words& after, ScenarioArgs& out) const {
  // Without optional slots this guarantees front + 1 + back words, so the two ends below cannot
  // overlap and the rest gets at least one.
  if (after.size() < needs()) return Misfit::tooFew;
  auto rest = std::find_if(slots_.begin(), slots_.end(), [this](const Slot& s) { return takesRest(s); });
  if (rest == slots_.end() && after.size() > slots_.size()) return Misfit::tooMany;
  const size_t front = size_t(rest - slots_.begin());
  // For `wait until CONDITION within T` front is 1 and back is 2: of the words `until a b c within
  // 5`, the rest takes a b c.
  const size_t back = rest == slots_.end() ? 0 : size_t(slots_.end() - rest) - 1;
  // Filled on the side, so a failed match leaves out untouched for the next form that resolve
  // tries.
  ScenarioArgs bound;
  for (size_t i = 0; i < front; ++i) {
    if (i >= after.size()) {  // an optional word left out
      // Bound to nothing rather than skipped: has() then answers false, and word() can tell a
      // left-out word from a wrong name.
      bound.bind(slots_[i].name, {});
      continue;
    }
    if (!fits(slots_[i], after[i])) return Misfit::wrongWord;
    bound.bind(slots_[i].name, {after[i]});
  }
  if (rest != slots_.end()) {
    for (size_t k = 0; k < back; ++k) {
      const Slot& s = slots_[slots_.size() - back + k];
      const Word& w = after[after.size() - back + k];
      if (!fits(s, w)) return Misfit::wrongWord;
      bound.bind(s.name, {w});
    }
    bound.bind(rest->name, Words(after.begin() + long(front), after.end() - long(back)));
  }
  out = std::move(bound);
  return Misfit::none;
}

// The first fixed word or choice decides, compared at its own position. The search stops at a rest
// slot, since positions after it depend on the line's length; a pattern with no fixed word before
// that counts as leading.
bool ScenarioPattern::leadsWith(const Words& after) const {
  for (size_t i = 0; i < slots_.size() && !takesRest(slots_[i]); ++i)
    if (slots_[i].kind == Kind::fixed || slots_[i].kind == Kind::choice)
      return i < after.size() && fits(slots_[i], after[i]);
  return true;
}

namespace {

template <class Decl>
struct Form {
  ScenarioPattern pattern;
  // Points into a group's vector, so those vectors must not change once the group is indexed.
  const Decl* decl;
};
template <class Decl>
using Forms = std::map<std::string, std::vector<Form<Decl>>, std::less<>>;

struct Grammar {
  std::deque<ScenarioGrammar::Group> groups;  // a deque keeps the declarations where they are
  Forms<ScenarioVerb> verbs;
  Forms<ScenarioCondition> conditions;
  // A count and not a flag, so groups added after the first lookup are still picked up by the
  // next.
  size_t indexed = 0;  // groups whose patterns are in verbs and conditions
};

Grammar& grammar() {
  // Made on first use, so add() can run from another source file's initialisers, whose order the
  // language does not fix.
  static Grammar* g = new Grammar;  // never destroyed, as the type registry: nothing to free at exit
  return *g;
}

// Patterns are read at the first scenario line rather than when the groups are added before
// main: a run that reads no scenario (--help, a player's session) never pays for them.
Grammar& indexed() {
  Grammar& g = grammar();
  for (; g.indexed < g.groups.size(); ++g.indexed) {
    const ScenarioGrammar::Group& group = g.groups[g.indexed];
    for (const ScenarioVerb& v : group.verbs) {
      ScenarioPattern p(v.usage);
      g.verbs[p.name()].push_back({std::move(p), &v});
    }
    for (const ScenarioCondition& c : group.conditions) {
      ScenarioPattern p(c.usage);
      g.conditions[p.name()].push_back({std::move(p), &c});
    }
  }
  return g;
}

std::string code(const std::string& usage) { return "`" + usage + "`"; }

// Which form of the name the words fit. When none does, the one whose first fixed word was
// written is the one meant; failing that every form is listed.
template <class Decl>
const Decl& resolve(const Forms<Decl>& table, bool isCondition, const Words& words, ScenarioArgs& out) {
  if (words.empty()) throw ScenarioFailure(isCondition ? "a condition is missing" : "a command is missing");
  const std::string& name = words[0].text;
  auto it = table.find(name);
  if (it == table.end())
    throw ScenarioFailure((isCondition ? "unknown condition `" : "unknown command `") + name + "`");
  const Words after(words.begin() + 1, words.end());
  const auto& forms = it->second;
  std::vector<std::pair<const Form<Decl>*, ScenarioPattern::Misfit>> misses;
  for (const auto& f : forms) {
    auto misfit = f.pattern.bind(after, out);
    // The first form that fits wins, so among forms of one name the order in which they were added
    // matters.
    if (misfit == ScenarioPattern::Misfit::none) return *f.decl;
    // A lone form is kept whatever was written; among several, a form whose first fixed word does
    // not match is passed over.
    if (forms.size() == 1 || f.pattern.leadsWith(after)) misses.emplace_back(&f, misfit);
  }
  if (misses.size() == 1) {
    const ScenarioPattern& p = misses[0].first->pattern;
    switch (misses[0].second) {
      case ScenarioPattern::Misfit::tooFew:
        if (forms.size() == 1)
          throw ScenarioFailure((isCondition ? "condition `" : "`") + name + "` needs " + std::to_string(p.needs()) +
                                " argument(s) (" + code(p.usage()) + ")");
        break;
      case ScenarioPattern::Misfit::tooMany:
        throw ScenarioFailure("too many words for " + code(p.usage()) + "; put a text with spaces in double quotes");
      default: break;
    }
    throw ScenarioFailure("expected " + code(p.usage()));
  }
  std::string all;
  for (size_t i = 0; i < forms.size(); ++i)
    all += (i == 0 ? "" : i + 1 == forms.size() ? " or " : ", ") + code(forms[i].pattern.usage());
  throw ScenarioFailure("expected " + all);
}

// The groups in the tables' order.
std::vector<const ScenarioGrammar::Group*> ordered() {
  std::vector<const ScenarioGrammar::Group*> list;
  for (auto& g : grammar().groups) list.push_back(&g);
  std::stable_sort(list.begin(), list.end(), [](auto* a, auto* b) {
    // false sorts before true, so engine comes first. Sorting by name also keeps groups of
    // different names independent of the order in which source files were initialised; groups of
    // one name stay in the order they were added.
    return std::pair(a->name != "engine", a->name) < std::pair(b->name != "engine", b->name);
  });
  return list;
}

std::string cell(std::string_view text) {
  std::string s;
  // An unescaped | would end the table cell, so on|off is written on\|off.
  for (char c : text) s += c == '|' ? std::string("\\|") : std::string(1, c);
  return s;
}

// One Markdown table; rows that share a description are one row. A verb's row says who may use
// it, since the autoplay holds its plans to the player's verbs.
template <class Decl>
std::string table(const char* what, const char* column, const std::vector<const Decl*>& decls,
                  std::string_view Decl::*text) {
  constexpr bool verbs = std::is_same_v<Decl, ScenarioVerb>;
  std::string out = std::string("| ") + what + (verbs ? " | who | " : " | ") + column + " |\n" +
                    (verbs ? "|---|---|---|\n" : "|---|---|\n");
  // The inner loop advances i too, folding declarations marked sameRow into the row that first
  // opened; the who of first stands for them all.
  for (size_t i = 0; i < decls.size(); ++i) {
    const Decl& first = *decls[i];
    out += "| `" + cell(first.usage) + "`";
    while (i + 1 < decls.size() && decls[i + 1]->*text == sameRow) out += ", `" + cell(decls[++i]->usage) + "`";
    if constexpr (verbs) out += first.who == Who::player ? " | player" : " | tester";
    out += " | " + cell(first.*text) + " |\n";
  }
  return out;
}

}  // namespace

bool ScenarioGrammar::add(Group group) {
  grammar().groups.emplace_back(std::move(group));
  // The value lets a namespace-scope constant make this call before main.
  return true;
}

const ScenarioVerb& ScenarioGrammar::verb(const Words& line, ScenarioArgs& out) {
  return resolve(indexed().verbs, false, line, out);
}

const ScenarioCondition& ScenarioGrammar::condition(const Words& words, ScenarioArgs& out) {
  return resolve(indexed().conditions, true, words, out);
}

bool ScenarioGrammar::forPlayers(std::string_view verb) {
  const Forms<ScenarioVerb>& verbs = indexed().verbs;
  auto it = verbs.find(verb);
  if (it == verbs.end()) return false;
  // One tester form is enough to bar the whole name, since a name alone does not tell which form
  // is meant.
  return std::all_of(it->second.begin(), it->second.end(), [](auto& f) { return f.decl->who == Who::player; });
}

std::string ScenarioGrammar::tables() {
  std::vector<const ScenarioVerb*> verbs, windowVerbs;
  std::vector<const ScenarioCondition*> conditions;
  for (const Group* g : ordered()) {
    for (auto& v : g->verbs) (g->throughWindow ? windowVerbs : verbs).push_back(&v);
    for (auto& c : g->conditions) conditions.push_back(&c);
  }
  return table("verb", "what it does", verbs, &ScenarioVerb::does) + "\n" +
         table("condition", "holds when", conditions, &ScenarioCondition::holds) + "\n" +
         table("verb", "what it does", windowVerbs, &ScenarioVerb::does);
}

}  // namespace wr
