#pragma once
#include <string>

#include "core/Engine.hpp"

namespace wr {

enum class PlatformKind { Android, IPhone, Other };

// What the game knows about the device it runs on.
class Device {
public:
  // The build's own platform, unless the engine option "platform" says "android",
  // "iphone" or "other" (tests and scenarios play the phone builds this way).
  static PlatformKind platform(const Engine& e);
  // The identifier the game is installed and listed under: option "app-id", else our own.
  static std::string applicationId(const Engine& e);
  static constexpr const char* ownApplicationId = "com.wheatroad.game";
};

}  // namespace wr
