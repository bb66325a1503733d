#pragma once
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace wr {

// A list of pointers in an order of the caller's, held as runs of evenly spaced addresses. A
// field's tiles are made one after another from the nodes' pools, so their objects (and each kind
// of their parts) lie a fixed stride apart: a million tiles' names or colliders are a few hundred
// runs instead of a million pointers. A list made by appending costs no more than a vector of
// its pointers, as any two make a run; an insert in the middle may leave a run of one.
template <class T>
class RunList {
  struct Run {
    uintptr_t first;
    int32_t stride;  // bytes from one to the next
    uint32_t count;
    T* at(uint32_t k) const { return reinterpret_cast<T*>(first + uintptr_t(intptr_t(stride) * intptr_t(k))); }
  };

public:
  class iterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T*;
    using difference_type = std::ptrdiff_t;
    using pointer = T* const*;
    using reference = T*;
    iterator() = default;
    iterator(const Run* run, uint32_t k) : run_(run), k_(k) {}
    T* operator*() const { return run_->at(k_); }
    iterator& operator++() {
      if (++k_ == run_->count) {
        ++run_;
        k_ = 0;
      }
      return *this;
    }
    iterator operator++(int) {
      iterator was = *this;
      ++*this;
      return was;
    }
    bool operator==(const iterator& o) const { return run_ == o.run_ && k_ == o.k_; }

  private:
    const Run* run_ = nullptr;
    uint32_t k_ = 0;
  };

  iterator begin() const { return iterator(runs_.data(), 0); }
  iterator end() const { return iterator(runs_.data() + runs_.size(), 0); }
  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  size_t runs() const { return runs_.size(); }
  void clear() {  // keeps the room
    runs_.clear();
    size_ = 0;
  }

  void push_back(T* p) {
    append(runs_, p);
    ++size_;
  }

  // Puts p at position `at` (0 to size()): what stood there and after it moves on by one.
  void insert(size_t at, T* p) {
    if (at >= size_) return push_back(p);
    size_t ri = 0;
    while (at >= runs_[ri].count) at -= runs_[ri++].count;
    const Run r = runs_[ri];
    const uint32_t k = uint32_t(at);
    Run head = r, one{reinterpret_cast<uintptr_t>(p), 0, 1}, tail = r;
    head.count = k;
    tail.first = reinterpret_cast<uintptr_t>(r.at(k));
    tail.count = r.count - k;
    if (k == 0) {
      runs_.insert(runs_.begin() + ptrdiff_t(ri), one);
    } else {
      runs_[ri] = head;
      runs_.insert(runs_.begin() + ptrdiff_t(ri) + 1, {one, tail});
    }
    ++size_;
  }

  // Visits the entries from the last one back while fn(entry) says to go on; returns how many
  // stand before the first entry it stopped at (0 when it went through them all).
  template <class F>
  size_t backWhile(F&& fn) const {
    size_t left = size_;
    for (auto r = runs_.rbegin(); r != runs_.rend(); ++r)
      for (uint32_t k = r->count; k-- > 0; --left)
        if (!fn(r->at(k))) return left;
    return left;
  }

  // Drops the entries for which pred says so; pred sees every entry once, in order.
  template <class Pred>
  size_t eraseIf(Pred&& pred) {
    std::vector<Run> kept;
    bool changed = false;
    size_t dropped = 0;
    for (size_t ri = 0; ri < runs_.size(); ++ri) {
      const Run& r = runs_[ri];
      for (uint32_t k = 0; k < r.count; ++k) {
        T* p = r.at(k);
        if (pred(p)) {
          if (!changed) {
            changed = true;
            kept.assign(runs_.begin(), runs_.begin() + ptrdiff_t(ri));
            for (uint32_t j = 0; j < k; ++j) append(kept, r.at(j));
          }
          ++dropped;
        } else if (changed) {
          append(kept, p);
        }
      }
    }
    if (changed) runs_ = std::move(kept);
    size_ -= dropped;
    return dropped;
  }

private:
  static void append(std::vector<Run>& runs, T* p) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    if (!runs.empty()) {
      Run& last = runs.back();
      if (last.count == 1) {
        const intptr_t gap = intptr_t(a - last.first);
        if (gap >= INT32_MIN && gap <= INT32_MAX) {
          last.stride = int32_t(gap);
          last.count = 2;
          return;
        }
      } else if (last.count < UINT32_MAX && reinterpret_cast<uintptr_t>(last.at(last.count)) == a) {
        ++last.count;
        return;
      }
    }
    runs.push_back({a, 0, 1});
  }

  std::vector<Run> runs_;
  size_t size_ = 0;
};

}  // namespace wr
