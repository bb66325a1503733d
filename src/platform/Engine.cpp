#include "platform/Engine.hpp"

#include <algorithm>

namespace wr {

namespace {
Engine* currentEngine = nullptr;
}  // namespace

Engine::Engine() { currentEngine = this; }

Engine::~Engine() {
  scheduler_.clear();
  // Objects go first: their components may still call their systems while they are freed.
  roots_.clear();
  graveyard_.clear();
  deadComponents_.clear();
  systems_.clear();
  if (currentEngine == this) currentEngine = nullptr;
}

Engine& Engine::current() { return *currentEngine; }
bool Engine::exists() { return currentEngine != nullptr; }

void Engine::addHook(Phase phase, std::function<void()> fn) { hooks_[size_t(phase)].push_back(std::move(fn)); }

void Engine::reportFailure(Component& c, const char* callback, const std::string& what) {
  log_.warn(c.path() + " " + callback + ": " + what);
}

// ---- frame loop

void Engine::step(double realDt) {
  clock_.advance(realDt);
  inFrame_ = true;
  input_.beginFrame();
  for (auto& h : hooks_[size_t(Phase::FrameStart)]) h();
  startPass();
  for (auto& h : hooks_[size_t(Phase::Physics)]) h();
  updatePass();
  for (auto& h : hooks_[size_t(Phase::LateUpdate)]) h();
  scheduler_.pass();
  inFrame_ = false;
  endOfFrame();
  for (auto& h : hooks_[size_t(Phase::EndOfFrame)]) h();
  input_.endFrame();
}

void Engine::queueStart(Component& c) {
  if (c.started_ || c.queuedForStart_ || building_) return;
  // With no start to run and no update waiting for it, it has started: a field of tiles queues nothing.
  if (!c.type().hasStart && !c.type().hasUpdate) {
    c.started_ = true;
    return;
  }
  c.queuedForStart_ = true;
  startQueue_.push_back(&c);
}

// Components made active while this pass runs start in the same pass.
void Engine::startPass() {
  while (!startQueue_.empty()) {
    std::vector<Component*> batch;
    batch.swap(startQueue_);
    std::sort(batch.begin(), batch.end(), [](Component* a, Component* b) { return a->order_ < b->order_; });
    for (Component* c : batch) {
      c->queuedForStart_ = false;
      if (c->started_ || !c->isActiveAndEnabled()) continue;
      c->started_ = true;
      guarded(*c, "start", [&] { c->start(); });
    }
  }
}

void Engine::updatePass() {
  if (!pendingUpdate_.empty()) {
    updateList_.insert(updateList_.end(), pendingUpdate_.begin(), pendingUpdate_.end());
    pendingUpdate_.clear();
  }
  // Components added during the pass wait in pendingUpdate_: they have not started yet.
  const size_t n = updateList_.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = updateList_[i];
    if (!c->started_ || !c->enabled_ || c->destroyed_ || !c->object_->activeInHierarchy()) continue;
    guarded(*c, "update", [&] { c->update(); });
  }
}

// ---- objects

GameObject& Engine::createObject(std::string name, GameObject* parent) {
  auto o = std::make_unique<GameObject>(*this, std::move(name));
  GameObject* raw = o.get();
  raw->parent_ = parent;
  raw->activeInHierarchy_ = parent ? parent->activeInHierarchy() : true;
  if (parent)
    parent->children_.push_back(std::move(o));
  else
    roots_.push_back(std::move(o));
  indexObject(*raw);
  return *raw;
}

void Engine::attachComponent(GameObject& o, std::unique_ptr<Component> c) {
  Component* raw = c.get();
  raw->object_ = &o;
  raw->order_ = nextOrder_++;
  o.components_.push_back(std::move(c));
  indexComponent(*raw);
  if (raw->type().hasUpdate) pendingUpdate_.push_back(raw);
  if (raw == o.transform_) {
    raw->awoken_ = raw->started_ = true;  // the transform has no behaviour of its own
    return;
  }
  if (!building_ && o.activeInHierarchy()) componentActivated(*raw);
}

