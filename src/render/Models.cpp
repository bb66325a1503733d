#include "render/Models.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <string>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

namespace wr {

namespace {

using glm::vec3;
using glm::vec4;

// Own colours that the material does not tint.
const vec4 tyre{0.12f, 0.12f, 0.12f, 0.0f};
const vec4 metal{0.55f, 0.56f, 0.58f, 0.0f};
const vec4 glass{0.55f, 0.75f, 0.85f, 0.0f};
const vec4 skin{0.85f, 0.66f, 0.5f, 0.0f};
const vec4 dark{0.2f, 0.16f, 0.12f, 0.0f};
const vec4 paint{1.0f, 1.0f, 1.0f, 1.0f};     // the material's colour as it is
const vec4 shade{0.75f, 0.75f, 0.75f, 1.0f};  // the material, a little darker
const vec4 iron{0.22f, 0.22f, 0.24f, 0.0f};
const vec4 lamp{1.0f, 0.95f, 0.7f, 0.0f};
const vec4 trousers{0.42f, 0.32f, 0.22f, 0.0f};
const vec4 belt{0.3f, 0.2f, 0.1f, 0.0f};
const vec4 straw{0.9f, 0.78f, 0.45f, 0.0f};
const vec4 hatBand{0.45f, 0.2f, 0.12f, 0.0f};
const vec4 bark{0.38f, 0.26f, 0.16f, 0.0f};
const vec4 pink{0.9f, 0.62f, 0.6f, 0.0f};
const vec4 bone{0.92f, 0.88f, 0.75f, 0.0f};
const vec4 white{0.95f, 0.95f, 0.92f, 0.0f};
const vec4 windowDark{0.2f, 0.27f, 0.35f, 0.0f};
const vec4 roofRed{0.62f, 0.22f, 0.16f, 0.0f};
const vec4 roofGrey{0.32f, 0.32f, 0.35f, 0.0f};
const vec4 concrete{0.62f, 0.62f, 0.6f, 0.0f};
const vec4 steel{0.7f, 0.72f, 0.75f, 0.0f};

class Builder {
public:
  Model m;

