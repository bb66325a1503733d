#pragma once
#include <cstdint>
#include <string>

#include <glm/glm.hpp>

#include "core/Assets.hpp"
#include "core/Component.hpp"

namespace wr {

// Which of the eight missions a level plays; plain integers from 0.
enum class Mission : int32_t { Mission1 = 0, Mission2, Mission3, Mission4, Mission5, Mission6, Mission7, Mission8 };
// The same members as Mission; no field uses it.
enum class MissionTag : int32_t { Mission1 = 0, Mission2, Mission3, Mission4, Mission5, Mission6, Mission7, Mission8 };

// Scenes write a mission as its number (0 for Mission1) or its name ("Mission1").
template <>
struct FieldTraits<Mission> {
  static constexpr const char* expects = "a mission: 0 to 7, or \"Mission1\" to \"Mission8\"";
  static bool load(Mission& v, const Json& j, LoadContext& ctx);
  static void text(const Mission& v, std::string& out);
};

// The mission data of the gameplay scene. The farm-work components take the first active
// one on their first frame and read the effect, the worked material, the machine and the
// watered size from it.
class MissionAI : public Component {
  WR_COMPONENT(MissionAI)
public:
  Handle<GameObject> lvlParticles;  // the level's effect, on while an implement works
  Handle<Material> cropedMat;       // worked look of plowed, seeded and watered ground
  Handle<Transform> targetMachine;  // the guide pointer turns here once a field is done
  Mission mission = Mission::Mission1;
  std::string info = "Plowing";                      // short name of the mission
  glm::vec3 scaleToWatering{100.0f, 60.0f, 100.0f};  // scale a watered field object grows to
};

}  // namespace wr
