#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "physics/BulkArray.hpp"

namespace wr {

// Whether the n floats at `v` equal those at `want`. Most boxes and transforms are unturned and
// unscaled, so the bits are compared first; a value that differs only in the sign of a zero
// still counts.
inline bool equalFloats(const float* v, const float* want, size_t n) {
  // Word by word and inline: for a few words a call to the library's compare costs more.
  uint32_t differ = 0;
#pragma GCC unroll 16
  for (size_t i = 0; i < n; ++i) {
    uint32_t a, b;
    std::memcpy(&a, v + i, sizeof a);
    std::memcpy(&b, want + i, sizeof b);
    differ |= a ^ b;
  }
  if (differ == 0) return true;
  for (size_t i = 0; i < n; ++i)
    if (v[i] != want[i]) return false;
  return true;
}

// An oriented box in world space.
struct WorldBox {
  glm::vec3 center{0.0f};
  glm::mat3 axes{1.0f};  // unit axes as columns
  glm::vec3 half{0.5f};
  bool overlaps(const WorldBox& o) const;
  bool aligned() const {
    static constexpr float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    return equalFloats(glm::value_ptr(axes), identity, 9);
  }
  void bounds(glm::vec3& lo, glm::vec3& hi) const {
    // Unturned, the sum over the axes adds only zeros to each half extent: the same bounds
    // without the products, unless an extent is not a number, which the sum then spreads.
    if (aligned() && std::isfinite(half.x + half.y + half.z)) {
      lo = center - half;
      hi = center + half;
    } else {
      turnedBounds(lo, hi);
    }
  }
  void turnedBounds(glm::vec3& lo, glm::vec3& hi) const;
};

// The colliders that never move (field tiles, walls, pick-up points), for the moving boxes'
// queries. Entries are kept sorted by the cell of a grid over the ground (x, z) that holds their
// lowest corner, with their bounds and flags inline: a query reads the entries of the cells under
// its box and nothing else, and touches no collider until a box overlaps. Switching an entry off
// clears a flag; what is added goes into an unsorted tail until the next query sorts it in, so a
// scene's worth of colliders is filed in one pass.
class StaticGrid {
public:
  static constexpr uint32_t none = UINT32_MAX;

  StaticGrid() = default;
  // For a caller to whom the order of what a query finds does not matter: a level's new entries
  // may then be read one by one for its first few queries instead of filed at the first (see
  // lateFilingLimit).
  struct FileLate {};
  explicit StaticGrid(FileLate) : filingLate_(true) {}

  // A new entry, on; returns its id, which stays the owner's until released. The key is the
  // owner's to choose (the physics world keeps its handle slot there); queries hand it back
  // with the owner, so that a query reads no owner's memory.
  uint32_t add(const WorldBox& box, bool trigger, void* owner, uint32_t key) {
    if (!box.aligned()) return addTurned(box, trigger, owner, key);
    return addAligned(box.center - box.half, box.center + box.half, trigger, owner, key);
  }
  // The same for an unturned box with those bounds: a level's colliders mostly are.
  uint32_t addAligned(glm::vec3 lo, glm::vec3 hi, bool trigger, void* owner, uint32_t key) {
    const uint32_t id = newId(owner, key);
    Entry& e = entries_.append();
    e.lo = lo;
    e.hi = hi;
    e.id = id;
    e.turned = 0;
    e.on = 1;
    e.trigger = trigger;
    ++live_;
    return id;
  }
  // Puts an entry that was switched off back on when its box and kind are unchanged (a worked
  // tile switched on again); false when the caller must add a new one.
  bool revive(uint32_t id, const WorldBox& box, bool trigger);
  void switchOff(uint32_t id);
  void reserve(size_t more);  // room for that many more adds
  void release(uint32_t id);  // off for good; the id may be handed out again
  size_t live() const { return live_; }
  // Moves on with every add, revive, switch-off and release: a query of the same box at the
  // same version finds what it found before.
  uint64_t version() const { return version_; }

