#include "app/App.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <thread>
#include <unistd.h>

#include "app/Autoplay.hpp"
#include "app/HelpFormatter.hpp"
#include "app/Scenario.hpp"
#include "core/Engine.hpp"
#include "frontend/SettingsPanel.hpp"
#include "promo/PromoFeed.hpp"
#include "system/SettingsStore.hpp"
#include "system/UrlHandOff.hpp"
#if WR_HAS_WINDOW
#include "render/Window.hpp"
#endif

namespace wr {

#if !WR_HAS_WINDOW
class Window {};
#endif

namespace {

constexpr const char* launchScene = "Launch";
std::atomic<bool> stopSignal{false};

struct Options {
  bool headless = false;
  std::string scene;
  std::string script;
  long frames = -1;
  double dt = 1.0 / 60.0;
  std::string dataDir;
  std::string logFile;
  std::string scenesDir;
  std::string ads;
  std::string promoServer = defaultPromoServer;
  bool autoplay = false;
  int from = 1;
  int levels = 0;
  int speed = 1;  // with --autoplay: frames played for each frame shown
  bool fullscreen = false;
  bool verbose = false;
  std::string screenshot;
  std::string quality;  // "low" or "high": the graphics quality stored for this run
};

// scenes/ beside the program (a build folder links the source's there), above it, or where
// the package puts them; the browser's are packed at /game/scenes.
std::filesystem::path findScenes(const std::string& given) {
  if (!given.empty()) return given;
#ifdef __EMSCRIPTEN__
  return "/game/scenes";
#else
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
  const std::filesystem::path places[] = {exe / "scenes", exe.parent_path() / "scenes",
                                          exe.parent_path() / "share/wheatroad/scenes"};
  for (const auto& p : places)
    if (std::filesystem::is_directory(p / "", ec)) return p;
  return places[0];  // loading from it names the missing file
#endif
}

// A scenario without --data-dir plays on a fresh folder that is removed afterwards.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "wheatroad-XXXXXX").string();
    if (mkdtemp(tmpl.data())) path = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

int play(Engine& engine, const Options& o, Window* window) {
  engine.log().keepLines(false);  // no scenario reads them back
  std::string first = o.scene.empty() ? launchScene : o.scene;
  if (auto err = engine.loadSceneNow(first)) {
    std::cerr << "wheatroad: " << *err << "\n";
    return 1;
  }
  std::signal(SIGINT, [](int) { stopSignal = true; });
  std::signal(SIGTERM, [](int) { stopSignal = true; });
#if WR_HAS_WINDOW
  if (window) {
    return window->run(engine, stopSignal);
  }
#endif
  // Without --frames the game runs in real time until it quits or is told to stop.
  bool paced = o.frames < 0;
  auto next = std::chrono::steady_clock::now();
  for (long f = 0; (paced || f < o.frames) && !engine.quitRequested() && !stopSignal; ++f) {
    engine.step(o.dt);
    if (paced) {
      next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(o.dt));
      std::this_thread::sleep_until(next);
    }
  }
  return 0;
}

// Runs that step the game themselves (autoplay, scenarios) show every `every`-th frame as it
// goes; closing the window ends the run.
void showFrames([[maybe_unused]] Engine& engine, [[maybe_unused]] Window* window, [[maybe_unused]] int every = 1) {
#if WR_HAS_WINDOW
  if (window)
    engine.addHook(Phase::EndOfFrame, [window, &engine, every, n = 0]() mutable {
      if (++n % every == 0 && !window->present(engine, false)) engine.quit();
    });
#endif
}

int runScenario(Engine& engine, const Options& o, Window* window) {
  showFrames(engine, window);
  if (auto err = engine.loadSceneNow(o.scene.empty() ? launchScene : o.scene)) {
    std::cerr << "wheatroad: " << *err << "\n";
    return 1;
  }
  ScenarioRunner runner(engine, o.dt);
  auto result = runner.runFile(o.script);
  (result.passed ? std::cout : std::cerr) << result.message << std::endl;
  return result.passed ? 0 : 1;
}

int runAutoplay(Engine& engine, const Options& o, Window* window) {
  Autoplay::Options a;
  a.from = o.from;
  a.levels = o.levels;
  a.plans = Autoplay::findPlans(engine.scenesDir());
  a.dt = o.dt;
#if WR_HAS_WINDOW && defined(__EMSCRIPTEN__)
  // The page must have each frame back, so its own loop plays the autoplay on: `speed` frames
  // of it a frame shown, then the game goes on as the player's once the autoplay is over.
  static std::unique_ptr<Autoplay> page;
  page = std::make_unique<Autoplay>(engine, a, std::cout);
  page->start();
  window->stepWith([speed = o.speed, dt = o.dt](Engine& e, double frameDt) {
    if (!page->busy()) return e.step(frameDt);
    for (int i = 0; i < speed && page->busy(); ++i) {
      e.step(dt);
      page->afterFrame();
    }
  });
  return window->run(engine, stopSignal);
#else
  showFrames(engine, window, o.speed);
  return Autoplay(engine, a, std::cout).run().ok() ? 0 : 1;
#endif
}

}  // namespace

