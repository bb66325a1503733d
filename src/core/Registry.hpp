#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

#include "core/Handle.hpp"
#include "core/Number.hpp"

namespace wr {

using Json = nlohmann::json;
class Component;
class GameObject;
class BoxCollider;
class Asset;
class Transform;

// How a field's value finds the objects and assets it refers to. During a scene load
// references wait until every object exists; at run time they resolve at once.
struct LoadContext {
  std::function<GameObject*(std::string_view path)> object;  // null if no such object
  std::function<Asset*(std::string_view name)> asset;        // null if no such asset
  // Runs fn now, or after the whole scene is built; fn returns an error text or "".
  std::function<void(std::function<std::string()> fn)> later;
};

template <class T>
struct FieldTraits;

namespace detail {
template <class T>
void numberText(T v, std::string& out) {
  if constexpr (std::is_floating_point_v<T>)
    appendNumber(out, v);
  else
    out += std::to_string(v);
}
template <class T>
struct IsHandle : std::false_type {};
template <class T>
struct IsHandle<Handle<T>> : std::true_type {};

// The name of a field that holds the handle at `where`: the field itself, or an item of a list.
template <class F>
std::string handleFieldAt(const F& value, const void* where, const std::string& name) {
  if constexpr (IsHandle<F>::value) {
    if (static_cast<const void*>(&value) == where) return name;
  } else if constexpr (requires {
                         value.data();
                         value.size();
                         typename F::value_type;
                       }) {
    if constexpr (IsHandle<typename F::value_type>::value) {
      for (size_t i = 0; i < value.size(); ++i)
        if (static_cast<const void*>(&value[i]) == where) return name + "[" + std::to_string(i) + "]";
    }
  }
  return "";
}
}  // namespace detail

template <>
struct FieldTraits<bool> {
  static constexpr const char* expects = "true or false";
  static bool load(bool& v, const Json& j, LoadContext&) {
    if (!j.is_boolean()) return false;
    v = j.get<bool>();
    return true;
  }
  static void text(const bool& v, std::string& out) { out += v ? "true" : "false"; }
};

template <class T>
requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) struct FieldTraits<T> {
  static constexpr const char* expects = std::is_integral_v<T> ? "an integer" : "a number";
  static bool load(T& v, const Json& j, LoadContext&) {
    if constexpr (std::is_integral_v<T>) {
      if (!j.is_number_integer()) return false;
    } else {
      if (!j.is_number()) return false;
    }
    v = j.get<T>();
    return true;
  }
  static void text(const T& v, std::string& out) { detail::numberText(v, out); }
};

template <>
struct FieldTraits<std::string> {
  static constexpr const char* expects = "a string";
  static bool load(std::string& v, const Json& j, LoadContext&) {
    if (!j.is_string()) return false;
    v = j.get<std::string>();
    return true;
  }
  static void text(const std::string& v, std::string& out) { out += v; }
};

template <int N>
struct FieldTraits<glm::vec<N, float, glm::defaultp>> {
  using V = glm::vec<N, float, glm::defaultp>;
  static constexpr const char* expects = N == 2 ? "2 numbers" : N == 3 ? "3 numbers" : "4 numbers";
  static bool load(V& v, const Json& j, LoadContext&) {
    if (!j.is_array() || j.size() != N) return false;
    for (int i = 0; i < N; ++i) {
      if (!j[i].is_number()) return false;
      v[i] = j[i].get<float>();
    }
    return true;
  }
  static void text(const V& v, std::string& out) {
    for (int i = 0; i < N; ++i) {
      if (i) out += ' ';
      detail::numberText(v[i], out);
    }
  }
};

// Rotations are written as Euler angles in degrees (x, y, z), the way people think of them.
template <>
struct FieldTraits<glm::quat> {
  static constexpr const char* expects = "3 angles in degrees";
  static bool load(glm::quat& q, const Json& j, LoadContext& ctx) {
    glm::vec3 e;
    if (!FieldTraits<glm::vec3>::load(e, j, ctx)) return false;
    q = glm::quat(glm::radians(e));
    return true;
  }
  static void text(const glm::quat& q, std::string& out) {
    FieldTraits<glm::vec3>::text(glm::degrees(glm::eulerAngles(q)), out);
  }
};

