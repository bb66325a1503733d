#include "physics/StaticGrid.hpp"

#include <bit>
#include <cmath>

namespace wr {

// Separating axes of two oriented boxes: their 3 + 3 face axes and 9 edge crossings. R holds
// the cosines between the axes; against an upright box they are the other's axis components,
// which the dot products would give to the bit, so that case skips them.
bool WorldBox::overlaps(const WorldBox& o) const {
  constexpr float eps = 1e-6f;
  float R[3][3], t[3];
  const glm::vec3 d = o.center - center;
  if (o.aligned()) {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) R[i][j] = axes[i][j];
      t[i] = glm::dot(d, axes[i]);
    }
  } else if (aligned()) {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) R[i][j] = o.axes[j][i];
      t[i] = d[i];
    }
  } else {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) R[i][j] = glm::dot(axes[i], o.axes[j]);
      t[i] = glm::dot(d, axes[i]);
    }
  }
  float A[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) A[i][j] = std::abs(R[i][j]) + eps;
  const glm::vec3& a = half;
  const glm::vec3& b = o.half;
  for (int i = 0; i < 3; ++i)
    if (std::abs(t[i]) > a[i] + b[0] * A[i][0] + b[1] * A[i][1] + b[2] * A[i][2]) return false;
  for (int j = 0; j < 3; ++j)
    if (std::abs(t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j]) >
        a[0] * A[0][j] + a[1] * A[1][j] + a[2] * A[2][j] + b[j])
      return false;
  // Written out so that every index is a constant.
  auto separates = [&](int i, int i1, int i2, int j, int j1, int j2) {
    float ra = a[i1] * A[i2][j] + a[i2] * A[i1][j];
    float rb = b[j1] * A[i][j2] + b[j2] * A[i][j1];
    return std::abs(t[i2] * R[i1][j] - t[i1] * R[i2][j]) > ra + rb;
  };
  if (separates(0, 1, 2, 0, 1, 2) || separates(0, 1, 2, 1, 2, 0) || separates(0, 1, 2, 2, 0, 1) ||
      separates(1, 2, 0, 0, 1, 2) || separates(1, 2, 0, 1, 2, 0) || separates(1, 2, 0, 2, 0, 1) ||
      separates(2, 0, 1, 0, 1, 2) || separates(2, 0, 1, 1, 2, 0) || separates(2, 0, 1, 2, 0, 1))
    return false;
  return true;
}

void WorldBox::turnedBounds(glm::vec3& lo, glm::vec3& hi) const {
  glm::vec3 e = glm::abs(axes[0]) * half.x + glm::abs(axes[1]) * half.y + glm::abs(axes[2]) * half.z;
  lo = center - e;
  hi = center + e;
}

uint32_t StaticGrid::addTurned(const WorldBox& box, bool trigger, void* owner, uint32_t key) {
  const uint32_t id = newId(owner, key);
  Entry& e = entries_.append();
  e.id = id;
  e.on = 1;
  e.trigger = trigger;
  box.bounds(e.lo, e.hi);
  turned_.push_back(box);
  e.turned = uint32_t(turned_.size());
  ++live_;
  return id;
}

void StaticGrid::reserve(size_t more) {
  // To the size push_back would grow to, without the copies on the way: the single adds that
  // follow a batch find room, and many small batches stay linear.
  auto grow = [](auto& v, size_t more) {
    if (v.capacity() < v.size() + more) v.reserve(std::bit_ceil(v.size() + more));
  };
  grow(entries_, more);
  grow(owners_, more);
}

bool StaticGrid::revive(uint32_t id, const WorldBox& box, bool trigger) {
  if (id >= owners_.size() || owners_[id].at == none) return false;
  Entry& e = entries_[owners_[id].at];
  if (e.on || bool(e.trigger) != trigger) return false;
  glm::vec3 lo, hi;
  box.bounds(lo, hi);
  if (lo != e.lo || hi != e.hi || (e.turned ? turned_[e.turned - 1].axes != box.axes : !box.aligned())) return false;
  e.on = 1;
  ++live_;
  ++version_;
  return true;
}

