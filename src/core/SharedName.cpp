#include "core/SharedName.hpp"

#include <unordered_map>

namespace wr {

namespace {

using NameTable = std::unordered_map<std::string_view, void*>;
// Never freed: objects may still die while the process exits.
NameTable& nameTable() {
  static NameTable* table = new NameTable;
  return *table;
}
// Objects are mostly made in runs of a few names (a tile's name and its renderer's mesh): the
// last few made are tried before the table.
constexpr size_t recentCount = 4;
void* recent[recentCount] = {};
size_t recentNext = 0;

}  // namespace

SharedName::SharedName(std::string_view text) {
  for (void* r : recent)
    if (auto* last = static_cast<Rep*>(r); last && last->text == text) {
      rep_ = last;
      ++rep_->refs;
      return;
    }
  NameTable& table = nameTable();
  if (auto it = table.find(text); it != table.end()) {
    rep_ = static_cast<Rep*>(it->second);
    ++rep_->refs;
  } else {
    rep_ = new Rep{std::string(text), 1};
    table.emplace(rep_->text, rep_);
  }
  recent[recentNext] = rep_;
  recentNext = (recentNext + 1) % recentCount;
}

SharedName::~SharedName() {
  if (--rep_->refs) return;
  nameTable().erase(rep_->text);
  for (void*& r : recent)
    if (r == rep_) r = nullptr;
  delete rep_;
}

}  // namespace wr
