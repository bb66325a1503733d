#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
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
  for (const char* name : {"cow", "bull", "horse", "person", "farmer"}) EXPECT_GE(model(name).legs.size(), 4u) << name;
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

// Walking a ray out to infinity: +1 for each face it leaves through from behind, -1 for each
// it meets from the front; the sum is how many solids wound outward hold the ray's start.
int solidsAround(const Model& m, glm::vec3 from, glm::vec3 dir) {
  int sum = 0;
  for (size_t i = 0; i + 2 < m.vertices.size(); i += 3) {
    glm::vec3 a = m.vertices[i].position, e1 = m.vertices[i + 1].position - a, e2 = m.vertices[i + 2].position - a;
    glm::vec3 p = glm::cross(dir, e2);
    float det = glm::dot(e1, p);
    if (std::abs(det) < 1e-12f) continue;
    glm::vec3 s = from - a;
    float u = glm::dot(s, p) / det;
    glm::vec3 q = glm::cross(s, e1);
    float v = glm::dot(dir, q) / det, t = glm::dot(e2, q) / det;
    if (u < 0 || v < 0 || u + v > 1 || t <= 0) continue;
    sum += glm::dot(glm::cross(e1, e2), dir) > 0 ? 1 : -1;
  }
  return sum;
}

// The fewest solids around a point just in front of any face, looking out along its normal
// (tilted off the axes, so as not to run along edges): below 0 some part is wound inside out,
// and drawn without its back faces it would show its inside.
int leastOutside(const Model& m) {
  int least = 1 << 20;
  for (size_t i = 0; i + 2 < m.vertices.size(); i += 3) {
    glm::vec3 a = m.vertices[i].position, b = m.vertices[i + 1].position, c = m.vertices[i + 2].position;
    glm::vec3 n = glm::cross(b - a, c - a);
    if (glm::length(n) < 1e-7f) continue;
    n = glm::normalize(n);
    least = std::min(least, solidsAround(m, (a + b + c) / 3.0f + n * 1e-4f,
                                         glm::normalize(n + glm::vec3(0.0123f, 0.0371f, 0.0217f))));
  }
  return least;
}

// A tile of a row with both its ends, as it stands alone: the -Z end is the +Z one turned half
// round (no mirror, so its triangles keep their winding).
Model whole(const Model& m) {
  Model out = m;
  if (!m.ends) return out;
  out.vertices.insert(out.vertices.end(), m.ends->vertices.begin(), m.ends->vertices.end());
  for (ModelVertex v : m.ends->vertices) {
    v.position = {-v.position.x, v.position.y, -v.position.z};
    v.normal = {-v.normal.x, v.normal.y, -v.normal.z};
    out.vertices.push_back(v);
  }
  return out;
}

// Ends are judged with the tile they close.
bool isEnds(const Model& m) {
  for (std::string_view name : modelNames())
    if (model(name).ends == &m) return true;
  return false;
}

TEST(ModelsTest, ModelsDrawnWithoutBackFacesAreWoundOutward) {
  int culled = 0;
  for (std::string_view name : modelNames()) {
    const Model& m = model(name);
    if (m.twoSided || isEnds(m)) continue;
    ++culled;
    EXPECT_GE(leastOutside(whole(m)), 0) << name;
  }
  // The many: field tiles, crops, wheels, trees.
  for (const char* name :
       {"wheat", "stubble", "tile:Plowed", "tile:Seeded", "sprout", "wheel", "tree", "pine", "haybale"})
    EXPECT_FALSE(model(name).twoSided) << name;
  EXPECT_GT(culled, 20);
  // A box turned inside out is caught.
  Model inside = model("cube");
  for (size_t i = 0; i + 2 < inside.vertices.size(); i += 3) std::swap(inside.vertices[i + 1], inside.vertices[i + 2]);
  EXPECT_LT(leastOutside(inside), 0);
  // A loose face makes its model two-sided.
  EXPECT_TRUE(model("arrow").twoSided);
}