void Engine::componentActivated(Component& c) {
  if (c.destroyed_) return;
  if (!c.awoken_) {
    c.awoken_ = true;
    guarded(c, "awake", [&] { c.awake(); });
  }
  if (c.enabled_ && !c.destroyed_ && c.object_->activeInHierarchy()) {
    guarded(c, "onEnable", [&] { c.onEnable(); });
    queueStart(c);
  }
}

void Engine::objectActivated(GameObject& o) {
  if (building_) return;
  for (size_t i = 0; i < o.components_.size() && o.activeInHierarchy(); ++i)
    componentActivated(*o.components_[i]);
}

void Engine::objectDeactivated(GameObject& o) {
  for (size_t i = 0; i < o.components_.size(); ++i) {
    Component& c = *o.components_[i];
    ++c.activationEpoch_;
    if (!building_ && c.awoken_ && c.enabled_ && !c.destroyed_) guarded(c, "onDisable", [&] { c.onDisable(); });
  }
}

// After a scene is built: awake in scene order, each object's components before its children.
void Engine::awakeTree(GameObject& o) {
  if (!o.activeInHierarchy()) return;
  for (size_t i = 0; i < o.components_.size() && o.activeInHierarchy(); ++i) {
    Component& c = *o.components_[i];
    if (!c.awoken_) componentActivated(c);
  }
  const size_t base = walkStack_.size();
  for (auto& k : o.children_) walkStack_.emplace_back(k.get());
  const size_t end = walkStack_.size();
  for (size_t i = base; i < end; ++i)
    if (GameObject* c = walkStack_[i].get()) awakeTree(*c);
  walkStack_.resize(base);
}

std::unique_ptr<GameObject> Engine::detach(GameObject& o) {
  auto& list = o.parent_ ? o.parent_->children_ : roots_;
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->get() == &o) {
      auto owned = std::move(*it);
      list.erase(it);
      o.parent_ = nullptr;
      return owned;
    }
  return nullptr;
}

void Engine::markDestroyed(GameObject& o, bool callbacks) {
  if (callbacks) {
    for (size_t i = 0; i < o.components_.size(); ++i) {
      Component& c = *o.components_[i];
      if (!c.awoken_ || c.destroyed_) continue;
      if (c.enabled_ && o.activeInHierarchy_) guarded(c, "onDisable", [&] { c.onDisable(); });
      guarded(c, "onDestroy", [&] { c.onDestroy(); });
    }
  }
  for (auto& k : o.children_) markDestroyed(*k, callbacks);
  for (auto& c : o.components_) {
    c->destroyed_ = true;
    Slots::invalidate(c->slot());
  }
  o.destroyed_ = true;
  Slots::invalidate(o.slot());
}

void Engine::destroy(GameObject& o) {
  if (o.destroyed_) return;
  o.destroyed_ = true;  // no second destroy from inside the callbacks below
  markDestroyed(o, true);
  anyDestroyed_ = true;
  if (auto owned = detach(o)) graveyard_.push_back(std::move(owned));
}

void Engine::destroy(Component& c) {
  if (c.destroyed_) return;
  if (&c == c.object_->transform_) {
    destroy(*c.object_);
    return;
  }
  if (c.awoken_) {
    if (c.enabled_ && c.object_->activeInHierarchy()) guarded(c, "onDisable", [&] { c.onDisable(); });
    guarded(c, "onDestroy", [&] { c.onDestroy(); });
  }
  c.destroyed_ = true;
  Slots::invalidate(c.slot());
  anyDestroyed_ = true;
  auto& list = c.object_->components_;
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->get() == &c) {
      deadComponents_.push_back(std::move(*it));
      list.erase(it);
      break;
    }
}

// Frees what was destroyed: the routines of dead components first, while the memory their
// locals may refer to is still there, then the objects and components themselves.
void Engine::sweepDead() {
  scheduler_.dropOrphans();
  auto dead = [](Component* c) { return c->destroyed_; };
  std::erase_if(updateList_, dead);
  std::erase_if(pendingUpdate_, dead);
  std::erase_if(startQueue_, dead);
  graveyard_.clear();
  deadComponents_.clear();
  anyDestroyed_ = false;
}

