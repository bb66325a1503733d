// Frame cost of the promotion displays: the frame in which a feed at the size limit is read
// and processed, and frames of a menu whose three displays wait on a server that holds
// its answers, beside the same menu with nothing in flight.
#include <httplib.h>

#include <benchmark/benchmark.h>

#include <thread>

#include "support/Gate.hpp"
#include "support/LoopbackHttp.hpp"
#include "platform/Engine.hpp"
#include "platform/Web.hpp"
#include "platform/Xml.hpp"
#include "promo/PromoBanner.hpp"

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
      {"type": ")" + type + R"(", ")" + label + R"(": "./Label", "promoImage": ".", )" +
           urls + R"(}], "children": [{"name": "Label", "components": [{"type": "Text"}]}]})";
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
  if (web.inFlight() != (held ? 3u : 0u)) {
    state.SkipWithError("the feeds are not where the benchmark wants them");
    return;
  }
  for (auto _ : state) e.step(1.0 / 60);
  state.counters["inFlight"] = double(web.inFlight());
}

void BM_PromoMenuFrameWhileFeedsAreHeld(benchmark::State& state) { runMenu(state, true); }
BENCHMARK(BM_PromoMenuFrameWhileFeedsAreHeld)->Unit(benchmark::kMicrosecond);

void BM_PromoMenuFrameWithNothingInFlight(benchmark::State& state) { runMenu(state, false); }
BENCHMARK(BM_PromoMenuFrameWithNothingInFlight)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace wr
