#pragma once
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#include <unistd.h>
#define WR_BULK_PAGES 1
#else
#define WR_BULK_PAGES 0
#endif

namespace wr {

// An array of plain values for the physics world's big lists (a field's grid entries). Past a
// quarter of a megabyte it lives in pages of its own, which the kernel extends or moves without
// copying them: growing it never holds the old copy and the new one at once, nor leaves the old
// one behind in the heap, which at a million tiles is tens of megabytes at the build's peak.
template <class T>
class BulkArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
  BulkArray() = default;
  ~BulkArray() { drop(); }
  BulkArray(const BulkArray&) = delete;
  BulkArray& operator=(const BulkArray&) = delete;
  BulkArray(BulkArray&& o) noexcept { take(o); }
  BulkArray& operator=(BulkArray&& o) noexcept {
    if (this != &o) {
      drop();
      take(o);
    }
    return *this;
  }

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
    if (n > capacity_) grow(n);
  }
  T& emplace_back() {
    if (size_ == capacity_) grow(capacity_ < 8 ? 8 : capacity_ * 2);
    return *new (data_ + size_++) T{};
  }
  void push_back(const T& v) { emplace_back() = v; }
  void pop_back() { --size_; }
  void clear() { size_ = 0; }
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
  static constexpr size_t pagedFrom = size_t(256) << 10;  // bytes

  void grow(size_t n) {
    size_t bytes = n * sizeof(T);
#if WR_BULK_PAGES
    if (bytes >= pagedFrom) {
      const size_t page = size_t(sysconf(_SC_PAGESIZE));
      bytes = (bytes + page - 1) / page * page;
      void* p = paged_ ? mremap(data_, mappedBytes_, bytes, MREMAP_MAYMOVE)
                       : mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p == MAP_FAILED) throw std::bad_alloc();
      if (!paged_ && data_) {
        std::memcpy(p, data_, size_ * sizeof(T));
        std::free(data_);
      }
      data_ = static_cast<T*>(p);
      paged_ = true;
      mappedBytes_ = bytes;
      capacity_ = bytes / sizeof(T);
      return;
    }
#endif
    void* p = std::realloc(data_, bytes);
    if (!p) throw std::bad_alloc();
    data_ = static_cast<T*>(p);
    capacity_ = n;
  }
  void drop() {
#if WR_BULK_PAGES
    if (paged_) {
      munmap(data_, mappedBytes_);
      data_ = nullptr;
      return;
    }
#endif
    std::free(data_);
    data_ = nullptr;
  }
  void take(BulkArray& o) {
    data_ = std::exchange(o.data_, nullptr);
    size_ = std::exchange(o.size_, 0);
    capacity_ = std::exchange(o.capacity_, 0);
    mappedBytes_ = std::exchange(o.mappedBytes_, 0);
    paged_ = std::exchange(o.paged_, false);
  }

  T* data_ = nullptr;
  size_t size_ = 0, capacity_ = 0;
  size_t mappedBytes_ = 0;
  bool paged_ = false;
};

}  // namespace wr
