#pragma once
#include <string>

#include "core/Component.hpp"
#include "scene/Ui.hpp"

namespace wr {

// Types a message into a label letter by letter, at a pace in game time.
class AutoType : public Component {
  WR_COMPONENT(AutoType)
public:
  float letterPause = 0.2f;  // s of game time after each letter, on top of one frame

  // Clears txt and types messg into it. A message still being typed goes on with its own
  // letters, so two calls on one label interleave.
  void typeText(Handle<Text> txt, std::string messg);

  const std::string& getMessage() const { return message; }  // for the registry

private:
  Routine TypeText(Handle<Text> txt, std::string letters);

  std::string message;  // the latest message asked for
};

}  // namespace wr