  // A loose face may be seen from behind: a model with any is drawn two-sided.
  void tri(vec3 a, vec3 b, vec3 c, vec4 col) {
    m.twoSided = true;
    face(a, b, c, col);
  }
  void quad(vec3 a, vec3 b, vec3 c, vec3 d, vec4 col) {
    m.twoSided = true;
    face(a, b, c, col);
    face(a, c, d, col);
  }
  // Faces wound toward where they are seen from, as the solids below wind theirs.
  void outward(vec3 a, vec3 b, vec3 c, vec4 col) { face(a, b, c, col); }
  void outward(vec3 a, vec3 b, vec3 c, vec3 d, vec4 col) {
    face(a, b, c, col);
    face(a, c, d, col);
  }
  // A flake with no thickness, seen from either side: both windings.
  void flake(vec3 a, vec3 b, vec3 c, vec4 col) {
    face(a, b, c, col);
    face(a, c, b, col);
  }
  // Faces a box may leave out where something always covers them (software GL pays for
  // every triangle, seen or not).
  // A row of tiles leaves out its boxes' faces across Z (`noEnds`), inside the next tile, and
  // draws them apart (`endOnly`: just the one at +Z) where the row ends.
  static constexpr int noTop = 1, noBottom = 2, noEnds = 4, endOnly = 8;
  void box(vec3 center, vec3 size, vec4 col, int leaveOut = 0) {
    vec3 h = size * 0.5f;
    auto p = [&](float x, float y, float z) { return center + vec3(x * h.x, y * h.y, z * h.z); };
    const bool ends = !(leaveOut & noEnds), sides = !(leaveOut & endOnly);
    if (ends) outward(p(-1, -1, 1), p(1, -1, 1), p(1, 1, 1), p(-1, 1, 1), col);               // +z
    if (ends && sides) outward(p(1, -1, -1), p(-1, -1, -1), p(-1, 1, -1), p(1, 1, -1), col);  // -z
    if (!sides) return;
    outward(p(1, -1, 1), p(1, -1, -1), p(1, 1, -1), p(1, 1, 1), col);                                  // +x
    outward(p(-1, -1, -1), p(-1, -1, 1), p(-1, 1, 1), p(-1, 1, -1), col);                              // -x
    if (!(leaveOut & noTop)) outward(p(-1, 1, 1), p(1, 1, 1), p(1, 1, -1), p(-1, 1, -1), col);         // +y
    if (!(leaveOut & noBottom)) outward(p(-1, -1, -1), p(1, -1, -1), p(1, -1, 1), p(-1, -1, 1), col);  // -y
  }
  // A cylinder along X (wheels, tanks lying down) or along Y (posts, trunks).
  void cylinder(vec3 center, float radius, float length, bool alongY, vec4 col, int sides = 10) {
    auto at = [&](float a, float s) {
      float c = std::cos(a) * radius, n = std::sin(a) * radius;
      return alongY ? center + vec3(c, s * length * 0.5f, n) : center + vec3(s * length * 0.5f, c, n);
    };
    for (int i = 0; i < sides; ++i) {
      float a0 = glm::two_pi<float>() * i / sides, a1 = glm::two_pi<float>() * (i + 1) / sides;
      vec3 p0 = at(a0, -1), p1 = at(a1, -1), q0 = at(a0, 1), q1 = at(a1, 1);
      vec3 lo = alongY ? center - vec3(0, length * 0.5f, 0) : center - vec3(length * 0.5f, 0, 0);
      vec3 hi = alongY ? center + vec3(0, length * 0.5f, 0) : center + vec3(length * 0.5f, 0, 0);
      if (alongY) {
        outward(p0, q0, q1, p1, col);
        outward(hi, q1, q0, col);
        outward(lo, p0, p1, col);
      } else {
        outward(p0, p1, q1, q0, col);
        outward(hi, q0, q1, col);
        outward(lo, p1, p0, col);
      }
    }
  }
  void cone(vec3 base, float radius, float height, vec4 col, int sides = 8) {
    vec3 tip = base + vec3(0, height, 0);
    for (int i = 0; i < sides; ++i) {
      float a0 = glm::two_pi<float>() * i / sides, a1 = glm::two_pi<float>() * (i + 1) / sides;
      vec3 p0 = base + vec3(std::cos(a0), 0, std::sin(a0)) * radius;
      vec3 p1 = base + vec3(std::cos(a1), 0, std::sin(a1)) * radius;
      outward(p0, tip, p1, col);
      outward(base, p0, p1, col);
    }
  }
  void wheels(float x, float y, float z, float r, float w) {
    m.wheels.push_back({{x, y, z}, r, w});
    m.wheels.push_back({{-x, y, z}, r, w});
  }
  size_t mark() const { return m.vertices.size(); }
  // Moves and turns what was built since `from`: slanted parts are upright shapes placed.
  void place(size_t from, const glm::mat4& t) {
    glm::mat3 turn(t);
    for (size_t i = from; i < m.vertices.size(); ++i) {
      m.vertices[i].position = vec3(t * vec4(m.vertices[i].position, 1));
      m.vertices[i].normal = glm::normalize(turn * m.vertices[i].normal);
    }
  }
  // A box turned about its centre by yaw (Y), then pitch (X, front down), then roll (Z), in degrees.
  void tiltedBox(vec3 center, vec3 size, vec3 degrees, vec4 col) {
    size_t from = mark();
    box({0, 0, 0}, size, col);
    glm::mat4 t = glm::translate(glm::mat4(1), center);
    t = glm::rotate(t, glm::radians(degrees.y), {0, 1, 0});
    t = glm::rotate(t, glm::radians(degrees.x), {1, 0, 0});
    t = glm::rotate(t, glm::radians(degrees.z), {0, 0, 1});
    place(from, t);
  }
  // A square bar from a to b: struts, drawbars, tails, necks.
  void beam(vec3 a, vec3 b, float thick, vec4 col) {
    float length = glm::distance(a, b);
    if (length <= 0) return;
    vec3 d = (b - a) / length;
    size_t from = mark();
    box({0, 0, -length * 0.5f}, {thick, thick, length}, col);
    place(from, glm::inverse(glm::lookAt(a, b, std::abs(d.y) > 0.99f ? vec3(1, 0, 0) : vec3(0, 1, 0))));
  }
  // A pitched roof from eaves at `base.y`: `span` across the slopes, `length` along the ridge.
  void roof(vec3 base, float span, float length, float height, bool ridgeAlongX, vec4 col, vec4 gable) {
    auto p = [&](float across, float up, float along) {
      return base + (ridgeAlongX ? vec3(along, up, across) : vec3(across, up, along));
    };
    float s = span * 0.5f, l = length * 0.5f;
    quad(p(-s, 0, -l), p(-s, 0, l), p(0, height, l), p(0, height, -l), col);
    quad(p(s, 0, l), p(s, 0, -l), p(0, height, -l), p(0, height, l), col);
    float g = s * 0.93f, gl = l * 0.97f;  // the gable wall sits under the overhang
    tri(p(-g, 0, gl), p(g, 0, gl), p(0, height * 0.93f, gl), gable);
    tri(p(g, 0, -gl), p(-g, 0, -gl), p(0, height * 0.93f, -gl), gable);
  }
  // A faceted ball (twenty faces): tree crowns and bushes.
  void blob(vec3 center, vec3 radii, vec4 col) {
    const float t = 1.618034f;
    const vec3 v[12] = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                        {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    const int f[20][3] = {{0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                          {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                          {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    auto at = [&](int i) { return center + glm::normalize(v[i]) * radii; };
    for (auto& corners : f) outward(at(corners[0]), at(corners[1]), at(corners[2]), col);
  }
  void leg(vec3 hip, float length, float width, float phase, vec4 col) {
    m.legs.push_back({hip, length, width, phase, col});
  }
  // Four legs under a body, diagonal pairs in step, as cattle and horses walk.
  void legs4(float x, float zFront, float zRear, float hipY, float length, float width, vec4 col) {
    const float pi = glm::pi<float>();
    leg({x, hipY, zFront}, length, width, 0, col);
    leg({-x, hipY, zRear}, length, width, 0, col);
    leg({-x, hipY, zFront}, length, width, pi, col);
    leg({x, hipY, zRear}, length, width, pi, col);
  }
  // Head, shirt and straw hat of a person whose hips are at `hipY`, facing +Z.
  void upperBody(float hipY) {
    box({0, hipY + 0.3f, 0}, {0.44f, 0.6f, 0.26f}, paint);  // shirt
    box({0, hipY + 0.03f, 0}, {0.45f, 0.07f, 0.27f}, belt);
    box({0, hipY + 0.63f, 0}, {0.14f, 0.08f, 0.14f}, skin);  // neck
    box({0, hipY + 0.78f, 0}, {0.25f, 0.26f, 0.25f}, skin);  // head
    for (float x : {-0.06f, 0.06f}) box({x, hipY + 0.8f, 0.126f}, {0.04f, 0.04f, 0.01f}, dark);
    cylinder({0, hipY + 0.92f, 0}, 0.27f, 0.03f, true, straw, 10);  // brim
    cylinder({0, hipY + 0.99f, 0}, 0.15f, 0.14f, true, straw, 8);   // crown
    box({0, hipY + 0.945f, 0}, {0.31f, 0.03f, 0.31f}, hatBand);
  }

private:
  void face(vec3 a, vec3 b, vec3 c, vec4 col) {
    vec3 n = glm::cross(b - a, c - a);
    n = glm::length(n) > 0 ? glm::normalize(n) : vec3(0, 1, 0);
    m.vertices.push_back({a, n, col});
    m.vertices.push_back({b, n, col});
    m.vertices.push_back({c, n, col});
  }
};

Model unitBox() {
  Builder b;
  b.box({0, 0, 0}, {1, 1, 1}, paint);
  b.m.fitsCollider = true;
  return b.m;
}

// Field tiles sit 3 m by 1 m apart but their colliders are smaller; drawn to the spacing (in
// the unit box that is stretched over the collider) the worked land has no gaps.
constexpr float fieldX = 0.63f, fieldZ = 0.56f;
// Own soil colours: the material tints the crop, not the earth it grows in.
const vec4 soil{0.30f, 0.21f, 0.13f, 0.0f};
const vec4 wetSoil{0.17f, 0.12f, 0.08f, 0.0f};
const vec4 stubble{0.62f, 0.53f, 0.32f, 0.0f};
const vec4 seed{0.78f, 0.70f, 0.48f, 0.0f};

Model fieldModel(const std::function<void(Builder&)>& build, bool castsShadow = true) {
  Builder b;
  build(b);
  b.m.fitsCollider = true;
  b.m.castsShadow = castsShadow;
  return b.m;
}

// A flat slab of the tile's full extent, from the bottom of the unit box to `top`; it lies on
// the ground, so it has no underside.
void slab(Builder& b, float top, vec4 col, int leaveOut = 0) {
  b.box({0, (top - 0.5f) / 2, 0}, {2 * fieldX, top + 0.5f, 2 * fieldZ}, col, Builder::noBottom | leaveOut);
}

// Ridges along Z, the way the tractor drives, so the furrows of a column of tiles run on
// unbroken; faceted, so the sun picks out every other slope. Seen only from above.
void furrows(Builder& b, int count, float base, float top, vec4 col) {
  float w = 2 * fieldX / float(count);
  for (int i = 0; i < count; ++i) {
    float x0 = -fieldX + w * float(i), x1 = x0 + w, xm = x0 + w / 2;
    vec3 a{x0, base, -fieldZ}, c{xm, top, -fieldZ}, d{x1, base, -fieldZ};
    vec3 a2{x0, base, fieldZ}, c2{xm, top, fieldZ}, d2{x1, base, fieldZ};
    b.outward(a, a2, c2, c, col);
    b.outward(c, c2, d2, d, col);
    b.outward(a, c, d, col);
    b.outward(d2, c2, a2, col);
  }
}

// Rows of green shoots along Z, in the material's colour, on soil of their own.
void shoots(Builder& b, vec4 ground, float height) {
  slab(b, -0.42f, ground);
  for (float x : {-0.42f, 0.0f, 0.42f})
    for (float z : {-0.42f, -0.14f, 0.14f, 0.42f}) b.cone({x, -0.42f, z}, 0.09f, height, paint, 4);
}

// Rows of a crop on its soil: stalks in a shade of the material, a band of ears in the
// material on top. Built top down (the ears, the stalks under them, then the soil), so that
// within a tile what is hidden fails the depth test before it is shaded.
// `ends`: Builder::noEnds for the tile inside a row, Builder::endOnly for the row's end.
void cropRows(Builder& b, float width, float stalkTop, float top, vec4 stalk, int ends) {
  const float rows[] = {-0.47f, -0.157f, 0.157f, 0.47f};
  // Nothing sees under the ears; they hide the stalks' tops, and the soil their feet.
  for (float x : rows)
    b.box({x, (stalkTop + top) / 2, 0}, {width, top - stalkTop, 2 * fieldZ}, paint, Builder::noBottom | ends);
  for (float x : rows)
    b.box({x, (stalkTop - 0.45f) / 2, 0}, {width * 0.75f, stalkTop + 0.45f, 2 * fieldZ}, stalk,
          Builder::noTop | Builder::noBottom | ends);
  slab(b, -0.45f, soil, ends);
}

// The same rows seen from afar: the ears over a block of stalks, whose top shows between the
// rows where the soil would (too deep down to matter at that distance). The block keeps its
// ends: they show between the stalks of a near tile next to it.
void distantCropRows(Builder& b, float width, float stalkTop, float top, vec4 stalk, int ends) {
  const float rows[] = {-0.47f, -0.157f, 0.157f, 0.47f};
  for (float x : rows)
    b.box({x, (stalkTop + top) / 2, 0}, {width, top - stalkTop, 2 * fieldZ}, paint, Builder::noBottom | ends);
  if (ends != Builder::endOnly) slab(b, stalkTop, stalk);
}

// A crop whose tiles stand in rows along Z: the tile without its ends, and the ends apart.
Model cropTile(void (*rows)(Builder&, float, float, float, vec4, int), bool end) {
  Model m =
      fieldModel([&](Builder& b) { rows(b, 0.28f, 0.5f, 0.92f, shade, end ? Builder::endOnly : Builder::noEnds); });
  m.sways = true;
  // Its rows would only shade each other; what stands over the field still shades it.
  m.castsShadow = false;
  return m;
}

// What a harvested wheat tile leaves: short straw rows on its soil, in rows of tiles as the wheat.
Model stubbleRows(int ends) {
  Builder b;
  for (float x : {-0.47f, -0.157f, 0.157f, 0.47f})
    b.box({x, -0.41f, 0}, {0.24f, 0.08f, 2 * fieldZ}, stubble, Builder::noBottom | ends);
  slab(b, -0.45f, soil, ends);  // after the straw that stands on it: see cropRows
  b.m.castsShadow = false;
  return b.m;
}

// Vehicles sit with their centre 0.55 m up, as their colliders do.
constexpr float floor_ = -0.55f;
// Carts rest a little lower on their colliders, and their animals stand on the same ground.
constexpr float cartFloor = -0.52f;

// Standing, feet at the origin: legs and arms swing while the person walks.
Model person() {
  Builder b;
  const float pi = glm::pi<float>();
  b.box({0, 0.9f, 0}, {0.4f, 0.16f, 0.25f}, trousers);
  for (float s : {-1.0f, 1.0f}) {
    b.leg({s * 0.11f, 0.88f, 0}, 0.86f, 0.17f, s < 0 ? 0 : pi, trousers);
    b.leg({s * 0.29f, 1.42f, 0}, 0.62f, 0.12f, s < 0 ? pi : 0, paint);  // arms against the legs
  }
  b.upperBody(0.9f);
  return b.m;
}

const std::map<std::string, std::function<Model()>, std::less<>>& makers() {
  // clang-format off
  static const std::map<std::string, std::function<Model()>, std::less<>> all = {
      {"cube", unitBox},
      {"ground", [] {
         Model m = unitBox();
         m.grassy = true;
         m.castsShadow = false;
         return m;
       }},
      // Pads and other flat tiles: the plain slab of their collider.
      {"tile", [] { return fieldModel([](Builder& b) { b.box({0, 0, 0}, {1, 1, 1}, paint); }, false); }},
      // Unworked field: level, in the material's colour, over the whole spacing.
      {"tile:Furrow", [] { return fieldModel([](Builder& b) { slab(b, 0.5f, paint); }, false); }},
      // Plowed: furrows in the material's soil colour.
      {"tile:Plowed", [] { return fieldModel([](Builder& b) { furrows(b, 5, -0.5f, 0.5f, paint); }, false); }},
      // Sown: the furrows greened by the material, a seed showing on each ridge every so often.
      {"tile:Seeded", [] {
         return fieldModel([](Builder& b) {
           furrows(b, 5, -0.5f, 0.5f, paint);
           for (int i = 0; i < 5; ++i)
             for (float z : {-0.35f, 0.05f, 0.4f}) {
               float x = -fieldX + 2 * fieldX * (float(i) + 0.5f) / 5 + (z > 0 ? 0.03f : -0.03f);
               b.flake({x - 0.04f, 0.52f, z - 0.06f}, {x, 0.62f, z + 0.06f}, {x + 0.04f, 0.52f, z - 0.06f}, seed);
             }
         }, false);
       }},
      {"fence", [] {
         Builder b;
         b.box({0, 0.25f, 0}, {1, 0.12f, 0.6f}, paint);
         b.box({0, -0.15f, 0}, {1, 0.12f, 0.6f}, paint);
         b.m.fitsCollider = true;
         b.m.postEvery = 3;
         return b.m;
       }},
      {"fencepost", [] {
         Builder b;
         b.box({0, 0, 0}, {1, 1, 1}, shade);
         return b.m;
       }},
      {"wheel", [] {
         // A unit tyre along X with a cross on its sides, so that its turning shows.
         Builder b;
         b.cylinder({0, 0, 0}, 1, 1, false, tyre, 12);
         b.box({0, 0, 0}, {1.06f, 1.5f, 0.24f}, metal);
         b.box({0, 0, 0}, {1.06f, 0.24f, 1.5f}, metal);
         return b.m;
       }},
      {"heap", [] {
         // A pile of sand: a low faceted mound over the tile's width.
         return fieldModel([](Builder& b) {
           const int sides = 8;
           auto ring = [&](float r, float y, int i) {
             float a = glm::two_pi<float>() * float(i) / sides + 0.3f;
             return vec3(std::cos(a) * r * 0.5f, y, std::sin(a) * r * 0.42f);
           };
           for (int i = 0; i < sides; ++i) {
             vec3 p0 = ring(1.0f, -0.5f, i), p1 = ring(1.0f, -0.5f, i + 1);
             vec3 q0 = ring(0.62f, 0.1f, i), q1 = ring(0.62f, 0.1f, i + 1);
             b.quad(p0, q0, q1, p1, paint);
             b.tri(q0, {0, 0.5f, 0}, q1, shade);
           }
         });
       }},
      {"sprout", [] {
         return fieldModel([](Builder& b) { shoots(b, soil, 0.32f); });
       }},
      // Watered: the soil darkens and the shoots, grown by their tween, take the wet green.
      {"sprout:WetSoil", [] {
         return fieldModel([](Builder& b) { shoots(b, wetSoil, 0.32f); });
       }},
      {"wheat", [] {
         // Rows, not stalks: a field holds hundreds of these and software GL draws them all.
         Model m = cropTile(cropRows, false);
         m.ends = &model("wheat-end");
         m.distant = &model("wheat-far");
         m.distantFrom = 20;
         return m;
       }},
      {"wheat-end", [] {
         Model m = cropTile(cropRows, true);
         m.distant = &model("wheat-far-end");
         m.distantFrom = 20;
         return m;
       }},
      {"wheat-far", [] {
         Model m = cropTile(distantCropRows, false);
         m.ends = &model("wheat-far-end");
         return m;
       }},
      {"wheat-far-end", [] { return cropTile(distantCropRows, true); }},
      {"stubble", [] {
         Model m = stubbleRows(Builder::noEnds);
         m.ends = &model("stubble-end");
         return m;
       }},
      {"stubble-end", [] { return stubbleRows(Builder::endOnly); }},
      {"tractor", [] {
         Builder b;
         const float f = floor_;
         b.box({0, f + 0.55f, 0.35f}, {0.6f, 0.3f, 2.9f}, iron);             // chassis
         b.box({0, f + 1.0f, 0.9f}, {0.95f, 0.62f, 1.6f}, paint);            // hood
         b.box({0, f + 1.32f, 0.9f}, {0.7f, 0.03f, 1.4f}, shade);
         b.box({0, f + 0.97f, 1.71f}, {0.8f, 0.5f, 0.04f}, iron);            // grille
         for (float y : {0.82f, 0.97f, 1.12f}) b.box({0, f + y, 1.735f}, {0.7f, 0.04f, 0.02f}, metal);
         for (float x : {-0.33f, 0.33f}) b.box({x, f + 1.18f, 1.72f}, {0.16f, 0.1f, 0.04f}, lamp);
         b.box({0, f + 0.55f, 1.78f}, {1.0f, 0.28f, 0.12f}, iron);           // front weight
         b.box({0, f + 0.42f, 1.25f}, {1.2f, 0.12f, 0.14f}, iron);           // front axle
         b.box({0, f + 0.84f, -0.8f}, {1.2f, 0.08f, 1.55f}, iron);           // cab floor
         for (float s : {-1.0f, 1.0f}) {
           b.box({s * 0.87f, f + 1.62f, -0.8f}, {0.55f, 0.07f, 1.6f}, paint);  // fender
           b.box({s * 0.6f, f + 1.2f, -0.8f}, {0.05f, 0.75f, 1.5f}, paint);    // cab side below the fender
           for (float z : {-1.55f, -0.08f}) b.box({s * 0.6f, f + 1.66f, z}, {0.08f, 1.58f, 0.08f}, shade);  // pillars
         }
         b.box({0, f + 2.5f, -0.8f}, {1.35f, 0.1f, 1.72f}, paint);          // roof
         b.box({0.45f, f + 2.59f, -1.4f}, {0.14f, 0.08f, 0.14f}, {1.0f, 0.55f, 0.1f, 0.0f});  // beacon
         b.box({0, f + 1.88f, -0.08f}, {1.12f, 1.1f, 0.03f}, glass);         // windscreen
         b.box({0, f + 1.36f, -0.14f}, {1.1f, 0.24f, 0.16f}, iron);          // dashboard
         b.box({0, f + 1.2f, -1.05f}, {0.5f, 0.12f, 0.45f}, dark);           // seat
         b.box({0, f + 1.5f, -1.3f}, {0.5f, 0.55f, 0.1f}, dark);
         b.beam({0, f + 1.3f, -0.2f}, {0, f + 1.6f, -0.52f}, 0.06f, iron);   // steering column
         {
           size_t from = b.mark();
           b.cylinder({0, 0, 0}, 0.2f, 0.04f, true, iron, 8);
           b.place(from, glm::rotate(glm::translate(glm::mat4(1), {0, f + 1.62f, -0.56f}), glm::radians(-35.0f), {1, 0, 0}));
         }
         b.cylinder({0.32f, f + 1.78f, 1.35f}, 0.055f, 0.95f, true, iron, 6);  // exhaust
         b.box({0.32f, f + 2.27f, 1.38f}, {0.13f, 0.04f, 0.16f}, iron);
         b.box({0, f + 0.55f, -1.72f}, {0.3f, 0.16f, 0.2f}, iron);          // hitch
         b.wheels(0.9f, f + 0.78f, -0.8f, 0.78f, 0.5f);
         b.wheels(0.68f, f + 0.42f, 1.25f, 0.42f, 0.28f);
         b.m.exhausts.push_back({0.32f, f + 2.3f, 1.38f});  // the top of the exhaust pipe
         return b.m;
       }},
      {"plow", [] {
         Builder b;
         const float f = floor_;
         b.box({0, f + 0.8f, 0.85f}, {0.6f, 0.5f, 0.12f}, paint);           // headstock
         b.beam({0, f + 1.02f, 0.85f}, {0, f + 1.2f, 1.05f}, 0.08f, iron);
         for (float x : {-0.28f, 0.28f}) b.beam({x, f + 0.6f, 0.85f}, {x, f + 0.55f, 1.05f}, 0.08f, iron);
         vec3 a{0.7f, f + 0.8f, 0.6f}, e{-0.9f, f + 0.8f, -1.0f};
         b.beam({0, f + 0.8f, 0.8f}, a, 0.16f, paint);
         b.beam(a, e, 0.18f, paint);                                         // main beam
         for (int i = 0; i < 4; ++i) {
           vec3 p = glm::mix(a, e, (float(i) + 0.4f) / 4.0f);
           b.box({p.x, f + 0.47f, p.z}, {0.1f, 0.62f, 0.1f}, paint);         // leg
           b.tiltedBox({p.x + 0.12f, f + 0.2f, p.z + 0.05f}, {0.5f, 0.3f, 0.05f}, {0, 40, -15}, metal);  // mouldboard
           b.tiltedBox({p.x - 0.04f, f + 0.06f, p.z + 0.2f}, {0.08f, 0.05f, 0.38f}, {0, 40, 0}, metal);  // share
         }
         b.m.wheels.push_back({{-1.05f, f + 0.28f, -1.15f}, 0.28f, 0.14f});  // depth wheel
         b.beam(e, {-1.05f, f + 0.5f, -1.15f}, 0.08f, iron);
         return b.m;
       }},
      {"seeder", [] {
         Builder b;
         const float f = floor_;
         b.box({0, f + 1.12f, -0.1f}, {2.4f, 0.55f, 0.75f}, paint);          // seed box
         b.box({0, f + 0.77f, -0.1f}, {2.1f, 0.16f, 0.42f}, shade);           // hopper bottom
         b.tiltedBox({0, f + 1.45f, -0.1f}, {2.5f, 0.07f, 0.86f}, {-6, 0, 0}, shade);  // lid
         for (float x : {-0.8f, 0.8f}) b.box({x, f + 1.0f, 0.28f}, {0.05f, 0.3f, 0.02f}, dark);  // gauges
         b.box({0, f + 0.6f, 0.32f}, {2.6f, 0.12f, 0.12f}, iron);             // frame
         for (float x : {-0.8f, 0.8f}) b.beam({x, f + 0.6f, 0.32f}, {0, f + 0.55f, 1.0f}, 0.09f, iron);
         for (float x = -1.05f; x < 1.1f; x += 0.3f) {
           b.box({x, f + 0.46f, -0.25f}, {0.05f, 0.42f, 0.05f}, metal);       // seed tube
           b.cylinder({x, f + 0.18f, -0.25f}, 0.18f, 0.03f, false, metal, 8);  // coulter disc
         }
         b.wheels(1.4f, f + 0.35f, -0.1f, 0.35f, 0.2f);
         return b.m;
       }},
      {"spreader", [] {
         // The sprayer: a tank on a frame and a wide boom of nozzles behind it.
         Builder b;
         const float f = floor_;
         const vec4 tank{0.93f, 0.93f, 0.88f, 0.0f};
         b.cylinder({0, f + 1.15f, -0.2f}, 0.55f, 1.4f, false, tank, 12);
         b.cylinder({0, f + 1.73f, -0.2f}, 0.12f, 0.1f, true, paint, 8);
         b.box({0, f + 0.56f, -0.2f}, {1.3f, 0.1f, 1.4f}, paint);
         for (float x : {-0.45f, 0.45f}) b.box({x, f + 0.66f, -0.2f}, {0.08f, 0.12f, 1.2f}, paint);
         for (float x : {-0.5f, 0.5f}) b.beam({x, f + 0.56f, 0.5f}, {0, f + 0.55f, 1.0f}, 0.08f, iron);
         b.box({0, f + 0.8f, -0.7f}, {0.12f, 0.12f, 0.6f}, paint);            // boom mast
         b.box({0, f + 0.8f, -1.05f}, {5.2f, 0.1f, 0.1f}, paint);             // boom
         b.box({0, f + 1.12f, -1.05f}, {3.0f, 0.06f, 0.06f}, paint);
         for (float s : {-1.0f, 1.0f}) {
           b.beam({s * 1.5f, f + 1.12f, -1.05f}, {s * 2.6f, f + 0.8f, -1.05f}, 0.06f, paint);
           b.beam({s * 0.6f, f + 0.8f, -1.05f}, {s * 0.6f, f + 1.12f, -1.05f}, 0.06f, paint);
           b.beam({s * 0.6f, f + 0.8f, -1.05f}, {s * 1.5f, f + 1.12f, -1.05f}, 0.05f, paint);
         }
         for (float x = -2.5f; x < 2.6f; x += 0.5f) b.box({x, f + 0.68f, -1.05f}, {0.05f, 0.16f, 0.05f}, dark);
         b.wheels(0.85f, f + 0.42f, -0.2f, 0.42f, 0.2f);
         return b.m;
       }},
      {"watertank", [] {
         Builder b;
         const float f = floor_;
         const vec4 water{0.22f, 0.45f, 0.75f, 0.0f};
         size_t from = b.mark();
         b.cylinder({0, 0, 0}, 0.62f, 2.1f, false, water, 12);
         for (float x : {-0.7f, 0.7f}) b.cylinder({x, 0, 0}, 0.64f, 0.08f, false, paint, 12);  // bands
         b.place(from, glm::rotate(glm::translate(glm::mat4(1), {0, f + 1.2f, -0.2f}), glm::half_pi<float>(), {0, 1, 0}));
         b.cylinder({0, f + 1.86f, -0.2f}, 0.17f, 0.1f, true, paint, 8);      // hatch
         for (float x : {-0.32f, 0.32f}) b.box({x, f + 0.6f, -0.2f}, {0.1f, 0.12f, 2.2f}, paint);  // frame
         for (float z : {-0.9f, 0.5f}) b.box({0, f + 0.6f, z}, {0.74f, 0.1f, 0.1f}, paint);
         for (float x : {-0.32f, 0.32f}) b.beam({x, f + 0.6f, 0.9f}, {0, f + 0.55f, 1.1f}, 0.08f, iron);
         b.box({0, f + 0.8f, -1.32f}, {0.12f, 0.12f, 0.14f}, metal);          // tap
         b.wheels(0.85f, f + 0.4f, -0.2f, 0.4f, 0.22f);
         return b.m;
       }},
      {"digger", [] {
         // A rotary tiller: blades on a rotor under a hood.
         Builder b;
         const float f = floor_;
         b.box({0, f + 0.62f, 0}, {2.4f, 0.08f, 0.7f}, paint);
         b.tiltedBox({0, f + 0.42f, -0.42f}, {2.4f, 0.42f, 0.05f}, {-20, 0, 0}, paint);
         b.box({0, f + 0.45f, 0.36f}, {2.4f, 0.3f, 0.05f}, paint);
         for (float x : {-1.22f, 1.22f}) b.box({x, f + 0.38f, 0}, {0.05f, 0.55f, 0.76f}, shade);
         b.cylinder({0, f + 0.28f, 0}, 0.09f, 2.3f, false, iron, 6);
         int i = 0;
         for (float x = -1.05f; x < 1.1f; x += 0.21f, ++i)
           b.tiltedBox({x, f + 0.14f, 0}, {0.04f, 0.3f, 0.08f}, {float(i % 2 ? 30 : -30), 0, 0}, metal);
         b.box({0, f + 0.8f, 0.15f}, {0.35f, 0.3f, 0.3f}, iron);             // gearbox
         b.beam({0, f + 0.8f, 0.3f}, {0, f + 0.6f, 1.0f}, 0.06f, metal);      // drive shaft
         for (float x : {-0.5f, 0.5f}) b.beam({x, f + 0.66f, 0.3f}, {0, f + 1.1f, 0.75f}, 0.08f, paint);
         return b.m;
       }},
      {"harvester", [] {
         // Trailed behind the tractor: header and reel in front, thresher and grain tank behind.
         Builder b;
         const float f = floor_;
         b.box({0, f + 0.12f, 0.05f}, {3.6f, 0.06f, 0.8f}, paint);           // header
         b.box({0, f + 0.45f, -0.32f}, {3.6f, 0.7f, 0.06f}, paint);
         b.box({0, f + 0.82f, -0.2f}, {3.6f, 0.06f, 0.3f}, paint);
         for (float s : {-1.0f, 1.0f}) {
           b.box({s * 1.8f, f + 0.35f, 0.05f}, {0.06f, 0.5f, 0.85f}, paint);
           b.tiltedBox({s * 1.8f, f + 0.2f, 0.6f}, {0.08f, 0.12f, 0.4f}, {20, 0, 0}, paint);  // divider
           b.beam({s * 1.75f, f + 0.85f, -0.3f}, {s * 1.7f, f + 0.85f, 0.3f}, 0.07f, shade);  // reel arm
         }
         b.box({0, f + 0.1f, 0.48f}, {3.6f, 0.04f, 0.08f}, metal);          // cutter bar
         b.cylinder({0, f + 0.32f, -0.1f}, 0.16f, 3.4f, false, metal, 8);   // auger
         b.cylinder({0, f + 0.85f, 0.3f}, 0.05f, 3.4f, false, iron, 6);     // reel shaft
         for (int i = 0; i < 5; ++i) {
           float a = glm::two_pi<float>() * float(i) / 5.0f;
           vec3 at{0, f + 0.85f + 0.32f * std::sin(a), 0.3f + 0.32f * std::cos(a)};
           b.box(at, {3.3f, 0.05f, 0.05f}, {0.85f, 0.2f, 0.12f, 0.0f});   // bat
           for (float x : {-1.6f, 1.6f}) b.beam({x, f + 0.85f, 0.3f}, {x, at.y, at.z}, 0.03f, iron);
         }
         b.tiltedBox({0, f + 0.72f, -0.62f}, {0.9f, 0.4f, 0.7f}, {-25, 0, 0}, shade);  // feeder
         b.box({0, f + 1.3f, -1.9f}, {1.7f, 1.3f, 1.9f}, paint);             // thresher
         b.box({0, f + 2.15f, -1.8f}, {1.5f, 0.4f, 1.4f}, shade);            // grain tank
         for (float s : {-1.0f, 1.0f}) b.box({s * 0.855f, f + 1.45f, -1.9f}, {0.02f, 0.45f, 1.0f}, dark);
         b.beam({0.9f, f + 0.9f, -2.6f}, {0.9f, f + 2.3f, -2.6f}, 0.16f, metal);   // unloading auger
         b.beam({0.9f, f + 2.3f, -2.6f}, {0.9f, f + 2.35f, -0.6f}, 0.16f, metal);
         b.box({0, f + 0.9f, -2.95f}, {1.2f, 0.35f, 0.2f}, iron);            // straw chopper
         b.beam({0, f + 1.35f, -0.95f}, {0, f + 1.35f, 0.7f}, 0.12f, iron);   // drawbar over the reel
         b.beam({0, f + 1.35f, 0.7f}, {0, f + 0.58f, 1.0f}, 0.12f, iron);
         b.wheels(1.02f, f + 0.55f, -1.9f, 0.55f, 0.3f);
         return b.m;
       }},
      {"trailer", [] {
         Builder b;
         const float f = cartFloor;
         b.box({0, 0.24f, 0}, {2.0f, 0.1f, 3.5f}, paint);                    // deck
         for (float x : {-0.5f, 0.5f}) b.box({x, 0.12f, 0}, {0.12f, 0.14f, 3.4f}, iron);
         for (float s : {-1.0f, 1.0f}) {
           b.box({s * 0.97f, 0.52f, 0}, {0.06f, 0.46f, 3.5f}, shade);
           b.box({s * 1.15f, f + 0.88f, 0}, {0.36f, 0.04f, 2.0f}, iron);    // mudguard
         }
         b.box({0, 0.6f, 1.72f}, {2.0f, 0.62f, 0.06f}, shade);
         b.box({0, 0.52f, -1.72f}, {2.0f, 0.46f, 0.06f}, shade);
         for (float x : {-0.5f, 0.5f}) b.beam({x, 0.12f, 1.6f}, {0, 0.1f, 2.6f}, 0.1f, metal);
         b.beam({0, 0.1f, 2.6f}, {0, 0.1f, 2.95f}, 0.1f, metal);
         b.wheels(1.15f, f + 0.4f, 0.5f, 0.4f, 0.26f);
         b.wheels(1.15f, f + 0.4f, -0.5f, 0.4f, 0.26f);
         return b.m;
       }},
      {"bullcart", [] {
         Builder b;
         const float f = cartFloor;
         b.box({0, 0.45f, -0.5f}, {1.8f, 0.1f, 2.6f}, paint);               // deck
         for (float s : {-1.0f, 1.0f}) {
           b.box({s * 0.88f, 0.72f, -0.5f}, {0.06f, 0.42f, 2.6f}, shade);
           for (float z : {-1.6f, -0.5f, 0.6f}) b.box({s * 0.92f, 0.7f, z}, {0.06f, 0.55f, 0.08f}, dark);
         }
         for (float z : {-1.78f, 0.77f}) b.box({0, 0.68f, z}, {1.8f, 0.36f, 0.06f}, shade);
         b.box({0, f + 0.7f, -0.5f}, {2.2f, 0.1f, 0.1f}, dark);              // axle
         b.beam({0, 0.4f, 0.6f}, {0, 0.02f, 3.4f}, 0.1f, shade);              // pole, under the beast
         b.box({0, 0.5f, 3.35f}, {0.06f, 1.0f, 0.06f}, dark);
         b.box({0, 1.04f, 3.35f}, {2.0f, 0.1f, 0.12f}, shade);                // yoke
         b.wheels(1.05f, f + 0.7f, -0.5f, 0.7f, 0.14f);
         return b.m;
       }},
      {"horsecart", [] {
         Builder b;
         const float f = cartFloor;
         b.box({0, 0.45f, -0.55f}, {1.5f, 0.1f, 2.3f}, paint);              // deck
         for (float s : {-1.0f, 1.0f}) b.box({s * 0.72f, 0.66f, -0.55f}, {0.06f, 0.32f, 2.3f}, shade);
         b.box({0, 0.66f, -1.68f}, {1.5f, 0.32f, 0.06f}, shade);
         b.box({0, 0.8f, 0.85f}, {1.3f, 0.08f, 0.4f}, shade);                // bench
         for (float x : {-0.55f, 0.55f}) b.box({x, 0.62f, 0.85f}, {0.08f, 0.3f, 0.3f}, dark);
         b.box({0, 0.45f, 1.25f}, {1.2f, 0.06f, 0.4f}, paint);               // footboard
         b.box({0, f + 0.6f, -0.6f}, {2.0f, 0.1f, 0.1f}, dark);              // axle
         for (float s : {-1.0f, 1.0f}) b.beam({s * 0.45f, 0.42f, 0.4f}, {s * 0.4f, 0.72f, 3.5f}, 0.08f, shade);  // shafts
         b.wheels(0.95f, f + 0.6f, -0.6f, 0.6f, 0.12f);
         return b.m;
       }},
      {"cow", [] {
         Builder b;
         b.legs4(0.28f, 0.6f, -0.62f, 0.12f, 0.72f, 0.17f, paint);
         b.box({0, 0.5f, 0}, {0.9f, 0.78f, 1.7f}, paint);
         b.box({0.455f, 0.55f, 0.2f}, {0.02f, 0.35f, 0.5f}, dark);          // patches
         b.box({-0.455f, 0.45f, -0.4f}, {0.02f, 0.4f, 0.45f}, dark);
         b.box({0.1f, 0.895f, -0.3f}, {0.45f, 0.02f, 0.5f}, dark);
         b.tiltedBox({0, 0.72f, 0.95f}, {0.4f, 0.45f, 0.4f}, {-30, 0, 0}, paint);   // neck
         b.box({0, 0.8f, 1.28f}, {0.4f, 0.42f, 0.5f}, paint);                // head
         b.box({0, 0.68f, 1.57f}, {0.34f, 0.26f, 0.14f}, pink);              // muzzle
         for (float s : {-1.0f, 1.0f}) {
           b.box({s * 0.27f, 0.92f, 1.2f}, {0.16f, 0.06f, 0.1f}, paint);   // ears
           b.tiltedBox({s * 0.15f, 1.06f, 1.2f}, {0.05f, 0.14f, 0.05f}, {0, 0, -s * 25}, bone);  // horns
           b.box({s * 0.12f, 0.88f, 1.535f}, {0.05f, 0.05f, 0.01f}, dark);  // eyes
         }
         b.beam({0, 0.82f, -0.85f}, {0, 0.25f, -0.95f}, 0.05f, paint);     // tail
         b.box({0, 0.22f, -0.95f}, {0.09f, 0.14f, 0.09f}, dark);
         b.box({0, 0.08f, -0.4f}, {0.3f, 0.12f, 0.3f}, pink);               // udder
         return b.m;
       }},
      {"bull", [] {
         Builder b;
         const vec4 hide{0.36f, 0.22f, 0.13f, 0.0f};
         b.legs4(0.3f, 0.62f, -0.64f, 0.12f, 0.72f, 0.2f, hide);
         b.box({0, 0.52f, 0}, {1.0f, 0.85f, 1.8f}, hide);
         b.box({0, 0.92f, 0.42f}, {0.8f, 0.3f, 0.6f}, hide);                 // hump
         b.tiltedBox({0, 0.74f, 1.0f}, {0.5f, 0.5f, 0.4f}, {-20, 0, 0}, hide);  // neck
         b.box({0, 0.78f, 1.32f}, {0.48f, 0.46f, 0.5f}, hide);               // head
         b.box({0, 0.66f, 1.62f}, {0.4f, 0.28f, 0.14f}, dark);               // muzzle
         b.cylinder({0, 0.6f, 1.7f}, 0.06f, 0.02f, false, metal, 6);           // nose ring
         for (float s : {-1.0f, 1.0f}) {
           b.tiltedBox({s * 0.36f, 0.98f, 1.3f}, {0.34f, 0.08f, 0.08f}, {0, s * 20, s * 25}, bone);  // horns
           b.tiltedBox({s * 0.56f, 1.12f, 1.36f}, {0.06f, 0.18f, 0.06f}, {0, 0, -s * 30}, bone);
           b.box({s * 0.29f, 0.85f, 1.12f}, {0.14f, 0.06f, 0.1f}, hide);    // ears
           b.box({s * 0.14f, 0.88f, 1.575f}, {0.05f, 0.05f, 0.01f}, dark);
         }
         b.beam({0, 0.85f, -0.9f}, {0, 0.25f, -1.0f}, 0.06f, hide);
         b.box({0, 0.22f, -1.0f}, {0.1f, 0.15f, 0.1f}, dark);
         return b.m;
       }},
      {"horse", [] {
         Builder b;
         const vec4 mane{0.15f, 0.1f, 0.07f, 0.0f};
         b.legs4(0.2f, 0.6f, -0.6f, 0.72f, 1.02f, 0.14f, paint);
         b.box({0, 1.0f, 0}, {0.6f, 0.62f, 1.55f}, paint);
         b.beam({0, 1.1f, 0.6f}, {0, 1.78f, 1.0f}, 0.32f, paint);            // neck
         b.beam({0, 1.32f, 0.62f}, {0, 1.92f, 0.98f}, 0.1f, mane);
         b.tiltedBox({0, 1.78f, 1.22f}, {0.26f, 0.28f, 0.62f}, {40, 0, 0}, paint);  // head
         b.tiltedBox({0, 1.6f, 1.42f}, {0.24f, 0.2f, 0.2f}, {40, 0, 0}, mane);       // muzzle
         for (float s : {-1.0f, 1.0f}) {
           b.box({s * 0.08f, 2.0f, 1.04f}, {0.06f, 0.14f, 0.06f}, paint);  // ears
           b.box({s * 0.135f, 1.85f, 1.2f}, {0.01f, 0.05f, 0.05f}, mane);  // eyes
         }
         b.beam({0, 1.25f, -0.77f}, {0, 0.55f, -0.98f}, 0.1f, mane);       // tail
         return b.m;
       }},
      {"person", person},
      {"farmer", person},
      {"driver", [] {
         // Seated, hips at the origin, hands on a wheel ahead: the tractor's driver.
         Builder b;
         b.box({0, 0.1f, 0.18f}, {0.38f, 0.18f, 0.5f}, trousers);
         for (float s : {-1.0f, 1.0f}) {
           b.box({s * 0.1f, -0.12f, 0.42f}, {0.14f, 0.38f, 0.14f}, trousers);
           b.box({s * 0.1f, -0.33f, 0.48f}, {0.15f, 0.08f, 0.26f}, dark);
           b.beam({s * 0.26f, 0.55f, 0}, {s * 0.18f, 0.38f, 0.36f}, 0.11f, paint);  // arms
           b.box({s * 0.17f, 0.37f, 0.4f}, {0.09f, 0.09f, 0.09f}, skin);
         }
         b.upperBody(0.05f);
         return b.m;
       }},
      {"leg", [] {
         // A unit leg hanging from its hip at the origin, with a dark hoof or boot.
         Builder b;
         b.box({0, -0.45f, 0}, {1, 0.9f, 1}, paint);
         b.box({0, -0.95f, 0.05f}, {1.1f, 0.1f, 1.2f}, dark);
         return b.m;
       }},
      {"warehouse", [] {
         Builder b;
         b.box({0, 0.15f, 0}, {14.2f, 0.3f, 8.2f}, concrete);
         b.box({0, 2.6f, 0}, {14, 4.8f, 8}, steel);
         for (float x = -6.0f; x < 6.5f; x += 2.0f)
           for (float z : {-4.03f, 4.03f}) b.box({x, 2.6f, z}, {0.12f, 4.8f, 0.06f}, paint);  // ribs
         b.roof({0, 5.0f, 0}, 8.8f, 14.6f, 1.6f, true, roofRed, steel);
         for (float x : {-3.2f, 3.2f}) {
           b.box({x, 1.9f, 4.03f}, {3.2f, 3.6f, 0.06f}, roofGrey);           // roll-up doors
           for (float y : {0.8f, 1.6f, 2.4f, 3.2f}) b.box({x, y, 4.07f}, {3.1f, 0.05f, 0.02f}, steel);
         }
         b.box({0, 1.2f, 4.03f}, {1.0f, 2.1f, 0.06f}, windowDark);            // office door
         b.box({0, 4.3f, 4.06f}, {4.6f, 0.8f, 0.08f}, {0.95f, 0.75f, 0.15f, 0.0f});  // sign
         b.box({0, 0.3f, 5.0f}, {10, 0.6f, 2.0f}, concrete);                   // loading dock
         for (float x : {-6.5f, 6.5f}) b.box({x, 4.6f, 4.2f}, {0.3f, 0.2f, 0.3f}, lamp);
         return b.m;
       }},
      {"city", [] {
         // A town block: rows of buildings with window bands, facing the road on -Z.
         Builder b;
         const float h[] = {12, 20, 8, 16, 26, 10};
         const vec4 walls[] = {paint, {0.7f, 0.38f, 0.3f, 0.0f}, {0.9f, 0.85f, 0.7f, 0.0f},
                               {0.6f, 0.66f, 0.72f, 0.0f}, paint, {0.78f, 0.55f, 0.4f, 0.0f}};
         for (int i = 0; i < 6; ++i) {
           vec3 c{(i % 3 - 1) * 9.0f, 0, (i / 3 - 0.5f) * 9.0f};
           b.box({c.x, h[i] / 2, c.z}, {7, h[i], 7}, walls[i]);
           b.box({c.x, h[i] + 0.2f, c.z}, {7.3f, 0.4f, 7.3f}, shade);        // parapet
           b.box({c.x + 1.5f, h[i] + 0.8f, c.z + 1}, {1.6f, 0.9f, 1.2f}, metal);  // roof plant
           for (float y = 3.5f; y < h[i] - 1; y += 3) {
             b.box({c.x, y, c.z - 3.52f}, {6.0f, 1.3f, 0.05f}, windowDark);
             for (float s : {-1.0f, 1.0f}) b.box({c.x + s * 3.52f, y, c.z}, {0.05f, 1.3f, 6.0f}, windowDark);
           }
           if (i < 3) {
             b.box({c.x, 1.3f, c.z - 3.52f}, {4.5f, 2.2f, 0.05f}, windowDark);  // shop front
             b.tiltedBox({c.x, 2.7f, c.z - 3.95f}, {5.0f, 0.06f, 1.0f}, {-15, 0, 0}, i == 1 ? roofRed : vec4{0.2f, 0.45f, 0.3f, 0.0f});
           }
         }
         b.box({0, 0.01f, -10.5f}, {34, 0.02f, 5}, roofGrey);                  // road
         b.box({0, 0.06f, -7.2f}, {30, 0.12f, 1.6f}, concrete);                // pavement
         for (float x = -14.0f; x < 15.0f; x += 4.0f) b.box({x, 0.025f, -10.5f}, {1.8f, 0.01f, 0.15f}, white);
         return b.m;
       }},
      {"house", [] {
         // The farmhouse, door on +Z.
         Builder b;
         b.box({0, 0.2f, 0}, {7.2f, 0.4f, 6.2f}, concrete);
         b.box({0, 1.7f, 0}, {7, 2.8f, 6}, paint);
         b.roof({0, 3.1f, 0}, 6.8f, 7.8f, 2.3f, true, roofRed, paint);
         b.box({2.0f, 4.2f, -0.8f}, {0.6f, 1.8f, 0.6f}, {0.6f, 0.3f, 0.22f, 0.0f});   // chimney
         b.box({0.8f, 1.4f, 3.02f}, {1.0f, 2.0f, 0.05f}, {0.45f, 0.28f, 0.15f, 0.0f});  // door
         b.tiltedBox({0.8f, 2.75f, 3.45f}, {2.0f, 0.08f, 1.0f}, {-15, 0, 0}, roofRed);  // porch roof
         for (float x : {-0.1f, 1.7f}) b.box({x, 1.5f, 3.85f}, {0.1f, 2.4f, 0.1f}, white);
         for (float x : {-2.2f, 2.5f}) {
           b.box({x, 1.9f, 3.02f}, {1.3f, 1.1f, 0.04f}, white);
           b.box({x, 1.9f, 3.04f}, {1.1f, 0.9f, 0.04f}, windowDark);
         }
         for (float s : {-1.0f, 1.0f})
           for (float z : {-1.5f, 1.5f}) {
             b.box({s * 3.52f, 1.9f, z}, {0.04f, 1.1f, 1.3f}, white);
             b.box({s * 3.54f, 1.9f, z}, {0.04f, 0.9f, 1.1f}, windowDark);
           }
         return b.m;
       }},
      {"barn", [] {
         // A red barn with a gambrel roof, big doors on +Z.
         Builder b;
         b.box({0, 2.5f, 0}, {10, 5, 14}, paint);
         auto side = [&](float s) {
           b.quad({s * 5.3f, 4.9f, -7.2f}, {s * 5.3f, 4.9f, 7.2f}, {s * 3.2f, 7.2f, 7.2f}, {s * 3.2f, 7.2f, -7.2f}, roofGrey);
           b.quad({s * 3.2f, 7.2f, -7.2f}, {s * 3.2f, 7.2f, 7.2f}, {0, 8.3f, 7.2f}, {0, 8.3f, -7.2f}, roofGrey);
         };
         side(-1);
         side(1);
         for (float z : {-7.0f, 7.0f}) {
           b.quad({-5, 5, z}, {5, 5, z}, {3.1f, 7.1f, z}, {-3.1f, 7.1f, z}, paint);
           b.tri({-3.1f, 7.1f, z}, {3.1f, 7.1f, z}, {0, 8.2f, z}, paint);
         }
         b.box({0, 2.1f, 7.02f}, {4.4f, 4.2f, 0.05f}, {0.5f, 0.13f, 0.1f, 0.0f});  // doors
         for (float x : {-2.2f, 0.0f, 2.2f}) b.box({x, 2.1f, 7.06f}, {0.18f, 4.2f, 0.04f}, white);
         b.box({0, 4.2f, 7.06f}, {4.6f, 0.18f, 0.04f}, white);
         for (float s : {-1.0f, 1.0f})
           for (float x : {-1.1f, 1.1f})
             b.tiltedBox({x, 2.1f, 7.07f}, {0.14f, 4.6f, 0.03f}, {0, 0, s * 27}, white);
         b.box({0, 6.1f, 7.02f}, {1.6f, 1.4f, 0.05f}, white);                // loft door
         b.box({0, 6.1f, 7.05f}, {1.3f, 1.1f, 0.04f}, {0.35f, 0.12f, 0.08f, 0.0f});
         for (float s : {-1.0f, 1.0f})
           for (float z : {-4.0f, 0.0f, 4.0f}) {
             b.box({s * 5.02f, 2.6f, z}, {0.04f, 1.2f, 1.2f}, white);
             b.box({s * 5.04f, 2.6f, z}, {0.04f, 1.0f, 1.0f}, windowDark);
           }
         return b.m;
       }},
      {"silo", [] {
         Builder b;
         b.cylinder({0, 4.5f, 0}, 2.0f, 9.0f, true, steel, 12);
         for (float y : {1.5f, 3.5f, 5.5f, 7.5f}) b.cylinder({0, y, 0}, 2.04f, 0.18f, true, paint, 12);
         b.cone({0, 9.0f, 0}, 2.1f, 1.6f, paint, 12);
         b.box({0, 4.7f, 2.05f}, {0.5f, 9.2f, 0.06f}, iron);                   // ladder
         return b.m;
       }},
      {"shop", [] {
         // The market: a shop at the back, stalls with striped awnings in front (-Z).
         Builder b;
         b.box({0, 2.0f, 2.0f}, {19, 4.0f, 2.2f}, {0.88f, 0.82f, 0.68f, 0.0f});
         b.box({0, 4.1f, 2.0f}, {19.4f, 0.3f, 2.5f}, shade);
         b.box({0, 3.4f, 0.88f}, {8, 0.8f, 0.06f}, {0.2f, 0.45f, 0.3f, 0.0f});  // sign
         for (float x : {-6.5f, 0.0f, 6.5f}) b.box({x, 1.2f, 0.88f}, {2.0f, 2.2f, 0.05f}, windowDark);
         const vec4 fruit[] = {{0.85f, 0.15f, 0.1f, 0.0f}, {0.3f, 0.6f, 0.2f, 0.0f}, {0.95f, 0.55f, 0.1f, 0.0f}, straw};
         for (int i = 0; i < 4; ++i) {
           float x = -7.2f + 4.8f * float(i);
           b.box({x, 0.5f, -1.8f}, {3.8f, 1.0f, 1.2f}, paint);              // counter
           for (float dx : {-1.1f, 0.0f, 1.1f}) b.box({x + dx, 1.12f, -1.8f}, {0.9f, 0.24f, 0.8f}, fruit[(i + int(dx + 1.5f)) % 4]);
           for (float dx : {-1.9f, 1.9f})
             for (float z : {-2.4f, -0.6f}) b.box({x + dx, 1.2f, z}, {0.1f, 2.4f, 0.1f}, dark);
           for (int s = 0; s < 4; ++s)
             b.tiltedBox({x - 1.5f + float(s), 2.5f, -1.5f}, {1.0f, 0.06f, 2.3f}, {-12, 0, 0}, s % 2 ? white : fruit[i % 3]);
         }
         return b.m;
       }},
      {"tree", [] {
         Builder b;
         b.cylinder({0, 1.2f, 0}, 0.22f, 2.4f, true, bark, 6);
         b.blob({0, 3.1f, 0}, {1.7f, 1.4f, 1.7f}, paint);
         b.blob({0.7f, 3.8f, 0.3f}, {1.0f, 0.9f, 1.0f}, shade);
         b.blob({-0.6f, 3.6f, -0.5f}, {1.1f, 1.0f, 1.1f}, paint);
         return b.m;
       }},
      {"pine", [] {
         Builder b;
         b.cylinder({0, 0.6f, 0}, 0.18f, 1.2f, true, bark, 6);
         b.cone({0, 0.8f, 0}, 1.5f, 2.2f, shade, 7);
         b.cone({0, 2.0f, 0}, 1.15f, 2.0f, paint, 7);
         b.cone({0, 3.2f, 0}, 0.8f, 1.8f, shade, 7);
         return b.m;
       }},
      {"bush", [] {
         Builder b;
         b.blob({0, 0.5f, 0}, {0.9f, 0.6f, 0.8f}, paint);
         b.blob({0.6f, 0.45f, 0.3f}, {0.6f, 0.45f, 0.6f}, shade);
         b.blob({-0.5f, 0.4f, -0.2f}, {0.55f, 0.4f, 0.55f}, paint);
         return b.m;
       }},
      {"haybale", [] {
         Builder b;
         b.cylinder({0, 0.65f, 0}, 0.65f, 1.2f, false, paint, 10);
         for (float x : {-0.605f, 0.605f}) b.cylinder({x, 0.65f, 0}, 0.45f, 0.01f, false, shade, 10);
         return b.m;
       }},
      {"track", [] {
         // A dirt track, 1 m square, stretched by its object's scale; two ruts along Z.
         Builder b;
         b.box({0, 0.006f, 0}, {1, 0.012f, 1}, paint, Builder::noBottom);
         for (float x : {-0.22f, 0.22f}) b.box({x, 0.0125f, 0}, {0.12f, 0.003f, 1}, shade, Builder::noBottom);
         // A centimetre high: its shadow would not show, and the sun's pass would pay for its length.
         b.m.castsShadow = false;
         return b.m;
       }},
      {"fencerun", [] {
         // Ten metres of post-and-rail fence along X.
         Builder b;
         for (float x = -5.0f; x < 5.1f; x += 2.5f) b.box({x, 0.55f, 0}, {0.14f, 1.1f, 0.14f}, shade);
         for (float y : {0.45f, 0.85f}) b.box({0, y, 0.09f}, {10, 0.1f, 0.05f}, paint);
         return b.m;
       }},
      {"post", [] {
         Builder b;
         b.cylinder({0, 0.6f, 0}, 0.08f, 1.2f, true, paint, 6);
         return b.m;
       }},
      {"light", [] {
         Builder b;
         b.box({0, 0, 0}, {0.6f, 0.3f, 0.6f}, paint);
         return b.m;
       }},
      {"marker", [] {
         Builder b;
         b.cylinder({0, 0.05f, 0}, 1.5f, 0.1f, true, paint, 16);
         b.cylinder({0, 2.0f, 0}, 0.1f, 4.0f, true, paint, 6);
         return b.m;
       }},
      {"arrow", [] {
         Builder b;
         b.box({0, 0, -0.4f}, {0.4f, 0.2f, 1.0f}, paint);
         b.tri({-0.6f, 0.1f, 0.1f}, {0, 0.1f, 0.9f}, {0.6f, 0.1f, 0.1f}, paint);
         b.tri({0.6f, -0.1f, 0.1f}, {0, -0.1f, 0.9f}, {-0.6f, -0.1f, 0.1f}, paint);
         return b.m;
       }},
  };
  // clang-format on
  return all;
}

}  // namespace

const Model& model(std::string_view mesh) {
  static std::map<std::string, Model, std::less<>> cache;
  if (auto it = cache.find(mesh); it != cache.end()) return it->second;
  auto& all = makers();
  auto maker = all.find(mesh);
  return cache.emplace(std::string(mesh), maker == all.end() ? unitBox() : maker->second()).first->second;
}

bool hasModel(std::string_view mesh) { return makers().contains(mesh); }

float legSwing(const Leg& leg, double time, bool walking) {
  return walking ? 0.45f * float(std::sin(time * 7.0 + leg.phase)) : 0.0f;
}

const Model& model(std::string_view mesh, std::string_view material) {
  if (!material.empty()) {
    std::string look = std::string(mesh) + ":" + std::string(material);
    if (makers().contains(look)) return model(look);
  }
  return model(mesh);
}

std::vector<RowEnds> rowEnds(const std::vector<glm::mat4>& tiles, float length) {
  std::vector<RowEnds> out(tiles.size());
  // A line is a turn and size and a place across Z, to a thousandth; the place along it is in
  // the tiles' own Z units, as `length` is.
  struct Place {
    std::array<long, 11> line;
    float along;
    size_t tile;
  };
  std::vector<Place> places;
  places.reserve(tiles.size());
  auto q = [](float v) { return std::lround(double(v) * 1000.0); };
  for (size_t i = 0; i < tiles.size(); ++i) {
    const vec3 x(tiles[i][0]), y(tiles[i][1]), z(tiles[i][2]), at(tiles[i][3]);
    const float xx = glm::dot(x, x), yy = glm::dot(y, y), zz = glm::dot(z, z);
    if (xx < 1e-12f || yy < 1e-12f || zz < 1e-12f) continue;
    // Sheared, a tile's box need not hold its neighbour's end.
    auto square = [](vec3 a, vec3 b, float aa, float bb) {
      return std::abs(glm::dot(a, b)) <= 1e-4f * std::sqrt(aa * bb);
    };
    if (!square(x, y, xx, yy) || !square(x, z, xx, zz) || !square(y, z, yy, zz)) continue;
    places.push_back({{q(x.x), q(x.y), q(x.z), q(y.x), q(y.y), q(y.z), q(z.x), q(z.y), q(z.z), q(glm::dot(at, x) / xx),
                       q(glm::dot(at, y) / yy)},
                      glm::dot(at, z) / zz,
                      i});
  }
  std::sort(places.begin(), places.end(),
            [](const Place& a, const Place& b) { return a.line != b.line ? a.line < b.line : a.along < b.along; });
  for (size_t k = 1; k < places.size(); ++k) {
    const Place &a = places[k - 1], &b = places[k];
    const float gap = b.along - a.along;
    // Two tiles in one place continue nothing: each would leave its end to the other.
    if (a.line != b.line || gap <= 1e-3f || gap > length + 1e-3f) continue;
    out[a.tile].ahead = true;
    out[b.tile].behind = true;
  }
  return out;
}

std::vector<std::string_view> modelNames() {
  std::vector<std::string_view> out;
  for (auto& [name, maker] : makers()) out.push_back(name);
  return out;
}

}  // namespace wr
