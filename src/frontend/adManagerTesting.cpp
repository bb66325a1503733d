/*
 * Tries out the advertising service by hand. start() requests the splash, and each button asks for
 * one kind of advertisement and writes the outcome of the press to the label. The banner,
 * interstitial and rewarded handlers first check for recorded consent, which setConsent()
 * supplies. A rewarded video also reports back later, through CompleteMethod().
 */
#include "frontend/adManagerTesting.hpp"

#include "ads/AdService.hpp"
#include "core/Engine.hpp"
#include "scene/Ui.hpp"

namespace wr {

WR_REGISTER(adManagerTesting, t) {
  t.field("OutPut", &adManagerTesting::OutPut, "text label");
  t.op("setConsent", &adManagerTesting::setConsent);
  t.op("showBannerAd", &adManagerTesting::showBannerAd);
  t.op("showInterstitialAd", &adManagerTesting::showInterstitialAd);
  t.op("showRewardedAd", &adManagerTesting::showRewardedAd);
}

// The splash goes out whatever the consent: the panel is there to try every kind.
void adManagerTesting::start() { SplashAdService::showSplashAd(engine()); }

void adManagerTesting::setConsent() {
  AdService::of(engine()).recordConsent(true);
  OutPut->text = "User Consent is set";
}

void adManagerTesting::showBannerAd() {
  AdService& ads = AdService::of(engine());
  if (!ads.consentRecorded()) {
    OutPut->text = "Consent is not set";
    return;
  }
  ads.presentBanner(BannerPosition::Bottom, BannerSize::Smart);
  // The label tells what was asked for; no result of the request is checked here.
  OutPut->text = "Showing Banner ad";
}

void adManagerTesting::showInterstitialAd() {
  AdService& ads = AdService::of(engine());
  if (!ads.consentRecorded()) {
    OutPut->text = "Consent is not set";
    return;
  }
  ads.presentInterstitial();
  OutPut->text = "Showing interstitial";
}

void adManagerTesting::showRewardedAd() {
  AdService& ads = AdService::of(engine());
  if (!ads.consentRecorded()) {
    OutPut->text = "Consent is not set";
    return;
  }
  // The video may close after the panel's scene is gone: reach the panel only through a handle.
  Handle<adManagerTesting> self = this;
  // The callback holds a handle and not this, because it can outlive the panel.
  ads.presentRewardedVideo([self](bool completed, const std::string& advertiser) {
    // With the panel gone, get() yields null and the result is dropped, debug line included.
    if (adManagerTesting* panel = self.get())
      panel->engine().guarded(*panel, "CompleteMethod", [&] { panel->CompleteMethod(completed, advertiser); });
  });
  OutPut->text = "Showing rewarded ad";
}

void adManagerTesting::CompleteMethod(bool completed, const std::string& advertiser) {
  AdService::of(engine()).writeDebugLine("Closed rewarded from: " + advertiser + " -> Completed " +
                                         (completed ? "True" : "False"));
  // A completed video leaves the label as it is; only an incomplete one replaces the text.
  if (!completed) OutPut->text = "not available this moment";
}

}  // namespace wr
