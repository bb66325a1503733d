// Scenario verbs and conditions for advertising: set up what the test ads do, and check what
// was shown.
#include "ads/AdService.hpp"
#include "ads/TestAdProvider.hpp"
#include "app/Scenario.hpp"

namespace wr {

namespace {

using Args = ScenarioRunner::Args;
using Check = ScenarioRunner::Check;
using Failure = ScenarioRunner::Failure;

// Looks the provider up afresh on every call, so a step acts on the ad service of the engine that
// is current when it runs.
TestAdProvider& testAds() {
  AdProvider& p = AdService::of(Engine::current()).provider();
  // Casting the pointer gives null for another kind of provider, where casting the reference would
  // throw std::bad_cast; the null is turned into a Failure that names the provider in use.
  auto* test = dynamic_cast<TestAdProvider*>(&p);
  if (!test)
    throw Failure(std::string("`ads` needs the test ad provider, but this run has `") + p.name() +
                  "`: run with --ads test or WHEATROAD_ADS=test");
  return *test;
}

// Throws for an unknown word, so a misspelt KIND fails the step by name instead of reading as a
// condition that does not hold.
AdKind kindWord(const std::string& word) {
  auto kind = adKindFromName(word);
  if (!kind) throw Failure("unknown ad kind `" + word + "` (banner, interstitial, rewarded or splash)");
  return *kind;
}

// Supplies the found part of the ad shown condition. It can list several kinds, since a banner may
// stay up beside a full-screen ad. The loop casts 0 to adKindCount - 1 to AdKind, so the
// enumerators must run from 0 without gaps.
std::string nowShowing() {
  std::string s;
  for (int i = 0; i < adKindCount; ++i)
    if (AdService::of(Engine::current()).showing(AdKind(i)))
      s += (s.empty() ? "" : ", ") + std::string(adKindName(AdKind(i)));
  return s.empty() ? "no ad showing" : "showing: " + s;
}

// The count must equal N exactly: with N 2, a third ad of the kind makes the condition false
// again.
Check countShown(ScenarioRunner&, const Args& a) {
  int n = AdService::of(Engine::current()).shownCount(kindWord(a["KIND"]));
  return Check{n == a.integer("N"), std::to_string(n)};
}

// Searches every line that debugLines() holds; the mark verb, which narrows the log conditions,
// has no effect here.
Check debugLine(ScenarioRunner&, const Args& a) {
  const auto& lines = AdService::of(Engine::current()).debugLines();
  for (const auto& l : lines)
    if (l.find(a["TEXT"]) != std::string::npos) return Check{true, ""};
  // The empty case is tested first because back() on an empty container is undefined.
  return Check{false, lines.empty() ? "no debug lines" : "the last debug line \"" + lines.back() + "\""};
}

// clang-format off
[[maybe_unused]] const bool added = ScenarioGrammar::add({"ads", false, {
  {Who::tester, "ads rewarded ready|none", "test ads: whether a rewarded video is available",
   [](ScenarioRunner&, const Args& a) { testAds().rewardedFill = a.is("ready"); }},
  {Who::tester, "ads rewarded completes|skips",
   "test ads: the next videos are watched to the end (5 s) or skipped (closed after 1.5 s, not completed)",
   [](ScenarioRunner&, const Args& a) { testAds().rewardedCompletes = a.is("completes"); }},
  {Who::tester, "ads advertiser NAME",
   "test ads: the advertiser name in labels and rewarded callbacks (default `TestAds`)",
   [](ScenarioRunner&, const Args& a) { testAds().advertiser = a["NAME"]; }},
}, {
  {"ad shown KIND", "an ad of KIND (banner, interstitial, rewarded, splash) is on screen now",
   [](ScenarioRunner&, const Args& a) { return Check{AdService::of(Engine::current()).showing(kindWord(a["KIND"])), nowShowing()}; }},
  {"ad count KIND N", "N ads of KIND were shown since the run started", countShown},
  {"ad debug \"TEXT\"", "a line containing TEXT went to the ad service's debug text", debugLine},
}});
// clang-format on

}  // namespace

}  // namespace wr
