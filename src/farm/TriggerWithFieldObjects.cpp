#include "farm/TriggerWithFieldObjects.hpp"

#include "core/Engine.hpp"
#include "farm/AttachedDttached.hpp"
#include "physics/Physics.hpp"
#include "props/LookAtTarget.hpp"
#include "scene/Tween.hpp"
#include "scene/Visuals.hpp"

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

using T = TriggerWithFieldObjects;
enum Work { Remove, Mark, Grow };  // destroyed; worked material and no collider; the same, growing

// One row per kind of field object, in the order the first frame counts them and a contact
// tests them. The thresholds are counts left, not shares: a field holds its threshold plus the
// work it asks for. The kinds that test "at most" complete again at every later contact.
struct Kind {
  const char* tag;
  int T::*remaining;
  int threshold;
  bool atMost;
  Work work;
};

const Kind kinds[] = {
    {"sand", &T::remainSands, 180, false, Remove}, {"plower", &T::remainPlow, 210, false, Mark},
    {"seeds", &T::remainSeed, 185, false, Mark},   {"watering", &T::remainWater, 199, true, Grow},
    {"wheat", &T::remainWheat, 170, true, Remove},
};

}  // namespace

void TriggerWithFieldObjects::start() {
  for (const Kind& k : kinds) this->*k.remaining = int(engine().countWithTag(k.tag));
  missionAI = engine().findComponent<MissionAI>();
}

void TriggerWithFieldObjects::onTriggerEnter(Collider& other) {
  AttachedDttached& coupling = *Handle<AttachedDttached>(levelChkd->getComponent<AttachedDttached>());
  if (!coupling.activator->isOn()) return;
  GameObject& o = other.gameObject();
  for (const Kind& k : kinds) {
    if (!o.compareTag(k.tag)) continue;
    work(o, k.work);
    int& left = this->*k.remaining;
    --left;
    if (k.atMost ? left <= k.threshold : left == k.threshold) completeField();
  }
}

// Worked ground keeps its place but no longer meets the volume, so it is never counted twice.
void TriggerWithFieldObjects::work(GameObject& o, int how) {
  if (how == Remove) {
    engine().destroy(o);
    return;
  }
  if (how == Grow) ScaleTween::scaleTo(o, missionAI->scaleToWatering, 2.0f);
  Handle<MeshRenderer>(o.getComponent<MeshRenderer>())->material = missionAI->cropedMat;
  Handle<BoxCollider>(o.getComponent<BoxCollider>())->setEnabled(false);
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
