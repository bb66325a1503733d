/*
 * Works out the stars and the score text each time the panel is enabled: onEnable() reads the
 * countdown through Time_Manager::instance and starsFor() turns the time left into one to three
 * stars.
 */
#include "level/LevelStars.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/Engine.hpp"
#include "level/Time_Manager.hpp"

namespace wr {

WR_REGISTER(LevelStars, t) {
  t.field("threeStars", &LevelStars::threeStars, "share of the time, 0..1");
  t.field("twoStars", &LevelStars::twoStars, "share of the time, 0..1");
  t.field("stars", &LevelStars::stars, "star pictures, first lit first");
  t.field("Score", &LevelStars::Score, "text label");
  t.readOnly("count", &LevelStars::count, "stars lit");
}

int LevelStars::starsFor(float left, float total, float three, float two) {
  // Negated so that a NaN total also returns here, before the division.
  if (!(total > 0)) return 3;
  const float share = std::clamp(left / total, 0.0f, 1.0f);
  // With the default shares, 20 s left of 60 is 0.33, which earns two stars.
  return share >= three ? 3 : share >= two ? 2 : 1;
}

// Read when the panel shows: the countdown stops there, or runs on behind a direct completion.
void LevelStars::onEnable() {
  Time_Manager* clock = Time_Manager::instance.get();
  if (!clock) log("LevelStars: no countdown in this scene; the panel shows one star");
  // EndingTime can stay below zero when the countdown runs out without a video to offer.
  const float left = clock ? std::max(0.0f, clock->EndingTime) : 0.0f;
  count_ = clock ? starsFor(left, clock->startingTime, threeStars, twoStars) : 1;
  // Stars past the count are switched off too, which clears those lit by an earlier showing.
  for (size_t i = 0; i < stars.size(); ++i)
    if (GameObject* star = stars[i].get()) star->setActive(int(i) < count_);
  if (Text* score = Score.get()) score->text = "Time left: " + std::to_string(int(std::lround(left))) + " s";
}

}  // namespace wr
