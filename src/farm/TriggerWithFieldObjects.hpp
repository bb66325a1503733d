#pragma once
#include "core/Component.hpp"
#include "core/Transform.hpp"
#include "level/MissionAI.hpp"

namespace wr {

// Rides on the vehicle's work volume. Counts the level's field objects on its first frame and,
// while the working toggle is on, works off each one the volume touches; when few enough of a
// kind are left the field is done and the next uncoupling finishes the level.
class TriggerWithFieldObjects : public Component {
  WR_COMPONENT(TriggerWithFieldObjects)
public:
  int remainSands = 0;           // "sand" objects not yet worked; counted on the first frame
  int remainPlow = 0;            // the same for "plower"
  int remainWheat = 0;           // the same for "wheat"
  int remainSeed = 0;            // the same for "seeds"
  int remainWater = 0;           // the same for "watering"
  Handle<Transform> target;      // the guide pointer, with a LookAtTarget
  Handle<GameObject> levelChkd;  // carries the vehicle's AttachedDttached

  void start() override;
  void onTriggerEnter(Collider& other) override;

  Handle<MissionAI> getMissionAI() const { return missionAI; }  // for the registry

private:
  void work(GameObject& o, int how);
  void completeField();
  Routine WaitPlease(Handle<GameObject> indicator);

  Handle<MissionAI> missionAI;
};

}  // namespace wr
