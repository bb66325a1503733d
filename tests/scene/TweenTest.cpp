/*
 * Checks that a scale tween follows an exponential ease-out, ends exactly on its target, and holds
 * and restarts without a jump. The tests set the crate's scale, start a tween with scaleTo and
 * step the engine frame by frame, comparing the scale with a closed formula, or bit for bit with
 * tweeny. The last test starts its tween from scene data instead.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/Engine.hpp"
#include "scene/Tween.hpp"

namespace wr {
namespace {

constexpr double frame = 1.0 / 60;

// Closed form of the exponential ease-out, for t seconds into a tween of d seconds.
glm::vec3 easedScale(glm::vec3 from, glm::vec3 to, double t, double d) {
  // Halfway k is 1 - 2^-5 = 0.969, and at t = d it is 1 - 2^-10 = 0.99902, so by this formula
  // alone a tween from 1 to 3 would stop near 2.998.
  float k = float(1.0 - std::pow(2.0, -10.0 * t / d));
  return from + (to - from) * k;
}

void expectNear(const glm::vec3& got, const glm::vec3& want, float tolerance) {
  EXPECT_NEAR(got.x, want.x, tolerance) << "x";
  EXPECT_NEAR(got.y, want.y, tolerance) << "y";
  EXPECT_NEAR(got.z, want.z, tolerance) << "z";
}

class TweenTest : public ::testing::Test {
protected:
  void steps(int n) {
    for (int i = 0; i < n; ++i) engine.step(frame);
  }
  glm::vec3 scale() const { return crate.transform().localScale; }

  // The engine is declared first because members are set up in order of declaration and both
  // references are made from it. Cart is Crate's parent, so a test can also hold the crate through
  // it.
  Engine engine;
  GameObject& cart = engine.createObject("Cart");
  GameObject& crate = engine.createObject("Crate", &cart);
};

TEST_F(TweenTest, EndsExactlyOnTheTargetInTheFrameTheTimeRunsOut) {
  struct Case {
    glm::vec3 from, to;
    float seconds;
    int frames;  // frames of 1/60 s until the end
  } cases[] = {
      {{1, 1, 1}, {3, 3, 3}, 2.0f, 120},
      {{2, 2, 2}, {0.25f, 0.5f, 1}, 0.55f, 33},  // shrinking, not a whole number of frames
      {{1, 1, 1}, {1.3f, 0.7f, 2}, 1.0f / 60, 1},
      {{1, 1, 1}, {4, 4, 4}, 0.0f, 0},  // at once
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.seconds << " s");
    crate.transform().localScale = c.from;
    ScaleTween& tween = ScaleTween::scaleTo(crate, c.to, c.seconds);
    // With 0 frames the target must be in place when scaleTo returns, without a step. With 1
    // frame, steps(0) does nothing and the tween must still be running.
    if (c.frames > 0) {
      steps(c.frames - 1);
      EXPECT_TRUE(tween.running());
      EXPECT_NE(scale(), c.to);
      steps(1);
    }
    EXPECT_FALSE(tween.running());
    EXPECT_EQ(scale(), c.to);  // exactly: the ease-out alone never quite arrives
    steps(10);
    EXPECT_EQ(scale(), c.to);
  }
  EXPECT_EQ(crate.getComponents<ScaleTween>().size(), 1u) << "one tween per object, reused";
}

TEST_F(TweenTest, FollowsTheExponentialEaseOut) {
  const glm::vec3 from{1, 1, 1}, to{3, 0.5f, 1};
  ScaleTween& tween = ScaleTween::scaleTo(crate, to, 2.0f);
  int done = 0;
  // The numbers must rise, as the engine only steps forward: going from 6 to 30 takes 24 more
  // frames. The last is 119 because frame 120 puts the target in place of the curve.
  for (int at : {1, 6, 30, 60, 90, 119}) {
    steps(at - done);
    done = at;
    SCOPED_TRACE(testing::Message() << "frame " << at);
    EXPECT_NEAR(tween.elapsed(), at * frame, 1e-5);
    expectNear(scale(), easedScale(from, to, at * frame, 2.0), 1e-3f);
  }
}

// Every frame's scale is, to the bit, what tweeny's own tween over the same ticks gives:
// the tween works the point out itself, and a save or a replay must not tell the difference.
TEST_F(TweenTest, EveryFrameIsTweenysOwnValueToTheBit) {
  struct Case {
    glm::vec3 from, to;
    float seconds;
  } cases[] = {
      {{1, 1, 1}, {3, 0.5f, 1}, 2.0f},
      {{0.2f, 7, -1}, {0, 7.5f, 2}, 0.55f},
      {{1, 1, 1}, {1e-3f, 1e3f, 1}, 9.7f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.seconds << " s");
    crate.transform().localScale = c.from;
    ScaleTween& tween = ScaleTween::scaleTo(crate, c.to, c.seconds);
    // Here seek takes progress from 0 to 1, not seconds, so elapsed is divided by the case's own
    // length and the reference can keep 60000 throughout.
    auto reference = tweeny::from(c.from.x, c.from.y, c.from.z)
                         .to(c.to.x, c.to.y, c.to.z)
                         .during(uint16_t(60000))
                         .via(tweeny::easing::exponentialOut);
    double elapsed = 0;
    for (int f = 1; tween.running(); ++f) {
      steps(1);
      elapsed += engine.deltaTime();  // summed as the tween sums it
      // The ending frame is left out: there the tween sits on the target itself, which the curve
      // does not reach.
      if (!tween.running()) break;
      auto v = reference.seek(float(elapsed / c.seconds));
      ASSERT_EQ(scale(), glm::vec3(std::get<0>(v), std::get<1>(v), std::get<2>(v))) << "frame " << f;
    }
  }
}

TEST_F(TweenTest, HoldsWhilePausedOrInactiveAndResumesWhereItWas) {
  struct Case {
    const char* what;
    std::function<void()> hold, release;
  } cases[] = {
      {"time scale 0", [&] { engine.setTimeScale(0); }, [&] { engine.setTimeScale(1); }},
      {"object inactive", [&] { crate.setActive(false); }, [&] { crate.setActive(true); }},
      {"parent inactive", [&] { cart.setActive(false); }, [&] { cart.setActive(true); }},
  };
  const glm::vec3 from{1, 1, 1}, to{2, 2, 2};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    crate.transform().localScale = from;
    ScaleTween& tween = ScaleTween::scaleTo(crate, to, 1.0f);
    steps(20);
    const glm::vec3 held = scale();
    c.hold();
    // These 100 held frames are longer than the whole 60-frame tween, so one that counted them
    // would have ended. After release, 20 + 20 = 40 frames count, and 20 more reach the end.
    steps(100);
    EXPECT_EQ(scale(), held);
    EXPECT_TRUE(tween.running());
    c.release();
    steps(20);
    expectNear(scale(), easedScale(from, to, 40 * frame, 1.0), 1e-3f);
    steps(20);
    EXPECT_EQ(scale(), to);
  }
}

TEST_F(TweenTest, ScaleToWhileRunningRestartsFromTheCurrentValue) {
  ScaleTween& first = ScaleTween::scaleTo(crate, {3, 3, 3}, 2.0f);
  steps(30);
  const glm::vec3 mid = scale();
  // After 30 frames, a quarter of 2 s, k is 1 - 2^-2.5 = 0.823 and the scale about 2.65, clearly
  // between start and target.
  ASSERT_GT(mid.x, 1.5f);
  ASSERT_LT(mid.x, 3.0f);

  const glm::vec3 to{0.5f, 0.5f, 0.5f};
  ScaleTween& second = ScaleTween::scaleTo(crate, to, 1.0f);
  EXPECT_EQ(&second, &first);
  EXPECT_EQ(second.elapsed(), 0.0f);
  EXPECT_EQ(scale(), mid) << "no jump on restart";
  steps(15);
  expectNear(scale(), easedScale(mid, to, 15 * frame, 1.0), 1e-3f);
  steps(45);
  EXPECT_FALSE(second.running());
  EXPECT_EQ(scale(), to);
}

TEST_F(TweenTest, ATweenInASceneFileRunsFromTheObjectsScale) {
  auto err = engine.loadSceneFromText("Fixture", R"({"objects": [
    {"name": "Sign", "scale": [2, 2, 2], "components": [
      {"type": "ScaleTween", "running": true, "target": [1, 4, 1], "duration": 0.5}]}]})");
  ASSERT_FALSE(err) << *err;
  Transform& sign = engine.resolvePath("Sign")->transform();
  steps(6);
  // At 0.1 s of 0.5 s, k is 1 - 2^-2 = 0.75, so x is 2 - 0.75 = 1.25 and y is 2 + 1.5 = 3.5. The
  // tween's data names no start value; it comes from the object's scale.
  expectNear(sign.localScale, easedScale({2, 2, 2}, {1, 4, 1}, 6 * frame, 0.5), 1e-3f);
  steps(24);
  EXPECT_EQ(sign.localScale, glm::vec3(1, 4, 1));
}

}  // namespace
}  // namespace wr
