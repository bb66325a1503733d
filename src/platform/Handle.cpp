#include "platform/Handle.hpp"

namespace wr {

Node::Node() : slot_(Slots::acquire(this)) {}
Node::~Node() { Slots::release(slot_); }
uint32_t Node::generation() const { return Slots::generationOf(slot_); }

std::vector<Slots::Entry>& Slots::entries() {
  // Slot 0 stays empty so that a default handle never resolves.
  static std::vector<Entry> table(1);
  return table;
}

std::vector<uint32_t>& Slots::freeList() {
  static std::vector<uint32_t> list;
  return list;
}

uint32_t Slots::acquire(Node* node) {
  auto& table = entries();
  auto& free = freeList();
  if (!free.empty()) {
    uint32_t slot = free.back();
    free.pop_back();
    table[slot].node = node;
    return slot;
  }
  table.push_back(Entry{node, 1});
  return static_cast<uint32_t>(table.size() - 1);
}

void Slots::invalidate(uint32_t slot) {
  Entry& e = entries()[slot];
  if (!e.node) return;
  e.node = nullptr;
  ++e.generation;
}

void Slots::release(uint32_t slot) {
  Entry& e = entries()[slot];
  if (e.node) ++e.generation;
  e.node = nullptr;
  freeList().push_back(slot);
}

}  // namespace wr
