#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Component.hpp"
#include "core/SharedName.hpp"
#include "core/Transform.hpp"

namespace wr {

class Engine;

// An object's components in order, owned. Up to three sit inline (a transform and two parts,
// as a field tile has); more move to a block from the nodes' pools. Its counts are two bytes
// each, so the object's next field fills the rest of its last word.
class ComponentList {
public:
  using Owned = std::unique_ptr<Component>;
  ComponentList() { std::uninitialized_value_construct_n(inline_, inlineCount); }
  ComponentList(const ComponentList&) = delete;
  ComponentList& operator=(const ComponentList&) = delete;
  ~ComponentList();

  Owned* begin() { return data(); }
  Owned* end() { return data() + size_; }
  const Owned* begin() const { return data(); }
  const Owned* end() const { return data() + size_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Owned& operator[](size_t i) const { return data()[i]; }
  Owned& operator[](size_t i) { return data()[i]; }
  void push_back(Owned c);
  Owned* erase(Owned* at);

private:
  static constexpr uint16_t inlineCount = 3;
  static constexpr uint16_t maxCount = UINT16_MAX;
  Owned* data() { return capacity_ > inlineCount ? heap_ : inline_; }
  const Owned* data() const { return capacity_ > inlineCount ? heap_ : inline_; }
  union {
    Owned inline_[inlineCount];
    Owned* heap_;
  };
  uint16_t size_ = 0;
  uint16_t capacity_ = inlineCount;
};

// The engines alive, by a number of 12 bits that their objects keep instead of a pointer.
class EngineTable {
public:
  static uint16_t enrol(Engine& e);
  static void leave(uint16_t id);
  static Engine& at(uint16_t id) { return *engines_[id]; }

private:
  static constexpr size_t capacity = size_t(1) << 12;
  inline static Engine* engines_[capacity] = {};
  inline static size_t next_ = 0;  // where the search for a free number starts
};

class GameObject : public Node {
public:
  GameObject(Engine& engine, const SharedName& name);
  ~GameObject() override;
  static void* operator new(size_t size) { return allocate(size, alignof(GameObject)); }

  const std::string& name() const { return name_.str(); }
  void setName(std::string n);
  const std::string& tag() const { return tag_.str(); }
  void setTag(std::string t);
  void setTag(const SharedName& t);
  bool compareTag(std::string_view t) const { return tag_ == t; }
  static const SharedName& defaultTag() { return defaultTag_ ? *defaultTag_ : makeDefaultTag(); }  // "Untagged"

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_ && !destroyed_; }
  void setActive(bool on);
  bool destroyed() const { return destroyed_; }
  bool keptAcrossLoads() const { return keptAcrossLoads_; }
  // Moves on each time the object leaves the hierarchy: its components' routines started before then have ended.
  uint32_t activationEpoch() const { return epoch_; }

  Transform& transform() const { return static_cast<Transform&>(*components_[0]); }
  GameObject* parent() const { return parent_; }
  using ChildList = std::vector<std::unique_ptr<GameObject>>;
  const ChildList& children() const { return children_ ? *children_ : noChildren(); }
  GameObject* child(std::string_view name) const;  // direct child, active or not
  GameObject* find(std::string_view path) const;   // "A/B/C" below this object, active or not
  void setParent(GameObject* parent, bool keepWorldPosition = true);
  size_t siblingIndex() const;

  const ComponentList& components() const { return components_; }
  Component* addComponent(const TypeInfo& type);
  template <class T>
  T& addComponent() {
    return static_cast<T&>(*addComponent(T::staticType()));
  }
  template <class T>
  T* getComponent() const {
    for (size_t i = firstThatCanBe<T>(); i < components_.size(); ++i)
      if (Component* c = components_[i].get(); !c->destroyed() && isA<T>(*c)) return static_cast<T*>(c);
    return nullptr;
  }
  template <class T>
  std::vector<T*> getComponents() const {
    std::vector<T*> out;
    for (size_t i = firstThatCanBe<T>(); i < components_.size(); ++i)
      if (Component* c = components_[i].get(); !c->destroyed() && isA<T>(*c)) out.push_back(static_cast<T*>(c));
    return out;
  }
  // The transform comes first: a search for anything else starts after it, without reading it.
  template <class T>
  static constexpr size_t firstThatCanBe() {
    return std::is_base_of_v<T, Transform> ? 0 : 1;
  }
  template <class T>
  T* getComponentInChildren(bool includeInactive = false) const;
  Component* componentByType(std::string_view typeName) const;

  Engine& engine() const { return EngineTable::at(engine_); }
  std::string path() const;

private:
  friend class Engine;
  void refreshHierarchy(bool parentActive);
  void refreshHierarchy(Engine& e, bool parentActive);
  inline static const SharedName* defaultTag_ = nullptr;  // asked for every object made and switched
  static const SharedName& makeDefaultTag();
  static const ChildList& noChildren();
  ChildList& childList();  // made with the first child
  // The flags and the engine's number first: they fill the node's padding. A field of a
  // million tiles pays every byte here a million times.
  bool activeSelf_ : 1 = true;
  bool activeInHierarchy_ : 1 = true;
  bool destroyed_ : 1 = false;
  bool keptAcrossLoads_ : 1 = false;
  uint16_t engine_ : 12;
  // Two bytes: a routine outlives its object's leaving only if the object leaves 65,536 times
  // between two passes of the scheduler.
  uint16_t epoch_ = 0;
  SharedName name_;
  SharedName tag_;
  GameObject* parent_ = nullptr;
  std::unique_ptr<ChildList> children_;             // most objects have none: a list only when they do
  [[no_unique_address]] ComponentList components_;  // [0] is always the transform
  uint32_t sceneOrder_ = 0;  // the engine's index: rises in scene order; 0 while not indexed. In the list's last word
};

uint32_t Component::activationEpoch() const { return object_->activationEpoch(); }

template <class T>
T* Component::getComponent() const {
  return object_->getComponent<T>();
}

template <class T>
T* GameObject::getComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy()) return nullptr;
  if (T* t = getComponent<T>()) return t;
  for (auto& c : children())
    if (T* t = c->getComponentInChildren<T>(includeInactive)) return t;
  return nullptr;
}

template <class T>
T* componentOn(GameObject* o) {
  if constexpr (std::is_same_v<T, Transform>)
    return &o->transform();
  else
    return o->getComponent<T>();
}

}  // namespace wr
