#pragma once
#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

namespace wr {

// An array of plain values for the physics world's big lists (a field's grid entries), grown by
// realloc: the C library extends a big block where it lies or moves its pages without copying
// them, where a vector always copies into a new block while holding the old one, and leaves the
// old one behind in the heap. A million tiles' switch-on is tens of megabytes of such lists.
template <class T>
class BulkArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
  BulkArray() = default;
  ~BulkArray() { std::free(data_); }
  BulkArray(const BulkArray&) = delete;
  BulkArray& operator=(const BulkArray&) = delete;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  size_t capacity() const { return capacity_; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T& back() { return data_[size_ - 1]; }

  void reserve(size_t n) {
    if (n <= capacity_) return;
    void* p = std::realloc(data_, n * sizeof(T));
    if (!p) throw std::bad_alloc();
    data_ = static_cast<T*>(p);
    capacity_ = n;
  }
  T& emplace_back() {
    if (size_ == capacity_) reserve(capacity_ < 8 ? 8 : capacity_ * 2);
    return *new (data_ + size_++) T{};
  }
  // A new last element left as default-initialised leaves it, for a caller that sets it whole.
  T& append() {
    if (size_ == capacity_) reserve(capacity_ < 8 ? 8 : capacity_ * 2);
    return *new (data_ + size_++) T;
  }
  void push_back(const T& v) { append() = v; }
  void pop_back() { --size_; }
  // Shrinking keeps the room; growing fills with `v`.
  void resize(size_t n, const T& v = T{}) {
    reserve(n);
    for (size_t i = size_; i < n; ++i) data_[i] = v;
    size_ = n;
  }
  void assign(size_t n, const T& v) {
    size_ = 0;
    resize(n, v);
  }

private:
  T* data_ = nullptr;
  size_t size_ = 0, capacity_ = 0;
};

}  // namespace wr
