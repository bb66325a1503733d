#pragma once
#include "platform/Animation.hpp"
#include "platform/Assets.hpp"
#include "platform/Component.hpp"
#include "platform/GameObject.hpp"
#include "platform/Transform.hpp"
#include "platform/Ui.hpp"

namespace wr {

// Couples and uncouples the player vehicle's implements. For now only its data: the level
// flow reads and clears isLevelCompleted, and the field work sets chkDttached.
class AttachedDttached : public Component {
  WR_COMPONENT(AttachedDttached)
public:
  Handle<Button> attachedDttached;  // the coupling button
  Handle<GameObject> diggerAttached, diggerDttached;    // coupled to the vehicle / parked
  Handle<GameObject> plowAttached, plowDttached;
  Handle<GameObject> seedingAttached, seedingDttached;
  Handle<GameObject> killerAttached, killerDttached;
  Handle<GameObject> waterAttached, waterDttached;
  Handle<GameObject> lvl1Particles, lvl2Particles, lvl3Particles, lvl4water, lvl5Particles;
  Handle<GameObject> harvestorAttached, harvestorDttached;
  Handle<Material> waterMat;
  Handle<GameObject> wheatHarvestedMat;
  Handle<GameObject> fieldComplete;  // the field-complete indicator
  Handle<Animator> activateAnim;     // animates the coupled implements
  Handle<Toggle> activator;          // the working toggle
  int selected = 0;                  // implement in reach or last in reach: 0 none, 1 to 6
  Handle<Transform> target;
  bool chkDttached = false;          // the field is done: the button uncouples
  bool isLevelCompleted = false;     // set on uncoupling, cleared by the level flow
  Handle<AudioClip> attachSound, detachSound;
  // The scene's mission data, found on the first frame rather than given by the scene, so it
  // is not a registered field.
  Handle<Component> missionAI;
};

}  // namespace wr
