/*
 * Edits the volumes and the graphics quality directly in the settings store; the panel keeps no
 * copy of its own. The buttons go through change() or SetQuality(), which write and flush, and
 * show() then redraws the labels and the toggle from the store. onEnable() does the same redraw,
 * so a reopened panel shows the current values.
 */
#include "frontend/SettingsPanel.hpp"

#include <algorithm>
#include <string>

#include "core/Engine.hpp"
#include "scene/Ui.hpp"
#include "system/SettingsStore.hpp"

namespace wr {

WR_REGISTER(SettingsPanel, t) {
  t.field("musicValue", &SettingsPanel::musicValue);
  t.field("soundValue", &SettingsPanel::soundValue);
  t.field("quality", &SettingsPanel::quality, "toggle, on for high");
  t.field("qualityValue", &SettingsPanel::qualityValue);
  t.field("step", &SettingsPanel::step, "volume points");
  t.op("Open", &SettingsPanel::Open);
  t.op("Close", &SettingsPanel::Close);
  t.op("MusicDown", &SettingsPanel::MusicDown);
  t.op("MusicUp", &SettingsPanel::MusicUp);
  t.op("SoundDown", &SettingsPanel::SoundDown);
  t.op("SoundUp", &SettingsPanel::SoundUp);
  t.op("SetQuality", &SettingsPanel::SetQuality);
}

void SettingsPanel::onEnable() { show(); }

void SettingsPanel::update() {
  if (engine().input().backKeyDown()) Close();
}

void SettingsPanel::Open() { gameObject().setActive(true); }
void SettingsPanel::Close() { gameObject().setActive(false); }

void SettingsPanel::MusicDown() { change(musicKey, musicDefault, -step); }
void SettingsPanel::MusicUp() { change(musicKey, musicDefault, step); }
void SettingsPanel::SoundDown() { change(soundKey, soundDefault, -step); }
void SettingsPanel::SoundUp() { change(soundKey, soundDefault, step); }

void SettingsPanel::SetQuality(int high) {
  SettingsStore& store = engine().store();
  const int value = high ? 1 : 0;
  // An unchanged value costs no write and no flush, yet show() still runs to bring the toggle and
  // label into line.
  if (store.getInt(qualityKey, qualityDefault) != value) {
    store.setInt(qualityKey, value);
    store.flush();
  }
  show();
}

// A setting is written and flushed at once: it is rare, and it must outlast a crash.
void SettingsPanel::change(const char* key, int fallback, int by) {
  SettingsStore& store = engine().store();
  // Clamped after the step is added: 95 + 10 is stored as 100, and 5 - 10 as 0. With nothing
  // stored, the first MusicDown() starts from 70 and writes 60.
  store.setInt(key, std::clamp(store.getInt(key, fallback) + by, 0, 100));
  store.flush();
  show();
}

void SettingsPanel::show() {
  const SettingsStore& store = engine().store();
  // Clamped for display only; a stored value outside 0..100 is not rewritten here.
  if (musicValue) musicValue->text = std::to_string(std::clamp(store.getInt(musicKey, musicDefault), 0, 100));
  if (soundValue) soundValue->text = std::to_string(std::clamp(store.getInt(soundKey, soundDefault), 0, 100));
  const bool high = store.getInt(qualityKey, qualityDefault) != 0;
  if (quality && quality->isOn() != high) quality->setIsOn(high);
  if (qualityValue) qualityValue->text = high ? "Graphics: high" : "Graphics: low";
}

}  // namespace wr
