#include "frontend/SplashScreen.hpp"

#include "ads/AdService.hpp"
#include "core/Engine.hpp"
#include "progress/Links.hpp"
#include "system/UrlHandOff.hpp"

namespace wr {

WR_REGISTER(SplashScreen, t) {
  t.op("SelectLevel", &SplashScreen::SelectLevel);
  t.op("btn_More_Fun", &SplashScreen::btn_More_Fun);
  t.op("btn_rate_Now", &SplashScreen::btn_rate_Now);
}

// Coming back here from a paused level must not leave the clock stopped or the sound off.
void SplashScreen::start() {
  if (AdService::of(engine()).consentRecorded()) SplashAdService::showSplashAd(engine());
  engine().setTimeScale(1);
  engine().setAudioPaused(false);
}

void SplashScreen::SelectLevel() { engine().loadScene("LevelSelect"); }

void SplashScreen::btn_More_Fun() { engine().urls().open(MoreGamesLink()); }

void SplashScreen::btn_rate_Now() { engine().urls().open(StorePageLink()); }

}  // namespace wr
