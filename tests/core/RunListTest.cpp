#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/RunList.hpp"

namespace wr {
namespace {

struct Cell {
  int id;
};

std::vector<Cell*> contents(const RunList<Cell>& list) { return {list.begin(), list.end()}; }

// Evenly spaced addresses, as a field's tiles lie in the pools, make one run however many.
TEST(RunList, EvenlySpacedEntriesAreOneRunAndBreaksStartANewOne) {
  std::vector<Cell> cells(10000);
  RunList<Cell> list;
  for (int i = 0; i < 5000; i += 2) list.push_back(&cells[size_t(i)]);
  EXPECT_EQ(list.runs(), 1u);
  list.push_back(&cells[9999]);  // off the stride
  list.push_back(&cells[9998]);  // a stride of its own, backwards
  list.push_back(&cells[9997]);
  EXPECT_EQ(list.runs(), 2u);
  EXPECT_EQ(list.size(), 2503u);
  EXPECT_EQ(contents(list).back(), &cells[9997]);
}

// Every operation against a plain vector doing the same, over addresses that mostly keep a
// stride and now and then jump: the order, the size and what each call answers stay the same.
TEST(RunList, KeepsTheSameEntriesInTheSameOrderAsAVector) {
  std::vector<Cell> cells(4096);
  for (size_t i = 0; i < cells.size(); ++i) cells[i].id = int(i);
  std::mt19937 random(17);
  auto any = [&](size_t n) { return size_t(random() % n); };
  for (int round = 0; round < 40; ++round) {
    RunList<Cell> list;
    std::vector<Cell*> want;
    size_t next = any(cells.size());
    for (int op = 0; op < 400; ++op) {
      const size_t kind = any(10);
      if (kind < 6) {  // append, mostly on the stride
        next = any(8) == 0 ? any(cells.size()) : (next + 3) % cells.size();
        list.push_back(&cells[next]);
        want.push_back(&cells[next]);
      } else if (kind < 8) {  // insert anywhere, the ends too
        const size_t at = any(want.size() + 1);
        Cell* c = &cells[any(cells.size())];
        list.insert(at, c);
        want.insert(want.begin() + ptrdiff_t(at), c);
      } else if (kind < 9) {  // drop some; every entry seen once, in order
        const int mod = int(any(5)) + 2;
        std::vector<Cell*> seen;
        const size_t dropped = list.eraseIf([&](Cell* c) {
          seen.push_back(c);
          return c->id % mod == 0;
        });
        EXPECT_EQ(seen, want);
        EXPECT_EQ(dropped, size_t(std::erase_if(want, [&](Cell* c) { return c->id % mod == 0; })));
      } else {  // walk back to the first entry at or under a bound
        const int bound = int(any(cells.size()));
        size_t at = want.size();
        while (at > 0 && want[at - 1]->id > bound) --at;
        EXPECT_EQ(list.backWhile([&](const Cell* c) { return c->id > bound; }), at);
      }
      ASSERT_EQ(contents(list), want) << "round " << round << ", operation " << op;
      ASSERT_EQ(list.size(), want.size());
      ASSERT_EQ(list.empty(), want.empty());
    }
    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.begin(), list.end());
  }
}

}  // namespace
}  // namespace wr
