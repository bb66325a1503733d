/*
 * Copies one scene-set string into two labels, once; changing LevelInstruction after start() does
 * not reach them.
 */
#include "level/LevelInfo.hpp"

#include "core/GameObject.hpp"

namespace wr {

WR_REGISTER(LevelInfo, t) {
  t.field("LevelInstruction", &LevelInfo::LevelInstruction);
  t.field("InfoText", &LevelInfo::InfoText, "Text");
  t.field("InfoText2", &LevelInfo::InfoText2, "Text");
}

void LevelInfo::start() {
  InfoText->text = LevelInstruction;
  InfoText2->text = LevelInstruction;
}

}  // namespace wr
