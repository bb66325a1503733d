#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/Component.hpp"
#include "core/Engine.hpp"
#include "core/Handle.hpp"

namespace wr {

// Something that happens in the game, raised by its one owner and heard by whoever subscribed:
// a component for as long as it lives (each call guarded like its other callbacks), or anything
// else (the sound, the window) for as long as it keeps the Subscription.
class Subscription {
public:
  Subscription() = default;
  Subscription(std::weak_ptr<void> list, std::function<void()> drop) : list_(std::move(list)), drop_(std::move(drop)) {}
  Subscription(Subscription&& o) noexcept : list_(std::move(o.list_)), drop_(std::exchange(o.drop_, nullptr)) {}
  Subscription& operator=(Subscription&& o) noexcept {
    if (this == &o) return *this;
    reset();
    list_ = std::move(o.list_);
    drop_ = std::exchange(o.drop_, nullptr);
    return *this;
  }
  ~Subscription() { reset(); }
  void reset() {
    if (!list_.expired() && drop_) drop_();
    drop_ = nullptr;
  }

private:
  std::weak_ptr<void> list_;  // gone with the event: nothing left to drop
  std::function<void()> drop_;
};

template <class... Args>
class Event {
public:
  Event(Engine& engine, const char* name) : engine_(engine), name_(name) {}

  void subscribe(Component& owner, std::function<void(Args...)> fn) {
    prune();  // each scene load brings new listeners; the last scene's are gone
    handlers_->push_back({next_++, true, Handle<Component>(&owner), std::move(fn)});
  }
  [[nodiscard]] Subscription subscribe(std::function<void(Args...)> fn) {
    const uint64_t id = next_++;
    handlers_->push_back({id, false, {}, std::move(fn)});
    std::weak_ptr<List> list = handlers_;
    return Subscription(handlers_, [list, id] {
      if (auto l = list.lock()) std::erase_if(*l, [id](const Handler& h) { return h.id == id; });
    });
  }

  // Calls every live handler in the order they subscribed; returns how many components heard it.
  int raise(Args... args) {
    prune();
    const List now = *handlers_;  // a handler may subscribe or leave
    int heard = 0;
    for (const Handler& h : now) {
      if (!h.owned) {
        h.fn(args...);
      } else if (Component* c = h.owner.get()) {
        ++heard;
        engine_.guarded(*c, name_, [&] { h.fn(args...); });
      }
    }
    return heard;
  }

private:
  struct Handler {
    uint64_t id;
    bool owned;
    Handle<Component> owner;
    std::function<void(Args...)> fn;
  };
  using List = std::vector<Handler>;
  void prune() {
    std::erase_if(*handlers_, [](const Handler& h) { return h.owned && !h.owner; });
  }
  Engine& engine_;
  const char* name_;
  std::shared_ptr<List> handlers_ = std::make_shared<List>();
  uint64_t next_ = 1;
};

}  // namespace wr