  // Calls fn(owner, key) for each entry on whose box overlaps `box`; with triggersOnly, only triggers.
  template <class F>
  void query(const WorldBox& box, bool triggersOnly, F&& fn);

  // Calls fn(owner) for each entry on whose bounds meet those of `ahead` but not those of `now`:
  // what a box moving from `now` to `ahead` is about to meet.
  template <class F>
  void approaching(const WorldBox& now, const WorldBox& ahead, bool triggersOnly, F&& fn);

  // query and approaching in one walk over the cells of both, for a box that moves on by `ahead`
  // each step: fn(owner, key) as query(box) calls it, near(owner) as approaching(box, box moved
  // on) would. lo and hi are the box's bounds, which a moving box keeps. Neither callback may
  // change the grid.
  template <class F, class G>
  void queryAhead(const WorldBox& box, glm::vec3 lo, glm::vec3 hi, glm::vec3 ahead, bool triggersOnly, F&& fn,
                  G&& near);

  // Sorts the tail in; queries do it when the tail is long.
  void rebuild();

private:
  struct Entry {
    glm::vec3 lo, hi;
    uint32_t id;
    uint32_t turned : 30;  // 1 + its place in turned_ when not axis-aligned, else 0
    uint32_t on : 1;
    uint32_t trigger : 1;
  };
  static constexpr size_t tailLimit = 32;  // unsorted entries a query reads one by one
  // A level's colliders all arrive in its first frame, beside every start call of the level, and
  // reading a few hundred entries costs a query far less than filing them (about a twentieth).
  // So, where the order of what a query finds does not matter (filingLate_), a tail up to this
  // long is read one by one until the reads have cost about half a filing, and filed then; a
  // longer one (a big field) is filed at its first query.
  static constexpr size_t lateFilingLimit = 512;
  static constexpr size_t readsBeforeFiling = 8;  // reads of the whole tail
  bool fileTailNow();
  static constexpr int maxSpan = 4;         // cells an entry may cover on an axis before it counts as large
  static constexpr size_t bigGrid = 65536;  // entries past which queries fetch the rows ahead

  uint32_t addTurned(const WorldBox& box, bool trigger, void* owner, uint32_t key);
  // An id for a new entry, which goes at the end of the entries.
  uint32_t newId(void* owner, uint32_t key) {
    ++version_;
    const uint32_t at = uint32_t(entries_.size());
    if (freeIds_.empty()) {
      owners_.push_back({owner, key, at});
      return uint32_t(owners_.size() - 1);
    }
    const uint32_t id = freeIds_.back();
    freeIds_.pop_back();
    owners_[id] = {owner, key, at};
    return id;
  }
  bool exact(const Entry& e, const WorldBox& box, bool aligned) const;
  // Whether the entry's bounds meet lo..hi, ground axes first: most entries miss on them.
  static bool meets(const Entry& e, const glm::vec3& lo, const glm::vec3& hi) {
    return !(e.lo.x > hi.x || e.hi.x < lo.x || e.lo.z > hi.z || e.hi.z < lo.z || e.lo.y > hi.y || e.hi.y < lo.y);
  }
  static int cell(float offset, int cells);
  int cellX(float x) const;
  int cellZ(float z) const;

