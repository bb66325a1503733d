#pragma once
#include "progress/Preferences.hpp"
#include "support/AdsTestControls.hpp"
#include "support/SceneFixture.hpp"

namespace wr {

// A scene fixture for the game's own components. The stored preferences and the advertising
// service belong to the fixture's engine, so each test starts with fresh ones.
class GameFixture : public SceneFixture {};

}  // namespace wr
