#pragma once
#include <string>

namespace wr {

// Addresses handed to the system by the rate, more-games and privacy buttons. Each can be
// overridden for a run (command line, environment) without touching the scenes.
std::string StorePageLink();      // the game's own page in the app store
std::string MoreGamesLink();      // the page of our other games
std::string PrivacyPolicyLink();  // the privacy policy

}  // namespace wr