std::string objectPath(const GameObject* o);
GameObject* objectOfNode(Node* n);
template <class T>
T* componentOn(GameObject* o);

// Most assets are of exactly the kind asked for: one comparison instead of a search of the
// classes. A is a parameter so that the asset class need only be complete where this is used.
template <class T, class A>
T* assetOfKind(A* a) {
  return a && typeid(*a) == typeid(T) ? static_cast<T*>(a) : dynamic_cast<T*>(a);
}

template <class T>
struct FieldTraits<Handle<T>> {
  static constexpr const char* expects =
      std::is_base_of_v<Asset, T> ? "the name of an asset" : "the path of an object, or null";
  static bool load(Handle<T>& h, const Json& j, LoadContext& ctx) {
    if (j.is_null()) {
      h = nullptr;
      return true;
    }
    if (!j.is_string()) return false;
    if constexpr (std::is_base_of_v<Asset, T>) {
      // A field of tiles names its material thousands of times: read the name where it is.
      const std::string& ref = j.get_ref<const std::string&>();
      Asset* a = ctx.asset(ref);
      T* t = assetOfKind<T>(a);
      if (!t)
        throw std::invalid_argument(a ? "asset `" + ref + "` is of another kind" : "no asset named `" + ref + "`");
      h = t;
    } else {
      std::string ref = j.get<std::string>();
      Handle<T>* target = &h;
      // The context lives only while the field loads: keep its resolver, not the context.
      ctx.later([target, ref, resolve = ctx.object]() -> std::string {
        GameObject* o = resolve(ref);
        if (!o) return "no object at path `" + ref + "`";
        if constexpr (std::is_same_v<T, GameObject>) {
          *target = o;
        } else {
          T* c = componentOn<T>(o);
          if (!c) return "object `" + ref + "` has no component of the expected type";
          *target = c;
        }
        return "";
      });
    }
    return true;
  }
  static void text(const Handle<T>& h, std::string& out) {
    T* p = h.get();
    if (!p) {
      out += "null";
    } else if constexpr (std::is_base_of_v<Asset, T>) {
      out += p->name;
    } else {
      out += objectPath(objectOfNode(p));
    }
  }
};

template <class T>
struct FieldTraits<std::vector<T>> {
  static constexpr const char* expects = "a list";
  static bool load(std::vector<T>& v, const Json& j, LoadContext& ctx) {
    if (!j.is_array()) return false;
    v.clear();
    v.resize(j.size());  // references resolve into these elements later: no reallocation after this
    for (size_t i = 0; i < j.size(); ++i) {
      if (!FieldTraits<T>::load(v[i], j[i], ctx))
        throw std::invalid_argument("item " + std::to_string(i) + " expects " + FieldTraits<T>::expects);
    }
    return true;
  }
  static void text(const std::vector<T>& v, std::string& out) {
    out += '[';
    for (size_t i = 0; i < v.size(); ++i) {
      if (i) out += ", ";
      FieldTraits<T>::text(v[i], out);
    }
    out += ']';
  }
};

struct FieldInfo {
  std::string name;
  std::string unit;  // "s", "m", "0..1", or a short purpose
  const char* expects = "";
  // Throws std::invalid_argument with a message when the value does not fit.
  std::function<void(Component&, const Json&, LoadContext&)> load;
  std::function<std::string(const Component&)> text;
  // The field's name if it holds the handle at `where` (an item: "Levels[2]"), else "".
  std::function<std::string(const Component&, const void* where)> holds;
};

struct OperationInfo {
  std::string name;
  bool takesInt = false;
  std::function<void(Component&, int)> call;
};

