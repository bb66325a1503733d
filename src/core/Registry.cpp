#include "core/Registry.hpp"

#include <stdexcept>

#include "core/Component.hpp"
#include "core/GameObject.hpp"

namespace wr {

// Never destroyed: freeing every type's table is most of what a short run (--help) does at exit.
Registry& Registry::global() {
  static Registry* r = new Registry;
  return *r;
}

// Two classes under one name would share a table, and a scene could not say which it means.
TypeInfo& Registry::add(std::string name) {
  auto& slot = types_[name];
  if (slot) throw std::logic_error("two component types are registered as `" + name + "`: rename one of them");
  slot = std::make_unique<TypeInfo>();
  slot->name = std::move(name);
  slot->id = uint32_t(types_.size() - 1);
  return *slot;
}

const TypeInfo* Registry::find(std::string_view name) const {
  auto it = types_.find(name);
  return it == types_.end() ? nullptr : it->second.get();
}

std::vector<std::string> Registry::names() const {
  std::vector<std::string> out;
  for (auto& [n, t] : types_) out.push_back(n);
  return out;
}

const FieldInfo* TypeInfo::field(std::string_view n) const {
  for (auto& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}

const OperationInfo* TypeInfo::operation(std::string_view n) const {
  for (auto& o : operations)
    if (o.name == n) return &o;
  return nullptr;
}

std::string TypeInfo::fieldHolding(const Component& c, const void* where) const {
  for (auto& f : fields)
    if (f.holds)
      if (std::string n = f.holds(c, where); !n.empty()) return n;
  return "";
}

bool EmptyReference::unset() const { return std::string_view(what()) == "an unset reference was used"; }

std::string emptyReferenceText(const Component& c, const EmptyReference& e) {
  std::string field = e.where ? c.type().fieldHolding(c, e.where) : "";
  if (field.empty()) return std::string("empty reference: ") + e.what();
  return "empty reference " + field + (e.unset() ? " (never set)" : " (its object is gone)");
}

std::string TypeInfo::call(Component& c, std::string_view op, std::optional<int> arg) const {
  const OperationInfo* o = operation(op);
  if (!o) return name + " has no operation `" + std::string(op) + "`";
  if (o->takesInt && !arg) return name + "." + o->name + " needs an integer argument";
  if (!o->takesInt && arg) return name + "." + o->name + " takes no argument";
  o->call(c, arg.value_or(0));
  return "";
}

std::string objectPath(const GameObject* o) { return o ? o->path() : "null"; }

GameObject* objectOfNode(Node* n) {
  if (auto* o = dynamic_cast<GameObject*>(n)) return o;
  if (auto* c = dynamic_cast<Component*>(n)) return &c->gameObject();
  return nullptr;
}

}  // namespace wr
