#pragma once
#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <optional>
#include <string_view>
#include <vector>

namespace wr {

enum class Key : uint8_t { Escape, Up, Down, Left, Right, W, A, S, D, Space, E, P, Enter, Count };
std::optional<Key> keyFromName(std::string_view name);

// Keyboard and pointer state for the current frame. A window or a scenario feeds
// it between frames; "went down" lasts exactly one frame.
class Input {
public:
  bool key(Key k) const { return held_[idx(k)]; }
  bool keyDown(Key k) const { return down_[idx(k)]; }
  bool keyUp(Key k) const { return up_[idx(k)]; }
  bool backKeyDown() const { return keyDown(Key::Escape); }

  // Feeding, between frames.
  void pressKey(Key k);    // goes down at the next frame and stays held until released
  void releaseKey(Key k);  // goes up at the next frame
  void tapKey(Key k);      // down in the next frame, released after it

  struct Touch {
    int id = 0;
    glm::vec2 position{0.0f};  // window pixels, origin top left
    bool down = false;
  };
  const std::vector<Touch>& touches() const { return touches_; }
  void setTouches(std::vector<Touch> t) { touches_ = std::move(t); }
  glm::vec2 pointer() const { return pointer_; }
  void setPointer(glm::vec2 p) { pointer_ = p; }

  // Frame loop only.
  void beginFrame();
  void endFrame();

private:
  static size_t idx(Key k) { return static_cast<size_t>(k); }
  static constexpr size_t N = static_cast<size_t>(Key::Count);
  std::array<bool, N> held_{}, down_{}, up_{};
  std::array<bool, N> queuedDown_{}, queuedUp_{}, releaseAfter_{};
  bool fed_ = false;  // something is queued, or went down or up this frame
  std::vector<Touch> touches_;
  glm::vec2 pointer_{0.0f};
};

}  // namespace wr
