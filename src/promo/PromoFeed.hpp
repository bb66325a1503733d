#pragma once
#include <memory>
#include <string>
#include <vector>

#include "core/Component.hpp"
#include "system/Web.hpp"
#include "system/Xml.hpp"

namespace wr {

// Where the feeds live unless the engine option "promo-server" (--promo-server) says otherwise.
constexpr const char* defaultPromoServer = "https://promo.wheatroad.example/";

// What the three promotion displays share: the feed download, the count, the rotation that
// picks a game and the skip of this game itself. Each display says how it hides itself,
// which lines it writes and what it does with the picture.
class PromoFeed : public Component {
  WR_COMPONENT(PromoFeed)
public:
  // Feed addresses; the defaults name the feed files on the promotion server.
  std::string crossPromoXMLUrlAndroid;
  std::string crossPromoXMLUrlIOS;
  std::string crossPromoXMLUrlWeb;  // every platform that is neither Android nor iPhone

  PromoFeed();
  void start() override;

  // The feed routine: hide, download the feed, count, pick, start the picture.
  Routine loadPromoFeed();
  void ProcessGamesCount(const std::vector<XmlElement>& nodes);
  void ProcessGames(const std::vector<XmlElement>& nodes);
  // The picture routine of the picked game; ProcessGames starts it.
  virtual Routine setThumb() = 0;

  // For the registry: the rotation counter of the component's class, and what was picked.
  double getPickGame() const { return rotation(); }
  int getCountAds() const { return countAds; }
  std::string getPromoText() const { return promoText; }
  std::string getThumbURL() const { return thumbURL; }
  std::string getLink() const { return link; }

  // Ceilings for what the promotion server may send, below the engine's own: a real feed
  // is a few kilobytes and a real picture fits a phone screen.
  static constexpr size_t maxFeedBytes = 256u << 10;
  static constexpr int maxPictureSide = 2048;  // pixels, width or height
  // A feed may list the picked number more than once; a hostile one must not start
  // thousands of picture downloads at a time.
  static constexpr int maxPicturesPerRun = 4;

protected:
  struct Lines {
    const char* downloadError;  // the error text follows
    const char* thisGame;       // the picked game is this game
    bool announcesThumb;        // "starting thumb setting : " before each picture
  };
  virtual const Lines& lines() const = 0;
  // The class's own pickGame: each class rotates on its own.
  virtual double& rotation() const = 0;
  // First step of every run: the display hides itself.
  virtual void prepare() = 0;
  // After a feed was processed to its end.
  virtual void fed() {}

  // A GET under the promotion limits.
  std::shared_ptr<WebRequest> fetch(const std::string& url, Web::Kind kind);
  void openLink();

  int countAds = 3;  // games in the rotation
  std::string promoText;
  std::string thumbURL;
  std::string link;

private:
  const std::string& feedAddress() const;
};

}  // namespace wr
