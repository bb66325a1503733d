#include "promo/PromoFeed.hpp"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "core/Engine.hpp"
#include "system/Device.hpp"
#include "system/UrlHandOff.hpp"

namespace wr {

namespace {

// What ends a run half-way: the feed is not what the game can read.
struct FeedError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string onServer(const char* file) {
  std::string server = defaultPromoServer;
  if (Engine::exists()) server = Engine::current().option("promo-server", server);
  if (!server.empty() && server.back() != '/') server += '/';
  return server + file;
}

// Feed texts go to the log on one line: a line break in them must not forge another line.
std::string forLog(const std::string& text) {
  constexpr size_t longest = 2048;
  std::string out;
  for (char c : std::string_view(text).substr(0, longest))
    out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
  if (text.size() > longest) out += "...";
  return out;
}

int16_t number(const XmlElement& e) {
  std::optional<std::string> id = e.attribute("id");
  if (!id) throw FeedError("<" + e.name() + "> has no \"id\"");
  std::optional<int16_t> n = parseInt16(*id);
  if (!n)
    throw FeedError("<" + e.name() + "> has the \"id\" \"" + forLog(*id) + "\", not a number from -32768 to 32767");
  return *n;
}

std::string childText(const XmlElement& game, const char* name) {
  XmlElement child = game.selectFirst(name);
  if (!child) throw FeedError("the picked <game> has no <" + std::string(name) + ">");
  return child.innerText();
}

// Downloads shared by the displays that ask for the same address while it is on its way: the
// three displays of a menu start together and need one feed, read once, and (as they pick
// the same first game) one picture. A run that starts after a download ended fetches afresh,
// as each run reads the feed anew. Requests are held weakly, so that a download nobody waits
// for any more is still cancelled.
class SharedDownloads : public System {
public:
  explicit SharedDownloads(Engine&) {}
  std::weak_ptr<WebRequest>& operator()(const std::string& url, Web::Kind kind) {
    // Feeds name addresses at will: those of ended downloads do not pile up.
    if (onTheirWay_.size() > 64) std::erase_if(onTheirWay_, [](const auto& e) { return e.second.expired(); });
    return onTheirWay_[{url, kind}];
  }

private:
  std::map<std::pair<std::string, Web::Kind>, std::weak_ptr<WebRequest>> onTheirWay_;
};

}  // namespace

WR_REGISTER(PromoFeed, t) {
  t.field("crossPromoXMLUrlAndroid", &PromoFeed::crossPromoXMLUrlAndroid, "feed address on Android");
  t.field("crossPromoXMLUrlIOS", &PromoFeed::crossPromoXMLUrlIOS, "feed address on iPhone");
  t.field("crossPromoXMLUrlWeb", &PromoFeed::crossPromoXMLUrlWeb, "feed address elsewhere");
  t.readOnly("countAds", &PromoFeed::getCountAds, "games in the rotation");
  t.readOnly("pickGame", &PromoFeed::getPickGame, "the class's rotation counter");
  t.readOnly("promoText", &PromoFeed::getPromoText);
  t.readOnly("thumbURL", &PromoFeed::getThumbURL);
  t.readOnly("link", &PromoFeed::getLink, "store link of the picked game");
}

PromoFeed::PromoFeed()
    : crossPromoXMLUrlAndroid(onServer("Int_Plim_Google.xml")), crossPromoXMLUrlIOS(onServer("Int_Plim_Apple.xml")),
      crossPromoXMLUrlWeb(onServer("Int_Plim_Google.xml")) {}

void PromoFeed::start() { startRoutine(loadPromoFeed()); }

const std::string& PromoFeed::feedAddress() const {
  switch (Device::platform(engine())) {
    case PlatformKind::Android: return crossPromoXMLUrlAndroid;
    case PlatformKind::IPhone: return crossPromoXMLUrlIOS;
    default: return crossPromoXMLUrlWeb;
  }
}

// Nothing is retried: a failed run leaves the display hidden until one of its operations runs again.
Routine PromoFeed::loadPromoFeed() {
  prepare();
  std::shared_ptr<WebRequest> feed = fetch(feedAddress(), Web::Kind::Xml);
  co_await done(feed);
  if (!feed->ok()) {
    log(lines().downloadError + feed->error());
    co_return;
  }
  try {
    // Parsed off the main thread, once for every display that shares the download.
    std::shared_ptr<const XmlDocument> doc = feed->document();
    if (!doc->ok()) throw FeedError("not XML, " + doc->error());
    ProcessGamesCount(doc->selectAll("games/count"));
    ProcessGames(doc->selectAll("games/game"));
  } catch (const FeedError& e) {
    log(lines().downloadError + std::string("promotion feed ") + forLog(feed->url()) + ": " + e.what());
    co_return;
  }
  fed();
}

void PromoFeed::ProcessGamesCount(const std::vector<XmlElement>& nodes) {
  for (const XmlElement& count : nodes) countAds = number(count);
}

void PromoFeed::ProcessGames(const std::vector<XmlElement>& nodes) {
  // Once a run, before any game is looked at, so that a run that picks nothing still moves on.
  double& pickGame = rotation();
  pickGame = pickGame < double(countAds) ? pickGame + 1 : 1;
  int pictures = 0;
  for (const XmlElement& game : nodes) {
    if (double(number(game)) != pickGame) continue;
    promoText = childText(game, "promoText");
    thumbURL = childText(game, "thumbURL");
    link = childText(game, "Link");
    if (link.find(Device::applicationId(engine())) != std::string::npos) {
      log(lines().thisGame);
      startRoutine(loadPromoFeed());
      return;
    }
    if (++pictures > maxPicturesPerRun) {
      log(lines().downloadError + std::string("the feed lists game ") + std::to_string(int(pickGame)) + " more than " +
          std::to_string(maxPicturesPerRun) + " times; the rest are skipped");
      return;
    }
    if (lines().announcesThumb) log("starting thumb setting : " + forLog(thumbURL));
    startRoutine(setThumb());
  }
}

std::shared_ptr<WebRequest> PromoFeed::fetch(const std::string& url, Web::Kind kind) {
  std::weak_ptr<WebRequest>& shared = engine().system<SharedDownloads>()(url, kind);
  if (auto onItsWay = shared.lock(); onItsWay && !onItsWay->isDone()) return onItsWay;
  Web& web = Web::of(engine());
  // The engine reads its limits when a download starts: these hold for this one only.
  const size_t body = web.maxBodyBytes;
  const int side = web.maxPictureSide;
  const int64_t pixels = web.maxPicturePixels;
  if (kind != Web::Kind::Picture) web.maxBodyBytes = std::min(body, maxFeedBytes);
  web.maxPictureSide = std::min(side, maxPictureSide);
  web.maxPicturePixels = std::min(pixels, int64_t(maxPictureSide) * maxPictureSide);
  auto request = web.get(url, kind);
  web.maxBodyBytes = body;
  web.maxPictureSide = side;
  web.maxPicturePixels = pixels;
  shared = request;
  return request;
}

void PromoFeed::openLink() {
  // Before any pick there is nothing to open, and an empty link would only be refused.
  if (!link.empty()) engine().urls().open(link);
}

}  // namespace wr
