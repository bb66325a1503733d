/*
 * Shows the consent panel until the stored agreement is 1. The continue button records consent,
 * stores the agreement and hides the panel, and start() hides it on later runs. Quitting and
 * opening the policy store nothing here.
 */
#include "frontend/PrivacyPolicyController.hpp"

#include "ads/AdService.hpp"
#include "core/Engine.hpp"
#include "progress/Links.hpp"
#include "system/SettingsStore.hpp"
#include "system/UrlHandOff.hpp"

namespace wr {

WR_REGISTER(PrivacyPolicyController, t) {
  t.readOnly("PrivacyPolicyLink", &PrivacyPolicyController::getPrivacyPolicyLink, "link setting");
  t.op("OnClickContinueButton", &PrivacyPolicyController::OnClickContinueButton);
  t.op("OnClickQuitButton", &PrivacyPolicyController::OnClickQuitButton);
  t.op("OnClickPrivayButton", &PrivacyPolicyController::OnClickPrivayButton);
  t.op("setConsent", &PrivacyPolicyController::setConsent);
}

std::string PrivacyPolicyController::getPrivacyPolicyLink() const { return PrivacyPolicyLink(); }

void PrivacyPolicyController::start() {
  // An unset key reads as 0, so the panel stays up on a first run.
  if (engine().store().getInt(agreedKey, 0) == 1) gameObject().setActive(false);
}

// The consent itself is flushed by the ad service; the agreement goes out with the next save.
void PrivacyPolicyController::OnClickContinueButton() {
  // Comes before the agreement is stored: an exception here would leave the key unset and the
  // panel up.
  setConsent();
  engine().store().setInt(agreedKey, 1);
  gameObject().setActive(false);
}

void PrivacyPolicyController::OnClickQuitButton() { engine().quit(); }

void PrivacyPolicyController::OnClickPrivayButton() { engine().urls().open(PrivacyPolicyLink()); }

void PrivacyPolicyController::setConsent() { AdService::of(engine()).recordConsent(true); }

}  // namespace wr
