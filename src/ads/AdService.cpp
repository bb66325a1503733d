#include "ads/AdService.hpp"

#include <utility>

#include "ads/AdPresenter.hpp"
#include "ads/TestAdProvider.hpp"
#include "core/Engine.hpp"
#include "scene/Ui.hpp"
#include "system/SettingsStore.hpp"

namespace wr {

namespace {

constexpr size_t debugLinesOnScreen = 12;  // the newest; all of them stay in memory
constexpr int debugSortOrder = 2000;       // above the test ads, so it can be read over them

// A build without an ad network: nothing ever loads, so nothing shows and no video is ready.
class NoAdProvider : public AdProvider {
public:
  const char* name() const override { return "none"; }
  void start() override {}
  void showBanner(BannerPosition, BannerSize) override {}
  void showInterstitial(std::function<void()>) override {}
  bool rewardedReady() const override { return false; }
  void showRewarded(RewardedCallback) override {}
  void showSplash() override {}
};

constexpr const char* kindNames[adKindCount] = {"banner", "interstitial", "rewarded", "splash"};

}  // namespace

const char* adKindName(AdKind kind) { return kindNames[int(kind)]; }

std::optional<AdKind> adKindFromName(std::string_view name) {
  for (int i = 0; i < adKindCount; ++i)
    if (name == kindNames[i]) return AdKind(i);
  return std::nullopt;
}

bool AdService::debugMode() const { return engine_.option("ads-debug") == "1"; }

void AdService::log(const std::string& line) const { engine_.log().write(line); }

AdProvider& AdService::provider() {
  if (!provider_) {
    std::string which = engine_.option("ads", "none");
    if (which == "test") {
      provider_ = std::make_unique<TestAdProvider>(*this);
    } else {
      if (which != "none") log("ads: unknown provider `" + which + "` (use none or test); no ads will show");
      provider_ = std::make_unique<NoAdProvider>();
    }
  }
  return *provider_;
}

void AdService::startService() {
  if (started_) return;
  AdProvider& p = provider();
  started_ = true;
  p.start();
  log(std::string("ads: started (") + p.name() + ")");
  if (GameObject* root = view()) attachProvider(*root);  // a root made for the debug text has not met it yet
}

void AdService::attachProvider(GameObject& root) {
  if (!started_ || attached_.get() == &root) return;
  attached_ = &root;
  provider_->attach(root);
}

GameObject* AdService::view() {
  if (GameObject* root = root_.get()) return root;

  // A new root: anything waiting to be called back belonged to the UI that went with the old one.
  Engine& engine = engine_;
  due_.clear();
  GameObject& root = engine.createObject("Ads");
  engine.keepAcrossLoads(root);
  root.addComponent<AdPresenter>();
  GameObject& panel = engine.createObject("Debug", &root);
  panel.addComponent<Canvas>().sortOrder = debugSortOrder;
  GameObject& lines = engine.createObject("Lines", &panel);
  auto& rect = lines.addComponent<UiRect>();
  rect.anchorMin = {0.0f, 0.5f};
  rect.anchorMax = {1.0f, 1.0f};
  rect.size = {-20.0f, -20.0f};
  auto& text = lines.addComponent<Text>();
  text.fontSize = 16.0f;
  text.color = {1.0f, 0.9f, 0.3f, 1.0f};
  root_ = &root;
  debugPanel_ = &panel;
  debugText_ = &text;
  refreshDebugText();
  attachProvider(root);
  return &root;
}

bool AdService::consentRecorded() const { return engine_.store().getInt(consentKey, 0) == 1; }

// The answer must outlive a crash right after the consent panel, so it is flushed at once.
void AdService::recordConsent(bool consent) {
  SettingsStore& store = engine_.store();
  store.setInt(consentKey, consent ? 1 : 0);
  store.flush();
}

void AdService::presentBanner(BannerPosition position, BannerSize size) {
  ++asked_[int(AdKind::Banner)];
  if (started_ && view()) provider_->showBanner(position, size);
}

void AdService::presentInterstitial(std::function<void()> onClose) {
  ++asked_[int(AdKind::Interstitial)];
  if (started_ && view()) provider_->showInterstitial(std::move(onClose));
}

bool AdService::rewardedVideoReady() const { return started_ && provider_->rewardedReady(); }

void AdService::presentRewardedVideo(RewardedCallback done) {
  ++asked_[int(AdKind::Rewarded)];
  if (started_ && view()) provider_->showRewarded(std::move(done));
}

void AdService::presentSplash() {
  ++asked_[int(AdKind::Splash)];
  if (started_ && view()) provider_->showSplash();
}

void SplashAdService::showSplashAd(Engine& engine) { AdService::of(engine).presentSplash(); }

bool AdService::showing(AdKind kind) { return started_ && view() && provider_->showing(kind); }

int AdService::shownCount(AdKind kind) const { return provider_ ? provider_->shownCount(kind) : 0; }

void AdService::writeDebugLine(const std::string& line) {
  debugLines_.push_back(line);
  view();
  refreshDebugText();
}

void AdService::refreshDebugText() {
  if (GameObject* panel = debugPanel_.get()) panel->setActive(debugMode());
  Text* text = debugText_.get();
  if (!text) return;
  std::string shown;
  size_t from = debugLines_.size() > debugLinesOnScreen ? debugLines_.size() - debugLinesOnScreen : 0;
  for (size_t i = from; i < debugLines_.size(); ++i) {
    if (i > from) shown += '\n';
    shown += debugLines_[i];
  }
  text->text = std::move(shown);
}

void AdService::later(std::function<void()> fn) { due_.push_back(std::move(fn)); }

void AdService::update(AdPresenter& presenter) {
  if (&presenter.gameObject() != root_.get()) return;  // a stray copy in some scene
  if (started_) provider_->update();
  // A callback may ask for the next ad, which queues its own callback for a later frame.
  std::vector<std::function<void()>> due = std::exchange(due_, {});
  for (auto& fn : due) presenter.engine().guarded(presenter, "ad callback", fn);
}

void AdService::closeOpenAd() {
  if (started_ && view()) provider_->close();
}

}  // namespace wr
