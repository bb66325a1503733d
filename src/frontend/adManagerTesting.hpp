#pragma once
#include <string>

#include "core/Component.hpp"

namespace wr {

class Text;

// A test panel for the advertising service: record consent, ask for each kind of
// advertisement, and read in the label what was done.
class adManagerTesting : public Component {
  WR_COMPONENT(adManagerTesting)
public:
  Handle<Text> OutPut;  // what the last button did

  void start() override;

  void setConsent();
  void showBannerAd();
  void showInterstitialAd();
  void showRewardedAd();

private:
  void CompleteMethod(bool completed, const std::string& advertiser);
};

}  // namespace wr
