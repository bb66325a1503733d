#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "core/Engine.hpp"
#include "core/GameObject.hpp"
#include "core/Handle.hpp"

namespace wr {

// The scene's objects that pass a test, in scene order, found again only when the engine's tree
// changes: the window's per-frame passes read the list instead of walking the whole scene. The
// test may only look at what a tree change moves (components, parents); objects destroyed since
// are skipped.
class ObjectScan {
public:
  template <class Test>
  const std::vector<Handle<GameObject>>& of(const Engine& engine, Test test) {
    if (at_ != engine.treeVersion()) {
      at_ = engine.treeVersion();
      objects_.clear();
      engine.forEachObject([&](GameObject& o) {
        if (test(o)) objects_.emplace_back(&o);
      });
    }
    return objects_;
  }

private:
  std::vector<Handle<GameObject>> objects_;
  std::optional<uint64_t> at_;
};

}  // namespace wr
