#include "farm/AttachedDttached.hpp"

#include <iterator>
#include <string>

#include "core/Engine.hpp"
#include "level/LevelFlow.hpp"
#include "physics/Physics.hpp"
#include "scene/Audio.hpp"
#include "scene/MiniMap.hpp"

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
  t.readOnly("missionAI", &AttachedDttached::getMissionAI, "found on the first frame");
  t.op("Attached", &AttachedDttached::Attached);
}

namespace {

using A = AttachedDttached;

// One row per value of `selected`, from 1.
struct Implement {
  const char* tag;  // of its pick-up volume
  Handle<GameObject> A::*coupled;
  Handle<GameObject> A::*parked;
  const char* working;            // state while the toggle is on
  const char* idle;               // state played on coupling
  bool offStopsClip;              // toggle off: stop the idle clip rather than play the idle state
  Handle<GameObject> A::*effect;  // the vehicle's own effect that follows the toggle, if any
};

const Implement implements[] = {
    {"Digger", &A::diggerAttached, &A::diggerDttached, "DiggerAnim 0", "DiggerIdle", true, nullptr},
    {"Plow", &A::plowAttached, &A::plowDttached, "PlowAnim", "PlowIdle 0", false, &A::lvl2Particles},
    {"Seeder", &A::seedingAttached, &A::seedingDttached, "DrillAnim", "DrillIdle", false, nullptr},
    {"Water", &A::waterAttached, &A::waterDttached, "WaterAnim", "WaterIdle", true, nullptr},
    {"Harvestor", &A::harvestorAttached, &A::harvestorDttached, "HarvestorAnim", "HarvestorIdle", false, nullptr},
    {"killer", &A::killerAttached, &A::killerDttached, "DrillAnim", "DrillIdle", false, nullptr},
};
constexpr int implementCount = int(std::size(implements));
constexpr int plow = 2;
constexpr int harvestor = 5;

const Implement* implementOf(int selected) {
  return selected >= 1 && selected <= implementCount ? &implements[selected - 1] : nullptr;
}

bool isImplementTag(const GameObject& o) {
  for (const Implement& i : implements)
    if (o.compareTag(i.tag)) return true;
  return false;
}

}  // namespace

void AttachedDttached::start() {
  attachedDttached->gameObject().setActive(false);
  activator->gameObject().setActive(false);
  fieldComplete->setActive(false);
  missionAI = engine().findComponent<MissionAI>();
}

void AttachedDttached::update() { Activated(); }

void AttachedDttached::onTriggerEnter(Collider& other) {
  GameObject& o = other.gameObject();
  for (int n = 1; n <= implementCount; ++n) {
    if (!o.compareTag(implements[n - 1].tag)) continue;
    selected = n;
    attachedDttached->gameObject().setActive(true);
    if (n == plow) log("Plow is in reach");
  }
  if (o.compareTag("Field")) {
    o.setActive(false);
    if (MapMarker* marker = o.getComponent<MapMarker>()) marker->removeNow();
  }
}

// `selected` stays: the working step goes on following the toggle for the last implement in reach.
void AttachedDttached::onTriggerExit(Collider& other) {
  if (isImplementTag(other.gameObject())) attachedDttached->gameObject().setActive(false);
}

void AttachedDttached::Activated() {
  const Implement* imp = implementOf(selected);
  if (!imp) return;
  if (activator->isOn()) {
    activateAnim->play(imp->working);
    if (imp->effect) (this->*imp->effect)->setActive(true);
    missionAI->lvlParticles->setActive(true);
  } else {
    // The digger and the tank only stop a clip: their state machine stays in its working state.
    if (imp->offStopsClip)
      Handle<ClipAnimation>(activateAnim->gameObject().getComponent<ClipAnimation>())->stop(imp->idle);
    else
      activateAnim->play(imp->idle);
    if (imp->effect) (this->*imp->effect)->setActive(false);
    missionAI->lvlParticles->setActive(false);
  }
}

void AttachedDttached::Attached() {
  log("Selected is : " + std::to_string(selected));
  const Implement* imp = implementOf(selected);
  if (!imp) return;
  Handle<AudioSource> audio = getComponent<AudioSource>();

  if (!chkDttached) {
    activator->gameObject().setActive(true);
    (this->*imp->coupled)->setActive(true);
    (this->*imp->parked)->setActive(false);
    audio->playOneShot(attachSound);
    attachedDttached->gameObject().setActive(false);
    // The gate into the field lets a coupled vehicle through.
    if (GameObject* gate = engine().find("StartAndEnd"))
      Handle<BoxCollider>(gate->getComponent<BoxCollider>())->setTrigger(true);
    // Once the vehicle has reached the field its marker object is off and no longer found.
    if (GameObject* field = engine().findWithTag("Field"))
      Handle<MapMarker>(field->getComponent<MapMarker>())->setEnabled(true);
    activateAnim->play(imp->idle);
    return;
  }

  // The field is done: whichever implement is in reach goes back, and the level is finished.
  (this->*imp->coupled)->setActive(false);
  (this->*imp->parked)->setActive(true);
  chkDttached = false;
  if (selected != harvestor) {
    isLevelCompleted = true;
    audio->playOneShot(detachSound);
    return;
  }
  // The harvester finishes at once; the level flow's countdown check never sees this path.
  log("detach chal rha hai");
  LevelFlow::of(engine()).complete();
  audio->playOneShot(detachSound);
}

}  // namespace wr