// A whole number of at least `least`, refused in words ("must be 1 or more"), not as a range
// up to the largest double.
CLI::Validator atLeast(long least) {
  return CLI::Validator(
      [least](std::string& s) -> std::string {
        long v = 0;
        auto r = std::from_chars(s.data(), s.data() + s.size(), v);
        if (r.ec == std::errc() && r.ptr == s.data() + s.size() && v >= least) return "";
        return "must be " + std::to_string(least) + " or more";
      },
      "INT>=" + std::to_string(least));
}

int runApp(int argc, char** argv) {
  Options o;
  CLI::App cli{"Wheat Road: drive the wheat from the field to the city."};
  cli.formatter(std::make_shared<HelpFormatter>());
  cli.set_version_flag("--version", "wheatroad " WR_VERSION);
  cli.add_flag("--headless", o.headless, "run without a window (servers, tests, automation)");
  cli.add_option("--scene", o.scene, "start in this scene instead of the launch scene");
  cli.add_option("--script", o.script, "run a scenario file and exit with its result")->check(CLI::ExistingFile);
  cli.add_option("--frames", o.frames, "run this many frames as fast as possible, then exit")->check(atLeast(0));
  CLI::Option* dtGiven = cli.add_option("--dt", o.dt,
                                        "seconds per frame in headless runs (default 1/60); given in a window, "
                                        "every frame steps this much whatever the clock says")
                             ->check(CLI::Range(1e-4, 1.0));
  cli.add_option("--data-dir", o.dataDir, "folder for saved progress and settings");
  cli.add_option("--log", o.logFile, "also write the debug log to this file");
  cli.add_option("--scenes", o.scenesDir, "folder of scene files (default: the game's own)")
      ->check(CLI::ExistingDirectory);
  const char* adsEnv = std::getenv("WHEATROAD_ADS");
  o.ads = adsEnv ? adsEnv : "none";
  cli.add_option("--ads", o.ads, "advertising provider: none (default, or $WHEATROAD_ADS) or test")
      ->check(CLI::IsMember({"none", "test"}));
  cli.add_option("--promo-server", o.promoServer, "address of the server with the promotion feeds")
      ->capture_default_str()
      ->check([](const std::string& url) -> std::string {
        return url.starts_with("http://") || url.starts_with("https://") ? ""
                                                                         : "must be an http:// or https:// address";
      });
  auto* autoplay = cli.add_flag("--autoplay", o.autoplay,
                                "play from the launch scene to the last level through the player's controls");
  cli.add_option("--from", o.from, "with --autoplay: start at this level, the ones before it unlocked")
      ->check(atLeast(1))
      ->needs(autoplay);
  cli.add_option("--levels", o.levels, "with --autoplay: stop after this many levels")
      ->check(atLeast(1))
      ->needs(autoplay);
  cli.add_option("--speed", o.speed, "with --autoplay: play this many frames for each one shown (default 1)")
      ->check(atLeast(1))
      ->needs(autoplay);
  cli.add_flag("--fullscreen", o.fullscreen, "open the window full screen");
  cli.add_flag("--verbose", o.verbose, "also print the game's debug log (it always goes to --log FILE)");
  cli.add_option("--screenshot", o.screenshot, "write a PNG of the window after the last frame of the run");
  cli.add_option("--quality", o.quality, "graphics quality: low (no shadows, no antialiasing) or high")
      ->check(CLI::IsMember({"low", "high"}));
  bool listVerbs = false;
  cli.add_flag("--list-verbs", listVerbs, "print the scenario verbs and conditions (the README's tables) and exit");
  autoplay->excludes("--script")->excludes("--scene")->excludes("--frames");
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return cli.exit(e);
  }
  if (listVerbs) {
    std::cout << ScenarioGrammar::tables();
    return 0;
  }
  // An empty folder would quietly mean the player's own saves.
  if (cli.count("--data-dir") && o.dataDir.empty()) {
    std::cerr << "wheatroad: --data-dir must name a folder\n";
    return 2;
  }
  const std::filesystem::path scenes = findScenes(o.scenesDir);
  if (o.autoplay) {
    int levels = Autoplay::levelPlans(Autoplay::findPlans(scenes));
    if (o.from > levels) {
      std::cerr << "wheatroad: --from must be 1 to " << levels << "\n";
      return 2;
    }
  }

  std::unique_ptr<Window> window;
