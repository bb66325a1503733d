/*
 * Checks a transform's world-space reads and writes against small parent chains, first within a
 * tolerance and then for exact equality. The fixture tests share one scene layout, look objects up
 * by path, write a world value and read back the local side, the world side or both. The two
 * matrix tests load scenes of their own and work out the wanted floats with glm's general matrix
 * products, either walking down a chain one object at a time or inverting the parent's matrix.
 * Because they compare exactly, even a changed order of float operations can fail them.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "core/Engine.hpp"

namespace wr {
namespace {

// Non-fatal checks, so one bad vector reports all of its wrong axes, each with its letter. The
// default tolerance absorbs the rounding of the rotations.
void expectNear(const glm::vec3& got, const glm::vec3& want, float tolerance = 1e-4f) {
  EXPECT_NEAR(got.x, want.x, tolerance) << "x";
  EXPECT_NEAR(got.y, want.y, tolerance) << "y";
  EXPECT_NEAR(got.z, want.z, tolerance) << "z";
}

// Base sits at (10, 0, 0), turned 90 degrees about Y (its forward is world +X) and scaled 2;
// Arm hangs 1 unit along Base's X axis and turns another 90 degrees; Hand is 1 unit ahead of Arm.
class TransformTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto err = engine.loadSceneFromText("Fixture", R"({"objects": [
      {"name": "Base", "position": [10, 0, 0], "rotation": [0, 90, 0], "scale": [2, 2, 2], "children": [
        {"name": "Arm", "position": [1, 0, 0], "rotation": [0, 90, 0], "children": [
          {"name": "Hand", "position": [0, 0, 1]}]}]},
      {"name": "Loose", "position": [3, 1, 4], "rotation": [0, 30, 0]}]})");
    // A set error means the scene did not load. A fatal failure in SetUp makes gtest skip the test
    // body, so the lookups by path do not run on an empty scene.
    ASSERT_FALSE(err) << *err;
  }
  // The path has to name an object in the loaded scene, since the lookup's result is dereferenced
  // at once.
  Transform& t(std::string_view path) { return engine.resolvePath(path)->transform(); }

  // gtest builds a new fixture object for each test, so moved or reparented objects do not carry
  // over into the next one.
  Engine engine;
};

TEST_F(TransformTest, WorldValuesComeThroughRotatedScaledParents) {
  // Arm's local (1, 0, 0) is scaled to (2, 0, 0), turned by Base to (0, 0, -2) and added to (10,
  // 0, 0).
  expectNear(t("Base/Arm").position(), {10, 0, -2});
  expectNear(t("Base/Arm").forward(), {0, 0, -1});
  // Hand's (0, 0, 1) becomes (1, 0, 0) through Arm's turn, and with Arm's own offset (2, 0, 0) in
  // Base's space. Scale 2 and Base's turn make that (0, 0, -4) from Base.
  expectNear(t("Base/Arm/Hand").position(), {10, 0, -4});
  expectNear(t("Base/Arm/Hand").forward(), {0, 0, -1});
  expectNear(t("Base/Arm/Hand").right(), {-1, 0, 0});
  expectNear(t("Base/Arm/Hand").lossyScale(), {2, 2, 2});
}

TEST_F(TransformTest, SetPositionAndRotationUnderAParentWorkInWorldSpace) {
  struct Case {
    glm::vec3 world, local;
  };
  // For the second case, (12, 3, 0) less Base's place is (2, 3, 0). Undoing the turn gives (0, 3,
  // 2), and halving for the scale gives (0, 1.5, 1). The third case is Base's own origin, so the
  // local place must be zero.
  for (const Case& c : {Case{{10, 0, -2}, {1, 0, 0}}, Case{{12, 3, 0}, {0, 1.5f, 1}}, Case{{10, 0, 0}, {0, 0, 0}}}) {
    SCOPED_TRACE(testing::Message() << c.world.x << " " << c.world.y << " " << c.world.z);
    t("Base/Arm").setPosition(c.world);
    expectNear(t("Base/Arm").localPosition, c.local);
    expectNear(t("Base/Arm").position(), c.world);
  }
  // Two turned parents lie above Hand, so the inverse has to cover the whole chain and not just
  // the direct parent.
  t("Base/Arm/Hand").setPosition({-1, 2, 3});
  expectNear(t("Base/Arm/Hand").position(), {-1, 2, 3});

  // glm's quaternion constructor takes w first, so this is the identity. Arm's local rotation must
  // then cancel Base's 90 degrees to bring forward back to world +Z.
  t("Base/Arm").setRotation(glm::quat(1, 0, 0, 0));
  expectNear(t("Base/Arm").forward(), {0, 0, 1});
  expectNear(t("Base/Arm").up(), {0, 1, 0});
}

TEST_F(TransformTest, SetParentKeepsTheWorldPlaceUnlessToldOtherwise) {
  GameObject& loose = *engine.resolvePath("Loose");
  const glm::vec3 forward = loose.transform().forward();

  loose.setParent(engine.resolvePath("Base/Arm"));
  EXPECT_EQ(loose.path(), "Base/Arm/Loose");
  expectNear(loose.transform().position(), {3, 1, 4});
  expectNear(loose.transform().forward(), forward);

  // A null parent makes the object a root again, where the local and world place are the same.
  // That is why localPosition can be compared with the scene's own numbers.
  loose.setParent(nullptr);
  EXPECT_EQ(loose.path(), "Loose");
  expectNear(loose.transform().localPosition, {3, 1, 4});
  expectNear(loose.transform().forward(), forward);

  // With false the local values stay and the world place moves: (3, 1, 4) scaled by 2 is (6, 2,
  // 8), Base's turn makes it (8, 2, -6), and adding Base's place gives (18, 2, -6).
  loose.setParent(engine.resolvePath("Base"), false);
  expectNear(loose.transform().localPosition, {3, 1, 4});
  expectNear(loose.transform().position(), {10 + 2 * 4, 2, -2 * 3});
}

TEST_F(TransformTest, LookAtPointsForwardAtTheTarget) {
  // One root and one object under turned, scaled parents. Each target starts from the rotation the
  // last one left, so the result must depend on the target alone.
  for (const char* path : {"Loose", "Base/Arm/Hand"}) {
    for (glm::vec3 target : {glm::vec3(0, 0, 10), glm::vec3(5, 5, 5), glm::vec3(-3, 0, -4), glm::vec3(30, -2, 0)}) {
      SCOPED_TRACE(testing::Message() << path << " at " << target.x << " " << target.y << " " << target.z);
      Transform& tr = t(path);
      tr.lookAt(target);
      expectNear(tr.forward(), glm::normalize(target - tr.position()));
      // A level right axis alone would also pass for an upside-down object, so the sign of up is
      // checked too.
      EXPECT_NEAR(tr.right().y, 0, 1e-4) << "no roll";
      EXPECT_GT(tr.up().y, 0) << "upright";
    }
  }
}

TEST_F(TransformTest, LookAtStraightUpOrDownStillPointsAtTheTarget) {
  Transform& loose = t("Loose");
  // Looking along the world's up axis leaves no sideways direction from a cross product with up.
  // Normalizing that zero vector would give NaN, which the unit-length check below would catch.
  for (float dy : {10.0f, -10.0f, -3.0f}) {
    SCOPED_TRACE(dy);
    loose.lookAt(loose.position() + glm::vec3(0, dy, 0));
    expectNear(loose.forward(), {0, dy > 0 ? 1.0f : -1.0f, 0});
    EXPECT_NEAR(glm::length(loose.localRotation), 1, 1e-4);
  }
}

// The world matrix, the affine columns and a child's place are, to the last bit, what glm's
// general products of translate, turn and scale give, through chains that turn, scale (also
// mirrored) and only offset, so that positions stay the floats that drives and saves were made with.
TEST(TransformMatrices, AgreeWithTheGeneralProductsExactly) {
  Engine engine;
  auto err = engine.loadSceneFromText("Chain", R"({"objects": [
    {"name": "Root", "position": [3.3, 0.7, -12.9], "rotation": [0, 37, 0], "children": [
      {"name": "Offset", "position": [1.1, 0.25, 2.6], "children": [
        {"name": "Arm", "position": [-0.35, 1.9, 0.45], "rotation": [12, -71, 5], "scale": [1.5, -0.8, 1.2], "children": [
          {"name": "Flat", "position": [0.6, -0.2, 7.3], "scale": [0.7, 1.3, 2.1], "children": [
            {"name": "Hand", "position": [2.25, 0.125, -1.75], "rotation": [-33, 18, 91]}]}]}]}]},
    {"name": "Field", "position": [40.1, -0.3, 17.7], "children": [
      {"name": "Row", "position": [0.35, 0, -2.45], "children": [
        {"name": "Stretched", "position": [1.3, 0.6, 0.9], "scale": [3.1, 1, 0.4], "children": [
          {"name": "Sign", "position": [-0.7, 2.2, 0.15], "rotation": [0, -58, 4]}]}]}]}]})");
  ASSERT_FALSE(err) << *err;
  for (std::string_view chain : {"Root/Offset/Arm/Flat/Hand", "Field/Row/Stretched/Sign"}) {
    glm::mat4 want(1.0f);
    // Each turn takes a longer prefix of the path: "Root", then "Root/Offset", and so on. At the
    // last name find returns npos, for which substr gives the whole path, and the break at the end
    // stops the loop before npos + 1 is used.
    for (size_t end = chain.find('/');; end = chain.find('/', end + 1)) {
      const std::string path(chain.substr(0, end));
      SCOPED_TRACE(path);
      const Transform& tr = engine.resolvePath(path)->transform();
      // Must come before want takes in this object's own matrix: here want is still the parent's
      // world matrix, which is what places a child.
      const glm::vec3 place = glm::vec3(want * glm::vec4(tr.localPosition, 1.0f));
      const glm::mat4 local = glm::scale(
          glm::translate(glm::mat4(1.0f), tr.localPosition) * glm::mat4_cast(tr.localRotation), tr.localScale);
      want = want * local;
      const glm::mat4 world = tr.worldMatrix(), own = tr.localMatrix();
      glm::vec3 columns[4];
      worldAffine(tr, columns);
      for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k) {
          EXPECT_EQ(world[i][k], want[i][k]) << "world column " << i << " row " << k;
          EXPECT_EQ(own[i][k], local[i][k]) << "local column " << i << " row " << k;
          // The affine form has four columns of three floats, so the constant bottom row is
          // compared only for the full matrices.
          if (k < 3) EXPECT_EQ(columns[i][k], want[i][k]) << "affine column " << i << " row " << k;
        }
      for (int k = 0; k < 3; ++k) EXPECT_EQ(tr.position()[k], place[k]) << "place " << k;
      if (end == std::string_view::npos) break;
    }
  }
}

// Setting a world place under parents that only move leaves the local place, to the bit (signs of
// zero too), what the inverse of the parents' matrix times that place gives.
TEST(TransformMatrices, SetPositionUnderOffsetParentsKeepsTheInversesBits) {
  Engine engine;
  auto err = engine.loadSceneFromText("Chain", R"({"objects": [
    {"name": "Field", "children": [{"name": "Row", "children": [{"name": "Tile"}]}]}]})");
  ASSERT_FALSE(err) << *err;
  Transform& field = engine.resolvePath("Field")->transform();
  Transform& tile = engine.resolvePath("Field/Row/Tile")->transform();
  const Transform& row = engine.resolvePath("Field/Row")->transform();
  const float nz = -0.0f;
  struct Case {
    glm::vec3 field, row, world;
  };
  // The rows mix ordinary sums with signed zeros, a 1e-30 that is lost when added to 3, a 1e30
  // that cancels against -1e30, and a world x equal to the parent's own.
  const Case cases[] = {
      {{40.1f, -0.3f, 17.7f}, {0.35f, 0, -2.45f}, {12.5f, 0.02f, -49.0f}},
      {{0, 0, 0}, {0, 0, 0}, {0, nz, 3.0f}},
      {{0, nz, 0}, {nz, 0, 0}, {nz, 0, nz}},
      {{1e-30f, 1e30f, -7.0f}, {3.0f, -1e30f, 7.0f}, {1e-30f, 0, 0}},
      {{2.5f, 0, 0}, {0, 0, 0}, {2.5f, 1.0f, -1.0f}},
      {{0.1f, 0.2f, 0.3f}, {0.7f, 0.8f, 0.9f}, {1e-8f, -123456.7f, 0.8f}},
  };
  for (const Case& c : cases) {
    field.localPosition = c.field;
    engine.resolvePath("Field/Row")->transform().localPosition = c.row;
    // Computed after both parents have moved, so that row's world matrix already holds this case's
    // offsets.
    const glm::vec3 want = glm::vec3(glm::inverse(row.worldMatrix()) * glm::vec4(c.world, 1.0f));
    tile.setPosition(c.world);
    for (int k = 0; k < 3; ++k) {
      // Compared as bit patterns because 0.0f == -0.0f is true for floats and would hide a wrong
      // sign of zero.
      EXPECT_EQ(std::bit_cast<uint32_t>(tile.localPosition[k]), std::bit_cast<uint32_t>(want[k]))
          << "place " << k << " of " << c.world[k] << " under " << c.field[k] << " + " << c.row[k];
    }
  }
}

}  // namespace
}  // namespace wr
