/*
 * Keeps the component types by name and builds each announced type's table when it is first looked
 * up. Announcements link themselves into a list, which the registry reads into announced_;
 * building one comes back through addAnnounced, which stores the table in types_. The rest finds
 * fields and operations in a table, calls operations by name and words errors for the log.
 */
#include "core/Registry.hpp"

#include <set>
#include <stdexcept>
#include <utility>

#include "core/Component.hpp"
#include "core/GameObject.hpp"

namespace wr {

// Never destroyed: freeing every type's table is most of what a short run (--help) does at exit.
Registry& Registry::global() {
  static Registry* r = new Registry;
  return *r;
}

namespace {
constinit const TypeAnnouncement* latestAnnouncement = nullptr;  // constant-initialised: before any announcement

[[noreturn]] void twoTypes(std::string_view name) {
  // Two classes under one name would share a table, and a scene could not say which it means.
  throw std::logic_error("two component types are registered as `" + std::string(name) + "`: rename one of them");
}
}  // namespace

TypeAnnouncement::TypeAnnouncement(const char* n, const TypeInfo& (*b)())
    : name(n), build(b), next(latestAnnouncement) {
  latestAnnouncement = this;
}

// Announcements made since the last reading (a module opened later adds its own).
void Registry::readAnnouncements() const {
  // The head seen last time marks where to stop: new entries go in front of it, so no entry is
  // read twice.
  const TypeAnnouncement* upTo = std::exchange(readUpTo_, latestAnnouncement);
  const char* twice = nullptr;  // reported once every announcement is read, so none is lost
  for (const TypeAnnouncement* a = latestAnnouncement; a != upTo; a = a->next) {
    auto [it, fresh] = announced_.emplace(a->name, a);
    // The same name with the same build function is one class announced again, not a clash.
    if (!fresh && it->second->build != a->build) twice = a->name;
  }
  if (twice) twoTypes(twice);
}

TypeInfo& Registry::add(std::string name) {
  readAnnouncements();
  // An announced name is refused even while its table is unbuilt, since building it later would
  // collide with this one.
  if (announced_.count(name)) twoTypes(name);
  return addAnnounced(std::move(name));
}

TypeInfo& Registry::addAnnounced(std::string name) {
  auto& slot = types_[name];
  if (slot) twoTypes(name);
  slot = std::make_unique<TypeInfo>();
  slot->name = std::move(name);
  // The slot is already in the map, so the first type gets 0.
  slot->id = uint32_t(types_.size() - 1);
  return *slot;
}

const TypeInfo* Registry::find(std::string_view name) const {
  // Built types are found without touching the announcements.
  if (auto it = types_.find(name); it != types_.end()) return it->second.get();
  readAnnouncements();
  auto a = announced_.find(name);
  // build is the class's staticType, whose static local registers the table on the first call and
  // returns the same one afterwards.
  return a == announced_.end() ? nullptr : &a->second->build();
}

std::vector<std::string> Registry::names() const {
  readAnnouncements();
  // A built type can be in both maps; the set lists it once, in sorted order.
  std::set<std::string, std::less<>> all;
  for (auto& [n, t] : types_) all.insert(n);
  for (auto& [n, a] : announced_) all.emplace(n);
  return {all.begin(), all.end()};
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
  // Fields made by property or readOnly have no holds function.
  for (auto& f : fields)
    if (f.holds)
      if (std::string n = f.holds(c, where); !n.empty()) return n;
  return "";
}

// Compares the text; two const char pointers would compare addresses.
bool EmptyReference::unset() const { return std::string_view(what()) == "an unset reference was used"; }

std::string emptyReferenceText(const Component& c, const EmptyReference& e) {
  std::string field = e.where ? c.type().fieldHolding(c, e.where) : "";
  if (field.empty()) return std::string("empty reference: ") + e.what();
  // Gives, for example, "empty reference Levels[2] (never set)".
  return "empty reference " + field + (e.unset() ? " (never set)" : " (its object is gone)");
}

std::string TypeInfo::call(Component& c, std::string_view op, std::optional<int> arg) const {
  const OperationInfo* o = operation(op);
  if (!o) return name + " has no operation `" + std::string(op) + "`";
  if (o->takesInt && !arg) return name + "." + o->name + " needs an integer argument";
  if (!o->takesInt && arg) return name + "." + o->name + " takes no argument";
  // The 0 reaches only operations that take no argument, whose wrapper ignores it.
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
