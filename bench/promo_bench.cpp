// Frame cost of the promotion displays: the frame in which a feed at the size limit is read
// and processed, frames of a menu whose three displays wait on a server that holds its
// answers, beside the same menu with nothing in flight, and the game's main menu visited
// while its promotion server answers in every hostile way it knows.
#include <httplib.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <thread>

#include "core/Engine.hpp"
#include "promo/PromoBanner.hpp"
#include "support/Gate.hpp"
#include "support/HeadlessGame.hpp"
#include "support/HostileHttp.hpp"
#include "support/LoopbackHttp.hpp"
#include "system/Web.hpp"
#include "system/Xml.hpp"

namespace wr {
namespace {

// /hold answers only when the benchmark ends; everything else is not found.
class HoldingServer {
public:
  HoldingServer() {
    http_.server().Get("/hold/.*", [this](const auto&, auto& res) {
      closing_.wait();
      res.status = 503;
    });
    http_.start();
  }
  ~HoldingServer() {
    closing_.open();
    http_.stop();
  }
  std::string url(const char* path) const { return http_.url(path); }

private:
  LoopbackHttp http_;
  Gate closing_;
};

// The largest feed the displays accept: games with numbers the rotation never reaches, so
// that the whole list is read and no picture starts.
std::string largestFeed(int& games) {
  std::string xml = "<games><count id=\"3\"/>";
  const std::string game =
      "<game id=\"900\"><promoText>Orchard Lane: pick, press and sell</promoText>"
      "<thumbURL>https://promo.wheatroad.example/pictures/orchard.png</thumbURL>"
      "<Link>market://details?id=com.wheatroad.orchard</Link></game>\n";
  games = 0;
  while (xml.size() + game.size() + 8 < PromoFeed::maxFeedBytes) {
    xml += game;
    ++games;
  }
  return xml + "</games>";
}

void BM_PromoFeedAtTheSizeLimit(benchmark::State& state) {
  Engine e;
  auto& banner = e.createObject("Banner").addComponent<PromoBanner>();
  int games = 0;
  const std::string xml = largestFeed(games);
  for (auto _ : state) {
    XmlDocument doc = XmlDocument::parse(xml);
    banner.ProcessGamesCount(doc.selectAll("games/count"));
    banner.ProcessGames(doc.selectAll("games/game"));
  }
  state.counters["bytes"] = double(xml.size());
  state.counters["games"] = games;
}
BENCHMARK(BM_PromoFeedAtTheSizeLimit)->Unit(benchmark::kMillisecond);

// The three displays of a menu, their feeds at `feeds`.
std::string menu(const std::string& feeds) {
  auto urls = R"("crossPromoXMLUrlWeb": ")" + feeds + R"(")";
  auto tile = [&](const char* name, const char* type, const char* label) {
    return R"({"name": ")" + std::string(name) + R"(", "components": [{"type": "CanvasGroup"}, {"type": "Picture"},
      {"type": ")" +
           type + R"(", ")" + label + R"(": "./Label", "promoImage": ".", )" + urls +
           R"(}], "children": [{"name": "Label", "components": [{"type": "Text"}]}]})";
  };
  return R"({"objects": [
    {"name": "Menu", "components": [{"type": "Canvas"}], "children": [)" +
         tile("Banner", "PromoBanner", "bannerText") + ", " + tile("Icon", "PromoIcon", "gameName") + R"(]},
    {"name": "Promo", "components": [{"type": "Canvas"}], "children": [
      {"name": "Interstitial", "components": [{"type": "CanvasGroup"}, {"type": "CrossPromo", )" +
         urls + R"(}], "children": [{"name": "_t8t_title", "components": [{"type": "Text"}]},
                                    {"name": "_promo512", "components": [{"type": "Picture"}]}]}]}]})";
}