struct TypeInfo {
  std::string name;
  std::function<std::unique_ptr<Component>()> create;  // null for abstract types
  std::vector<FieldInfo> fields;
  std::vector<OperationInfo> operations;
  uint32_t id = 0;                        // dense, in order of registration: indexes per-type tables
  const std::type_info* exact = nullptr;  // the C++ class registered under this name
  bool hasUpdate = false;
  bool hasStart = false;
  bool hasTriggerEvents = false;  // overrides onTriggerEnter or onTriggerExit
  bool hasAwake = false;
  bool hasOnEnable = false;
  // Switches on many components of this type at once, in place of their onEnable one by one:
  // for a type whose onEnable only hands the component to an engine system (a collider to
  // the physics world), which can then take a level's worth in one pass. Null for most types.
  void (*enableMany)(Component* const* first, size_t count) = nullptr;
  const FieldInfo* field(std::string_view n) const;
  const OperationInfo* operation(std::string_view n) const;
  // The field of c that holds the handle at `where`, or "" when it is none of them.
  std::string fieldHolding(const Component& c, const void* where) const;
  // Calls a registered operation; returns an error text or "".
  std::string call(Component& c, std::string_view op, std::optional<int> arg) const;
};

// A registered class names itself before main, which costs a pointer; its table (fields,
// operations, flags) is built the first time it is asked for, by name or by class, so a run
// that loads no scene (--help) builds none of them and a level only those it uses.
struct TypeAnnouncement {
  TypeAnnouncement(const char* name, const TypeInfo& (*build)());
  const char* name;
  const TypeInfo& (*build)();
  const TypeAnnouncement* next;
};

class Registry {
public:
  static Registry& global();
  // A type by a name no class has announced (a class's own goes through registerType).
  TypeInfo& add(std::string name);
  // Builds an announced type the first time it is asked for.
  const TypeInfo* find(std::string_view name) const;
  std::vector<std::string> names() const;
  // For the class that announced `name`, as it builds its table.
  TypeInfo& addAnnounced(std::string name);

private:
  void readAnnouncements() const;
  std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>> types_;
  // The announcements read so far, by name: the list only grows at its head.
  mutable std::map<std::string_view, const TypeAnnouncement*, std::less<>> announced_;
  mutable const TypeAnnouncement* readUpTo_ = nullptr;
};

template <class T>
class TypeBuilder {
public:
  explicit TypeBuilder(TypeInfo& info) : info_(info) {}

  template <class F>
  TypeBuilder& field(std::string name, F T::*member, std::string unit = "") {
    const std::string n = name;
    info_.fields.push_back(FieldInfo{std::move(name), std::move(unit), FieldTraits<F>::expects,
                                     [member](Component& c, const Json& j, LoadContext& ctx) {
                                       if (!FieldTraits<F>::load(static_cast<T&>(c).*member, j, ctx))
                                         throw std::invalid_argument(std::string("expects ") + FieldTraits<F>::expects);
                                     },
                                     [member](const Component& c) {
                                       std::string s;
                                       FieldTraits<F>::text(static_cast<const T&>(c).*member, s);
                                       return s;
                                     },
                                     [member, n](const Component& c, const void* where) {
                                       return detail::handleFieldAt(static_cast<const T&>(c).*member, where, n);
                                     }});
    return *this;
  }

  // A field read and written through accessors, for values with rules (a clamp, a side effect).
  template <class F>
  TypeBuilder& property(std::string name, F (T::*getter)() const, void (T::*setter)(F), std::string unit = "") {
    info_.fields.push_back(FieldInfo{std::move(name), std::move(unit), FieldTraits<F>::expects,
                                     [getter, setter](Component& c, const Json& j, LoadContext& ctx) {
                                       F v = (static_cast<T&>(c).*getter)();
                                       if (!FieldTraits<F>::load(v, j, ctx))
                                         throw std::invalid_argument(std::string("expects ") + FieldTraits<F>::expects);
                                       (static_cast<T&>(c).*setter)(v);
                                     },
                                     [getter](const Component& c) {
                                       std::string s;
                                       FieldTraits<F>::text((static_cast<const T&>(c).*getter)(), s);
                                       return s;
                                     },
                                     nullptr});  // a value, not a handle the component holds
    return *this;
  }

