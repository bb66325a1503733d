#include "render/Models.hpp"

#include <cmath>
#include <functional>
#include <map>
#include <string>

#include <glm/gtc/constants.hpp>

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
const vec4 leaf{0.2f, 0.45f, 0.18f, 0.0f};
const vec4 paint{1.0f, 1.0f, 1.0f, 1.0f};  // the material's colour as it is
const vec4 shade{0.75f, 0.75f, 0.75f, 1.0f};  // the material, a little darker

class Builder {
public:
  Model m;

  void tri(vec3 a, vec3 b, vec3 c, vec4 col) {
    vec3 n = glm::cross(b - a, c - a);
    n = glm::length(n) > 0 ? glm::normalize(n) : vec3(0, 1, 0);
    m.vertices.push_back({a, n, col});
    m.vertices.push_back({b, n, col});
    m.vertices.push_back({c, n, col});
  }
  void quad(vec3 a, vec3 b, vec3 c, vec3 d, vec4 col) {
    tri(a, b, c, col);
    tri(a, c, d, col);
  }
  void box(vec3 center, vec3 size, vec4 col) {
    vec3 h = size * 0.5f;
    auto p = [&](float x, float y, float z) { return center + vec3(x * h.x, y * h.y, z * h.z); };
    quad(p(-1, -1, 1), p(1, -1, 1), p(1, 1, 1), p(-1, 1, 1), col);      // +z
    quad(p(1, -1, -1), p(-1, -1, -1), p(-1, 1, -1), p(1, 1, -1), col);  // -z
    quad(p(1, -1, 1), p(1, -1, -1), p(1, 1, -1), p(1, 1, 1), col);      // +x
    quad(p(-1, -1, -1), p(-1, -1, 1), p(-1, 1, 1), p(-1, 1, -1), col);  // -x
    quad(p(-1, 1, 1), p(1, 1, 1), p(1, 1, -1), p(-1, 1, -1), col);      // +y
    quad(p(-1, -1, -1), p(1, -1, -1), p(1, -1, 1), p(-1, -1, 1), col);  // -y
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
        quad(p0, q0, q1, p1, col);
        tri(hi, q1, q0, col);
        tri(lo, p0, p1, col);
      } else {
        quad(p0, p1, q1, q0, col);
        tri(hi, q0, q1, col);
        tri(lo, p1, p0, col);
      }
    }
  }
  void cone(vec3 base, float radius, float height, vec4 col, int sides = 8) {
    vec3 tip = base + vec3(0, height, 0);
    for (int i = 0; i < sides; ++i) {
      float a0 = glm::two_pi<float>() * i / sides, a1 = glm::two_pi<float>() * (i + 1) / sides;
      vec3 p0 = base + vec3(std::cos(a0), 0, std::sin(a0)) * radius;
      vec3 p1 = base + vec3(std::cos(a1), 0, std::sin(a1)) * radius;
      tri(p0, tip, p1, col);
      tri(base, p0, p1, col);
    }
  }
  void wheels(float x, float y, float z, float r, float w) {
    m.wheels.push_back({{x, y, z}, r, w});
    m.wheels.push_back({{-x, y, z}, r, w});
  }
  // Four legs and a body: cows, bulls and horses differ in proportions.
  void animal(vec3 body, float legLength, vec4 head) {
    float y = legLength + body.y * 0.5f;
    box({0, y, 0}, body, paint);
    for (float sx : {-1.0f, 1.0f})
      for (float sz : {-1.0f, 1.0f})
        box({sx * body.x * 0.3f, legLength * 0.5f, sz * body.z * 0.38f}, {0.18f, legLength, 0.18f}, shade);
    box({0, y + body.y * 0.35f, body.z * 0.5f + 0.25f}, {body.x * 0.6f, body.y * 0.6f, 0.55f}, head);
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
const vec4 straw{0.62f, 0.53f, 0.32f, 0.0f};
const vec4 seed{0.78f, 0.70f, 0.48f, 0.0f};

Model fieldModel(const std::function<void(Builder&)>& build, bool castsShadow = true) {
  Builder b;
  build(b);
  b.m.fitsCollider = true;
  b.m.castsShadow = castsShadow;
  return b.m;
}

// A flat slab of the tile's full extent, from the bottom of the unit box to `top`.
void slab(Builder& b, float top, vec4 col) {
  b.box({0, (top - 0.5f) / 2, 0}, {2 * fieldX, top + 0.5f, 2 * fieldZ}, col);
}

// Ridges along Z, the way the tractor drives, so the furrows of a column of tiles run on
// unbroken; faceted, so the sun picks out every other slope.
void furrows(Builder& b, int count, float base, float top, vec4 col) {
  float w = 2 * fieldX / float(count);
  for (int i = 0; i < count; ++i) {
    float x0 = -fieldX + w * float(i), x1 = x0 + w, xm = x0 + w / 2;
    vec3 a{x0, base, -fieldZ}, c{xm, top, -fieldZ}, d{x1, base, -fieldZ};
    vec3 a2{x0, base, fieldZ}, c2{xm, top, fieldZ}, d2{x1, base, fieldZ};
    b.quad(a, a2, c2, c, col);
    b.quad(c, c2, d2, d, col);
    b.tri(a, c, d, col);
    b.tri(d2, c2, a2, col);
  }
}

// Rows of green shoots along Z, in the material's colour, on soil of their own.
void shoots(Builder& b, vec4 ground, float height) {
  slab(b, -0.42f, ground);
  for (float x : {-0.42f, 0.0f, 0.42f})
    for (float z : {-0.42f, -0.14f, 0.14f, 0.42f}) b.cone({x, -0.42f, z}, 0.09f, height, paint, 4);
}

// A crop row: stalks in a shade of the material, a band of ears in the material on top, the
// top itself a little lighter so the field reads gold from above.
void cropRow(Builder& b, float x, float width, float stalkTop, float top, vec4 stalk) {
  b.box({x, (stalkTop - 0.45f) / 2, 0}, {width * 0.75f, stalkTop + 0.45f, 2 * fieldZ}, stalk);
  b.box({x, (stalkTop + top) / 2, 0}, {width, top - stalkTop, 2 * fieldZ}, paint);
}

// Vehicles sit with their centre 0.55 m up, as their colliders do.
constexpr float floor_ = -0.55f;

const std::map<std::string, std::function<Model()>, std::less<>>& makers() {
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
               b.tri({x - 0.04f, 0.52f, z - 0.06f}, {x, 0.62f, z + 0.06f}, {x + 0.04f, 0.52f, z - 0.06f}, seed);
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
         Model m = fieldModel([](Builder& b) {
           slab(b, -0.45f, soil);
           for (float x : {-0.47f, -0.157f, 0.157f, 0.47f}) cropRow(b, x, 0.28f, 0.5f, 0.92f, shade);
         });
         m.sways = true;
         // Its rows would only shade each other; what stands over the field still shades it.
         m.castsShadow = false;
         return m;
       }},
      // What a harvested wheat tile leaves: short straw rows on its soil.
      {"stubble", [] {
         Builder b;
         slab(b, -0.45f, soil);
         for (float x : {-0.47f, -0.157f, 0.157f, 0.47f}) b.box({x, -0.41f, 0}, {0.24f, 0.08f, 2 * fieldZ}, straw);
         b.m.castsShadow = false;
         return b.m;
       }},
      {"tractor", [] {
         Builder b;
         b.box({0, floor_ + 0.75f, 0.4f}, {1.1f, 0.7f, 2.0f}, paint);     // bonnet
         b.box({0, floor_ + 1.35f, -0.6f}, {1.4f, 1.3f, 1.2f}, glass);    // cab
         b.box({0, floor_ + 2.05f, -0.6f}, {1.5f, 0.1f, 1.3f}, paint);    // roof
         b.box({0.3f, floor_ + 1.5f, 1.1f}, {0.1f, 0.6f, 0.1f}, dark);    // exhaust
         b.wheels(0.85f, floor_ + 0.6f, -0.8f, 0.6f, 0.45f);
         b.wheels(0.7f, floor_ + 0.38f, 1.15f, 0.38f, 0.3f);
         b.m.exhausts.push_back({0.3f, floor_ + 1.85f, 1.1f});  // the top of the exhaust pipe
         return b.m;
       }},
      {"plow", [] {
         Builder b;
         b.box({0, floor_ + 0.6f, 0}, {2.0f, 0.15f, 0.3f}, paint);
         for (float x : {-0.7f, 0.0f, 0.7f}) b.box({x, floor_ + 0.3f, 0.1f}, {0.12f, 0.5f, 0.6f}, metal);
         b.box({0, floor_ + 0.6f, 0.7f}, {0.15f, 0.15f, 1.2f}, paint);
         return b.m;
       }},
      {"seeder", [] {
         Builder b;
         b.box({0, floor_ + 0.9f, 0}, {2.2f, 0.7f, 0.9f}, paint);
         for (float x = -0.9f; x < 1.0f; x += 0.3f) b.box({x, floor_ + 0.3f, 0}, {0.06f, 0.5f, 0.06f}, metal);
         b.wheels(1.2f, floor_ + 0.35f, 0, 0.35f, 0.2f);
         return b.m;
       }},
      {"spreader", [] {
         Builder b;
         b.box({0, floor_ + 1.0f, 0}, {1.4f, 0.9f, 1.8f}, paint);
         b.cylinder({0, floor_ + 0.35f, -1.0f}, 0.25f, 1.6f, false, metal);
         b.wheels(0.8f, floor_ + 0.4f, 0.2f, 0.4f, 0.25f);
         return b.m;
       }},
      {"watertank", [] {
         Builder b;
         b.cylinder({0, floor_ + 1.1f, 0}, 0.7f, 1.8f, false, paint, 12);
         b.box({0, floor_ + 0.45f, 0}, {1.6f, 0.15f, 1.8f}, metal);
         b.wheels(0.9f, floor_ + 0.4f, 0, 0.4f, 0.25f);
         return b.m;
       }},
      {"harvester", [] {
         Builder b;
         b.box({0, floor_ + 1.3f, 0}, {2.2f, 1.6f, 3.2f}, paint);
         b.box({0, floor_ + 2.5f, 0.8f}, {1.2f, 0.9f, 1.0f}, glass);
         b.box({0, floor_ + 0.5f, 2.2f}, {3.6f, 0.5f, 0.9f}, shade);  // header
         b.wheels(1.15f, floor_ + 0.7f, 0.6f, 0.7f, 0.4f);
         b.wheels(1.0f, floor_ + 0.45f, -1.2f, 0.45f, 0.3f);
         return b.m;
       }},
      {"digger", [] {
         Builder b;
         b.box({0, floor_ + 0.5f, 0}, {1.4f, 0.25f, 0.4f}, paint);
         for (float x = -0.5f; x < 0.6f; x += 0.25f) b.cone({x, floor_ + 0.4f, 0}, 0.08f, -0.4f, metal, 4);
         b.box({0, floor_ + 0.6f, 0.6f}, {0.15f, 0.15f, 1.0f}, paint);
         return b.m;
       }},
      {"trailer", [] {
         Builder b;
         b.box({0, floor_ + 0.95f, 0}, {2.0f, 0.15f, 3.5f}, paint);
         b.box({0.95f, floor_ + 1.25f, 0}, {0.1f, 0.5f, 3.5f}, shade);
         b.box({-0.95f, floor_ + 1.25f, 0}, {0.1f, 0.5f, 3.5f}, shade);
         b.box({0, floor_ + 1.25f, -1.7f}, {2.0f, 0.5f, 0.1f}, shade);
         b.box({0, floor_ + 0.8f, 2.2f}, {0.12f, 0.12f, 1.0f}, metal);
         b.wheels(1.05f, floor_ + 0.45f, 0, 0.45f, 0.3f);
         return b.m;
       }},
      {"bullcart", [] {
         Builder b;
         b.box({0, 1.0f, -1.0f}, {1.8f, 0.15f, 2.4f}, paint);
         b.box({0, 0.8f, 1.0f}, {0.12f, 0.12f, 2.2f}, paint);
         b.wheels(1.0f, 0.7f, -1.0f, 0.7f, 0.15f);
         return b.m;
       }},
      {"horsecart", [] {
         Builder b;
         b.box({0, 1.0f, -0.6f}, {1.6f, 0.15f, 2.0f}, paint);
         b.box({0, 1.3f, -1.5f}, {1.6f, 0.5f, 0.1f}, shade);
         for (float x : {-0.4f, 0.4f}) b.box({x, 0.9f, 1.2f}, {0.08f, 0.08f, 1.8f}, paint);
         b.wheels(0.9f, 0.65f, -0.6f, 0.65f, 0.12f);
         return b.m;
       }},
      {"cow", [] {
         Builder b;
         b.animal({0.9f, 0.8f, 1.8f}, 0.7f, paint);
         for (auto& v : b.m.vertices) v.position.y -= 0.6f;
         return b.m;
       }},
      {"bull", [] {
         Builder b;
         b.animal({1.0f, 0.9f, 1.9f}, 0.7f, dark);
         for (auto& v : b.m.vertices) v.position.y -= 0.6f;
         return b.m;
       }},
      {"horse", [] {
         Builder b;
         b.animal({0.6f, 0.7f, 1.8f}, 1.0f, paint);
         b.box({0, 1.9f, 1.1f}, {0.25f, 0.8f, 0.35f}, paint);  // neck
         for (auto& v : b.m.vertices) v.position.y -= 0.3f;
         return b.m;
       }},
      {"person", [] {
         Builder b;
         b.box({0, 0.45f, 0}, {0.4f, 0.9f, 0.25f}, dark);
         b.box({0, 1.2f, 0}, {0.5f, 0.65f, 0.3f}, paint);
         b.box({0, 1.7f, 0}, {0.28f, 0.3f, 0.28f}, skin);
         return b.m;
       }},
      {"warehouse", [] {
         Builder b;
         b.box({0, 3, 0}, {14, 6, 8}, paint);
         b.box({0, 6.4f, 0}, {15, 0.8f, 9}, shade);
         b.box({0, 2, 4.01f}, {5, 4, 0.05f}, dark);
         return b.m;
       }},
      {"city", [] {
         Builder b;
         const float h[] = {12, 20, 8, 16, 26, 10};
         for (int i = 0; i < 6; ++i) b.box({(i % 3 - 1) * 9.0f, h[i] / 2, (i / 3 - 0.5f) * 9.0f}, {7, h[i], 7}, i % 2 ? paint : shade);
         return b.m;
       }},
      {"tree", [] {
         Builder b;
         b.cylinder({0, 1.2f, 0}, 0.2f, 2.4f, true, dark, 6);
         b.cone({0, 2.0f, 0}, 1.5f, 3.5f, leaf, 7);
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
  return all;
}

}  // namespace

const Model& model(std::string_view mesh) {
  static std::map<std::string, Model, std::less<>> cache;
  if (auto it = cache.find(mesh); it != cache.end()) return it->second;
  auto& all = makers();
  std::string_view name = mesh == "farmer" ? "person" : mesh;  // the scenes' name for people
  auto maker = all.find(name);
  return cache.emplace(std::string(mesh), maker == all.end() ? unitBox() : maker->second()).first->second;
}

const Model& model(std::string_view mesh, std::string_view material) {
  if (!material.empty()) {
    std::string look = std::string(mesh) + ":" + std::string(material);
    if (makers().contains(look)) return model(look);
  }
  return model(mesh);
}

std::vector<std::string_view> modelNames() {
  std::vector<std::string_view> out;
  for (auto& [name, maker] : makers()) out.push_back(name);
  return out;
}

}  // namespace wr
