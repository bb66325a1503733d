// Frames per second in the window: a level played by its autoplay plan with every frame
// stepped, drawn and shown (no waiting for the display). Needs a display; for the figures in
// the README: xvfb-run -a -s "-screen 0 1280x720x24" build/window_bench (each level at high
// quality, 1, and at low, 0)
//
// cpu_ms is the process's CPU time (every thread: the software rasteriser's too) per frame
// drawn, main_ms the part of it on the thread that draws (the rasteriser's own threads take
// the rest). On a shared machine the wall-clock rate swings with the load; the CPU time a frame
// costs swings far less, so variants of the drawing compare by it. BM_WindowSample draws only
// every 8th frame of the same play: an eighth of the time, much the same views.
//
// calls is the world's draw calls a frame, calls_over the most any frame made beyond one per
// model and material in view, one per model and material in the sun's pass, the sky and the
// puffs (0 or less keeps to that); ui_calls the interface's a frame, ui_textures the
// textures those drew with.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "app/Scenario.hpp"
#include "core/Engine.hpp"
#include "render/SdlWindow.hpp"
#include "support/HeadlessGame.hpp"

namespace wr {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
const fs::path source = WR_SOURCE_DIR;
constexpr double dt = 1.0 / 60;

double cpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void playLevel(benchmark::State& state, int every) {
  const int level = int(state.range(0));
  const int quality = int(state.range(1));  // 0 low, 1 high
  long frames = 0, stepped = 0;
  double wall = 0, cpu = 0, main = 0;
  long calls = 0, uiCalls = 0, uiTextures = 0;
  int over = -1000;
  for (auto _ : state) {
    Engine engine;
    setUpHeadlessGame(engine);
    engine.store().setInt("level", level);
    engine.store().setInt("levelUnlock", level);
    engine.store().setInt("graphicsQuality", quality);
    Window::Options o;
    o.frames = 0;  // a counted run: frames go out as fast as they are drawn
    auto window = std::make_unique<SdlWindow>();
    std::string why;
    if (!window->open(o, why) || !window->attach(engine, why)) {
      state.SkipWithError(("the window cannot open: " + why + " (run under xvfb-run)").c_str());
      break;
    }
    if (auto err = engine.loadSceneNow("GamePlay")) state.SkipWithError(err->c_str());
    engine.addHook(Phase::EndOfFrame, [&] {
      if (stepped++ % every) return;
      double c0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID), m0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
      auto t0 = Clock::now();
      window->present(engine, false);
      cpu += cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - c0;
      main += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - m0;
      wall += std::chrono::duration<double>(Clock::now() - t0).count();
      ++frames;
      const SdlWindow::DrawCalls d = window->drawCalls();
      calls += d.world;
      over = std::max(over, d.world - d.worldAllowed);
      uiCalls += d.ui;
      uiTextures += d.uiTextures;
    });
    ScenarioRunner runner(engine, dt);
    auto r = runner.runFile((source / "scenarios/autoplay" / ("level" + std::to_string(level) + ".plan")).string());
    if (!r.passed) state.SkipWithError(r.message.c_str());
    window.reset();  // its renderers hold the engine
  }
  // Drawn frames only: the game's own steps cost microseconds (playthrough_bench).
  state.counters["fps"] = double(frames) / std::max(wall, 1e-9);
  state.counters["cpu_ms"] = 1000.0 * cpu / double(std::max(frames, 1L));
  state.counters["main_ms"] = 1000.0 * main / double(std::max(frames, 1L));
  state.counters["frames"] = double(frames) / double(std::max<int64_t>(state.iterations(), 1));
  const double drawn = double(std::max(frames, 1L));
  state.counters["calls"] = double(calls) / drawn;
  state.counters["calls_over"] = over;
  state.counters["ui_calls"] = double(uiCalls) / drawn;
  state.counters["ui_textures"] = double(uiTextures) / drawn;
}

void BM_WindowLevel(benchmark::State& state) { playLevel(state, 1); }
void BM_WindowSample(benchmark::State& state) { playLevel(state, 8); }
BENCHMARK(BM_WindowLevel)
    ->ArgsProduct({{1, 5, 7}, {1, 0}})
    ->ArgNames({"level", "quality"})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK(BM_WindowSample)
    ->ArgsProduct({{1, 5, 7}, {1, 0}})
    ->ArgNames({"level", "quality"})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
}  // namespace wr
