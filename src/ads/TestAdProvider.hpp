#pragma once
#include <optional>
#include <string>

#include "ads/AdService.hpp"
#include "scene/Ui.hpp"

namespace wr {

// Clearly labelled test ads drawn with the engine's own UI, so that every place the game asks
// for an ad can be played and checked without a network. Full-screen ads (interstitial,
// rewarded video, splash) show one at a time and close on their own after a few seconds of
// real time, so a game paused at time scale 0 still gets its interstitial back, or at a press
// of their close button. A banner stays up.
class TestAdProvider : public AdProvider {
public:
  static constexpr double interstitialSeconds = 3.0;  // real time
  static constexpr double rewardedSeconds = 5.0;      // real time, watched to the end
  static constexpr double skippedSeconds = 1.5;       // real time, until a skipping viewer closes it
  static constexpr double splashSeconds = 2.0;        // real time
  static constexpr float bannerHeight = 60.0f;        // px
  static constexpr const char* defaultAdvertiser = "TestAds";

  // Set by scenarios and tests.
  bool rewardedFill = true;       // a rewarded video is available
  bool rewardedCompletes = true;  // the viewer watches videos to the end, or skips them
  std::string advertiser = defaultAdvertiser;

  explicit TestAdProvider(AdService& service) : service_(service) {}
  const char* name() const override { return "test"; }
  void start() override {}
  void showBanner(BannerPosition position, BannerSize size) override;
  void showInterstitial(std::function<void()> onClose) override;
  bool rewardedReady() const override;
  void showRewarded(RewardedCallback done) override;
  void showSplash() override;
  void attach(GameObject& root) override;
  void update() override;
  void close() override;
  bool showing(AdKind kind) const override;
  int shownCount(AdKind kind) const override { return counts_[int(kind)]; }

private:
  struct Open {
    AdKind kind;
    double closesAt;  // engine's unscaled time
    bool completes;   // a rewarded video that closes on its own was watched to the end
    std::string advertiser;
    std::function<void()> onClose;
    RewardedCallback done;
  };
  bool fullScreenOpen() const;
  // Shows the panel of a full-screen kind; false if another ad is up or the panel is gone.
  bool open(Open ad);
  void finish(bool watchedToEnd);
  void placeBanner(BannerPosition position);
  void shown(AdKind kind);

  double now() const { return service_.engine().unscaledTime(); }
  void log(const std::string& line) const { service_.engine().log().write(line); }

  AdService& service_;
  std::optional<Open> open_;
  std::optional<BannerPosition> banner_;
  int counts_[adKindCount] = {};
  Handle<GameObject> panels_[adKindCount];
  Handle<Text> labels_[adKindCount];
  Handle<UiRect> bannerRect_;
};

}  // namespace wr
