/*
 * Turns two pedal readings into the cart's state once per update: the animators of both parts, the
 * body on this object and the bulls' clip are all set from one flag. That flag is not kept, so
 * each update sets everything again whether or not the pedals changed. The pedals, the part
 * animators and the body are looked up anew each time, and the code relies on each being there.
 */
#include "props/BandaController.hpp"

#include <cstring>

#include "core/GameObject.hpp"
#include "physics/Pedal.hpp"
#include "physics/Physics.hpp"
#include "scene/Animation.hpp"

namespace wr {

WR_REGISTER(BandaController, t) {
  t.field("UIControllerOfDrive", &BandaController::UIControllerOfDrive, "object with Pedal");
  t.field("BrakeControllerOfDrive", &BandaController::BrakeControllerOfDrive, "object with Pedal");
  t.field("cartanim1", &BandaController::cartanim1, "object with Animator");
  t.field("cartanime2", &BandaController::cartanime2, "object with Animator");
  t.field("bandaanim", &BandaController::bandaanim, "ClipAnimation");
}

namespace {
float pedalAmount(const Handle<GameObject>& button) { return Handle<Pedal>(button->getComponent<Pedal>())->amount(); }
void runPart(const Handle<GameObject>& part, bool on) {
  Handle<Animator>(part->getComponent<Animator>())->setEnabled(on);
}
}  // namespace

void BandaController::start() { bandaanim->crossFade("idle", fadeLength); }

void BandaController::update() {
  float speed = pedalAmount(UIControllerOfDrive);
  if (logHeard()) {
    uint32_t bits;
    std::memcpy(&bits, &speed, sizeof bits);  // the browser's C++ library has no bit_cast
    // Comparing bits rather than floats also rewrites the line when 0 turns into -0, and lets an
    // unchanged NaN match itself.
    if (speedLine_.empty() || bits != lineSpeedBits_) {
      speedLine_ = "speed=";
      FieldTraits<float>::text(speed, speedLine_);
      lineSpeedBits_ = bits;
    }
    log(speedLine_);
  }
  // Any touch of a pedal counts, the brake too: it also backs the cart up.
  bool moving = speed > 0 || pedalAmount(BrakeControllerOfDrive) > 0;
  RigidBody& body = *Handle<RigidBody>(getComponent<RigidBody>());
  runPart(cartanim1, moving);
  runPart(cartanime2, moving);
  if (moving) {
    body.releaseAll();
    bandaanim->crossFade("walk1", fadeLength);
  } else {
    body.freezeAll();
    bandaanim->crossFade("idle", fadeLength);
  }
}

}  // namespace wr
