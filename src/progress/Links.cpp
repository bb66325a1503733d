/*
 * Asks the engine current at each call for an option and falls back to the address written here
 * when none is set.
 */
#include "progress/Links.hpp"

#include "core/Engine.hpp"

namespace wr {

std::string StorePageLink() { return Engine::current().option("StorePageLink", "https://wheatroad.example/store"); }

std::string MoreGamesLink() { return Engine::current().option("MoreGamesLink", "https://wheatroad.example/games"); }

std::string PrivacyPolicyLink() {
  return Engine::current().option("PrivacyPolicyLink", "https://wheatroad.example/privacy");
}

}  // namespace wr
