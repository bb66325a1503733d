#pragma once
#include <string>

#include "core/Component.hpp"
#include "scene/Ui.hpp"

namespace wr {

// Puts the level's instruction on both briefing labels. It sits under its level's root,
// so it writes when the bootstrap switches that level on.
class LevelInfo : public Component {
  WR_COMPONENT(LevelInfo)
public:
  std::string LevelInstruction;  // what the player has to do in this level
  Handle<Text> InfoText;         // briefing label
  Handle<Text> InfoText2;        // second briefing label

  void start() override;
};

}  // namespace wr
