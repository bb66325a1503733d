#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "core/Engine.hpp"
#include "progress/Preferences.hpp"
#include "system/SettingsStore.hpp"
#include "system/UrlHandOff.hpp"

namespace wr {

// An engine set up as the command line sets up the game, on the real scenes, but with its
// store in memory and links only recorded, so that tests and benchmarks leave the disk and
// the desktop alone.
inline void setUpHeadlessGame(Engine& e) {
  e.setScenesDir(std::filesystem::path(WR_SOURCE_DIR) / "scenes");
  e.setOption("ads", "none");
  e.setStore(SettingsStore::inMemory());
  e.setUrls(std::make_unique<UrlHandOff>(UrlHandOff::Mode::Record, [](const std::string&) {}));
}

}  // namespace wr
