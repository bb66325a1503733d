#pragma once
#include "core/Assets.hpp"
#include "core/Component.hpp"
#include "core/GameObject.hpp"
#include "core/Transform.hpp"
#include "level/MissionAI.hpp"
#include "scene/Animation.hpp"
#include "scene/Ui.hpp"

namespace wr {

// Couples and uncouples the player vehicle's implements. In a pick-up volume the coupling
// button shows; its press couples the implement in reach, or, once the field is done, uncouples
// it and finishes the level. Every frame the coupled implement follows the working toggle.
class AttachedDttached : public Component {
  WR_COMPONENT(AttachedDttached)
public:
  Handle<Button> attachedDttached;                    // the coupling button; its click calls Attached
  Handle<GameObject> diggerAttached, diggerDttached;  // coupled to the vehicle / parked
  Handle<GameObject> plowAttached, plowDttached;
  Handle<GameObject> seedingAttached, seedingDttached;
  Handle<GameObject> killerAttached, killerDttached;
  Handle<GameObject> waterAttached, waterDttached;
  Handle<GameObject> lvl1Particles, lvl2Particles, lvl3Particles, lvl4water,
      lvl5Particles;  // only lvl2 is switched, by the plow
  Handle<GameObject> harvestorAttached, harvestorDttached;
  Handle<Material> waterMat;
  Handle<GameObject> wheatHarvestedMat;
  Handle<GameObject> fieldComplete;  // the field-complete indicator, shown by the field work
  Handle<Animator> activateAnim;     // animates the coupled implements; a ClipAnimation sits beside it
  Handle<Toggle> activator;          // the working toggle: on means the implement works
  int selected = 0;                  // implement in reach or last in reach: 0 none, 1 to 6
  Handle<Transform> target;
  bool chkDttached = false;                    // the field is done: the button uncouples
  bool isLevelCompleted = false;               // set on uncoupling, cleared by the level flow
  Handle<AudioClip> attachSound, detachSound;  // played once on the vehicle's AudioSource
  Handle<MissionAI> missionAI;                 // the scene's first active one, found on the first frame

  void start() override;
  void update() override;
  void onTriggerEnter(Collider& other) override;
  void onTriggerExit(Collider& other) override;

  // The coupling button.
  void Attached();
  // The per-frame working step.
  void Activated();

  Handle<MissionAI> getMissionAI() const { return missionAI; }  // for the registry
};

}  // namespace wr
