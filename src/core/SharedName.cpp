#include "core/SharedName.hpp"

#include <unordered_map>

namespace wr {

// Made by the first name, which may come before main.
std::vector<SharedName::Rep*>* SharedName::reps_ = nullptr;

namespace {

using NameTable = std::unordered_map<std::string_view, uint32_t>;
// Never freed: objects may still die while the process exits.
NameTable& nameTable() {
  static NameTable* table = new NameTable;
  return *table;
}
std::vector<uint32_t>& freeIds() {
  static auto* ids = new std::vector<uint32_t>;
  return *ids;
}
// Objects are mostly made in runs of a few names (a tile's name and its renderer's mesh): the
// last few made are tried before the table.
constexpr size_t recentCount = 4;
constexpr uint32_t noName = UINT32_MAX;
uint32_t recent[recentCount] = {noName, noName, noName, noName};
size_t recentNext = 0;

}  // namespace

SharedName::SharedName(std::string_view text) {
  for (uint32_t r : recent)
    if (r != noName && (*reps_)[r]->text == text) {
      id_ = r;
      ++rep().refs;
      return;
    }
  NameTable& table = nameTable();
  if (auto it = table.find(text); it != table.end()) {
    id_ = it->second;
    ++rep().refs;
  } else {
    if (!reps_) reps_ = new std::vector<Rep*>;
    Rep* made = new Rep{std::string(text), 1};
    if (auto& ids = freeIds(); !ids.empty()) {
      id_ = ids.back();
      ids.pop_back();
      (*reps_)[id_] = made;
    } else {
      id_ = uint32_t(reps_->size());
      reps_->push_back(made);
    }
    table.emplace(made->text, id_);
  }
  recent[recentNext] = id_;
  recentNext = (recentNext + 1) % recentCount;
}

SharedName::~SharedName() {
  Rep& r = rep();
  if (--r.refs) return;
  nameTable().erase(r.text);
  for (uint32_t& k : recent)
    if (k == id_) k = noName;
  delete &r;
  (*reps_)[id_] = nullptr;
  freeIds().push_back(id_);
}

}  // namespace wr
