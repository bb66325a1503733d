#include "platform/Handle.hpp"

#include <new>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#endif

namespace wr {

Node::Node() : slot_(Slots::acquire(this)) {}
Node::~Node() { Slots::release(slot_); }

#if defined(__SANITIZE_ADDRESS__)
#define WR_NODE_POOLS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define WR_NODE_POOLS 0
#endif
#endif
#ifndef WR_NODE_POOLS
#define WR_NODE_POOLS 1  // a sanitizer's own heap sees every misuse: it keeps its own
#endif

namespace {

constexpr size_t grain = 8;                // a block of size 8k holds any object of that size
constexpr size_t largestPooled = 512;      // bytes; larger nodes are few
constexpr size_t slabBytes = size_t(64) << 10;
// Past this much in small slabs (a scene of a hundred thousand objects), slabs are huge pages:
// a field's tiles are then a few hundred pages for the address cache instead of a hundred thousand.
constexpr size_t smallSlabsUpTo = size_t(32) << 20;
constexpr size_t hugeSlabBytes = size_t(2) << 20;
size_t slabbed = 0;

char* newSlab(size_t& bytes) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
  if (slabbed >= smallSlabsUpTo) {
    // Twice the size, so that an aligned huge page fits; the rest goes back at once.
    void* p = mmap(nullptr, 2 * hugeSlabBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED) {
      const uintptr_t from = reinterpret_cast<uintptr_t>(p), at = (from + hugeSlabBytes - 1) & ~(hugeSlabBytes - 1);
      if (at > from) munmap(p, at - from);
      if (const uintptr_t tail = from + 2 * hugeSlabBytes - (at + hugeSlabBytes)) munmap(reinterpret_cast<void*>(at + hugeSlabBytes), tail);
      madvise(reinterpret_cast<void*>(at), hugeSlabBytes, MADV_HUGEPAGE);
      bytes = hugeSlabBytes;
      slabbed += bytes;
      return reinterpret_cast<char*>(at);
    }
  }
#endif
  bytes = slabBytes;
  slabbed += bytes;
  return static_cast<char*>(::operator new(slabBytes));
}

// Trivially destroyed, so nodes freed while the process exits still find their lists.
void* freeBlocks[largestPooled / grain + 1];  // by size: freed blocks, each holding the next
// New blocks of every size come from one slab in turn, so an object and its components made
// one after another share cache lines and pages.
char* slabNext = nullptr;
char* slabEnd = nullptr;

}  // namespace

void* Node::operator new(size_t size) {
  if (!WR_NODE_POOLS || size > largestPooled) return ::operator new(size);
  const size_t kind = (size + grain - 1) / grain, bytes = kind * grain;
  if (void* block = freeBlocks[kind]) {
    freeBlocks[kind] = *static_cast<void**>(block);
    return block;
  }
  // A size that is a multiple of 16 may belong to a type aligned to 16.
  const size_t skip = bytes % 16 == 0 ? size_t(-reinterpret_cast<uintptr_t>(slabNext)) % 16 : 0;
  if (size_t(slabEnd - slabNext) < skip + bytes) {
    size_t got = 0;
    slabNext = newSlab(got);  // never freed: its blocks are reused
    slabEnd = slabNext + got;
  } else {
    slabNext += skip;
  }
  void* block = slabNext;
  slabNext += bytes;
  return block;
}

void Node::operator delete(void* p, size_t size) noexcept {
  if (!p) return;
  if (!WR_NODE_POOLS || size > largestPooled) return ::operator delete(p);
  void*& list = freeBlocks[(size + grain - 1) / grain];
  *static_cast<void**>(p) = list;
  list = p;
}

std::vector<uint32_t>& Slots::freeList() {
  static std::vector<uint32_t>* list = new std::vector<uint32_t>;  // outlives every node
  return *list;
}

uint32_t Slots::acquire(Node* node) {
  auto& free = freeList();
  if (!free.empty()) {
    uint32_t slot = free.back();
    free.pop_back();
    chunk(slot).nodes[slot & (chunkSize - 1)] = node;
    return slot;
  }
  // Slot 0 stays empty so that a default handle never resolves.
  if (size_ == 0) size_ = 1;
  uint32_t slot = size_;
  if ((slot >> chunkBits) >= maxChunks) throw std::length_error("more than a billion objects at once");
  Chunk*& c = chunks_[slot >> chunkBits];
  if (!c) c = new Chunk;  // its pages are touched only as slots are taken
  ++size_;
  c->nodes[slot & (chunkSize - 1)] = node;
  c->generations[slot & (chunkSize - 1)] = 1;
  return slot;
}

void Slots::invalidate(uint32_t slot) {
  Chunk& c = chunk(slot);
  const uint32_t i = slot & (chunkSize - 1);
  if (!c.nodes[i]) return;
  c.nodes[i] = nullptr;
  ++c.generations[i];
}

void Slots::release(uint32_t slot) {
  Chunk& c = chunk(slot);
  const uint32_t i = slot & (chunkSize - 1);
  if (c.nodes[i]) ++c.generations[i];
  c.nodes[i] = nullptr;
  freeList().push_back(slot);
}

}  // namespace wr
