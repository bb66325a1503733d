#pragma once
#include <functional>
#include <memory>
#include <string>

namespace wr {

class Engine;

enum class BannerPosition { Top, Bottom };
enum class BannerSize { Smart };
// Called once, on the main thread, when a rewarded video closes.
using RewardedCallback = std::function<void(bool completed, const std::string& advertiser)>;

// What actually shows advertisements: "none" shows nothing, "test" shows labelled test ads.
class AdProvider {
public:
  virtual ~AdProvider() = default;
  virtual void start() = 0;
  virtual void showBanner(BannerPosition position, BannerSize size) = 0;
  virtual void showInterstitial(std::function<void()> onClose) = 0;
  virtual bool rewardedReady() const = 0;
  virtual void showRewarded(RewardedCallback done) = 0;
  virtual void showSplash() = 0;
};

// The advertising service as the game sees it: one per process, made on first use, alive
// across scene loads. Every operation returns at once.
class AdService {
public:
  static AdService& instance();

  void startService();
  bool consentRecorded() const;
  void recordConsent(bool consent);
  void presentBanner(BannerPosition position, BannerSize size = BannerSize::Smart);
  void presentInterstitial(std::function<void()> onClose = {});
  bool rewardedVideoReady() const;
  void presentRewardedVideo(RewardedCallback done);
  void writeDebugLine(const std::string& line);
};

// The splash-ad SDK beside the service.
class SplashAdService {
public:
  static void showSplashAd();
};

}  // namespace wr
