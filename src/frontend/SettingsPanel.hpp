#pragma once
#include "core/Component.hpp"
#include "core/Handle.hpp"

namespace wr {

class Text;
class Toggle;

// The settings panel of the main menu and the pause panel: music and sound volumes and the
// graphics quality, kept in the settings store and written at every change, so that the sound
// follows at once and the next run starts with them.
class SettingsPanel : public Component {
  WR_COMPONENT(SettingsPanel)
public:
  static constexpr const char* musicKey = "musicVolume";        // 0..100
  static constexpr const char* soundKey = "soundVolume";        // 0..100
  static constexpr const char* qualityKey = "graphicsQuality";  // 0 low, 1 high
  static constexpr int musicDefault = 70, soundDefault = 100;
  // A phone's browser draws on whatever GPU it has: there the game starts without shadows.
#ifdef __EMSCRIPTEN__
  static constexpr int qualityDefault = 0;
#else
  static constexpr int qualityDefault = 1;
#endif

  Handle<Text> musicValue;    // shows the music volume
  Handle<Text> soundValue;    // shows the sound volume
  Handle<Toggle> quality;     // on for high quality
  Handle<Text> qualityValue;  // names the quality
  int step = 10;              // volume points a press moves

  void onEnable() override;  // shows the stored values
  void update() override;    // the back key closes the panel

  void Open();
  void Close();
  void MusicDown();
  void MusicUp();
  void SoundDown();
  void SoundUp();
  void SetQuality(int high);  // from the toggle: 1 high, 0 low

private:
  void change(const char* key, int fallback, int by);
  void show();
};

}  // namespace wr