void runMenu(benchmark::State& state, bool held) {
  HoldingServer server;
  Engine e;
  Web& web = Web::of(e);
  if (auto err = e.loadSceneFromText("Menu", menu(server.url(held ? "/hold/feed.xml" : "/gone.xml")))) {
    state.SkipWithError(err->c_str());
    return;
  }
  // Let the connections open, or the refused feeds come back.
  for (int i = 0; i < 120; ++i) {
    e.step(1.0 / 60);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The three displays ask for one feed, and asks for the same address share one download.
  const size_t want = held ? 1 : 0;
  if (web.inFlight() != want) {
    const std::string why = "the feeds are not where the benchmark wants them: " + std::to_string(web.inFlight()) +
                            " downloads in flight, not " + std::to_string(want);
    state.SkipWithError(why.c_str());
    return;
  }
  for (auto _ : state) e.step(1.0 / 60);
  state.counters["inFlight"] = double(web.inFlight());
}

void BM_PromoMenuFrameWhileFeedsAreHeld(benchmark::State& state) { runMenu(state, true); }
BENCHMARK(BM_PromoMenuFrameWhileFeedsAreHeld)->Unit(benchmark::kMicrosecond);

void BM_PromoMenuFrameWithNothingInFlight(benchmark::State& state) { runMenu(state, false); }
BENCHMARK(BM_PromoMenuFrameWithNothingInFlight)->Unit(benchmark::kMicrosecond);

// One visit of the main menu, its promotion server answering as `mode` does: frames for
// two seconds at about 200 a second, then the menu is left for an empty scene (what a
// scene change costs while downloads and decodes are under way). The time reported is the
// worst frame, the leaving one included, in wall-clock time; "cpu_worst_ms" is the most
// processor time the main thread spent in one frame. On a shared machine a frame may also
// wait for a processor: of three visits the smallest worst frame is the figure to read ("min").
void BM_MainMenuWorstFrame(benchmark::State& state, const char* mode) {
  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  auto cpuMs = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
  };
  HostileHttp server;
  for (auto _ : state) {
    Engine e;
    setUpHeadlessGame(e);
    e.log().keepLines(false);
    e.setOption("promo-server", server.root(mode));
    if (auto err = e.loadSceneNow("MainScreen")) {
      state.SkipWithError(err->c_str());
      return;
    }
    double worst = 0, worstCpu = 0;
    auto frame = [&](const std::function<void()>& f) {
      auto t0 = Clock::now();
      double c0 = cpuMs();
      f();
      worstCpu = std::max(worstCpu, cpuMs() - c0);
      double took = ms(Clock::now() - t0);
      worst = std::max(worst, took);
      return took;
    };
    int frames = 0;
    for (auto end = Clock::now() + std::chrono::seconds(2); Clock::now() < end; ++frames) {
      frame([&] { e.step(1.0 / 60); });
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    state.counters["in_flight"] = double(Web::of(e).inFlight());
    state.counters["leave_ms"] = frame([&] {
      (void)e.loadSceneFromText("Empty", R"({"objects": []})");
      e.step(1.0 / 60);
    });
    state.counters["cpu_worst_ms"] = worstCpu;
    state.counters["frames"] = frames;
    state.SetIterationTime(worst / 1000);
  }
}

// The menu's own cost with a good server, then each hostile answer given to the feed and to
// the pictures of a good feed.
const char* const hostileAnswers[] = {
    "ok",          "stall",    "reset",       "404",        "bigchunked", "bigfeed",    "trickle",
    "html",        "loop",     "tofile",      "pic-stall",  "pic-reset",  "pic-404",    "pic-bigchunked",
    "pic-trickle", "pic-html", "pic-hugepng", "pic-bigpng", "pic-loop",   "pic-tofile",
};
[[maybe_unused]] const bool registered = [] {
  for (const char* mode : hostileAnswers)
    benchmark::RegisterBenchmark((std::string("BM_MainMenuWorstFrame/") + mode).c_str(), BM_MainMenuWorstFrame, mode)
        ->Iterations(1)
        ->Repetitions(3)
        ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->ReportAggregatesOnly(true)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
}  // namespace wr
