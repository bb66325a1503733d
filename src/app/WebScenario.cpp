// Scenario verb for the network: `downloads within T` runs frames until no download is
// left in flight, and fails after T seconds of wall-clock time. It runs at least one
// frame, so downloads that components start on their first frame are waited for too.
#include <chrono>
#include <thread>

#include "app/Scenario.hpp"
#include "platform/Web.hpp"

namespace wr {

namespace {

const bool added = ScenarioRunner::extend([](ScenarioRunner& r) {
  r.addVerb("downloads", 2, [&r](const ScenarioRunner::Args& a) {
    if (ScenarioRunner::plain(a[0]) != "within")
      throw ScenarioRunner::Failure("expected `downloads within SECONDS`, got `downloads " +
                                    ScenarioRunner::plain(a[0]) + "`");
    double limit = ScenarioRunner::number(ScenarioRunner::plain(a[1]));
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
    auto inFlight = [&] {
      Web* web = r.engine().findSystem<Web>();
      return web ? web->inFlight() : 0;
    };
    do {
      if (std::chrono::steady_clock::now() >= end)
        throw ScenarioRunner::Failure(std::to_string(inFlight()) + " download(s) still in flight after " +
                                      ScenarioRunner::plain(a[1]) + " s");
      r.engine().step(r.frameTime());
      // Real time passes between frames, as in play, so the servers get to answer.
      std::this_thread::sleep_for(std::chrono::duration<double>(r.frameTime()));
    } while (inFlight() > 0);
  });
});

}  // namespace

}  // namespace wr
