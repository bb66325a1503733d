/*
 * Checks how the single Preferences object keeps four integers in step with the engine's settings
 * store. The tests change values through one side and look at them through the other, which shows
 * when the object writes, when it reads again and what it falls back on for missing keys. Order
 * matters, since one getter reloads the fields that the others merely return.
 */
#include <gtest/gtest.h>

#include "core/Engine.hpp"
#include "progress/Preferences.hpp"
#include "system/SettingsStore.hpp"

namespace wr {
namespace {

struct Progress : ::testing::Test {
  Engine engine;
  SettingsStore& store() { return engine.store(); }
};

TEST_F(Progress, FirstRunReadsDefaultsAndWritesNothing) {
  Preferences& p = Preferences::Instance();
  EXPECT_EQ(p.Level(), 1);
  EXPECT_EQ(p.LevelUnlock(), 1);
  EXPECT_EQ(p.Score(), 0);
  EXPECT_EQ(p.RateUs(), 0);
  // Falling back on defaults must not store them, so the store is still empty after all four
  // getters.
  EXPECT_TRUE(store().entries().empty());
  EXPECT_EQ(&p, &Preferences::Instance());
}

// Every setter writes all four keys, with the others' values unchanged.
TEST_F(Progress, OneSetterSavesAllFourKeys) {
  struct Case {
    void (Preferences::*set)(int);
    int value;
    std::vector<std::pair<std::string, int>> stored;  // sorted by key
  } cases[] = {
      {&Preferences::setLevel, 3, {{"level", 3}, {"levelUnlock", 1}, {"rateUs", 0}, {"score", 0}}},
      {&Preferences::setRateUs, 8, {{"level", 1}, {"levelUnlock", 1}, {"rateUs", 8}, {"score", 0}}},
      {&Preferences::setLevelUnlock, -4, {{"level", 1}, {"levelUnlock", -4}, {"rateUs", 0}, {"score", 0}}},
      {&Preferences::setScore, 99999, {{"level", 1}, {"levelUnlock", 1}, {"rateUs", 0}, {"score", 99999}}},
  };
  for (auto& c : cases) {
    store().deleteAll();
    // Reloading from the emptied store puts the fields back to their defaults; otherwise the level
    // 3 of the first case would be written again by the second.
    Preferences::Instance().Load();
    (Preferences::Instance().*c.set)(c.value);
    EXPECT_EQ(store().entries(), c.stored);
  }
}

// Only the level getter looks at the store again, and then it refreshes all four fields.
TEST_F(Progress, LevelGetterRereadsTheStoreOthersTrustMemory) {
  Preferences& p = Preferences::Instance();
  store().setInt("levelUnlock", 6);
  // Has to be read before the level: this getter still returns the old 1, and the level getter
  // below brings in the 6.
  EXPECT_EQ(p.LevelUnlock(), 1);
  store().setInt("level", 5);
  EXPECT_EQ(p.Level(), 5);
  EXPECT_EQ(p.LevelUnlock(), 6);
}

TEST_F(Progress, ResetDeletesEveryKeyIncludingOtherParts) {
  Preferences& p = Preferences::Instance();
  p.setLevel(4);
  p.setLevelUnlock(5);
  // A key that is none of the four, to show that the reset empties the whole store.
  store().setInt("PolicyAgreed", 1);
  p.Reset();
  EXPECT_TRUE(store().entries().empty());
  EXPECT_EQ(p.Level(), 1);
  EXPECT_EQ(p.Score(), 0);
  EXPECT_EQ(p.RateUs(), 0);
  EXPECT_EQ(p.LevelUnlock(), 1);
}

TEST_F(Progress, StoredValuesWinAtFirstUse) {
  store().setInt("level", 7);
  store().setInt("rateUs", 2);
  Preferences& p = Preferences::Instance();
  EXPECT_EQ(p.RateUs(), 2);
  EXPECT_EQ(p.Level(), 7);
  // This key was not stored, so it keeps its default beside the two that were.
  EXPECT_EQ(p.LevelUnlock(), 1);
}

}  // namespace
}  // namespace wr
