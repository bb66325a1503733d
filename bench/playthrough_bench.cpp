// The whole game as the autoplay plays it headless: wall time and speed-up over real time,
// peak memory, loading the gameplay scene, and the frame cost of each level.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <ostream>
#include <streambuf>

#include "ads/AdService.hpp"
#include "app/Autoplay.hpp"
#include "app/Scenario.hpp"
#include "core/Engine.hpp"
#include "support/HeadlessGame.hpp"

namespace wr {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
const fs::path source = WR_SOURCE_DIR;
constexpr double dt = 1.0 / 60;

// A fresh game as the command line sets it up, on a store in memory so the disk stays out of it.
std::unique_ptr<Engine> freshGame() {
  auto e = std::make_unique<Engine>();
  setUpHeadlessGame(*e);
  return e;
}

// A fresh game with the gameplay scene loaded on level N, as the level selection leaves it;
// with BeforeLevel, the ad service already started, as the launch scene leaves it.
enum class AdsStarted { ByLevel, BeforeLevel };
std::unique_ptr<Engine> gameOnLevel(int level, benchmark::State& state, AdsStarted ads = AdsStarted::ByLevel) {
  auto e = freshGame();
  if (ads == AdsStarted::BeforeLevel) AdService::of(*e).startService();
  e->store().setInt("level", level);
  e->store().setInt("levelUnlock", level);
  if (auto err = e->loadSceneNow("GamePlay")) state.SkipWithError(err->c_str());
  return e;
}

struct NullBuffer : std::streambuf {
  int overflow(int c) override { return c; }
};

double peakRssMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;
}

// Registered first, so the peak memory is that of the playthroughs alone.
void BM_Playthrough(benchmark::State& state) {
  NullBuffer nothing;
  std::ostream quiet(&nothing);
  double game = 0, wall = 0;
  int completed = 0;
  for (auto _ : state) {
    auto e = freshGame();
    Autoplay::Options o;
    o.plans = source / "scenarios/autoplay";
    auto r = Autoplay(*e, o, quiet).run();
    if (!r.ok() || !r.gameComplete) state.SkipWithError(r.failure.c_str());
    game += r.gameSeconds;
    wall += r.wallSeconds;
    completed = r.completed();
  }
  state.counters["levels"] = completed;
  state.counters["game_s"] = game / double(state.iterations());
  state.counters["speedup"] = game / std::max(wall, 1e-9);
  state.counters["peak_rss_MB"] = peakRssMb();
}
BENCHMARK(BM_Playthrough)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LoadGamePlay(benchmark::State& state) {
  auto e = freshGame();
  for (auto _ : state) {
    if (auto err = e->loadSceneNow("GamePlay")) state.SkipWithError(err->c_str());
  }
  state.counters["objects"] = double(e->objectCount());
}
BENCHMARK(BM_LoadGamePlay)->Unit(benchmark::kMillisecond);

// Level N played by its plan with every frame timed; the time per iteration is the whole level.
void BM_LevelFrames(benchmark::State& state) {
  const int level = int(state.range(0));
  double total = 0, worst = 0, first = 0;
  long frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto e = gameOnLevel(level, state);
    Clock::time_point t0;
    const long before = frames;
    e->addHook(Phase::FrameStart, [&] { t0 = Clock::now(); });
    e->addHook(Phase::EndOfFrame, [&] {
      double s = std::chrono::duration<double>(Clock::now() - t0).count();
      total += s;
      worst = std::max(worst, s);
      if (frames == before) first = std::max(first, s);
      ++frames;
    });
    ScenarioRunner runner(*e, dt);
    state.ResumeTiming();
    auto r = runner.runFile((source / "scenarios/autoplay" / ("level" + std::to_string(level) + ".plan")).string());
    if (!r.passed) state.SkipWithError(r.message.c_str());
    state.PauseTiming();
    e.reset();
    state.ResumeTiming();
  }
  state.counters["frame_us"] = total / double(std::max(frames, 1L)) * 1e6;
  state.counters["worst_frame_us"] = worst * 1e6;
  // The start calls and physics set-up of the whole level land in its first frame.
  state.counters["first_frame_us"] = first * 1e6;
  state.counters["frames"] = double(frames) / double(state.iterations());
}
BENCHMARK(BM_LevelFrames)->DenseRange(1, 9)->Unit(benchmark::kMillisecond)->Iterations(5);

// The first frame of level N alone (the level loaded untimed before it): every start call of
// the level and its physics set-up. The game starts its ad service in the launch scene, long
// before any level, so the service is started here before the level loads, as it would be.
void BM_LevelFirstFrame(benchmark::State& state) {
  const int level = int(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto e = gameOnLevel(level, state, AdsStarted::BeforeLevel);
    state.ResumeTiming();
    e->step(dt);
    state.PauseTiming();
    e.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LevelFirstFrame)->DenseRange(1, 9)->Unit(benchmark::kMicrosecond)->Iterations(50);

}  // namespace
}  // namespace wr
