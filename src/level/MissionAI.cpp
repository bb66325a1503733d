/*
 * Registers the mission data and defines how a Mission field is read from a scene and printed. A
 * failed load() leaves the value as it was.
 */
#include "level/MissionAI.hpp"

#include "core/GameObject.hpp"

namespace wr {

namespace {
constexpr int missionCount = 8;
}

bool FieldTraits<Mission>::load(Mission& v, const Json& j, LoadContext&) {
  if (j.is_number_integer()) {
    // Checked as 64 bits before the cast, so an outsized number is refused rather than narrowed
    // into a valid mission.
    auto n = j.get<int64_t>();
    if (n < 0 || n >= missionCount) return false;
    v = Mission(n);
    return true;
  }
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    // Names count from 1 and values from 0: "Mission3" loads as 2.
    for (int n = 0; n < missionCount; ++n)
      if (s == "Mission" + std::to_string(n + 1)) {
        v = Mission(n);
        return true;
      }
  }
  return false;
}

void FieldTraits<Mission>::text(const Mission& v, std::string& out) { out += std::to_string(int32_t(v)); }

WR_REGISTER(MissionAI, t) {
  t.field("lvlParticles", &MissionAI::lvlParticles, "particle effect object");
  t.field("cropedMat", &MissionAI::cropedMat, "Material");
  t.field("targetMachine", &MissionAI::targetMachine, "Transform");
  t.field("mission", &MissionAI::mission, "Mission, 0 is Mission1");
  t.field("info", &MissionAI::info);
  t.field("scaleToWatering", &MissionAI::scaleToWatering, "scale x y z");
}

}  // namespace wr