  BulkArray<Entry> entries_;       // [0, gridEnd_) by cell; [gridEnd_, sortedEnd_) large ones; then the tail
  BulkArray<uint32_t> cellStart_;  // per cell (row-major, x fastest) its first entry; one more at the end
  std::vector<WorldBox> turned_;
  // By id. Its entry sits beside the owner, so switching off an entry just found reads no
  // other memory.
  struct Owner {
    void* owner;
    uint32_t key;
    uint32_t at;  // its entry, or none
  };
  BulkArray<Owner> owners_;
  std::vector<uint32_t> freeIds_;
  size_t gridEnd_ = 0, sortedEnd_ = 0, live_ = 0;
  uint64_t version_ = 1;
  size_t tailReads_ = 0;  // entries of the tail read one by one since the last filing
  bool filingLate_ = false;
  glm::vec2 origin_{0.0f};
  float inverseCell_ = 1.0f;
  int width_ = 0, depth_ = 0;
  int reachX_ = 0, reachZ_ = 0;  // cells an entry reaches past its own cell
};

inline bool StaticGrid::exact(const Entry& e, const WorldBox& box, bool aligned) const {
  // Two aligned boxes whose bounds meet overlap; the separating-axis test agrees but for a
  // millionth of their size.
  if (!e.turned && aligned) return true;
  if (e.turned) return box.overlaps(turned_[e.turned - 1]);
  WorldBox b;
  b.center = (e.lo + e.hi) * 0.5f;
  b.half = (e.hi - e.lo) * 0.5f;
  return box.overlaps(b);
}

template <class F>
void StaticGrid::query(const WorldBox& box, bool triggersOnly, F&& fn) {
  if (entries_.size() - sortedEnd_ > tailLimit && fileTailNow()) rebuild();
  glm::vec3 lo, hi;
  box.bounds(lo, hi);
  const bool aligned = box.aligned();
  auto visit = [&](const Entry& e) {
    if (!e.on || (triggersOnly && !e.trigger)) return;
    if (!meets(e, lo, hi)) return;
    if (exact(e, box, aligned)) fn(owners_[e.id].owner, owners_[e.id].key);
  };
  if (gridEnd_ > 0) {
    const int x0 = std::max(0, cellX(lo.x) - reachX_), x1 = std::min(width_ - 1, cellX(hi.x));
    const int z0 = std::max(0, cellZ(lo.z) - reachZ_), z1 = std::min(depth_ - 1, cellZ(hi.z));
    for (int z = z0; z <= z1 && x0 <= x1; ++z) {
      const size_t row = size_t(z) * size_t(width_);
      const uint32_t end = cellStart_[row + size_t(x1) + 1];
      for (uint32_t i = cellStart_[row + size_t(x0)]; i < end; ++i) visit(entries_[i]);
    }
  }
  for (size_t i = gridEnd_; i < entries_.size(); ++i) visit(entries_[i]);
}

template <class F>
void StaticGrid::approaching(const WorldBox& now, const WorldBox& ahead, bool triggersOnly, F&& fn) {
  if (gridEnd_ == 0 || entries_.size() > sortedEnd_) return;  // only over a filed grid: it is a hint
  glm::vec3 lo, hi, nowLo, nowHi;
  ahead.bounds(lo, hi);
  now.bounds(nowLo, nowHi);
  const int x0 = std::max(0, cellX(lo.x) - reachX_), x1 = std::min(width_ - 1, cellX(hi.x));
  const int z0 = std::max(0, cellZ(lo.z) - reachZ_), z1 = std::min(depth_ - 1, cellZ(hi.z));
  for (int z = z0; z <= z1 && x0 <= x1; ++z) {
    const size_t row = size_t(z) * size_t(width_);
    const uint32_t end = cellStart_[row + size_t(x1) + 1];
    for (uint32_t i = cellStart_[row + size_t(x0)]; i < end; ++i) {
      const Entry& e = entries_[i];
      if (e.on && (!triggersOnly || e.trigger) && meets(e, lo, hi) && !meets(e, nowLo, nowHi)) fn(owners_[e.id].owner);
    }
  }
}

inline bool StaticGrid::fileTailNow() {
  const size_t tail = entries_.size() - sortedEnd_;
  if (!filingLate_ || tail > lateFilingLimit) return true;
  tailReads_ += tail;
  return tailReads_ > tail * readsBeforeFiling;
}

template <class F, class G>
void StaticGrid::queryAhead(const WorldBox& box, glm::vec3 lo, glm::vec3 hi, glm::vec3 ahead, bool triggersOnly, F&& fn,
                            G&& near) {
  if (entries_.size() - sortedEnd_ > tailLimit && fileTailNow()) rebuild();
  const bool aligned = box.aligned();
  if (gridEnd_ > 0) {
    // Hints only over a filed grid, as approaching gives them.
    const bool hint = ahead != glm::vec3(0.0f) && entries_.size() == sortedEnd_;
    const glm::vec3 aheadLo = lo + ahead, aheadHi = hi + ahead;
    const glm::vec3 reachLo = hint ? glm::min(lo, aheadLo) : lo, reachHi = hint ? glm::max(hi, aheadHi) : hi;
    const int x0 = std::max(0, cellX(reachLo.x) - reachX_), x1 = std::min(width_ - 1, cellX(reachHi.x));
    const int z0 = std::max(0, cellZ(reachLo.z) - reachZ_), z1 = std::min(depth_ - 1, cellZ(reachHi.z));
    // The callbacks only read: the entries stay where they are for the whole walk.
    const Entry* const entries = entries_.data();
    const uint32_t* const starts = cellStart_.data();
    for (int z = z0; z <= z1 && x0 <= x1; ++z) {
      const size_t row = size_t(z) * size_t(width_);
      const Entry* const end = entries + starts[row + size_t(x1) + 1];
      for (const Entry* at = entries + starts[row + size_t(x0)]; at < end; ++at) {
        const Entry& e = *at;
        if (!e.on || (triggersOnly && !e.trigger)) continue;
        if (meets(e, lo, hi)) {
          if (exact(e, box, aligned)) fn(owners_[e.id].owner, owners_[e.id].key);
        } else if (hint && meets(e, aheadLo, aheadHi)) {
          near(owners_[e.id].owner);
        }
      }
    }
    // A big field's rows lie a row's width apart and its owners are in no order the box keeps,
    // so what the rows the box reaches next hold is fetched a step at a time before the walk
    // needs it: three rows on their cell starts, two rows on their entries, one row on the
    // owners of those entries (each read where the step before fetched it). A field whose
    // entries and owners fit the caches does without.
    if (hint && ahead.z != 0 && x0 <= x1 && entries_.size() >= bigGrid) {
      const int dir = ahead.z > 0 ? 1 : -1, edge = ahead.z > 0 ? z1 : z0;
      auto rowStart = [&](int k) -> const uint32_t* {
        const int z = edge + dir * k;
        return z >= 0 && z < depth_ ? starts + size_t(z) * size_t(width_) + size_t(x0) : nullptr;
      };
      if (const uint32_t* r = rowStart(3)) __builtin_prefetch(r);
      if (const uint32_t* r = rowStart(2)) {
        const char* at = reinterpret_cast<const char*>(entries + *r);
        for (int line = 0; line < 3; ++line) __builtin_prefetch(at + line * 64);
      }
      if (const uint32_t* r = rowStart(1))
        for (const Entry *at = entries + r[0], *end = entries + r[x1 - x0 + 1]; at < end; ++at)
          if (at->on) __builtin_prefetch(&owners_[at->id]);
    }
  }
  for (size_t i = gridEnd_; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    if (!e.on || (triggersOnly && !e.trigger) || !meets(e, lo, hi)) continue;
    if (exact(e, box, aligned)) fn(owners_[e.id].owner, owners_[e.id].key);
  }
}

// The cell's floor clamped to -1..cells: past either end the clamp decides, and in between the
// integer part is the floor but for the part of a cell just before the origin.
inline int StaticGrid::cell(float offset, int cells) {
  if (!(offset >= -1)) return -1;
  if (offset >= float(cells) + 1) return cells;
  return offset < 0 ? -1 : int(offset);
}
inline int StaticGrid::cellX(float x) const { return cell((x - origin_.x) * inverseCell_, width_); }
inline int StaticGrid::cellZ(float z) const { return cell((z - origin_.y) * inverseCell_, depth_); }

}  // namespace wr
