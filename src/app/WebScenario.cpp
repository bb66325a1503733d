// The scenario verb for the network. It runs at least one frame, so downloads that components
// start on their first frame are waited for too.
#include "app/Scenario.hpp"
#include "system/Web.hpp"

namespace wr {

namespace {

void downloads(ScenarioRunner& r, const ScenarioArgs& a) {
  auto inFlight = [&r] {
    Web* web = r.engine().findSystem<Web>();
    return web ? web->inFlight() : 0;
  };
  r.oneFrameThen([&r, inFlight, within = a.number("T"), written = a["T"]] {
    r.waitWallClock(
        within, [inFlight] { return inFlight() == 0; },
        [inFlight, written] {
          if (int n = inFlight())
            throw ScenarioFailure(std::to_string(n) + " download(s) still in flight after " + written + " s");
        });
  });
}

// clang-format off
[[maybe_unused]] const bool added = ScenarioGrammar::add({"network", false, {
  {Who::tester, "downloads within T",
   "run frames until no download is in flight; fails after T seconds of wall-clock time", downloads},
}, {}});
// clang-format on

}  // namespace

}  // namespace wr
