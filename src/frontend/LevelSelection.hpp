#pragma once
#include <vector>

#include "core/Assets.hpp"
#include "core/Component.hpp"

namespace wr {

class AudioSource;
class Button;

// The level selection: levels up to the highest unlocked one can be pressed, later ones show
// their lock. A choice is stored as the level to play before the loading screen comes.
class LevelSelection : public Component {
  WR_COMPONENT(LevelSelection)
public:
  std::vector<Handle<Button>> levels;              // level 1 first; each has a child "lock" with an Image
  Handle<Sprite> lockSprite;                       // the lock on every locked button
  bool multipleLocks = false;                      // each locked button shows its own picture instead
  std::vector<Handle<Sprite>> multipleLockSprite;  // indexed like levels
  Handle<AudioClip> BtnClickClip;

  void start() override;

  void btnSelectLevel(int levelNum);  // stores the level, then leaves for the loading screen
  void btn_back();                    // back to the main menu
  void PlaySound();                   // the menus' click

private:
  Handle<Sprite> lockFor(size_t i) const;
  Routine LoadLoading();

  Handle<AudioSource> srcBtnClick;  // added to this object on the first frame
};

}  // namespace wr
