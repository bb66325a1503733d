#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "core/Handle.hpp"
#include "core/Registry.hpp"
#include "core/Routine.hpp"

namespace wr {

class Engine;
class GameObject;
class Transform;
class BoxCollider;
using Collider = BoxCollider;

// A behaviour attached to a scene object. The engine calls the callbacks in the
// order its frame loop gives; a component never owns its object.
class Component : public Node {
public:
  virtual const TypeInfo& type() const = 0;

  GameObject& gameObject() const { return *object_; }
  Transform& transform() const;
  Engine& engine() const;

  bool enabled() const { return enabled_; }
  void setEnabled(bool on);
  bool isActiveAndEnabled() const;
  bool destroyed() const { return destroyed_; }
  // Moves on each time the object leaves the hierarchy: a routine started before then has ended.
  inline uint32_t activationEpoch() const;
  std::string path() const;  // "Canvas/HUD/Counter (Text)" for messages

  // Lifecycle; see the engine's frame order.
  virtual void awake() {}
  virtual void start() {}
  virtual void update() {}
  virtual void onEnable() {}
  virtual void onDisable() {}
  virtual void onDestroy() {}
  virtual void onTriggerEnter(Collider&) {}
  virtual void onTriggerExit(Collider&) {}
  // Whether its update would do nothing now (a tween that has finished): the update pass then
  // leaves it out. A component whose answer changes says so through restingChanged.
  virtual bool resting() const { return false; }

  // Runs the routine at once up to its first wait; it ends when this object is
  // deactivated or destroyed.
  void startRoutine(Routine r);
  void stopRoutines();
  // Calls fn after t seconds of scaled game time unless this component is destroyed first.
  void invoke(std::function<void()> fn, double t);

  template <class T>
  T* getComponent() const;

  void restingChanged() const;  // the update pass asks resting() again

  void log(std::string line) const;
  bool logHeard() const;  // see Log::heard
  float deltaTime() const;
  double time() const;

private:
  friend class Engine;
  friend class GameObject;
  // Creation order (scene order for a scene's own objects) and the flags share the word after
  // the node's slot, so a component's shared part is 24 bytes, which a field of a million tiles
  // pays three times a tile. Past the order's 25 bits the engine numbers its components again.
  static constexpr uint32_t maxOrder = (1u << 25) - 1;
  uint32_t order_ : 25 = 0;
  bool enabled_ : 1 = true;
  bool awoken_ : 1 = false;
  bool started_ : 1 = false;
  bool queuedForStart_ : 1 = false;
  bool destroyed_ : 1 = false;
  // Its class has no callback for switching on (awake, onEnable, start, update): a tile's mesh.
  // Kept here so that switching a level on reads the component and not its type.
  bool plain_ : 1 = false;
  // Its class has only an onEnable that a batch can do (TypeInfo::enableMany): a collider.
  bool gathered_ : 1 = false;
  GameObject* object_ = nullptr;
};

// Whether a component is a T or derives from one. The answer for each registered type is worked
// out once, so a lookup reads a table instead of walking the class hierarchy every time.
template <class T>
bool isA(const Component& c) {
  if constexpr (std::is_same_v<T, Component>) {
    return true;
  } else {
    const TypeInfo& type = c.type();
    // A class that did not register itself answers with its base's type: ask the language.
    if (&typeid(c) != type.exact) return dynamic_cast<const T*>(&c) != nullptr;
    static std::vector<int8_t> known;  // by TypeInfo::id; -1 while not yet worked out
    if (type.id >= known.size()) known.resize(type.id + 1, -1);
    int8_t& k = known[type.id];
    if (k < 0) k = dynamic_cast<const T*>(&c) != nullptr;
    return k != 0;
  }
}

}  // namespace wr
