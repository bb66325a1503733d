#pragma once
// What the fuzz programs share: a game engine set up as the tests set it up, and a network
// that never leaves this machine.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/Engine.hpp"
#include "support/HeadlessGame.hpp"
#include "support/LoopbackHttp.hpp"

namespace wr::fuzz {

// Hostile feeds and scenes name any address: every download the game starts goes through
// a proxy on a closed loopback port and fails at once, except to this process's own server.
inline void keepDownloadsHome() {
  static const std::string proxy = "http://127.0.0.1:" + std::to_string(closedPort());
  for (const char* v : {"ALL_PROXY", "all_proxy", "http_proxy", "https_proxy", "HTTPS_PROXY"})
    setenv(v, proxy.c_str(), 1);
  setenv("NO_PROXY", "127.0.0.1", 1);
  setenv("no_proxy", "127.0.0.1", 1);
}

// The engine of one input: the real scenes folder (its shared prefabs load on first use),
// the store in memory, links recorded, promotion feeds asked of nobody, no lines kept.
inline void setUp(Engine& e) {
  setUpHeadlessGame(e);
  e.setOption("promo-server", "http://127.0.0.1:" + std::to_string(closedPort()) + "/");
  e.log().keepLines(false);
}

inline std::string text(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace wr::fuzz
