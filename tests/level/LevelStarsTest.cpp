#include <gtest/gtest.h>

#include "level/LevelStars.hpp"

namespace wr {

// Stars by the share of the level's time left, at and around the two thresholds.
TEST(LevelStars, StarsForTheShareOfTimeLeft) {
  struct Case {
    float left, total;
    int stars;
  } cases[] = {
      {150, 150, 3},   {75, 150, 3}, {74.9f, 150, 2}, {37.5f, 150, 2},
      {37.4f, 150, 1}, {0, 150, 1},  {-5, 150, 1},  // the countdown ran past zero before a rewarded top-up
      {200, 150, 3},                                // extra time from a video
      {10, 0, 3},                                   // a level without a countdown
  };
  for (const Case& c : cases)
    EXPECT_EQ(LevelStars::starsFor(c.left, c.total, 0.5f, 0.25f), c.stars) << c.left << " of " << c.total;
}

}  // namespace wr