void StaticGrid::switchOff(uint32_t id) {
  ++version_;
  if (id >= owners_.size() || owners_[id].at == none) return;
  Entry& e = entries_[owners_[id].at];
  if (e.on) --live_;
  e.on = 0;
}

void StaticGrid::release(uint32_t id) {
  if (id >= owners_.size()) return;
  ++version_;
  switchOff(id);
  owners_[id] = {nullptr, 0, none};  // the entry, off, goes at the next rebuild
  freeIds_.push_back(id);
}

// One pass over what is on: entries that are off are dropped, the cell is sized from the
// entries' own extent, and the entries are filed row by row where they lie, with no second copy
// of them: a scene's field is most of the memory the grid takes while it builds. A level's
// colliders are filed here all at once on its first step, so each pass reads an entry once.
void StaticGrid::rebuild() {
  // A big field's median extent is taken over evenly spread entries, and its entries' cells are
  // worked out again where they are needed rather than kept in a list beside them, so filing a
  // million tiles needs no list of a million of either; a level's few keep both.
  constexpr size_t fewEntries = 65536, samples = 4096;
  const bool big = entries_.size() > fewEntries;
  const size_t stride = big ? entries_.size() / samples : 1;
  std::vector<float> extent;
  extent.reserve(big ? entries_.size() / stride + 1 : entries_.size());
  std::vector<WorldBox> turned;
  size_t kept = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    Entry& e = entries_[i];
    if (!e.on) {
      if (owners_[e.id].at == i) owners_[e.id].at = none;  // switched off: a new entry when it comes back
      continue;
    }
    if (e.turned) {
      turned.push_back(turned_[e.turned - 1]);
      e.turned = uint32_t(turned.size());
    }
    if (i % stride == 0) extent.push_back(std::max(e.hi.x - e.lo.x, e.hi.z - e.lo.z));
    if (kept != i) entries_[kept] = e;  // a first filing has nothing switched off: nothing moves
    ++kept;
  }
  entries_.resize(kept);
  turned_ = std::move(turned);

  // The cell: the median ground extent, widened if the field is sparse so cells stay few.
  float cell = 1.0f;
  if (!extent.empty()) {
    auto mid = extent.begin() + extent.size() / 2;
    std::nth_element(extent.begin(), mid, extent.end());
    cell = std::max(*mid, 1e-3f);
  }
  const float large = cell * maxSpan;
  // Each entry's home cell, worked out below; the large ones and those with bounds that are
  // not numbers share the bucket after the last cell.
  constexpr uint32_t bucketOfLarge = none;
  auto isSmall = [&](const Entry& e) {
    return e.hi.x - e.lo.x <= large && e.hi.z - e.lo.z <= large && std::isfinite(e.lo.x + e.lo.z + e.hi.x + e.hi.z);
  };
  std::vector<uint32_t> homes(kept <= fewEntries ? kept : 0);
  glm::vec2 lo(INFINITY), hi(-INFINITY);
  size_t small = 0;
  for (size_t i = 0; i < kept; ++i) {
    const Entry& e = entries_[i];
    const bool inGrid = isSmall(e);
    if (!homes.empty()) homes[i] = inGrid ? 0 : bucketOfLarge;
    if (!inGrid) continue;
    lo = glm::min(lo, glm::vec2(e.lo.x, e.lo.z));
    hi = glm::max(hi, glm::vec2(e.hi.x, e.hi.z));
    ++small;
  }
  width_ = depth_ = 0;
  if (small > 0) {
    const double cellsWanted = 2.0 * double(small) + 16;
    double w = double(hi.x - lo.x) / cell + 1, d = double(hi.y - lo.y) / cell + 1;
    if (w * d > cellsWanted) cell *= float(std::sqrt(w * d / cellsWanted));
    origin_ = lo;
    inverseCell_ = 1.0f / cell;
    width_ = int((hi.x - lo.x) * inverseCell_) + 1;
    depth_ = int((hi.y - lo.y) * inverseCell_) + 1;
  }

  // Each small entry is filed under the cell of its lowest corner; a query reaches back over
  // the cells an entry may cover. Large ones go last, in a bucket of their own. Small entries
  // lie at or past the origin, so a cell is the integer part of the offset, clamped to the grid
  // as cellX and cellZ would have it.
  const uint32_t cells = uint32_t(size_t(width_) * size_t(depth_));
  cellStart_.assign(size_t(cells) + 2, 0);
  reachX_ = reachZ_ = 0;
  const int lastX = width_ - 1, lastZ = depth_ - 1;
  auto column = [&](float x) { return std::min(int((x - origin_.x) * inverseCell_), lastX); };
  auto row = [&](float z) { return std::min(int((z - origin_.y) * inverseCell_), lastZ); };
  auto cellOf = [&](const Entry& e) { return uint32_t(row(e.lo.z)) * uint32_t(width_) + uint32_t(column(e.lo.x)); };
  for (size_t i = 0; i < kept; ++i) {
    const Entry& e = entries_[i];
    if (homes.empty() ? !isSmall(e) : homes[i] == bucketOfLarge) {
      if (!homes.empty()) homes[i] = cells;
      ++cellStart_[size_t(cells) + 1];
      continue;
    }
    const int x = column(e.lo.x), z = row(e.lo.z);
    const uint32_t h = uint32_t(z) * uint32_t(width_) + uint32_t(x);
    if (!homes.empty()) homes[i] = h;
    ++cellStart_[h + 1];
    reachX_ = std::max(reachX_, column(e.hi.x) - x);
    reachZ_ = std::max(reachZ_, row(e.hi.z) - z);
  }
  uint32_t fullest = 0;
  for (size_t c = 1; c < cellStart_.size(); ++c) {
    fullest = std::max(fullest, cellStart_[c]);
    cellStart_[c] += cellStart_[c - 1];
  }
  // In place, bucket by bucket: each entry not yet in its bucket is swapped into the next free
  // place of its own. A field built in rows is mostly in order already, so this is one pass.
  // What each bucket has placed is kept in the top byte of its start while no bucket holds more
  // than 255 and the starts fit in the other 24 bits, as in any field: the filing then takes no
  // memory beside the grid's own (a million tiles' buckets took 1.2 MB at the build's peak).
  auto file = [&](auto&& placedOf, auto&& bump, uint32_t mask) {
    for (uint32_t c = 0; c <= cells; ++c) {
      const uint32_t start = cellStart_[c] & mask, end = cellStart_[c + 1] & mask;
      while (start + placedOf(c) < end) {
        const uint32_t at = start + placedOf(c);
        const uint32_t h = !homes.empty() ? homes[at] : isSmall(entries_[at]) ? cellOf(entries_[at]) : cells;
        if (h == c) {
          bump(c);
        } else {
          const uint32_t to = (cellStart_[h] & mask) + placedOf(h);
          bump(h);
          std::swap(entries_[at], entries_[to]);
          if (!homes.empty()) std::swap(homes[at], homes[to]);
        }
      }
    }
  };
  constexpr uint32_t placedShift = 24, startMask = (1u << placedShift) - 1;
  if (fullest <= UINT8_MAX && kept <= startMask) {
    file([&](uint32_t c) { return cellStart_[c] >> placedShift; },
         [&](uint32_t c) { cellStart_[c] += 1u << placedShift; }, startMask);
    for (uint32_t c = 0; c <= cells; ++c) cellStart_[c] &= startMask;
  } else {
    std::vector<uint32_t> placed(size_t(cells) + 1, 0);
    file([&](uint32_t c) { return placed[c]; }, [&](uint32_t c) { ++placed[c]; }, UINT32_MAX);
  }
  gridEnd_ = cellStart_[cells];
  cellStart_.pop_back();  // the large ones' end: the queries stop at gridEnd_
  for (size_t i = 0; i < entries_.size(); ++i) owners_[entries_[i].id].at = uint32_t(i);
  sortedEnd_ = entries_.size();
  tailReads_ = 0;
}

}  // namespace wr