#if WR_HAS_WINDOW
  if (!o.headless) {
    Window::Options w;
    w.fullscreen = o.fullscreen;
    w.frames = o.frames;
    w.screenshot = o.screenshot;
    // A counted run gives the same frames every time; a test driving by touch on a busy machine
    // gives every frame the same step, so slow frames do not change how the vehicle answers.
    if (o.frames >= 0 || dtGiven->count()) w.fixedDt = o.dt;
    std::string why;
    window = Window::make(why);
    if (!window || !window->open(w, why)) {
#ifdef __EMSCRIPTEN__
      // A page cannot play headless: its loop would hold the browser's only thread for good.
      std::cerr << "wheatroad: " << why << std::endl;
      return 1;
#else
      std::cout << "wheatroad: " << why << "; running headless" << std::endl;
      window.reset();
#endif
    }
  }
#else
  if (!o.headless) std::cout << "wheatroad: built without the window; running headless" << std::endl;
#endif
  if (!o.screenshot.empty() && !window) {
    std::cerr << "wheatroad: --screenshot needs the window\n";
    return 1;
  }
  o.headless = !window;

  Engine engine;
  engine.setScenesDir(scenes);
  if (o.ads != "none" && o.ads != "test") {
    std::cerr << "wheatroad: WHEATROAD_ADS must be none or test, not `" << o.ads << "`\n";
    return 1;
  }
  engine.setOption("ads", o.ads);
  engine.setOption("promo-server", o.promoServer);
  engine.log().echoToStdout(o.verbose);
  if (!o.logFile.empty() && !engine.log().openFile(o.logFile)) {
    std::cerr << "wheatroad: cannot write the log file " << o.logFile << "\n";
    return 1;
  }
  LogFn log = [&engine](const std::string& l) { engine.log().write(l); };
  LogFn warn = [&engine](const std::string& l) { engine.log().warn(l); };
  std::optional<TempDir> temp;
  std::filesystem::path dataDir = o.dataDir;
  if (dataDir.empty()) {
    if (!o.script.empty()) {
      temp.emplace();
      dataDir = temp->path;
    } else {
      dataDir = defaultDataDir();
    }
  }
  engine.setStore(SettingsStore::open(dataDir / "settings.db", warn));
  if (!o.quality.empty()) engine.store().setInt(SettingsPanel::qualityKey, o.quality == "low" ? 0 : 1);
  engine.setUrls(std::make_unique<UrlHandOff>(o.headless ? UrlHandOff::Mode::Record : UrlHandOff::Mode::Open, log));

#if WR_HAS_WINDOW
  if (window) {
    std::string why;
    if (!window->attach(engine, why)) {
      std::cerr << "wheatroad: the window cannot draw: " << why << "\n";
      window.reset();  // its renderers go before the engine they hold
      return 1;
    }
  }
#endif
  int rc = o.autoplay         ? runAutoplay(engine, o, window.get())
           : o.script.empty() ? play(engine, o, window.get())
                              : runScenario(engine, o, window.get());
#if WR_HAS_WINDOW
  // The counted loop writes its own screenshot; the others show the state they ended in.
  if (window && !o.screenshot.empty() && (o.autoplay || !o.script.empty())) {
    std::string why;
    if (!window->screenshotNow(engine, o.screenshot, why)) {
      std::cerr << "wheatroad: " << why << "\n";
      rc = 1;
    }
  }
#endif
  engine.store().flush();  // an orderly exit keeps everything
  window.reset();          // its renderers hold the engine
  return std::max(rc, engine.exitStatus());
}

}  // namespace wr