// A far look stands in for its model without a jump where one gives way to the other: the same
// box, the same wind, fewer triangles.
TEST(ModelsTest, DistantLooksFillTheSameBoxWithFewerTriangles) {
  int distant = 0;
  for (std::string_view name : modelNames()) {
    const Model& near = model(name);
    if (!near.distant || isEnds(near)) continue;
    ++distant;
    const Model m = whole(near), far = whole(*near.distant);
    auto bounds = [](const Model& x) {
      glm::vec3 lo(1e9f), hi(-1e9f);
      for (const ModelVertex& v : x.vertices) lo = glm::min(lo, v.position), hi = glm::max(hi, v.position);
      return std::pair(lo, hi);
    };
    auto [lo, hi] = bounds(m);
    auto [farLo, farHi] = bounds(far);
    EXPECT_LT(glm::length(farLo - lo) + glm::length(farHi - hi), 1e-4f) << name;
    EXPECT_LT(far.vertices.size() * 3, m.vertices.size() * 2) << name;
    EXPECT_EQ(far.sways, m.sways) << name;
    EXPECT_EQ(far.fitsCollider, m.fitsCollider) << name;
    EXPECT_GT(near.distantFrom, 10.0f) << name;
    // The ends go far with their tile.
    if (near.ends) {
      EXPECT_EQ(near.ends->distant, near.distant->ends) << name;
      EXPECT_EQ(near.ends->distantFrom, near.distantFrom) << name;
    }
  }
  EXPECT_GE(distant, 1);
}

// Tiles 1 m apart along Z, 1.12 m long there (as a field's are drawn), in a few layouts; for
// each tile whether another continues its row ahead (+Z) and behind (-Z).
TEST(ModelsTest, RowEndsAreWhereNoTileContinuesTheRow) {
  auto tile = [](float x, float z, float turn = 0, float scaleZ = 1) {
    glm::mat4 w = glm::rotate(glm::translate(glm::mat4(1), {x, 0.3f, z}), turn, glm::vec3(0, 1, 0));
    return glm::scale(w, {3, 1, scaleZ});
  };
  const float quarter = glm::half_pi<float>();
  struct Case {
    const char* what;
    std::vector<glm::mat4> tiles;
    std::vector<std::pair<bool, bool>> expected;  // ahead, behind
  };
  const Case cases[] = {
      {"alone", {tile(0, 0)}, {{false, false}}},
      {"a row of three, out of order",
       {tile(0, 2), tile(0, 0), tile(0, 1)},
       {{false, true}, {true, false}, {true, true}}},
      {"a gap in the row", {tile(0, 0), tile(0, 2)}, {{false, false}, {false, false}}},
      {"side by side, 3 m apart", {tile(0, 0), tile(3, 0)}, {{false, false}, {false, false}}},
      {"a line that is off by a little", {tile(0, 0), tile(0.05f, 1)}, {{false, false}, {false, false}}},
      {"turned a quarter: the row runs along X",
       {tile(0, 0, quarter), tile(1, 0, quarter), tile(0, 1, quarter)},
       {{true, false}, {false, true}, {false, false}}},
      {"one sized otherwise", {tile(0, 0), tile(0, 1, 0, 1.5f)}, {{false, false}, {false, false}}},
      {"two in one place", {tile(0, 0), tile(0, 0)}, {{false, false}, {false, false}}},
  };
  for (const Case& c : cases) {
    const std::vector<RowEnds> got = rowEnds(c.tiles, 1.12f);
    ASSERT_EQ(got.size(), c.expected.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].ahead, c.expected[i].first) << c.what << ", tile " << i;
      EXPECT_EQ(got[i].behind, c.expected[i].second) << c.what << ", tile " << i;
    }
  }
}

}  // namespace
}  // namespace wr
