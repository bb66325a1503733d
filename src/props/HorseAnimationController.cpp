/*
 * Sets the horse's state from its two pedals in each update: both animated parts, the body on this
 * object and the booleans of the horse's animator follow one flag. start puts the booleans in the
 * standing state. From then on update writes only walk and idle, as opposites, and nothing here
 * writes trot again.
 */
#include "props/HorseAnimationController.hpp"

#include "core/GameObject.hpp"
#include "physics/Pedal.hpp"
#include "physics/Physics.hpp"
#include "scene/Animation.hpp"

namespace wr {

WR_REGISTER(HorseAnimationController, t) {
  t.field("GasControllerOfDrive", &HorseAnimationController::GasControllerOfDrive, "object with Pedal");
  t.field("BrakeControllerOfDrive", &HorseAnimationController::BrakeControllerOfDrive, "object with Pedal");
  t.field("nasal1", &HorseAnimationController::nasal1, "object with Animator");
  t.field("nasal2", &HorseAnimationController::nasal2, "object with Animator");
  t.field("anim", &HorseAnimationController::anim, "Animator");
}

namespace {
float pedalAmount(const Handle<GameObject>& button) { return Handle<Pedal>(button->getComponent<Pedal>())->amount(); }
void runPart(const Handle<GameObject>& part, bool on) {
  Handle<Animator>(part->getComponent<Animator>())->setEnabled(on);
}
}  // namespace

void HorseAnimationController::start() {
  anim->setBool("idle", true);
  anim->setBool("walk", false);
  anim->setBool("trot", false);
}

void HorseAnimationController::update() {
  // The brake also backs the cart up, so it walks the horse as the gas does.
  bool moving = pedalAmount(GasControllerOfDrive) > 0 || pedalAmount(BrakeControllerOfDrive) > 0;
  RigidBody& body = *Handle<RigidBody>(getComponent<RigidBody>());
  runPart(nasal1, moving);
  runPart(nasal2, moving);
  if (moving) {
    body.releaseAll();
    // The new state is switched on before the old one is switched off, so between the two calls
    // both are true rather than both false.
    anim->setBool("walk", true);
    anim->setBool("idle", false);
  } else {
    body.freezeAll();
    anim->setBool("idle", true);
    anim->setBool("walk", false);
  }
}

}  // namespace wr
