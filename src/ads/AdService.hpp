#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Engine.hpp"
#include "core/Handle.hpp"

namespace wr {

class Engine;
class GameObject;
class Text;
class AdPresenter;

enum class BannerPosition { Top, Bottom };
enum class BannerSize { Smart };
// Called once, on the main thread, when a rewarded video closes.
using RewardedCallback = std::function<void(bool completed, const std::string& advertiser)>;

enum class AdKind { Banner, Interstitial, Rewarded, Splash };
constexpr int adKindCount = 4;
const char* adKindName(AdKind kind);  // "banner", "interstitial", "rewarded", "splash"
std::optional<AdKind> adKindFromName(std::string_view name);

// What actually shows advertisements: "none" shows nothing, "test" shows labelled test ads.
// The service calls a provider only after startService and only while an engine runs.
class AdProvider {
public:
  virtual ~AdProvider() = default;
  virtual const char* name() const = 0;
  virtual void start() = 0;
  virtual void showBanner(BannerPosition position, BannerSize size) = 0;
  virtual void showInterstitial(std::function<void()> onClose) = 0;
  virtual bool rewardedReady() const = 0;
  virtual void showRewarded(RewardedCallback done) = 0;
  virtual void showSplash() = 0;

  // The ad UI root of a new engine (or a first one): build on it. Whatever was open on a
  // lost root went with the objects that asked for it.
  virtual void attach(GameObject& /*root*/) {}
  // Once a frame, from the ad root; timers run on real time.
  virtual void update() {}
  // The viewer's close button on the open full-screen ad.
  virtual void close() {}
  virtual bool showing(AdKind) const { return false; }
  virtual int shownCount(AdKind) const { return 0; }
};

// The advertising service as the game sees it: one per engine, made on first use, alive
// across scene loads. Every operation returns at once; callbacks come later, from the frame
// loop. A fresh engine is a fresh service, with its provider picked afresh from the options.
class AdService : public System {
public:
  explicit AdService(Engine& engine) : engine_(engine) {}
  static AdService& of(Engine& e) { return e.system<AdService>(); }

  // The integer the consent answer is stored under (1 agreed, 0 withdrawn).
  static constexpr const char* consentKey = "AdConsent";

  void startService();
  bool consentRecorded() const;
  void recordConsent(bool consent);
  void presentBanner(BannerPosition position, BannerSize size = BannerSize::Smart);
  void presentInterstitial(std::function<void()> onClose = {});
  bool rewardedVideoReady() const;
  void presentRewardedVideo(RewardedCallback done);
  void writeDebugLine(const std::string& line);
  void presentSplash();  // for SplashAdService

  bool started() const { return started_; }
  // Picked on first use from the engine option "ads" ("none" or "test").
  AdProvider& provider();
  // Whether an ad of this kind is on screen now.
  bool showing(AdKind kind);
  // How many ads of this kind were shown since the service started.
  int shownCount(AdKind kind) const;
  // How many were asked for, shown or not (before the start, with no provider, while busy).
  int askedCount(AdKind kind) const { return asked_[int(kind)]; }
  // Every line given to writeDebugLine, whether or not the debug text is on screen.
  const std::vector<std::string>& debugLines() const { return debugLines_; }
  // The debug text shows when the engine option "ads-debug" is "1".
  bool debugMode() const;
  Engine& engine() const { return engine_; }

  // For providers: runs fn in the next update of the ad root, inside the frame loop.
  void later(std::function<void()> fn);
  // The root object of the ad UI ("Ads"), kept across loads; made when missing.
  GameObject* view();

private:
  friend class AdPresenter;
  void update(AdPresenter& presenter);
  void closeOpenAd();
  void attachProvider(GameObject& root);
  void refreshDebugText();
  void log(const std::string& line) const;

  Engine& engine_;
  bool started_ = false;
  std::unique_ptr<AdProvider> provider_;
  std::vector<std::string> debugLines_;
  std::vector<std::function<void()>> due_;
  int asked_[adKindCount] = {};
  Handle<GameObject> root_;
  Handle<GameObject> attached_;  // the root the provider last built on (a new one after a lost root)
  Handle<GameObject> debugPanel_;
  Handle<Text> debugText_;
};

// The splash-ad SDK beside the service. It shows through the service's provider, and
// like every other ad only once the service has started.
class SplashAdService {
public:
  static void showSplashAd(Engine& engine);
};

}  // namespace wr
