// For tests of game code that asks for ads: how many ads of each kind the running engine's
// game asked for (shown or not). Each engine has its own service, so a fresh fixture starts
// from none.
#pragma once
#include "ads/AdService.hpp"
#include "core/Engine.hpp"

namespace wr::ads {

inline int asked(AdKind kind) { return AdService::of(Engine::current()).askedCount(kind); }
inline int banners() { return asked(AdKind::Banner); }
inline int interstitials() { return asked(AdKind::Interstitial); }
inline int rewardedVideos() { return asked(AdKind::Rewarded); }
inline int splashes() { return asked(AdKind::Splash); }

}  // namespace wr::ads
