#include "ads/TestAdProvider.hpp"

#include <utility>

#include "ads/AdPresenter.hpp"
#include "core/Engine.hpp"
#include "scene/Ui.hpp"

namespace wr {

namespace {

constexpr int bannerSortOrder = 900;       // above the game's own canvases
constexpr int fullScreenSortOrder = 1000;  // above the banner
constexpr double timeEpsilon = 1e-9;       // sums of frame times must not miss a close by a rounding error
const glm::vec4 adBackground{0.08f, 0.08f, 0.12f, 0.95f};
const glm::vec4 adInk{1.0f, 0.85f, 0.2f, 1.0f};

const char* panelName(AdKind kind) {
  switch (kind) {
    case AdKind::Banner: return "Banner";
    case AdKind::Interstitial: return "Interstitial";
    case AdKind::Rewarded: return "Rewarded";
    case AdKind::Splash: return "Splash";
  }
  return "";
}

const char* labelWord(AdKind kind) { return kind == AdKind::Rewarded ? "rewarded video" : adKindName(kind); }

Text& addLabel(GameObject& o, float fontSize) {
  auto& text = o.addComponent<Text>();
  text.fontSize = fontSize;
  text.color = adInk;
  text.setAlignment("center");
  return text;
}

GameObject& makeChild(GameObject& parent, const char* name) { return parent.engine().createObject(name, &parent); }

// Canvas, backdrop, label and a close button that calls the ad root's presenter.
GameObject& buildFullScreen(GameObject& root, AdKind kind) {
  GameObject& panel = makeChild(root, panelName(kind));
  panel.setActive(false);
  panel.addComponent<Canvas>().sortOrder = fullScreenSortOrder;
  makeChild(panel, "Backdrop").addComponent<Image>().color = adBackground;
  GameObject& label = makeChild(panel, "Label");
  auto& labelRect = label.addComponent<UiRect>();
  labelRect.size = {900.0f, 120.0f};
  addLabel(label, 40.0f);

  GameObject& close = makeChild(panel, "Close");
  auto& closeRect = close.addComponent<UiRect>();
  closeRect.anchorMin = closeRect.anchorMax = closeRect.pivot = {1.0f, 0.0f};
  closeRect.anchoredPosition = {-20.0f, 20.0f};
  closeRect.size = {140.0f, 60.0f};
  close.addComponent<Image>().color = {0.3f, 0.3f, 0.35f, 1.0f};
  ButtonBinding binding;
  binding.target = &root;
  binding.targetPath = root.name();
  binding.component = AdPresenter::staticType().name;
  binding.operation = "close";
  close.addComponent<Button>().onClick.push_back(std::move(binding));
  addLabel(makeChild(close, "Label"), 24.0f).text = "Close";
  return panel;
}

// A full-width strip at the top or the bottom edge; placeBanner picks the edge.
GameObject& buildBanner(GameObject& root) {
  GameObject& panel = makeChild(root, panelName(AdKind::Banner));
  panel.setActive(false);
  panel.addComponent<Canvas>().sortOrder = bannerSortOrder;
  GameObject& strip = makeChild(panel, "Strip");
  strip.addComponent<UiRect>();
  strip.addComponent<Image>().color = adBackground;
  addLabel(makeChild(strip, "Label"), 22.0f);
  return panel;
}

}  // namespace

void TestAdProvider::attach(GameObject& root) {
  open_.reset();  // its panel went with the old root, and its callbacks with the old objects
  for (int i = 0; i < adKindCount; ++i) {
    AdKind kind = AdKind(i);
    GameObject& panel = kind == AdKind::Banner ? buildBanner(root) : buildFullScreen(root, kind);
    panels_[i] = &panel;
    labels_[i] = panel.find(kind == AdKind::Banner ? "Strip/Label" : "Label")->getComponent<Text>();
  }
  bannerRect_ = panels_[int(AdKind::Banner)]->find("Strip")->getComponent<UiRect>();
  if (banner_) placeBanner(*banner_);
}

void TestAdProvider::shown(AdKind kind) {
  ++counts_[int(kind)];
  log(std::string("ads: ") + adKindName(kind) + " shown");
}

void TestAdProvider::placeBanner(BannerPosition position) {
  GameObject* panel = panels_[int(AdKind::Banner)].get();
  if (!panel) return;
  if (Text* text = labels_[int(AdKind::Banner)].get())
    text->text = std::string("TEST AD — banner (") + advertiser + ")";
  if (UiRect* rect = bannerRect_.get()) {
    float edge = position == BannerPosition::Top ? 0.0f : 1.0f;
    rect->anchorMin = {0.0f, edge};
    rect->anchorMax = {1.0f, edge};
    rect->pivot = {0.5f, edge};
    rect->anchoredPosition = {0.0f, 0.0f};
    rect->size = {0.0f, bannerHeight};
  }
  panel->setActive(true);
}

// Asking again moves the banner to the edge asked for; it is still the same banner.
void TestAdProvider::showBanner(BannerPosition position, BannerSize) {
  bool fresh = !showing(AdKind::Banner);
  banner_ = position;
  placeBanner(position);
  if (fresh && showing(AdKind::Banner)) shown(AdKind::Banner);
}

bool TestAdProvider::fullScreenOpen() const { return open_ && panels_[int(open_->kind)]; }

bool TestAdProvider::open(Open ad) {
  const char* kind = adKindName(ad.kind);
  if (fullScreenOpen()) {
    log(std::string("ads: ") + kind + " not shown: another ad is showing");
    return false;
  }
  GameObject* panel = panels_[int(ad.kind)].get();
  if (!panel) return false;
  if (Text* text = labels_[int(ad.kind)].get())
    text->text = std::string("TEST AD — ") + labelWord(ad.kind) + " (" + ad.advertiser + ")";
  panel->setActive(true);
  AdKind k = ad.kind;
  open_ = std::move(ad);
  shown(k);
  return true;
}

void TestAdProvider::showInterstitial(std::function<void()> onClose) {
  open({AdKind::Interstitial, now() + interstitialSeconds, true, advertiser, std::move(onClose), {}});
}

void TestAdProvider::showSplash() { open({AdKind::Splash, now() + splashSeconds, true, advertiser, {}, {}}); }

bool TestAdProvider::rewardedReady() const { return rewardedFill && !fullScreenOpen(); }

void TestAdProvider::showRewarded(RewardedCallback done) {
  if (!rewardedReady()) {
    log("ads: rewarded not shown: no video is ready");
    return;
  }
  double length = rewardedCompletes ? rewardedSeconds : skippedSeconds;
  open({AdKind::Rewarded, now() + length, rewardedCompletes, advertiser, {}, std::move(done)});
}

void TestAdProvider::update() {
  if (!fullScreenOpen()) {
    open_.reset();
    return;
  }
  if (now() + timeEpsilon >= open_->closesAt) finish(open_->completes);
}

// A press is always early: a video that runs to its end closes on its own first.
void TestAdProvider::close() {
  if (fullScreenOpen()) finish(false);
}

// The panel goes at once; the callbacks wait for the ad root's next update, so that they
// always run inside the frame loop, never inside a present call or a button press.
void TestAdProvider::finish(bool watchedToEnd) {
  Open ad = std::move(*open_);
  open_.reset();
  if (GameObject* panel = panels_[int(ad.kind)].get()) panel->setActive(false);
  if (ad.onClose) service_.later(std::move(ad.onClose));
  if (ad.done)
    service_.later(
        [done = std::move(ad.done), watchedToEnd, who = std::move(ad.advertiser)] { done(watchedToEnd, who); });
}

bool TestAdProvider::showing(AdKind kind) const {
  GameObject* panel = panels_[int(kind)].get();
  return panel && panel->activeInHierarchy();
}

}  // namespace wr
