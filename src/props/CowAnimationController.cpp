/*
 * Reads both pedals in each update and derives one flag from them, which decides whether the body
 * on this object is frozen and whether both cows idle or walk. start only requests the idle clips;
 * update then chooses again from the pedals. The flag is not remembered, so the same cross-fade is
 * requested again while the pedals hold still.
 */
#include "props/CowAnimationController.hpp"

#include "core/GameObject.hpp"
#include "physics/Pedal.hpp"
#include "physics/Physics.hpp"
#include "scene/Animation.hpp"

namespace wr {

WR_REGISTER(CowAnimationController, t) {
  t.field("UIControllerOfDrive", &CowAnimationController::UIControllerOfDrive, "object with Pedal");
  t.field("UIControllerOfDriveback", &CowAnimationController::UIControllerOfDriveback, "object with Pedal");
  t.field("cow1anim", &CowAnimationController::cow1anim, "ClipAnimation");
  t.field("cow2anim", &CowAnimationController::cow2anim, "ClipAnimation");
}

namespace {
const std::string idle = "Arm_cow|idle_1";
const std::string walk = "Arm_cow|walk";
float pedalAmount(const Handle<GameObject>& button) { return Handle<Pedal>(button->getComponent<Pedal>())->amount(); }
}  // namespace

void CowAnimationController::start() {
  cow1anim->crossFade(idle, fadeLength);
  cow2anim->crossFade(idle, fadeLength);
}

void CowAnimationController::update() {
  float speed = pedalAmount(UIControllerOfDrive);
  if (logHeard()) {
    // Holds the accelerator's amount alone: with only the back pedal pressed, the cows walk
    // although this value is not above 0.
    std::string line = "speed=";
    FieldTraits<float>::text(speed, line);
    log(line);
  }
  // Reversing walks the cows too, so the back pedal counts as much as the accelerator.
  bool moving = speed > 0 || pedalAmount(UIControllerOfDriveback) > 0;
  RigidBody& body = *Handle<RigidBody>(getComponent<RigidBody>());
  if (moving)
    body.releaseAll();
  else
    body.freezeAll();
  cow1anim->crossFade(moving ? walk : idle, fadeLength);
  cow2anim->crossFade(moving ? walk : idle, fadeLength);
}

}  // namespace wr
