// For tests of game code that asks for ads: a fresh advertising service per case, and how
// many ads of each kind the code asked for (shown or not).
#pragma once
#include "ads/AdService.hpp"
#include "platform/Engine.hpp"

namespace wr::ads {

// Forgets the service and its UI; the next use picks the provider from the engine's "ads"
// option, "none" unless the test set it.
inline void reset(Engine&) { AdService::resetForTests(); }

inline int asked(AdKind kind) { return AdService::instance().askedCount(kind); }
inline int banners() { return asked(AdKind::Banner); }
inline int interstitials() { return asked(AdKind::Interstitial); }
inline int rewardedVideos() { return asked(AdKind::Rewarded); }
inline int splashes() { return asked(AdKind::Splash); }

}  // namespace wr::ads
