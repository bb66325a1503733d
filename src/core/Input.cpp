/*
 * Turns key presses and releases fed between frames into the down, up and held states of one
 * frame. beginFrame moves the queues into those states and endFrame clears the one-frame ones, so
 * each frame calls them in that order.
 */
#include "core/Input.hpp"

#include <string>

namespace wr {

std::optional<Key> keyFromName(std::string_view name) {
  static constexpr std::string_view names[] = {"escape", "up", "down",  "left", "right", "w",    "a",
                                               "s",      "d",  "space", "e",    "p",     "enter"};
  for (size_t i = 0; i < std::size(names); ++i)
    if (names[i] == name) return static_cast<Key>(i);
  return std::nullopt;
}

void Input::pressKey(Key k) {
  queuedDown_[idx(k)] = true;
  fed_ = true;
}
void Input::releaseKey(Key k) {
  queuedUp_[idx(k)] = true;
  fed_ = true;
}
void Input::tapKey(Key k) {
  queuedDown_[idx(k)] = true;
  releaseAfter_[idx(k)] = true;
  fed_ = true;
}

// Most frames nobody touches a key: with nothing fed, nothing goes down, up or held.
void Input::beginFrame() {
  if (!fed_) return;
  for (size_t i = 0; i < N; ++i) {
    // Worked out before held_ changes: pressing a held key gives no second down, and a press and
    // release queued together on a free key give a down but no up.
    down_[i] = queuedDown_[i] && !held_[i];
    up_[i] = queuedUp_[i] && held_[i];
    if (queuedDown_[i]) held_[i] = true;
    if (queuedUp_[i]) held_[i] = false;
    queuedDown_[i] = queuedUp_[i] = false;
  }
}

void Input::endFrame() {
  if (!fed_) return;
  fed_ = false;
  for (size_t i = 0; i < N; ++i) {
    down_[i] = up_[i] = false;
    if (releaseAfter_[i]) {
      releaseAfter_[i] = false;
      queuedUp_[i] = true;
    }
    if (queuedDown_[i] || queuedUp_[i]) fed_ = true;  // fed during the frame, or a tap's release
  }
}

}  // namespace wr
