#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace wr {

// Anything a handle can point at: scene objects, components and assets.
class Node {
public:
  Node();
  virtual ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  // A node takes its slot when the first handle to it is made: most of a field's objects and
  // parts are never pointed at, and a slot they never use is 12 bytes each.
  inline uint32_t slot() const;
  inline uint32_t generation() const;
  // Handles to this node test false from now on, while the node itself may live a little longer.
  void invalidateHandles();

  // Nodes come from pools of equal-sized blocks: a field of a million tiles is millions of
  // small objects, and a block costs neither the general heap's header nor its rounding, and
  // an object's parts built one after another sit side by side. Main thread only, as the
  // slot table is; freed blocks are kept for the next node of their size.
  static void* operator new(size_t size) { return allocate(size, 0); }
  static void operator delete(void* p, size_t size) noexcept;
  // A block of `size` bytes aligned to `align`; with 0, a size that is a multiple of 16 is taken
  // to be a type that may be aligned to 16. Classes that know their own alignment say it, so a
  // field's tiles, all multiples of 8, lie side by side with no gaps.
  static void* allocate(size_t size, size_t align);

private:
  mutable uint32_t slot_ = 0;  // 0 while no handle was made
};

// Thrown when game code uses an empty or stale handle; the engine catches it at
// the boundary of the callback that did so, logs it, and goes on.
class EmptyReference : public std::runtime_error {
public:
  explicit EmptyReference(const char* what, const void* where = nullptr) : std::runtime_error(what), where(where) {}
  // The handle that was used, so the log can name the field that holds it.
  const void* where;
  bool unset() const;
};

// One process-wide table of slots: a handle is an index plus a generation, and a
// slot's generation moves on when its node dies, so stale handles test false. The table
// grows in fixed chunks, so it is never copied (a million objects would need twice their
// table while it moved) and an entry never moves; checks read it inline.
class Slots {
public:
  static uint32_t acquire(Node* node) {
    // Inline but for a new chunk: a level's colliders all take one as they switch on.
    uint32_t slot = size_;
    if (free_ && !free_->empty()) {
      slot = free_->back();
      free_->pop_back();
    } else if ((slot & (chunkSize - 1)) != 0) {
      ++size_;
      chunk(slot).generations[slot & (chunkSize - 1)] = 1;
    } else {
      return acquireSlow(node);
    }
    chunk(slot).nodes[slot & (chunkSize - 1)] = node;
    return slot;
  }
  static void release(uint32_t slot);
  static Node* lookup(uint32_t slot, uint32_t generation) {
    const Chunk& c = chunk(slot);
    const uint32_t i = slot & (chunkSize - 1);
    return c.generations[i] == generation ? c.nodes[i] : nullptr;
  }
  static uint32_t generationOf(uint32_t slot) { return chunk(slot).generations[slot & (chunkSize - 1)]; }
  // Kills the handles to a node now, while the node itself may live a little longer.
  static void invalidate(uint32_t slot);
  // The slot of nodes that died before any handle was made to them: it never resolves.
  static constexpr uint32_t dead = 1;
  static uint32_t deadSlot();  // dead, with the table ready to answer for it

private:
  static constexpr uint32_t chunkBits = 16, chunkSize = 1u << chunkBits;
  static constexpr uint32_t maxChunks = 1u << 14;  // a billion slots
  // Pointers and generations apart: a slot costs 12 bytes, not a padded 16.
  struct Chunk {
    Node* nodes[chunkSize];
    uint32_t generations[chunkSize];
  };
  static Chunk& chunk(uint32_t slot) { return *chunks_[slot >> chunkBits]; }
  // Never freed: nodes may still die while the process exits.
  inline static Chunk* chunks_[maxChunks] = {};
  inline static uint32_t size_ = 0;
  static uint32_t acquireSlow(Node* node);
  inline static std::vector<uint32_t>* free_ = nullptr;  // made on first use, never freed: it outlives every node
  static std::vector<uint32_t>& freeList();
};

uint32_t Node::slot() const {
  if (!slot_) slot_ = Slots::acquire(const_cast<Node*>(this));
  return slot_;
}
uint32_t Node::generation() const { return Slots::generationOf(slot()); }

// Containers that belong to a node (an object's list of components) take their storage from
// the nodes' pools, beside the node that made them.
template <class T>
struct NodeAllocator {
  using value_type = T;
  NodeAllocator() = default;
  template <class U>
  NodeAllocator(const NodeAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(Node::operator new(n * sizeof(T))); }
  void deallocate(T* p, size_t n) noexcept { Node::operator delete(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const NodeAllocator<U>&) const {
    return true;
  }
};

template <class T>
class Handle {
public:
  Handle() = default;
  Handle(std::nullptr_t) {}
  Handle(T* target) {
    if (target) {
      slot_ = target->slot();
      generation_ = target->generation();
    }
  }
  template <class U>
  requires std::is_base_of_v<T, U> Handle(const Handle<U>& other) : Handle(other.get()) {}

  T* get() const { return slot_ ? static_cast<T*>(Slots::lookup(slot_, generation_)) : nullptr; }
  explicit operator bool() const { return get() != nullptr; }
  T* operator->() const { return &deref(); }
  T& operator*() const { return deref(); }
  bool operator==(const Handle& o) const { return get() == o.get(); }
  bool operator==(std::nullptr_t) const { return get() == nullptr; }

private:
  T& deref() const {
    T* p = get();
    if (!p) throw EmptyReference(slot_ ? "a destroyed object was used" : "an unset reference was used", this);
    return *p;
  }
  uint32_t slot_ = 0;
  uint32_t generation_ = 0;
};

}  // namespace wr
