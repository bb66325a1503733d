#pragma once
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

namespace wr {

// One corner of a low-poly model. `color.a` says how much the object's material tints the
// corner: 1 paints it in the material, 0 keeps the model's own colour (tyres, glass).
struct ModelVertex {
  glm::vec3 position;
  glm::vec3 normal;
  glm::vec4 color;
};

// A wheel drawn on its own, so that it can turn as its vehicle rolls.
struct Wheel {
  glm::vec3 centre;  // in the model
  float radius, width;
};

// A leg (or an arm) drawn on its own, hanging from its hip, so that it can swing as its
// animal walks. `color` follows the vertex rule: alpha 1 takes the material's colour.
struct Leg {
  glm::vec3 hip;  // in the model
  float length, width;
  float phase;  // radians: legs half a turn apart swing against each other
  glm::vec4 color{1.0f};
};

// How far a leg swings forward (radians) at game time `time`: a walk cycle while the animal
// walks, straight down while it stands.
float legSwing(const Leg& leg, double time, bool walking);

struct Model {
  std::vector<ModelVertex> vertices;  // triangles
  std::vector<Wheel> wheels;          // drawn with the "wheel" model, turning
  std::vector<Leg> legs;              // drawn with the "leg" model, swinging while walking
  // Shapes without a size of their own (cube, tile, fence) are unit boxes stretched over the
  // object's collider, so the scene's collision box is also what is seen.
  bool fitsCollider = false;
  // A fence: its rails stretch over the collider, but its posts keep their own size and
  // stand every this many metres along the length. 0 for everything else.
  float postEvery = 0;
  // How the world's light treats it: crops bend in the wind by their height above the ground,
  // grass varies in colour across the land, and flat ground casts no shadow worth its cost.
  bool sways = false;
  bool grassy = false;
  bool castsShadow = true;
  // Some faces are seen from behind (flat or open parts). Otherwise every face is wound
  // outward and nothing sees inside, so the faces turned away need not be drawn.
  bool twoSided = false;
  // A simpler look drawn for instances farther from the eye than `distantFrom` metres (for
  // crops a field holds hundreds of), or null.
  const Model* distant = nullptr;
  float distantFrom = 0;
  // For tiles laid end to end along Z (crop rows): the model leaves out its faces across Z,
  // which lie inside the next tile, and these are those at its +Z end, drawn (turned half
  // round for the -Z end) only where no tile continues the row. Null for everything else.
  const Model* ends = nullptr;
  // Where smoke leaves the model while it drives (in the model).
  std::vector<glm::vec3> exhausts;
};

// Which of these tiles (world matrices of one model) another of them continues past its +Z
// end (`ahead`) and past its -Z end (`behind`): one turned and sized the same, on the same
// line along its Z, its centre at most `length` (the model's extent along Z) away, so that
// each holds the other's end inside it.
struct RowEnds {
  bool ahead = false, behind = false;
};
std::vector<RowEnds> rowEnds(const std::vector<glm::mat4>& tiles, float length);

// The built-in model for a MeshRenderer's `mesh`; an unknown name gets a box.
const Model& model(std::string_view mesh);
// Whether `mesh` has a model of its own (rather than the unknown-name box).
bool hasModel(std::string_view mesh);
// The model's look for a material, where it has one ("tile" worked into "Plowed" shows
// furrows), else the model itself.
const Model& model(std::string_view mesh, std::string_view material);
// Every name with a model of its own.
std::vector<std::string_view> modelNames();

}  // namespace wr
