#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "physics/StaticGrid.hpp"
#include "support/Boxes.hpp"

namespace wr {
namespace {

// A fixed sequence of numbers, so every run builds the same scene.
struct Numbers {
  uint32_t state;
  float next(float lo, float hi) {
    state = state * 1664525u + 1013904223u;
    return lo + (hi - lo) * float(state >> 8) / float(1u << 24);
  }
};

// What the grid holds, kept beside it: the answer a query must give, worked out box by box.
struct Model {
  struct Item {
    WorldBox box;
    bool trigger;
    bool on;
    uint32_t id;
  };
  std::vector<Item> items;

  std::vector<uint32_t> expected(const WorldBox& q, bool triggersOnly) const {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < items.size(); ++i) {
      const Item& it = items[i];
      if (it.on && (!triggersOnly || it.trigger) && q.overlaps(it.box)) out.push_back(uint32_t(i));
    }
    return out;
  }
};

std::vector<uint32_t> found(StaticGrid& grid, const WorldBox& q, bool triggersOnly) {
  std::vector<uint32_t> out;
  grid.query(q, triggersOnly, [&](void*, uint32_t key) { out.push_back(key); });
  std::sort(out.begin(), out.end());
  return out;
}

struct SceneCase {
  const char* name;
  int tiles;      // 0.9 m tiles on a 1 m grid
  int scattered;  // boxes of any size, some turned
  int large;      // floors and walls many cells wide
  bool addLater;  // half the scene arrives after the first query
  bool fileLate;  // a short tail is read one by one for a few queries before it is filed
};
void PrintTo(const SceneCase& c, std::ostream* os) { *os << c.name; }

class StaticGridScene : public ::testing::TestWithParam<SceneCase> {};

// Whatever the mix of sizes and turns, and whatever was switched off, brought back or added
// since the grid was sorted, a query finds exactly the boxes it overlaps.
TEST_P(StaticGridScene, FindsWhatOverlapsAndNothingElse) {
  const SceneCase& c = GetParam();
  Numbers n{uint32_t(c.tiles * 31 + c.scattered * 7 + c.large)};
  Model model;
  StaticGrid grid = c.fileLate ? StaticGrid(StaticGrid::FileLate{}) : StaticGrid();
  std::vector<int> owners(100000);
  auto add = [&](const WorldBox& b, bool trigger) {
    uint32_t key = uint32_t(model.items.size());
    uint32_t id = grid.add(b, trigger, &owners[key], key);
    model.items.push_back({b, trigger, true, id});
  };
  std::vector<std::pair<WorldBox, bool>> scene;
  const int columns = 37;
  for (int i = 0; i < c.tiles; ++i)
    scene.push_back({box({float(i % columns), 0, float(i / columns)}, {0.45f, 0.05f, 0.45f}), i % 5 == 0});
  for (int i = 0; i < c.scattered; ++i) {
    glm::quat turn = i % 3
                         ? glm::quat(1, 0, 0, 0)
                         : glm::angleAxis(n.next(0, 6.3f), glm::normalize(glm::vec3(n.next(-1, 1), 1, n.next(-1, 1))));
    scene.push_back(
        {box({n.next(-10, 50), n.next(-2, 3), n.next(-10, 50)}, {n.next(0, 2), n.next(0, 1), n.next(0, 2)}, turn),
         i % 2 == 0});
  }
  for (int i = 0; i < c.large; ++i)
    scene.push_back({box({n.next(0, 40), -0.5f, n.next(0, 40)}, {n.next(8, 30), 0.5f, n.next(8, 30)}), false});
  const size_t first = c.addLater ? scene.size() / 2 : scene.size();
  for (size_t i = 0; i < first; ++i) add(scene[i].first, scene[i].second);

  auto check = [&](const char* when) {
    Numbers q{7};
    for (int k = 0; k < 300; ++k) {
      glm::quat turn = k % 4 ? glm::quat(1, 0, 0, 0) : glm::angleAxis(q.next(0, 6.3f), glm::vec3(0, 1, 0));
      WorldBox b = box({q.next(-15, 55), q.next(-1, 1), q.next(-15, 55)},
                       {q.next(0.1f, 3), q.next(0.1f, 2), q.next(0.1f, 4)}, turn);
      bool triggersOnly = k % 3 == 0;
      ASSERT_EQ(found(grid, b, triggersOnly), model.expected(b, triggersOnly)) << when << ", query " << k;
      // A moving box's walk finds the same, and hints what approaching would, whichever way it goes.
      const glm::vec3 steps[] = {{0, 0, 0}, {0, 0, 1}, {-1.5f, 0, 0}, {0.5f, 0, -0.5f}};
      const glm::vec3 by = steps[k % 4];
      glm::vec3 lo, hi;
      b.bounds(lo, hi);
      std::vector<uint32_t> met;
      std::vector<const void*> near, want;
      grid.queryAhead(
          b, lo, hi, by, triggersOnly, [&](void*, uint32_t key) { met.push_back(key); },
          [&](void* owner) { near.push_back(owner); });
      WorldBox ahead = b;
      ahead.center += by;
      if (by != glm::vec3(0.0f)) grid.approaching(b, ahead, triggersOnly, [&](void* owner) { want.push_back(owner); });
      std::sort(met.begin(), met.end());
      std::sort(near.begin(), near.end());
      std::sort(want.begin(), want.end());
      ASSERT_EQ(met, model.expected(b, triggersOnly)) << when << ", moving query " << k;
      ASSERT_EQ(near, want) << when << ", moving query " << k;
    }
  };
  check("first build");

  for (size_t i = first; i < scene.size(); ++i) add(scene[i].first, scene[i].second);
  for (size_t i = 0; i < model.items.size(); i += 3) {
    grid.switchOff(model.items[i].id);
    model.items[i].on = false;
  }
  check("after adds and switching off");

  for (size_t i = 0; i < model.items.size(); i += 6) {
    Model::Item& it = model.items[i];
    // Moved, it needs an entry of its own; in the same place it may revive its old one (unless
    // a sort has dropped it since).
    bool moved = i % 12 != 0;
    if (moved) it.box.center.x += 0.5f;
    bool revived = grid.revive(it.id, it.box, it.trigger);
    if (moved) ASSERT_FALSE(revived);
    if (!revived) {
      grid.release(it.id);
      it.id = grid.add(it.box, it.trigger, &owners[i], uint32_t(i));
    }
    it.on = true;
  }
  check("after bringing some back");
  grid.rebuild();
  check("after sorting again");
}

INSTANTIATE_TEST_SUITE_P(Physics, StaticGridScene,
                         ::testing::Values(SceneCase{"FieldOfTiles", 2000, 0, 0, false, false},
                                           SceneCase{"TilesAddedInTwoGoes", 2000, 0, 0, true, false},
                                           SceneCase{"MixedSizesAndTurns", 300, 400, 0, false, false},
                                           SceneCase{"FloorsOverAField", 500, 50, 6, true, false},
                                           SceneCase{"OnlyLargeOnes", 0, 0, 12, false, false},
                                           SceneCase{"FewerThanATail", 5, 3, 1, true, false},
                                           // Few enough to be read one by one for some queries before they are filed.
                                           SceneCase{"ALevelsWorth", 240, 60, 2, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The hint a moving box gets about what lies just ahead: exactly the entries on whose bounds
// meet the box moved on and not the box where it is, and nothing while the grid is unfiled.
TEST(StaticGrid, ApproachingNamesWhatTheBoxMeetsNextAndNothingItTouchesNow) {
  StaticGrid grid;
  const int columns = 20, tiles = 400;
  std::vector<int> owners(tiles);
  std::vector<WorldBox> boxes;
  for (int i = 0; i < tiles; ++i) {
    boxes.push_back(box({float(i % columns), 0, float(i / columns)}, {0.45f, 0.05f, 0.45f}));
    grid.add(boxes.back(), i % 4 == 0, &owners[i], uint32_t(i));
  }
  for (int i = 0; i < tiles; i += 7) grid.switchOff(uint32_t(i));
  grid.rebuild();
  auto meets = [](const WorldBox& a, const WorldBox& b) {
    glm::vec3 al, ah, bl, bh;
    a.bounds(al, ah);
    b.bounds(bl, bh);
    return glm::all(glm::lessThanEqual(al, bh)) && glm::all(glm::lessThanEqual(bl, ah));
  };
  struct Move {
    glm::vec3 from, by;
  };
  for (const Move& m :
       {Move{{5.2f, 0.5f, 5.5f}, {0, 0, 1}}, Move{{9, 0.5f, 12}, {-1.2f, 0, 0}}, Move{{-3, 0.5f, -3}, {0, 0, 0.5f}}})
    for (bool triggersOnly : {false, true}) {
      WorldBox now = box(m.from, {1.5f, 1, 2.5f}), ahead = now;
      ahead.center += m.by;
      std::vector<int> got, want;
      grid.approaching(now, ahead, triggersOnly,
                       [&](void* o) { got.push_back(int(static_cast<int*>(o) - owners.data())); });
      for (int i = 0; i < tiles; ++i)
        if (i % 7 != 0 && (!triggersOnly || i % 4 == 0) && meets(boxes[i], ahead) && !meets(boxes[i], now))
          want.push_back(i);
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, want) << "from " << m.from.x << ", " << m.from.z << (triggersOnly ? ", triggers only" : "");
    }
  for (int i = 0; i <= 32; ++i) grid.add(box({0, 0, -5}, {0.45f, 0.05f, 0.45f}), false, &owners[0], 0);
  int told = 0;
  grid.approaching(box({5, 0.5f, 5}, {1.5f, 1, 2.5f}), box({5, 0.5f, 6}, {1.5f, 1, 2.5f}), false,
                   [&](void*) { ++told; });
  EXPECT_EQ(told, 0) << "a grid with entries waiting to be filed gives no hints";
}

TEST(StaticGrid, ReviveNeedsTheSameBoxAndKind) {
  StaticGrid grid;
  int owner = 0;
  WorldBox b = box({1, 0, 1}, {0.5f, 0.5f, 0.5f});
  uint32_t id = grid.add(b, false, &owner, 1);
  grid.rebuild();
  EXPECT_FALSE(grid.revive(id, b, false)) << "it is on";
  grid.switchOff(id);
  EXPECT_EQ(grid.live(), 0u);
  EXPECT_FALSE(grid.revive(id, b, true)) << "now a trigger";
  EXPECT_FALSE(grid.revive(id, box({1, 0, 1}, {0.5f, 0.5f, 0.5f}, glm::angleAxis(0.3f, glm::vec3(0, 1, 0))), false));
  EXPECT_TRUE(grid.revive(id, b, false));
  EXPECT_EQ(grid.live(), 1u);
  grid.release(id);
  EXPECT_EQ(grid.live(), 0u);
  EXPECT_FALSE(grid.revive(id, b, false)) << "released";
  EXPECT_TRUE(found(grid, b, false).empty());
}

// The grid's arrays keep their values as they grow, small and past the C library's threshold for
// blocks of their own, and as they shrink and fill.
TEST(BulkArray, KeepsItsValuesAsItGrowsAndShrinks) {
  BulkArray<uint32_t> a;
  const uint32_t n = 300000;  // 1.2 MB: grown several times past that threshold
  for (uint32_t i = 0; i < n; ++i) a.push_back(i * 7u);
  ASSERT_EQ(a.size(), n);
  bool same = true;
  for (uint32_t i = 0; i < n; ++i) same = same && a[i] == i * 7u;
  EXPECT_TRUE(same);
  a.resize(10);
  a.resize(12, 5u);
  EXPECT_EQ(a[9], 63u);
  EXPECT_EQ(a[11], 5u);
  a.assign(3, 1u);
  EXPECT_EQ(a.size(), 3u);
  EXPECT_EQ(a[2], 1u);
  EXPECT_EQ(a.back(), 1u);
}

}  // namespace
}  // namespace wr
