#include "farm/TriggerWithFieldObjects.hpp"

#include "farm/AttachedDttached.hpp"
#include "platform/Engine.hpp"
#include "platform/Physics.hpp"
#include "platform/Tween.hpp"
#include "platform/Visuals.hpp"
#include "props/LookAtTarget.hpp"

namespace wr {

WR_REGISTER(TriggerWithFieldObjects, t) {
  t.field("remainSands", &TriggerWithFieldObjects::remainSands, "objects left");
  t.field("remainPlow", &TriggerWithFieldObjects::remainPlow, "objects left");
  t.field("remainWheat", &TriggerWithFieldObjects::remainWheat, "objects left");
  t.field("remainSeed", &TriggerWithFieldObjects::remainSeed, "objects left");
  t.field("remainWater", &TriggerWithFieldObjects::remainWater, "objects left");
  t.field("target", &TriggerWithFieldObjects::target, "guide pointer with LookAtTarget");
  t.field("levelChkd", &TriggerWithFieldObjects::levelChkd, "object with AttachedDttached");
  t.readOnly("missionAI", &TriggerWithFieldObjects::getMissionAI, "found on the first frame");
}

namespace {

std::vector<Handle<GameObject>> activeWithTag(Engine& e, const char* tag) {
  std::vector<Handle<GameObject>> out;
  for (GameObject* o : e.findAllWithTag(tag)) out.emplace_back(o);
  return out;
}

// Worked ground keeps its place but no longer meets the volume, so it is never counted twice.
void markWorked(GameObject& o, const Handle<Material>& worked) {
  Handle<MeshRenderer>(o.getComponent<MeshRenderer>())->material = worked;
  Handle<BoxCollider>(o.getComponent<BoxCollider>())->setEnabled(false);
}

}  // namespace

void TriggerWithFieldObjects::start() {
  sand = activeWithTag(engine(), "sand");
  remainSands = int(sand.size());
  planePlow = activeWithTag(engine(), "plower");
  remainPlow = int(planePlow.size());
  seeds = activeWithTag(engine(), "seeds");
  remainSeed = int(seeds.size());
  watering = activeWithTag(engine(), "watering");
  remainWater = int(watering.size());
  wheats = activeWithTag(engine(), "wheat");
  remainWheat = int(wheats.size());
  missionAI = engine().findComponent<MissionAI>();
}

// The thresholds are counts left, not shares: a field holds its threshold plus the work it asks for.
void TriggerWithFieldObjects::onTriggerEnter(Collider& other) {
  AttachedDttached& coupling = *Handle<AttachedDttached>(levelChkd->getComponent<AttachedDttached>());
  if (!coupling.activator->isOn()) return;
  GameObject& o = other.gameObject();

  if (o.compareTag("sand")) {
    engine().destroy(o);
    --remainSands;
    if (remainSands == 180) completeField();
  }
  if (o.compareTag("plower")) {
    markWorked(o, missionAI->cropedMat);
    --remainPlow;
    if (remainPlow == 210) completeField();
  }
  if (o.compareTag("seeds")) {
    markWorked(o, missionAI->cropedMat);
    --remainSeed;
    if (remainSeed == 185) completeField();
  }
  if (o.compareTag("watering")) {
    ScaleTween::scaleTo(o, missionAI->scaleToWatering, 2.0f);
    markWorked(o, missionAI->cropedMat);
    --remainWater;
    if (remainWater <= 199) completeField();
  }
  if (o.compareTag("wheat")) {
    --remainWheat;
    if (remainWheat <= 170) completeField();
    engine().destroy(o);
  }
}

void TriggerWithFieldObjects::completeField() {
  Handle<LookAtTarget>(target->gameObject().getComponent<LookAtTarget>())->target = missionAI->targetMachine;
  AttachedDttached& coupling = *Handle<AttachedDttached>(levelChkd->getComponent<AttachedDttached>());
  coupling.chkDttached = true;
  coupling.fieldComplete->setActive(true);
  startRoutine(WaitPlease(coupling.fieldComplete));
}

Routine TriggerWithFieldObjects::WaitPlease(Handle<GameObject> indicator) {
  co_await seconds(3);
  indicator->setActive(false);
}

}  // namespace wr
