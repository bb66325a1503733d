#pragma once
#include <string>

#include "core/Component.hpp"

namespace wr {

// The privacy-consent panel. It stays up until the player accepts the policy once; the
// acceptance is remembered under "PolicyAgreed" and also records advertising consent.
class PrivacyPolicyController : public Component {
  WR_COMPONENT(PrivacyPolicyController)
public:
  static constexpr const char* agreedKey = "PolicyAgreed";  // 1 once accepted; anything else is not

  void start() override;

  void OnClickContinueButton();  // accepts the policy and hides the panel
  void OnClickQuitButton();      // leaves the game; nothing is stored
  void OnClickPrivayButton();    // opens the policy page; the panel stays
  void setConsent();             // records advertising consent

  std::string getPrivacyPolicyLink() const;  // for the registry
};

}  // namespace wr
