// The scenario verb for the network. It runs at least one frame, so downloads that components
// start on their first frame are waited for too.
#include <chrono>
#include <thread>

#include "app/Scenario.hpp"
#include "platform/Web.hpp"

namespace wr {

namespace {

void downloads(ScenarioRunner& r, const ScenarioArgs& a) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(a.number("T"));
  auto inFlight = [&] {
    Web* web = r.engine().findSystem<Web>();
    return web ? web->inFlight() : 0;
  };
  do {
    if (std::chrono::steady_clock::now() >= end)
      throw ScenarioFailure(std::to_string(inFlight()) + " download(s) still in flight after " + a["T"] + " s");
    r.runFrames(1);
    // Real time passes between frames, as in play, so the servers get to answer.
    std::this_thread::sleep_for(std::chrono::duration<double>(r.frameTime()));
  } while (inFlight() > 0);
}

[[maybe_unused]] const bool added = ScenarioGrammar::add({"network", false, {
  {Who::tester, "downloads within T",
   "run frames until no download is in flight; fails after T seconds of wall-clock time", downloads},
}, {}});

}  // namespace

}  // namespace wr