  // A value scenarios and inspectors can read but nothing may set.
  template <class F>
  TypeBuilder& readOnly(std::string name, F (T::*getter)() const, std::string unit = "") {
    std::string n = name;
    info_.fields.push_back(FieldInfo{std::move(name), std::move(unit), FieldTraits<std::decay_t<F>>::expects,
                                     [n](Component&, const Json&, LoadContext&) {
                                       throw std::invalid_argument("cannot be set: `" + n +
                                                                   "` is worked out by the game");
                                     },
                                     [getter](const Component& c) {
                                       std::string s;
                                       FieldTraits<std::decay_t<F>>::text((static_cast<const T&>(c).*getter)(), s);
                                       return s;
                                     },
                                     nullptr});
    return *this;
  }

  TypeBuilder& op(std::string name, void (T::*fn)()) {
    info_.operations.push_back({std::move(name), false, [fn](Component& c, int) { (static_cast<T&>(c).*fn)(); }});
    return *this;
  }
  TypeBuilder& op(std::string name, void (T::*fn)(int)) {
    info_.operations.push_back({std::move(name), true, [fn](Component& c, int a) { (static_cast<T&>(c).*fn)(a); }});
    return *this;
  }

  // See TypeInfo::enableMany.
  TypeBuilder& enabledTogether(void (*many)(Component* const* first, size_t count)) {
    info_.enableMany = many;
    return *this;
  }

  // Takes over the fields and operations of a registered base type.
  TypeBuilder& base(const TypeInfo& b) {
    info_.fields.insert(info_.fields.end(), b.fields.begin(), b.fields.end());
    info_.operations.insert(info_.operations.end(), b.operations.begin(), b.operations.end());
    return *this;
  }

private:
  TypeInfo& info_;
};

// The log's words for an empty handle used by c: the field that holds it when c has one.
std::string emptyReferenceText(const Component& c, const EmptyReference& e);

template <class T>
const TypeInfo& registerType(const char* name, void (*describe)(TypeBuilder<T>&)) {
  TypeInfo& info = Registry::global().addAnnounced(name);
  if constexpr (!std::is_abstract_v<T>) info.create = [] { return std::make_unique<T>(); };
  info.exact = &typeid(T);
  // A type has an update only if it declares its own: the frame loop skips the rest, and the
  // same goes for start and the trigger events.
  info.hasUpdate = !std::is_same_v<decltype(&T::update), void (Component::*)()>;
  info.hasStart = !std::is_same_v<decltype(&T::start), void (Component::*)()>;
  info.hasAwake = !std::is_same_v<decltype(&T::awake), void (Component::*)()>;
  info.hasOnEnable = !std::is_same_v<decltype(&T::onEnable), void (Component::*)()>;
  info.hasTriggerEvents = !std::is_same_v<decltype(&T::onTriggerEnter), void (Component::*)(BoxCollider&)> ||
                          !std::is_same_v<decltype(&T::onTriggerExit), void (Component::*)(BoxCollider&)>;
  TypeBuilder<T> b(info);
  describe(b);
  return info;
}

}  // namespace wr

// In the class body: names the type for the registry.
#define WR_COMPONENT(T)                                                                                 \
public:                                                                                                 \
  static const ::wr::TypeInfo& staticType();                                                            \
  const ::wr::TypeInfo& type() const override { return staticType(); }                                  \
  /* a class made from this one without saying so may be aligned otherwise: its size tells */           \
  static void* operator new(size_t size) { return allocate(size, size == sizeof(T) ? alignof(T) : 0); } \
                                                                                                        \
private:

// In the source file, followed by the body that registers fields and operations:
//   WR_REGISTER(Image, t) { t.property("fillAmount", &Image::fillAmount, &Image::setFillAmount, "0..1"); }
#define WR_REGISTER(T, builder)                                                     \
  static void wrDescribe_##T(::wr::TypeBuilder<T>& builder);                        \
  const ::wr::TypeInfo& T::staticType() {                                           \
    static const ::wr::TypeInfo& info = ::wr::registerType<T>(#T, &wrDescribe_##T); \
    return info;                                                                    \
  }                                                                                 \
  static const ::wr::TypeAnnouncement wrAnnounced_##T{#T, &T::staticType};          \
  static void wrDescribe_##T([[maybe_unused]] ::wr::TypeBuilder<T>& builder)
