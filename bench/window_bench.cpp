// Frames per second in the window: a level played by its autoplay plan with every frame
// stepped, drawn and shown (no waiting for the display). Needs a display; for the figures in
// the README: xvfb-run -a -s "-screen 0 1280x720x24" build/window_bench (each level at high
// quality, 1, and at low, 0)
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "app/Scenario.hpp"
#include "platform/Engine.hpp"
#include "render/SdlWindow.hpp"
#include "support/HeadlessGame.hpp"

namespace wr {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
const fs::path source = WR_SOURCE_DIR;
constexpr double dt = 1.0 / 60;

void BM_WindowLevel(benchmark::State& state) {
  const int level = int(state.range(0));
  const int quality = int(state.range(1));  // 0 low, 1 high
  long frames = 0;
  double wall = 0;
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
      window->present(engine, false);
      ++frames;
    });
    ScenarioRunner runner(engine, dt);
    auto t0 = Clock::now();
    auto r = runner.runFile((source / "scenarios/autoplay" / ("level" + std::to_string(level) + ".plan")).string());
    wall += std::chrono::duration<double>(Clock::now() - t0).count();
    if (!r.passed) state.SkipWithError(r.message.c_str());
    window.reset();  // its renderers hold the engine
  }
  state.counters["fps"] = double(frames) / std::max(wall, 1e-9);
  state.counters["frames"] = double(frames) / double(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_WindowLevel)->ArgsProduct({{1, 5, 7}, {1, 0}})->ArgNames({"level", "quality"})->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace wr
