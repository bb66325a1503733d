#include "core/GameObject.hpp"

#include "core/Engine.hpp"

#include <unordered_map>

namespace wr {

const SharedName& GameObject::defaultTag() {
  static const SharedName* name = new SharedName("Untagged");  // never freed: objects may die at exit
  return *name;
}

ComponentList::~ComponentList() {
  Owned* d = data();
  for (uint32_t i = size_; i-- > 0;) d[i].reset();
  if (capacity_ > inlineCount) {
    std::destroy_n(heap_, capacity_);
    Node::operator delete(heap_, capacity_ * sizeof(Owned));
  } else {
    std::destroy_n(inline_, inlineCount);
  }
}

void ComponentList::push_back(Owned c) {
  if (size_ == capacity_) {
    const uint32_t grown = capacity_ * 2;
    auto* bigger = static_cast<Owned*>(Node::operator new(grown * sizeof(Owned)));
    std::uninitialized_value_construct_n(bigger, grown);
    Owned* old = data();
    std::move(old, old + size_, bigger);
    std::destroy_n(old, capacity_);
    if (capacity_ > inlineCount) Node::operator delete(old, capacity_ * sizeof(Owned));
    heap_ = bigger;
    capacity_ = grown;
  }
  data()[size_++] = std::move(c);
}

ComponentList::Owned* ComponentList::erase(Owned* at) {
  std::move(at + 1, end(), at);
  data()[--size_].reset();
  return at;
}

GameObject::GameObject(Engine& engine, std::string name) : engine_(engine), name_(name), tag_(defaultTag()) {
  engine_.attachComponent(*this, std::make_unique<Transform>());
}

GameObject::~GameObject() = default;

const GameObject::ChildList& GameObject::noChildren() {
  static const ChildList none;
  return none;
}

GameObject::ChildList& GameObject::childList() {
  if (!children_) children_ = std::make_unique<ChildList>();
  return *children_;
}

void GameObject::setActive(bool on) {
  if (activeSelf_ == on || destroyed_) return;
  activeSelf_ = on;
  Engine::Switching together(engine_);
  refreshHierarchy(parent_ ? parent_->activeInHierarchy() : true);
}

// Walks down from an object whose activation changed, calling the callbacks of every
// object whose active-in-hierarchy state flips. Callbacks may change the tree as we go.
void GameObject::refreshHierarchy(bool parentActive) {
  bool now = parentActive && activeSelf_ && !destroyed_;
  if (now == activeInHierarchy_) return;
  activeInHierarchy_ = now;
  if (!destroyed_ && !(tag_ == defaultTag())) engine_.tagActiveChanged(*this, now ? 1 : -1);
  if (now)
    engine_.objectActivated(*this);
  else
    engine_.objectDeactivated(*this);
  if (activeInHierarchy_ != now) return;         // a callback flipped it back and handled the children
  if (!children_ || children_->empty()) return;  // a field's tiles have none
  auto& stack = engine_.walkStack_;
  const size_t base = stack.size();
  for (auto& c : *children_) stack.emplace_back(c.get());
  const size_t end = stack.size();
  // A level's objects were last touched when it loaded, and are in no cache by now: each child a
  // few ahead is fetched while this one is switched on. The node pools put an object's parts
  // just after it, so the lines after the object hold them.
  constexpr size_t ahead = 4;
  auto fetch = [](const GameObject* o) {
    const char* at = reinterpret_cast<const char*>(o);
    for (int line = 0; line < 4; ++line) __builtin_prefetch(at + line * 64);
  };
  for (size_t i = base; i < end && i < base + ahead; ++i) fetch(stack[i]);
  for (size_t i = base; i < end; ++i) {
    if (i + ahead < end) fetch(stack[i + ahead]);
    if (GameObject* c = stack[i]; !c->destroyed_ && c->parent_ == this) c->refreshHierarchy(activeInHierarchy());
  }
  stack.resize(base);
}

void GameObject::setName(std::string n) {
  if (name_ == n) return;
  SharedName before = std::exchange(name_, SharedName(n));
  engine_.renamed(*this, before, name_);
}

void GameObject::setTag(std::string t) {
  if (tag_ == t) return;
  SharedName before = std::exchange(tag_, SharedName(t));
  engine_.retagged(*this, before, tag_);
}

GameObject* GameObject::child(std::string_view name) const {
  for (auto& c : children())
    if (c->name_ == name && !c->destroyed_) return c.get();
  return nullptr;
}

GameObject* GameObject::find(std::string_view path) const {
  const GameObject* at = this;
  while (at && !path.empty()) {
    size_t slash = path.find('/');
    at = at->child(path.substr(0, slash));
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return const_cast<GameObject*>(at);
}

void GameObject::setParent(GameObject* parent, bool keepWorldPosition) {
  if (parent == parent_ || parent == this || destroyed_) return;
  for (GameObject* p = parent; p; p = p->parent_)
    if (p == this) return;  // would make a loop
  Transform& t = transform();
  glm::vec3 pos = t.position();
  glm::quat rot = t.rotation();
  engine_.index_.stale = true;  // the subtree moves in scene order
  ++engine_.treeVersion_;
  auto self = engine_.detach(*this);
  parent_ = parent;
  if (parent)
    parent->childList().push_back(std::move(self));
  else
    engine_.roots_.push_back(std::move(self));
  if (keepWorldPosition) {
    t.setPosition(pos);
    t.setRotation(rot);
  }
  Engine::Switching together(engine_);
  refreshHierarchy(parent ? parent->activeInHierarchy() : true);
}

size_t GameObject::siblingIndex() const {
  const auto& list = parent_ ? parent_->children() : engine_.roots_;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == this) return i;
  return 0;
}

Component* GameObject::addComponent(const TypeInfo& type) {
  if (!type.create) throw std::invalid_argument("component type " + type.name + " cannot be created");
  auto c = type.create();
  Component* raw = c.get();
  engine_.attachComponent(*this, std::move(c));
  return raw;
}

Component* GameObject::componentByType(std::string_view typeName) const {
  for (auto& c : components_)
    if (!c->destroyed() && c->type().name == typeName) return c.get();
  return nullptr;
}

std::string GameObject::path() const { return parent_ ? parent_->path() + "/" + name_.str() : name_.str(); }

}  // namespace wr

namespace wr {
// Scene references to transforms are resolved from files that see only the component headers.
template Transform* componentOn<Transform>(GameObject*);
}  // namespace wr
