/*
 * Implements scene objects: their compact component list, the numbers that stand for their
 * engines, and their place in the tree. A change to an object updates its own fields first and
 * then tells the engine, so callbacks see the new state. Activation runs down the tree through
 * refreshHierarchy, which both setActive and setParent end with. Ownership runs down too: a
 * parent's child list, or the engine's roots, holds each object, while parent_ is a plain back
 * pointer.
 */
#include "core/GameObject.hpp"

#include "core/Engine.hpp"

#include <unordered_map>

namespace wr {

const SharedName& GameObject::makeDefaultTag() {
  defaultTag_ = new SharedName("Untagged");  // never freed: objects may die at exit
  return *defaultTag_;
}

// Components die last to first, so the transform at [0] goes last. Slots past size_ are
// constructed null pointers, which is why the whole capacity is destroyed afterwards.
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
    if (capacity_ == maxCount) throw std::length_error("more than 65535 components on one object");
    // Capacity runs 3, 6, 12 and so on to 49152; doubling that gives 98304, which is cut to 65535
    // to fit two bytes.
    const uint16_t grown = uint16_t(std::min<uint32_t>(capacity_ * 2u, maxCount));
    auto* bigger = static_cast<Owned*>(Node::operator new(grown * sizeof(Owned)));
    std::uninitialized_value_construct_n(bigger, grown);
    Owned* old = data();
    std::move(old, old + size_, bigger);
    std::destroy_n(old, capacity_);
    if (capacity_ > inlineCount) Node::operator delete(old, capacity_ * sizeof(Owned));
    // heap_ shares its storage with inline_, so the old pointers must be moved out and destroyed
    // before this write. capacity_ changes with it because data() picks the union member by it.
    heap_ = bigger;
    capacity_ = grown;
  }
  data()[size_++] = std::move(c);
}

// Keeps the order of the rest. With [T, A, B], erasing A moves B over it, which destroys A;
// erasing B moves nothing, and the reset destroys it. Returns the next component's place, or
// end().
ComponentList::Owned* ComponentList::erase(Owned* at) {
  std::move(at + 1, end(), at);
  data()[--size_].reset();
  return at;
}

uint16_t EngineTable::enrol(Engine& e) {
  // next_ stays on the number just given, so the next search steps past it unless that engine has
  // left.
  for (size_t tried = 0; tried < capacity; ++tried, next_ = (next_ + 1) % capacity)
    if (!engines_[next_]) {
      engines_[next_] = &e;
      return uint16_t(next_);
    }
  throw std::length_error("more than 4096 engines at once");
}

void EngineTable::leave(uint16_t id) { engines_[id] = nullptr; }

GameObject::GameObject(Engine& engine, const SharedName& name) : engine_(engine.id_), name_(name), tag_(defaultTag()) {
  engine.attachComponent(*this, std::make_unique<Transform>());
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
  Engine::Switching together(engine());
  refreshHierarchy(parent_ ? parent_->activeInHierarchy() : true);
}

// Walks down from an object whose activation changed, calling the callbacks of every
// object whose active-in-hierarchy state flips. Callbacks may change the tree as we go.
void GameObject::refreshHierarchy(bool parentActive) { refreshHierarchy(engine(), parentActive); }

// The engine is handed down the walk: a level switched on is hundreds of objects.
void GameObject::refreshHierarchy(Engine& e, bool parentActive) {
  bool now = parentActive && activeSelf_ && !destroyed_;
  if (now == activeInHierarchy_) return;
  activeInHierarchy_ = now;
  e.liveChanged();
  if (!destroyed_) e.tagActiveChanged(*this, now ? 1 : -1);
  if (now)
    e.objectActivated(*this);
  else
    e.objectDeactivated(*this);
  // For example, if activation's callback calls setActive(false), the nested call has already
  // stored false and walked the children.
  if (activeInHierarchy_ != now) return;  // a callback flipped it back and handled the children
  e.walkChildren(*this, [&](GameObject& c) {
    // Callbacks may have moved or destroyed this child, or switched this object, so all are read
    // afresh for each child.
    if (!c.destroyed_ && c.parent_ == this) c.refreshHierarchy(e, activeInHierarchy());
  });
}

void GameObject::setName(std::string n) {
  if (name_ == n) return;
  SharedName before = std::exchange(name_, SharedName(n));
  engine().renamed(*this, before, name_);
}

void GameObject::setTag(std::string t) {
  if (tag_ == t) return;
  SharedName before = std::exchange(tag_, SharedName(t));
  engine().retagged(*this, before, tag_);
}

void GameObject::setTag(const SharedName& t) {
  if (tag_ == t) return;
  SharedName before = std::exchange(tag_, t);
  engine().retagged(*this, before, tag_);
}

GameObject* GameObject::child(std::string_view name) const {
  for (auto& c : children())
    if (c->name_ == name && !c->destroyed_) return c.get();
  return nullptr;
}

// "A/B" looks up A, then B below it. An empty path gives this object, and a missing step gives
// null.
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
  // Read before the parent changes, to be put back after the move; scale is not restored.
  glm::vec3 pos = t.position();
  glm::quat rot = t.rotation();
  engine().index_.stale = true;  // the subtree moves in scene order
  ++engine().treeVersion_;
  auto self = engine().detach(*this);
  parent_ = parent;
  if (parent)
    parent->childList().push_back(std::move(self));
  else
    engine().roots_.push_back(std::move(self));
  if (keepWorldPosition) {
    t.setPosition(pos);
    t.setRotation(rot);
  }
  Engine::Switching together(engine());
  refreshHierarchy(parent ? parent->activeInHierarchy() : true);
}

size_t GameObject::siblingIndex() const {
  const auto& list = parent_ ? parent_->children() : engine().roots_;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == this) return i;
  return 0;
}

Component* GameObject::addComponent(const TypeInfo& type) {
  if (!type.create) throw std::invalid_argument("component type " + type.name + " cannot be created");
  auto c = type.create();
  Component* raw = c.get();
  engine().attachComponent(*this, std::move(c));
  return raw;
}

Component* GameObject::componentByType(std::string_view typeName) const {
  for (auto& c : components_)
    if (!c->destroyed() && c->type().name == typeName) return c.get();
  return nullptr;
}

// Starts with the root's own name, whereas find() starts with a child's: the root A reaches
// "A/B/C" by find("B/C").
std::string GameObject::path() const { return parent_ ? parent_->path() + "/" + name_.str() : name_.str(); }

}  // namespace wr

namespace wr {
// Scene references to transforms are resolved from files that see only the component headers.
template Transform* componentOn<Transform>(GameObject*);
}  // namespace wr
