// Scenario verbs and conditions for advertising: set up what the test ads do, and check what
// was shown.
//   ads rewarded ready|none        ads rewarded completes|skips        ads advertiser NAME
//   ad shown KIND                  ad count KIND N                     ad debug "TEXT"
#include "ads/AdService.hpp"
#include "ads/TestAdProvider.hpp"
#include "app/Scenario.hpp"

namespace wr {

namespace {

using Args = ScenarioRunner::Args;
using Check = ScenarioRunner::Check;
using Failure = ScenarioRunner::Failure;

TestAdProvider& testAds() {
  AdProvider& p = AdService::of(Engine::current()).provider();
  auto* test = dynamic_cast<TestAdProvider*>(&p);
  if (!test)
    throw Failure(std::string("`ads` needs the test ad provider, but this run has `") + p.name() +
                  "`: run with --ads test or WHEATROAD_ADS=test");
  return *test;
}

AdKind kindWord(const std::string& word) {
  auto kind = adKindFromName(word);
  if (!kind) throw Failure("unknown ad kind `" + word + "` (banner, interstitial, rewarded or splash)");
  return *kind;
}

std::string nowShowing() {
  std::string s;
  for (int i = 0; i < adKindCount; ++i)
    if (AdService::of(Engine::current()).showing(AdKind(i))) s += (s.empty() ? "" : ", ") + std::string(adKindName(AdKind(i)));
  return s.empty() ? "no ad showing" : "showing: " + s;
}

void adsVerb(const Args& a) {
  const std::string what = ScenarioRunner::plain(a[0]), value = ScenarioRunner::plain(a[1]);
  const char* usage = "expected `ads rewarded ready|none`, `ads rewarded completes|skips` or `ads advertiser NAME`";
  if (what == "advertiser") {
    if (a.size() > 2) throw Failure("`ads advertiser` takes one name; put a name with spaces in double quotes");
    testAds().advertiser = value;
  } else if (what == "rewarded" && (value == "ready" || value == "none")) {
    testAds().rewardedFill = value == "ready";
  } else if (what == "rewarded" && (value == "completes" || value == "skips")) {
    testAds().rewardedCompletes = value == "completes";
  } else {
    throw Failure(std::string(usage) + ", got `ads " + what + " " + value + "`");
  }
}

Check adCondition(const Args& a) {
  const std::string what = ScenarioRunner::plain(a[0]);
  if (what == "shown") {
    AdKind kind = kindWord(ScenarioRunner::plain(a[1]));
    return Check{AdService::of(Engine::current()).showing(kind), nowShowing()};
  }
  if (what == "count") {
    if (a.size() < 3) throw Failure("expected `ad count KIND N`");
    AdKind kind = kindWord(ScenarioRunner::plain(a[1]));
    long want = ScenarioRunner::integer(ScenarioRunner::plain(a[2]));
    int n = AdService::of(Engine::current()).shownCount(kind);
    return Check{n == want, std::to_string(n)};
  }
  if (what == "debug") {
    const std::string want = ScenarioRunner::plain(a[1]);
    const auto& lines = AdService::of(Engine::current()).debugLines();
    for (const auto& l : lines)
      if (l.find(want) != std::string::npos) return Check{true, ""};
    return Check{false, lines.empty() ? "no debug lines" : "the last debug line \"" + lines.back() + "\""};
  }
  throw Failure("expected `ad shown KIND`, `ad count KIND N` or `ad debug \"TEXT\"`, got `ad " + what + "`");
}

[[maybe_unused]] const bool added = ScenarioRunner::extend([](ScenarioRunner& r) {
  r.addVerb("ads", 2, adsVerb);
  r.addCondition("ad", 2, adCondition);
});

}  // namespace

}  // namespace wr