void Engine::keepAcrossLoads(GameObject& o) {
  if (o.parent_) o.setParent(nullptr);
  o.keptAcrossLoads_ = true;
}

void Engine::endOfFrame() {
  if (anyDestroyed_) sweepDead();
  if (pendingScene_) {
    std::string name = std::move(*pendingScene_);
    pendingScene_.reset();
    if (auto err = loadSceneNow(name)) log_.write(*err);
  }
}

// ---- finding

void Engine::forEachObject(const std::function<void(GameObject&)>& fn) const {
  std::function<void(GameObject&)> walk = [&](GameObject& o) {
    fn(o);
    for (auto& c : o.children_) walk(*c);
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
GameObject* firstActive(std::vector<Handle<GameObject>>& list) {
  size_t dead = 0;
  GameObject* found = nullptr;
  for (auto& h : list) {
    GameObject* o = h.get();
    if (!o) {
      ++dead;
      continue;
    }
    if (o->activeInHierarchy()) {
      found = o;
      break;
    }
  }
  if (dead) std::erase_if(list, [](const Handle<GameObject>& h) { return !h; });
  return found;
}

// Where an entry of scene order `order` goes in a list kept in scene order: after everything
// up to it, so a component added later to an object follows the object's others.
template <class H, class OrderOf>
auto placeFor(std::vector<H>& list, uint64_t order, OrderOf orderOf) {
  auto at = list.end();
  while (at != list.begin()) {
    auto before = std::prev(at);
    if (before->get() && orderOf(*before->get()) <= order) break;
    at = before;
  }
  return at;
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
  auto& lists = index().tags;
  auto it = lists.find(tag);
  return it == lists.end() ? nullptr : firstActive(it->second);
}

std::vector<GameObject*> Engine::findAllWithTag(std::string_view tag) const {
  std::vector<GameObject*> out;
  auto& lists = index().tags;
  auto it = lists.find(tag);
  if (it == lists.end()) return out;
  std::erase_if(it->second, [&](const Handle<GameObject>& h) {
    GameObject* o = h.get();
    if (o && o->activeInHierarchy()) out.push_back(o);
    return !o;
  });
  return out;
}

// ---- the index

Engine::Index& Engine::index() const {
  if (index_.stale) reindex();
  return index_;
}

// One walk in scene order; after a scene loads, and when the tree changed in a way that the
// lists could not follow.
void Engine::reindex() const {
  index_ = Index{};
  nextSceneOrder_ = 0;
  std::vector<GameObject*> todo;
  for (auto r = roots_.rbegin(); r != roots_.rend(); ++r) todo.push_back(r->get());
  while (!todo.empty()) {
    GameObject* o = todo.back();
    todo.pop_back();
    if (o->destroyed_) continue;
    o->sceneOrder_ = ++nextSceneOrder_;
    index_.names[o->name_].emplace_back(o);
    index_.tags[o->tag_].emplace_back(o);
    for (auto& c : o->components_)
      if (!c->destroyed_) index_.types[&c->type()].emplace_back(c.get());
    for (auto k = o->children_.rbegin(); k != o->children_.rend(); ++k) todo.push_back(k->get());
  }
}

// A new object is added at the end of the lists when it comes last in scene order, as scenes
// and most code build; elsewhere the index goes stale.
void Engine::indexObject(GameObject& o) {
  if (building_ || index_.stale) return;  // a load indexes its scene in one walk at the end
  for (const GameObject* at = &o; at; at = at->parent_) {
    const auto& siblings = at->parent_ ? at->parent_->children_ : roots_;
    if (siblings.back().get() != at) {
      index_.stale = true;
      return;
    }
  }
  o.sceneOrder_ = ++nextSceneOrder_;
  index_.names[o.name_].emplace_back(&o);
  index_.tags[o.tag_].emplace_back(&o);
  for (auto& c : o.components_) index_.types[&c->type()].emplace_back(c.get());
}

void Engine::indexComponent(Component& c) {
  GameObject& o = *c.object_;
  if (building_ || index_.stale || !o.sceneOrder_) return;  // the object is not indexed yet
  auto& list = index_.types[&c.type()];
  list.emplace(placeFor(list, o.sceneOrder_, [](const Component& x) { return x.object_->sceneOrder_; }), &c);
}

void Engine::renamed(GameObject& o, ObjectLists& lists, const std::string& before, const std::string& now) {
  if (building_ || index_.stale || !o.sceneOrder_) return;
  if (auto it = lists.find(before); it != lists.end())
    std::erase_if(it->second, [&](const Handle<GameObject>& h) { return h.get() == &o; });
  auto& list = lists[now];
  list.emplace(placeFor(list, o.sceneOrder_, [](const GameObject& x) { return x.sceneOrder_; }), &o);
}

GameObject* Engine::firstWithComponent(ComponentTest isA) const {
  Index& ix = index();
  // Which types pass the test is known from any one live component of each type, and holds
  // for the whole run (a type is one class), so every engine and scene shares the answers; a
  // type not seen alive yet is asked again next time.
  static std::unordered_map<ComponentTest, TypeMatch> typesMatching;
  TypeMatch& match = typesMatching[isA];
  for (auto& [type, list] : ix.types) {
    if (match.decided.count(type)) continue;
    for (auto& h : list)
      if (Component* c = h.get()) {
        if (isA(*c)) match.yes.push_back(type);
        match.decided.insert(type);
        break;
      }
  }
  GameObject* best = nullptr;
  for (const TypeInfo* type : match.yes) {
    auto list = ix.types.find(type);
    if (list == ix.types.end()) continue;
    for (auto& h : list->second) {
      Component* c = h.get();
      if (!c) continue;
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

// ---- assets

Asset* Engine::asset(std::string_view name) const {
  if (auto it = sceneAssets_.find(name); it != sceneAssets_.end()) return it->second.get();
  if (auto it = sharedAssets_.find(name); it != sharedAssets_.end()) return it->second.get();
  return nullptr;
}

void Engine::addAsset(std::unique_ptr<Asset> a, bool shared) {
  std::string key = a->name;
  (shared ? sharedAssets_ : sceneAssets_)[key] = std::move(a);
}

// ---- scenes

void Engine::loadScene(std::string name) { pendingScene_ = std::move(name); }

void Engine::unloadScene() {
  std::vector<std::unique_ptr<GameObject>> kept;
  for (auto& r : roots_) {
    if (r->keptAcrossLoads_) {
      kept.push_back(std::move(r));
    } else {
      markDestroyed(*r, false);
      graveyard_.push_back(std::move(r));
    }
  }
  roots_ = std::move(kept);
  sweepDead();
  sceneAssets_.clear();
}

std::optional<std::string> Engine::loadSceneNow(const std::string& name) {
  if (inFrame_) {
    // Callbacks are running on the objects this would free: wait for the frame's end.
    loadScene(name);
    return std::nullopt;
  }
  return takeScene(name, [&] { return loader_.loadFile(name); });
}

std::optional<std::string> Engine::loadSceneFromText(const std::string& name, const std::string& text) {
  return takeScene(name, [&] { return loader_.loadText(name, text); });
}

// The loader builds the new scene beside the current one, with no callbacks; if it stands,
// the current one goes and the new one wakes.
template <class Read>
std::optional<std::string> Engine::takeScene(const std::string& name, Read read) {
  building_ = true;
  SceneLoader::Built b = read();
  building_ = false;
  if (b.error) {
    // Take back what was built; the current scene plays on.
    for (GameObject* r : b.roots) {
      markDestroyed(*r, false);
      if (auto owned = detach(*r)) graveyard_.push_back(std::move(owned));
    }
    if (!b.roots.empty()) anyDestroyed_ = true;  // freed at the end of the frame, with whatever else died in it
    return b.error;
  }
  std::vector<std::unique_ptr<GameObject>> fresh;
  for (GameObject* r : b.roots) fresh.push_back(detach(*r));
  unloadScene();
  for (auto& r : fresh) roots_.push_back(std::move(r));
  sceneAssets_ = std::move(b.assets);
  sceneName_ = name;
  reindex();  // here, so the first frame's searches find it ready
  for (GameObject* r : b.roots) awakeTree(*r);
  return std::nullopt;
}

}  // namespace wr
