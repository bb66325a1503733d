#include "platform/Handle.hpp"

namespace wr {

Node::Node() : slot_(Slots::acquire(this)) {}
Node::~Node() { Slots::release(slot_); }

std::vector<uint32_t>& Slots::freeList() {
  static std::vector<uint32_t>* list = new std::vector<uint32_t>;  // outlives every node
  return *list;
}

uint32_t Slots::acquire(Node* node) {
  auto& free = freeList();
  if (!free.empty()) {
    uint32_t slot = free.back();
    free.pop_back();
    at(slot).node = node;
    return slot;
  }
  // Slot 0 stays empty so that a default handle never resolves.
  if (size_ == 0) size_ = 1;
  uint32_t slot = size_;
  if ((slot >> chunkBits) >= maxChunks) throw std::length_error("more than a billion objects at once");
  Entry*& chunk = chunks_[slot >> chunkBits];
  if (!chunk) chunk = new Entry[size_t(1) << chunkBits];
  ++size_;
  at(slot) = Entry{node, 1};
  return slot;
}

void Slots::invalidate(uint32_t slot) {
  Entry& e = at(slot);
  if (!e.node) return;
  e.node = nullptr;
  ++e.generation;
}

void Slots::release(uint32_t slot) {
  Entry& e = at(slot);
  if (e.node) ++e.generation;
  e.node = nullptr;
  freeList().push_back(slot);
}

}  // namespace wr
