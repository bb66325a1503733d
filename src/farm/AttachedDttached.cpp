#include "farm/AttachedDttached.hpp"

namespace wr {

WR_REGISTER(AttachedDttached, t) {
  t.field("attachedDttached", &AttachedDttached::attachedDttached, "button");
  t.field("diggerAttached", &AttachedDttached::diggerAttached);
  t.field("diggerDttached", &AttachedDttached::diggerDttached);
  t.field("plowAttached", &AttachedDttached::plowAttached);
  t.field("plowDttached", &AttachedDttached::plowDttached);
  t.field("seedingAttached", &AttachedDttached::seedingAttached);
  t.field("seedingDttached", &AttachedDttached::seedingDttached);
  t.field("killerAttached", &AttachedDttached::killerAttached);
  t.field("killerDttached", &AttachedDttached::killerDttached);
  t.field("waterAttached", &AttachedDttached::waterAttached);
  t.field("waterDttached", &AttachedDttached::waterDttached);
  t.field("lvl1Particles", &AttachedDttached::lvl1Particles);
  t.field("lvl2Particles", &AttachedDttached::lvl2Particles);
  t.field("lvl3Particles", &AttachedDttached::lvl3Particles);
  t.field("lvl4water", &AttachedDttached::lvl4water);
  t.field("lvl5Particles", &AttachedDttached::lvl5Particles);
  t.field("harvestorAttached", &AttachedDttached::harvestorAttached);
  t.field("harvestorDttached", &AttachedDttached::harvestorDttached);
  t.field("waterMat", &AttachedDttached::waterMat, "material");
  t.field("wheatHarvestedMat", &AttachedDttached::wheatHarvestedMat);
  t.field("fieldComplete", &AttachedDttached::fieldComplete);
  t.field("activateAnim", &AttachedDttached::activateAnim, "animator");
  t.field("activator", &AttachedDttached::activator, "toggle");
  t.field("selected", &AttachedDttached::selected, "0 none, 1..6 implement");
  t.field("target", &AttachedDttached::target, "transform");
  t.field("chkDttached", &AttachedDttached::chkDttached);
  t.field("isLevelCompleted", &AttachedDttached::isLevelCompleted);
  t.field("attachSound", &AttachedDttached::attachSound, "audio clip");
  t.field("detachSound", &AttachedDttached::detachSound, "audio clip");
}

}  // namespace wr
