#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "render/Models.hpp"

namespace wr {
namespace {

void collectMeshes(const nlohmann::json& j, std::set<std::string>& out) {
  if (j.is_object()) {
    if (j.value("type", "") == "MeshRenderer" && j.contains("mesh")) out.insert(j["mesh"].get<std::string>());
    for (auto& [key, value] : j.items()) collectMeshes(value, out);
  } else if (j.is_array()) {
    for (auto& value : j) collectMeshes(value, out);
  }
}

// A mesh name with no model of its own would be drawn as the unknown-name box.
TEST(ModelsTest, EveryMeshASceneNamesHasItsOwnModel) {
  std::set<std::string> meshes;
  for (auto& entry : std::filesystem::directory_iterator(std::string(WR_SOURCE_DIR) + "/scenes")) {
    if (entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path());
    collectMeshes(nlohmann::json::parse(in), meshes);
  }
  ASSERT_GT(meshes.size(), 20u);
  for (auto& name : meshes) EXPECT_TRUE(hasModel(name)) << "no model for mesh \"" << name << "\"";
  EXPECT_FALSE(hasModel("no-such-mesh"));
}

TEST(ModelsTest, AnimalsAndPeopleHaveLegsAndVehiclesStayLowPoly) {
  for (const char* name : {"cow", "bull", "horse", "person", "farmer"})
    EXPECT_GE(model(name).legs.size(), 4u) << name;
  for (const char* name : {"tractor", "harvester", "trailer", "bullcart", "horsecart"}) {
    EXPECT_FALSE(model(name).wheels.empty()) << name;
    EXPECT_LT(model(name).vertices.size() / 3, 2000u) << name;
  }
}

TEST(ModelsTest, LegsSwingOnlyWhileWalkingAndDiagonalPairsInStep) {
  const Model& cow = model("cow");
  ASSERT_EQ(cow.legs.size(), 4u);
  float widest = 0;
  for (double t = 0; t < 2; t += 0.05) {
    for (const Leg& leg : cow.legs) EXPECT_EQ(legSwing(leg, t, false), 0.0f);
    // The first two legs step together, the other two against them.
    EXPECT_FLOAT_EQ(legSwing(cow.legs[0], t, true), legSwing(cow.legs[1], t, true));
    EXPECT_NEAR(legSwing(cow.legs[0], t, true), -legSwing(cow.legs[2], t, true), 1e-5f);
    widest = std::max(widest, std::abs(legSwing(cow.legs[0], t, true)));
  }
  EXPECT_GT(widest, 0.3f);
}

}  // namespace
}  // namespace wr
