/*
 * Plays a table of small scenes in two worlds, one from makeDynamicsWorld and one from
 * makeReferenceDynamicsWorld, and compares their bodies after every step. A scene's build fills a
 * Bodies wrapper once for each world; its drive then edits the bodies before each step. Both
 * callbacks must act only on the wrapper and the step number, so that the two worlds get the same
 * input. Bodies are matched by their index in the wrapper, and differs names the first quantity
 * that is not the same.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "physics/Dynamics.hpp"

namespace wr {
namespace {

// The game's dynamics world leaves passes of Bullet's step out and does others its own way
// (a body's boxes against the fixed boxes, the islands of a world with one moving body). Each
// scene here is played in it and in Bullet's own step side by side, and every body's pose,
// speeds and wakefulness must agree to the bit after every step: a shortcut that drifts, or a
// Bullet that works differently underneath, shows here as the first step that differs.
constexpr float h = 1.0f / 60;

// Owns the bodies of one world but only refers to the world, which must outlive it. A body's index
// in `all` is its identity in both worlds, so it depends on the order of the calls to add and
// remove.
struct Bodies {
  DynamicsWorld& world;
  std::vector<std::unique_ptr<DynamicsBody>> all;

  // The returned reference stays good while the vector grows, since the body itself lies on the
  // heap.
  DynamicsBody& add(const DynamicsBodySettings& s, const std::vector<DynamicsBox>& parts) {
    all.push_back(world.addBody(s));
    world.setShape(*all.back(), parts, s.mass, s.useGravity);
    return *all.back();
  }
  // The world lets go of the body before erase destroys it. Bodies behind it move down by one
  // index.
  void remove(size_t at) {
    world.removeBody(*all[at]);
    all.erase(all.begin() + long(at));
  }
};

struct Scene {
  const char* name;
  int steps;
  std::function<void(Bodies&)> build;
  std::function<void(Bodies&, int step)> drive = [](Bodies&, int) {};
};

DynamicsBox box(glm::vec3 half, glm::vec3 center = glm::vec3(0), glm::quat rotation = glm::quat(1, 0, 0, 0)) {
  return DynamicsBox{half, center, rotation};
}

DynamicsBodySettings at(glm::vec3 position, float mass, glm::quat rotation = glm::quat(1, 0, 0, 0)) {
  DynamicsBodySettings s;
  s.mass = mass;
  s.position = position;
  s.rotation = rotation;
  return s;
}

void ground(Bodies& b) { b.world.addFixed(box({700, 0.5f, 200}, {0, -0.5f, 0})); }

// The axis is normalised because angleAxis expects a unit vector; this one is about 1.14 long as
// written.
const glm::quat tilt = glm::angleAxis(0.3f, glm::normalize(glm::vec3(1, 0.2f, 0.5f)));

const Scene scenes[] = {
    {"a box falls, lands, slides to rest and sleeps", 420,
     [](Bodies& b) {
       ground(b);
       auto s = at({0, 2, 0}, 20, tilt);
       s.velocity = {1.5f, 0, 0};
       b.add(s, {box({0.5f, 0.4f, 0.6f})});
     }},
    {"a body driven like the tractor turns into a wall and along it", 360,
     [](Bodies& b) {
       ground(b);
       b.world.addFixed(box({10, 1, 0.25f}, {0, 1, 8}, glm::angleAxis(0.2f, glm::vec3(0, 1, 0))));
       auto s = at({0, 0.6f, 0}, 1500);
       s.friction = 0.8f;
       s.drag = 0.1f;
       b.add(s, {box({1.1f, 0.55f, 1.8f})});
     },
     [](Bodies& b, int step) {
       DynamicsBody& car = *b.all[0];
       glm::vec3 v = car.velocity();
       glm::vec3 pos;
       glm::quat rot;
       car.pose(pos, rot);
       glm::vec3 ahead = rot * glm::vec3(0, 0, 1);
       // The upward speed is kept, so gravity and the ground still decide the height while x and z
       // are overwritten.
       car.setVelocity(glm::vec3(ahead.x * 6, v.y, ahead.z * 6));
       car.setAngularVelocity({0, step < 120 ? 0.4f : -0.3f, 0});
       car.activate();
     }},
    {"a compound of two offset, turned boxes tumbles onto a step", 360,
     [](Bodies& b) {
       ground(b);
       b.world.addFixed(box({1, 0.25f, 1}, {0.5f, 0.25f, 0}));
       b.add(at({0, 3, 0}, 50, tilt),
             {box({0.6f, 0.2f, 0.3f}, {0, 0, 0.4f}),
              box({0.2f, 0.5f, 0.2f}, {0.3f, 0.3f, -0.5f}, glm::angleAxis(0.5f, glm::vec3(0, 0, 1)))});
     }},
    {"bodies apart are islands of their own; one thrown at another joins it, and goes", 360,
     [](Bodies& b) {
       ground(b);
       b.add(at({0, 0.5f, 0}, 100), {box(glm::vec3(0.5f))});
       auto s = at({0, 0.6f, 6}, 60, tilt);
       s.velocity = {1, 0, -1.5f};
       b.add(s, {box({0.6f, 0.3f, 0.4f})});
     },
     [](Bodies& b, int step) {
       if (step == 60) {
         auto s = at({-4, 1.2f, 0.2f}, 40, tilt);
         s.velocity = {8, 1, 0};
         b.add(s, {box(glm::vec3(0.4f))});
       }
       // Index 2 is the body added at step 60, behind the two from build.
       if (step == 240) b.remove(2);
     }},
    {"a kinematic body pushes a sleeping box awake", 420,
     [](Bodies& b) {
       ground(b);
       b.add(at({0, 0.5f, 0}, 30), {box(glm::vec3(0.5f))});
       auto k = at({-5, 0.6f, 0}, 0);
       k.kinematic = true;
       k.useGravity = false;
       b.add(k, {box(glm::vec3(0.6f))});
     },
     [](Bodies& b, int step) {
       // The box gets 200 steps to fall asleep. The pusher then covers its gap of 3.9 m at 0.05 m
       // a step, so it arrives about 78 steps later.
       if (step < 200) return;
       glm::vec3 pos;
       glm::quat rot;
       b.all[1]->pose(pos, rot);
       b.all[1]->place(pos + glm::vec3(0.05f, 0, 0.002f), rot, false);
     }},
    {"a body jumps off the ground, is placed anew and changes shape", 360,
     [](Bodies& b) {
       ground(b);
       b.add(at({0, 0.5f, 0}, 10), {box(glm::vec3(0.5f))});
     },
     [](Bodies& b, int step) {
       DynamicsBody& body = *b.all[0];
       if (step == 30) body.applyImpulse({5, 60, 2});
       if (step == 150) body.place({3, 1, -2}, tilt, true);
       if (step == 240) b.world.setShape(body, {box({0.3f, 0.6f, 0.3f}, {0.2f, 0, 0}), box(glm::vec3(0.4f))}, 10, true);
       if (step == 300) body.setFactors({1, 1, 1}, {0, 1, 0});
     }},
};

std::string differs(DynamicsBody& a, DynamicsBody& b) {
  glm::vec3 pa, pb;
  glm::quat ra, rb;
  a.pose(pa, ra);
  b.pose(pb, rb);
  // Compares bytes, which is stricter than ==: 0 and -0 count as different.
  auto same = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
  if (!same(pa, pb)) return "position";
  if (!same(ra, rb)) return "rotation";
  if (!same(a.velocity(), b.velocity())) return "velocity";
  if (!same(a.angularVelocity(), b.angularVelocity())) return "turning speed";
  if (a.active() != b.active()) return "wakefulness";
  return "";
}

TEST(Dynamics, TheGameWorldStepsEveryFloatAsBulletsOwnStep) {
  for (const Scene& scene : scenes) {
    SCOPED_TRACE(scene.name);
    std::string error;
    auto gameWorld = makeDynamicsWorld(error);
    ASSERT_TRUE(gameWorld) << error;
    auto ownWorld = makeReferenceDynamicsWorld();
    Bodies game{*gameWorld, {}}, own{*ownWorld, {}};
    for (Bodies* b : {&game, &own}) {
      b->world.setGravity({0, -9.81f, 0});
      scene.build(*b);
    }
    bool slept = false;
    for (int step = 0; step < scene.steps; ++step) {
      // Both worlds are driven before either steps. As long as they have agreed so far, a drive
      // that reads a pose or a speed computes the same input for both.
      scene.drive(game, step);
      scene.drive(own, step);
      game.world.step(h);
      own.world.step(h);
      ASSERT_EQ(game.all.size(), own.all.size());
      for (size_t i = 0; i < game.all.size(); ++i) {
        std::string what = differs(*game.all[i], *own.all[i]);
        ASSERT_EQ(what, "") << "body " << i << " after step " << step;
        // Reading one world is enough, as the wakefulness of the two was just found equal.
        slept = slept || !own.all[i]->active();
      }
    }
    // The scenes reach what they are about: the first and the pushed box fall asleep first.
    if (scene.name == scenes[0].name || scene.name == scenes[4].name) {
      // The names are compared as pointers, which works because `scene` refers to an element of
      // the same array.
      EXPECT_TRUE(slept);
    }
  }
}

}  // namespace
}  // namespace wr
