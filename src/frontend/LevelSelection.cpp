#include "frontend/LevelSelection.hpp"

#include <string>

#include "ads/AdService.hpp"
#include "core/Engine.hpp"
#include "progress/Preferences.hpp"
#include "scene/Audio.hpp"
#include "scene/Ui.hpp"

namespace wr {

WR_REGISTER(LevelSelection, t) {
  t.field("levels", &LevelSelection::levels, "level buttons, level 1 first");
  t.field("lockSprite", &LevelSelection::lockSprite);
  t.field("multipleLocks", &LevelSelection::multipleLocks);
  t.field("multipleLockSprite", &LevelSelection::multipleLockSprite, "lock pictures, level 1 first");
  t.field("BtnClickClip", &LevelSelection::BtnClickClip, "click sound");
  t.op("btnSelectLevel", &LevelSelection::btnSelectLevel);
  t.op("btn_back", &LevelSelection::btn_back);
  t.op("PlaySound", &LevelSelection::PlaySound);
}

// Which levels are open is decided here once; a later unlock shows on the next visit.
void LevelSelection::start() {
  AdService::of(engine()).presentBanner(BannerPosition::Top, BannerSize::Smart);
  engine().setTimeScale(1);
  srcBtnClick = &gameObject().addComponent<AudioSource>();
  const int unlocked = Preferences::of(engine()).LevelUnlock();
  for (size_t i = 0; i < levels.size(); ++i) {
    Button& button = *levels[i];
    // Through handles, so that a button without its lock is reported, not a crash.
    Handle<GameObject> lock = button.gameObject().child("lock");
    const bool locked = int(i) >= unlocked;  // level i + 1 is past the highest unlocked one
    // A locked card shows only its lock: the number would read as playable.
    if (Text* number = button.getComponent<Text>(); number && locked) number->text.clear();
    if (locked) {
      button.interactable = false;
      Handle<Image> picture = lock->getComponent<Image>();
      picture->sprite = lockFor(i);
    } else {
      button.interactable = true;
      lock->setActive(false);
    }
  }
}

// A list of pictures shorter than the buttons gives the rest the common lock.
Handle<Sprite> LevelSelection::lockFor(size_t i) const {
  if (!multipleLocks) return lockSprite;
  if (i < multipleLockSprite.size()) return multipleLockSprite[i];
  log("LevelSelection: `multipleLockSprite` has no picture for level " + std::to_string(i + 1) +
      "; it shows `lockSprite`");
  return lockSprite;
}

void LevelSelection::btnSelectLevel(int levelNum) {
  Preferences::of(engine()).setLevel(levelNum);
  startRoutine(LoadLoading());
}

// The frame of the press ends first; the loading screen does not wait for the advertisement.
Routine LevelSelection::LoadLoading() {
  co_await seconds(0);
  AdService::of(engine()).presentInterstitial();
  engine().loadScene("LoadingScene");
}

void LevelSelection::btn_back() { engine().loadScene("MainScreen"); }

void LevelSelection::PlaySound() {
  srcBtnClick->clip = BtnClickClip;
  srcBtnClick->play();
}

}  // namespace wr
