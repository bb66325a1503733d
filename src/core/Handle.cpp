#include "core/Handle.hpp"

#include <new>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#endif

namespace wr {

Node::Node() = default;
Node::~Node() {
  if (slot_ && slot_ != Slots::dead) Slots::release(slot_);
}

void Node::invalidateHandles() {
  if (slot_)
    Slots::invalidate(slot_);
  else
    slot_ = Slots::deadSlot();
}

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

constexpr size_t grain = 8;            // a block of size 8k holds any object of that size
constexpr size_t largestPooled = 512;  // bytes; larger nodes are few
constexpr size_t slabBytes = size_t(64) << 10;
// Past this many bytes of nodes (a big field), slabs are larger and mapped with their pages
// at once: one call instead of a page fault every 4 KiB. Not too large, as the last one's pages
// are all resident however few of its blocks are taken.
constexpr size_t bigSlabBytes = size_t(256) << 10;
constexpr size_t bigAfter = size_t(8) << 20;
size_t slabTotal = 0;

char* newSlab(size_t& bytes) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
  if (slabTotal >= bigAfter) {
    void* p = mmap(nullptr, bigSlabBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p != MAP_FAILED) {
      bytes = bigSlabBytes;
      slabTotal += bytes;
      return static_cast<char*>(p);
    }
  }
#endif
  bytes = slabBytes;
  slabTotal += bytes;
  return static_cast<char*>(::operator new(slabBytes));
}
// Trivially destroyed, so nodes freed while the process exits still find their lists.
void* freeBlocks[largestPooled / grain + 1];  // by size: freed blocks, each holding the next
// New blocks of every size come from one slab in turn, so an object and its components made
// one after another share cache lines and pages.
char* slabNext = nullptr;
char* slabEnd = nullptr;

}  // namespace

void* Node::allocate(size_t size, size_t align) {
  if (!WR_NODE_POOLS || size > largestPooled || align > 16) return ::operator new(size);
  const size_t kind = (size + grain - 1) / grain, bytes = kind * grain;
  if (void* block = freeBlocks[kind]) {
    freeBlocks[kind] = *static_cast<void**>(block);
    return block;
  }
  const bool by16 = align ? align == 16 : bytes % 16 == 0;
  const size_t skip = by16 ? size_t(-reinterpret_cast<uintptr_t>(slabNext)) % 16 : 0;
  if (size_t(slabEnd - slabNext) < skip + bytes) {
    size_t bytes = 0;
    slabNext = newSlab(bytes);  // never freed: its blocks are reused
    slabEnd = slabNext + bytes;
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
  if (!free_) free_ = new std::vector<uint32_t>;
  return *free_;
}

uint32_t Slots::deadSlot() {
  // Slot 0 stays empty so that a default handle never resolves, and so does the dead slot.
  if (size_ == 0) {
    chunks_[0] = new Chunk;
    chunks_[0]->nodes[dead] = nullptr;
    chunks_[0]->generations[dead] = 1;
    size_ = dead + 1;
  }
  return dead;
}

// The first slot of a new chunk (or of the table): acquire has taken any free one already.
uint32_t Slots::acquireSlow(Node* node) {
  deadSlot();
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
