// A promotion feed as the server would send it: parsed and processed by each of the three
// promotion displays of the game's own test scene, the way their feed routine does.
#include "FuzzSupport.hpp"
#include "promo/CrossPromo.hpp"
#include "promo/PromoBanner.hpp"
#include "promo/PromoIcon.hpp"
#include "system/Web.hpp"
#include "system/Xml.hpp"

using namespace wr;

namespace {

Engine* engine = nullptr;
std::vector<PromoFeed*> displays;

template <class T>
void collect(const char* name) {
  T* found = nullptr;
  engine->forEachObject([&](GameObject& o) {
    if (!found) found = o.getComponent<T>();
  });
  if (!found) {
    std::fprintf(stderr, "fuzz_feed: the scene PromoTest has no %s\n", name);
    std::abort();
  }
  displays.push_back(found);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::keepDownloadsHome();
  engine = new Engine;
  fuzz::setUp(*engine);
  Web::of(*engine).connectTimeoutMs = 200;
  if (auto err = engine->loadSceneNow("PromoTest")) {
    std::fprintf(stderr, "fuzz_feed: %s\n", err->c_str());
    std::abort();
  }
  collect<CrossPromo>("CrossPromo");
  collect<PromoBanner>("PromoBanner");
  collect<PromoIcon>("PromoIcon");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > PromoFeed::maxFeedBytes) return -1;  // the download stops at the cap
  CrossPromo::pickGame = PromoBanner::pickGame = PromoIcon::pickGame = 0;
  const std::string feed = fuzz::text(data, size);
  for (PromoFeed* d : displays) {
    XmlDocument doc = XmlDocument::parse(feed);
    if (!doc.ok()) continue;
    try {
      d->ProcessGamesCount(doc.selectAll("games/count"));
      d->ProcessGames(doc.selectAll("games/game"));
    } catch (const std::runtime_error&) {
      // What the feed routine logs as an unreadable feed.
    }
    // Whatever a picked game left behind: its text as a label would show it.
    (void)d->getPromoText().size();
    (void)d->getThumbURL().size();
  }
  // The picture downloads that were started meet the closed proxy and give up.
  engine->step(1.0 / 60);
  return 0;
}
