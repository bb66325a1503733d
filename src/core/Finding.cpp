// Finding objects: by name, path, tag and component type, through an index of lists kept in
// scene order, so a search looks at the few candidates instead of walking the scene.
#include <iterator>
#include <unordered_set>

#include "core/Engine.hpp"

namespace wr {

void Engine::forEachObject(const std::function<void(GameObject&)>& fn) const {
  std::function<void(GameObject&)> walk = [&](GameObject& o) {
    fn(o);
    for (auto& c : o.children()) walk(*c);
  };
  for (auto& r : roots_) walk(*r);
}

size_t Engine::objectCount() const {
  size_t n = 0;
  forEachObject([&](GameObject&) { ++n; });
  return n;
}

GameObject* Engine::resolvePath(std::string_view path) const {
  if (path.empty()) return nullptr;
  size_t slash = path.find('/');
  std::string_view head = path.substr(0, slash);
  for (auto& r : roots_) {
    if (r->name_ != head || r->destroyed_) continue;
    if (slash == std::string_view::npos) return r.get();
    if (GameObject* o = r->find(path.substr(slash + 1))) return o;
  }
  return nullptr;
}

namespace {

// The first active object of a list in scene order; the dead ones it passes are dropped.
GameObject* firstActive(RunList<GameObject>& list) {
  size_t dead = 0;
  GameObject* found = nullptr;
  for (GameObject* o : list) {
    if (o->destroyed()) {
      ++dead;
      continue;
    }
    if (o->activeInHierarchy()) {
      found = o;
      break;
    }
  }
  if (dead) list.eraseIf([](GameObject* o) { return o->destroyed(); });
  return found;
}

// Where an entry of scene order `order` goes in a list kept in scene order: after everything
// up to it, so a component added later to an object follows the object's others.
template <class T, class OrderOf>
size_t placeFor(const RunList<T>& list, uint64_t order, OrderOf orderOf) {
  return list.backWhile([&](const T* before) { return before->destroyed() || orderOf(*before) > order; });
}

}  // namespace

GameObject* Engine::find(std::string_view nameOrPath) const {
  if (nameOrPath.find('/') != std::string_view::npos) {
    // A path counts only if every object along it is active.
    GameObject* o = resolvePath(nameOrPath);
    return o && o->activeInHierarchy() ? o : nullptr;
  }
  auto& lists = index().names;
  auto it = lists.find(nameOrPath);
  return it == lists.end() ? nullptr : firstActive(it->second);
}

GameObject* Engine::findWithTag(std::string_view tag) const {
  if (GameObject::defaultTag() == tag) {
    auto all = findAllWithTag(tag);
    return all.empty() ? nullptr : all.front();
  }
  auto& lists = index().tags;
  auto it = lists.find(tag);
  return it == lists.end() ? nullptr : firstActive(it->second.objects);
}

std::vector<GameObject*> Engine::findAllWithTag(std::string_view tag) const {
  std::vector<GameObject*> out;
  if (GameObject::defaultTag() == tag) {
    forEachObject([&](GameObject& o) {
      if (o.tag_ == tag && o.activeInHierarchy()) out.push_back(&o);
    });
    return out;
  }
  auto& lists = index().tags;
  auto it = lists.find(tag);
  if (it == lists.end()) return out;
  it->second.objects.eraseIf([&](GameObject* o) {
    if (o->activeInHierarchy()) out.push_back(o);
    return o->destroyed();
  });
  return out;
}

size_t Engine::countWithTag(std::string_view tag) const {
  if (GameObject::defaultTag() == tag) return findAllWithTag(tag).size();  // the untagged have no list
  auto& lists = index().tags;
  auto it = lists.find(tag);
  return it == lists.end() ? 0 : it->second.active;
}

Engine::Index& Engine::index() const {
  if (index_.stale) reindex();
  return index_;
}

// One walk in scene order; after a scene loads, and when the tree changed in a way that the
// lists could not follow.
void Engine::reindex() const {
  emptyIndex(false);
  nextSceneOrder_ = 0;
  std::vector<GameObject*> todo;
  for (auto r = roots_.rbegin(); r != roots_.rend(); ++r) todo.push_back(r->get());
  while (!todo.empty()) {
    GameObject* o = todo.back();
    todo.pop_back();
    if (o->destroyed_) continue;
    indexEntries(*o);
    const auto& kids = o->children();
    for (auto k = kids.rbegin(); k != kids.rend(); ++k) todo.push_back(k->get());
  }
}

// Empties the lists but keeps their keys and room: a scene loaded again (every level is the
// same scene) files its objects under the same names, tags and types without allocating. A
// scene going drops the keys it did not use, so they stay those of about one scene.
void Engine::emptyIndex(bool dropUnused) const {
  auto empty = [&](auto& lists, auto clear) {
    for (auto it = lists.begin(); it != lists.end();)
      if (!clear(it->second) && dropUnused)
        it = lists.erase(it);
      else
        ++it;
  };
  // Each clear says whether the list held anything.
  auto clearList = [](auto& list) {
    const bool used = !list.empty();
    list.clear();
    return used;
  };
  empty(index_.names, clearList);
  empty(index_.types, clearList);
  empty(index_.tags, [&](TagList& t) {
    t.active = 0;
    return clearList(t.objects);
  });
  index_.stale = false;
  lastTagList_ = nullptr;
  lastNameList_ = nullptr;
  lastTypes_ = {};
}

RunList<GameObject>& Engine::namesList(const SharedName& name) const {
  if (!lastNameList_ || !(*lastName_ == name)) {
    lastNameList_ = &index_.names[name];
    lastName_ = name;
  }
  return *lastNameList_;
}

RunList<Component>& Engine::typesList(const TypeInfo& type) const {
  for (auto& [t, list] : lastTypes_)
    if (t == &type) return *list;
  static uint64_t stamps = 0;  // main thread only, as engines are
  auto [it, added] = index_.types.try_emplace(&type);
  if (added) index_.typesStamp = ++stamps;
  RunList<Component>& list = it->second;
  lastTypes_[lastTypesNext_] = {&type, &list};
  lastTypesNext_ = (lastTypesNext_ + 1) % recentTypes;
  return list;
}

// A new object is added at the end of the lists when it comes last in scene order, as scenes
// and most code build; elsewhere the index goes stale.
void Engine::indexObject(GameObject& o) {
  if (building_ || index_.stale) return;  // a load indexes its scene in one walk at the end
  if (nextSceneOrder_ >= UINT32_MAX) {
    index_.stale = true;  // objects keep their order in 32 bits: the next search numbers them again
    return;
  }
  for (const GameObject* at = &o; at; at = at->parent_) {
    const auto& siblings = at->parent_ ? at->parent_->children() : roots_;
    if (siblings.back().get() != at) {
      index_.stale = true;
      return;
    }
  }
  indexEntries(o);
}

void Engine::indexEntries(GameObject& o) const {
  o.sceneOrder_ = uint32_t(++nextSceneOrder_);
  namesList(o.name_).push_back(&o);
  if (!(o.tag_ == GameObject::defaultTag())) {
    TagList& list = index_.tags[o.tag_];
    list.objects.push_back(&o);
    list.active += o.activeInHierarchy();
  }
  for (size_t i = 1; i < o.components_.size(); ++i)  // from 1: past the transform
    if (Component* c = o.components_[i].get(); !c->destroyed_) typesList(c->type()).push_back(c);
}

void Engine::indexComponent(Component& c) {
  GameObject& o = *c.object_;
  if (building_ || index_.stale || !o.sceneOrder_) return;  // the object is not indexed yet
  auto& list = typesList(c.type());
  list.insert(placeFor(list, o.sceneOrder_, [](const Component& x) { return x.object_->sceneOrder_; }), &c);
}

namespace {
template <class OrderOf>
void moveEntry(RunList<GameObject>* from, RunList<GameObject>* to, GameObject& o, uint64_t order, OrderOf orderOf) {
  if (from) from->eraseIf([&](GameObject* x) { return x == &o; });
  if (to) to->insert(placeFor(*to, order, orderOf), &o);
}
}  // namespace

void Engine::renamed(GameObject& o, const std::string& before, const std::string& now) {
  if (building_ || index_.stale || !o.sceneOrder_) return;
  auto it = index_.names.find(before);
  moveEntry(it == index_.names.end() ? nullptr : &it->second, &index_.names[now], o, o.sceneOrder_,
            [](const GameObject& x) { return x.sceneOrder_; });
}

void Engine::retagged(GameObject& o, const std::string& before, const std::string& now) {
  if (building_ || index_.stale || !o.sceneOrder_) return;
  const bool active = o.activeInHierarchy();
  TagList* from = nullptr;
  if (auto it = index_.tags.find(before); it != index_.tags.end()) {
    from = &it->second;
    from->active -= active;
  }
  TagList* to = nullptr;
  if (!(GameObject::defaultTag() == now)) {
    to = &index_.tags[now];
    to->active += active;
  }
  moveEntry(from ? &from->objects : nullptr, to ? &to->objects : nullptr, o, o.sceneOrder_,
            [](const GameObject& x) { return x.sceneOrder_; });
}

void Engine::tagListChanged(const GameObject& o, int by) {
  if (building_ || index_.stale || !o.sceneOrder_) return;
  if (!lastTagList_ || !(*lastTag_ == o.tag_)) {
    auto it = index_.tags.find(o.tag_.str());
    if (it == index_.tags.end()) return;
    lastTag_ = o.tag_;
    lastTagList_ = &it->second;
  }
  lastTagList_->active += size_t(by);
}

// The lists of what is about to be freed lose its entries, each list in one pass.
void Engine::forgetDead() {
  if (index_.stale) return;  // the next search builds the index again and never reads the old one
  std::unordered_set<RunList<GameObject>*> objectLists;
  std::unordered_set<RunList<Component>*> componentLists;
  auto note = [](auto& lists, auto* list) { lists.insert(list); };
  auto component = [&](const Component& c) {
    if (auto it = index_.types.find(&c.type()); it != index_.types.end()) note(componentLists, &it->second);
  };
  std::vector<const GameObject*> todo;
  for (auto& o : graveyard_) todo.push_back(o.get());
  while (!todo.empty()) {
    const GameObject* o = todo.back();
    todo.pop_back();
    if (auto it = index_.names.find(o->name()); it != index_.names.end()) note(objectLists, &it->second);
    if (auto it = index_.tags.find(o->tag()); it != index_.tags.end()) note(objectLists, &it->second.objects);
    for (auto& c : o->components_) component(*c);
    for (auto& k : o->children()) todo.push_back(k.get());
  }
  for (auto& c : deadComponents_) component(*c);
  for (auto* list : objectLists) list->eraseIf([](GameObject* o) { return o->destroyed(); });
  for (auto* list : componentLists) list->eraseIf([](Component* c) { return c->destroyed(); });
}

GameObject* Engine::firstWithComponent(ComponentTest isA) const {
  Index& ix = index();
  // Which types pass the test is known from any one live component of each type, and holds
  // for the whole run (a type is one class), so every engine and scene shares the answers; a
  // type not seen alive yet is asked again next time.
  static std::unordered_map<ComponentTest, TypeMatch> typesMatching;
  TypeMatch& match = typesMatching[isA];
  // Once each type of this index is decided, only a type new to it can need a look.
  if (match.settled != ix.typesStamp || ix.typesStamp == 0) {
    bool all = true;
    for (auto& [type, list] : ix.types) {
      if (match.decided.count(type)) continue;
      bool decided = false;
      for (Component* c : list)
        if (!c->destroyed()) {
          if (isA(*c)) match.yes.push_back(type);
          match.decided.insert(type);
          decided = true;
          break;
        }
      all = all && decided;
    }
    if (all) match.settled = ix.typesStamp;
  }
  GameObject* best = nullptr;
  for (const TypeInfo* type : match.yes) {
    auto list = ix.types.find(type);
    if (list == ix.types.end()) continue;
    for (Component* c : list->second) {
      if (c->destroyed()) continue;
      GameObject* o = c->object_;
      if (best && o->sceneOrder_ >= best->sceneOrder_) break;
      if (o->activeInHierarchy()) {
        best = o;
        break;
      }
    }
  }
  return best;
}

}  // namespace wr
