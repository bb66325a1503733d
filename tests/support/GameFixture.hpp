#pragma once
#include "ads/AdsTestControls.inc"
#include "progress/Preferences.hpp"
#include "support/SceneFixture.hpp"

namespace wr {

// A scene fixture for the game's own components: the stored preferences and the advertising
// service are process-wide, so each test starts and ends with fresh ones.
class GameFixture : public SceneFixture {
protected:
  void SetUp() override {
    Preferences::forgetForTests();
    ads::reset(engine);
  }
  void TearDown() override {
    ads::reset(engine);
    Preferences::forgetForTests();
  }
};

}  // namespace wr
