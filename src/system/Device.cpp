/*
 * Tells which platform and application id the program runs under, letting engine options override
 * the built-in answers.
 */
#include "system/Device.hpp"

#if defined(__APPLE__)
#include <TargetConditionals.h>
#endif

namespace wr {

namespace {

constexpr PlatformKind built() {
#if defined(__ANDROID__)
  // Settled by the preprocessor, so one build gives one answer.
  return PlatformKind::Android;
#elif defined(__APPLE__) && TARGET_OS_IPHONE
  return PlatformKind::IPhone;
#else
  return PlatformKind::Other;
#endif
}

}  // namespace

PlatformKind Device::platform(const Engine& e) {
  std::string asked = e.option("platform");
  if (asked == "android") return PlatformKind::Android;
  if (asked == "iphone") return PlatformKind::IPhone;
  if (asked == "other") return PlatformKind::Other;
  // An empty or unrecognised option lands here without an error.
  return built();
}

std::string Device::applicationId(const Engine& e) {
  std::string id = e.option("app-id");
  return id.empty() ? ownApplicationId : id;
}

}  // namespace wr
