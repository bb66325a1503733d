/*
 * Checks how the quit button and a stored answer decide whether the consent panel shows. Both
 * tests load one small scene, step a frame so that the controller acts, then read the panel's
 * state. The engine and its settings store outlive a scene load, so loading again stands for the
 * next start.
 */
#include "frontend/PrivacyPolicyController.hpp"

#include <gtest/gtest.h>

#include "FrontendFixture.hpp"
#include "ads/AdService.hpp"
#include "scene/Ui.hpp"
#include "system/SettingsStore.hpp"

namespace wr {
namespace {

constexpr const char* consentScene = R"({"objects": [
  {"name": "Consent", "components": [{"type": "PrivacyPolicyController"}], "children": [
    {"name": "Continue", "components": [{"type": "Button", "onClick": [{"target": "Consent", "call": "PrivacyPolicyController.OnClickContinueButton"}]}]},
    {"name": "Quit", "components": [{"type": "Button", "onClick": [{"target": "Consent", "call": "PrivacyPolicyController.OnClickQuitButton"}]}]}]}]})";

using FrontendConsent = FrontendFixture;

// A quit ends the run at once; a scenario stops there, so what it left behind is checked here.
TEST_F(FrontendConsent, QuitLeavesTheGameAndStoresNothing) {
  load(consentScene);
  run(1);
  ASSERT_TRUE(comp<Button>("Consent/Quit").click());
  EXPECT_TRUE(engine.quitRequested());
  // Checked before the reload because an agreement stored as 1 would hide the panel there.
  EXPECT_FALSE(engine.store().hasKey(PrivacyPolicyController::agreedKey));
  EXPECT_FALSE(engine.store().hasKey(AdService::consentKey));
  EXPECT_FALSE(AdService::of(engine).consentRecorded());
  EXPECT_TRUE(at("Consent").activeInHierarchy());

  // The next start asks again.
  load(consentScene);
  run(1);
  EXPECT_TRUE(at("Consent").activeInHierarchy());
}

// The values 2 and -1 rule out a plain non-zero test: with 2 stored, the panel must still show
// after its first frame.
TEST_F(FrontendConsent, OnlyAStoredOneHidesThePanel) {
  struct Case {
    int stored;
    bool shown;
  } cases[] = {{0, true}, {2, true}, {-1, true}, {1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("PolicyAgreed " + std::to_string(c.stored));
    engine.store().setInt(PrivacyPolicyController::agreedKey, c.stored);
    load(consentScene);
    EXPECT_TRUE(at("Consent").activeInHierarchy());  // until its first frame
    run(1);
    EXPECT_EQ(at("Consent").activeInHierarchy(), c.shown);
  }
}

}  // namespace
}  // namespace wr
