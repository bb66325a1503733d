#include "core/Engine.hpp"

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
  EngineTable::leave(id_);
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
  if (!startQueue_.empty()) startPass();  // most frames start nothing
  for (auto& h : hooks_[size_t(Phase::Physics)]) h();
  updatePass();
  for (auto& h : hooks_[size_t(Phase::LateUpdate)]) h();
  scheduler_.pass();
  inFrame_ = false;
  if (anyDestroyed_ || pendingScene_) endOfFrame();
  for (auto& h : hooks_[size_t(Phase::EndOfFrame)]) h();
  input_.endFrame();
}

void Engine::queueStart(Component& c) { queueStart(c, c.type()); }

void Engine::queueStart(Component& c, const TypeInfo& type) {
  if (c.started_ || c.queuedForStart_ || building_) return;
  // With no start to run and no update waiting for it, it has started: a field of tiles queues nothing.
  if (!type.hasStart && !type.hasUpdate) {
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
      liveChanged();
      guarded(*c, "start", [&] { c->start(); });
    }
  }
}

bool Engine::updates(const Component& c) {
  return c.started_ && c.enabled_ && !c.destroyed_ && c.object_->activeInHierarchy() && !c.resting();
}

void Engine::updatePass() {
  if (!pendingUpdate_.empty()) {
    updateList_.insert(updateList_.end(), pendingUpdate_.begin(), pendingUpdate_.end());
    pendingUpdate_.clear();
    liveChanged();
  }
  if (liveBuilt_ != liveVersion_) {
    live_.clear();
    for (size_t i = 0; i < updateList_.size(); ++i)
      if (updates(*updateList_[i])) live_.push_back(uint32_t(i));
    liveBuilt_ = liveVersion_;
  }
  // Components added during the pass wait in pendingUpdate_: they have not started yet.
  for (size_t k = 0; k < live_.size(); ++k) {
    const size_t i = live_[k];
    Component* c = updateList_[i];
    guarded(*c, "update", [&] { c->update(); });
    // An update changed who updates: the rest of the list is read as it now stands.
    if (liveBuilt_ != liveVersion_) return walkUpdates(i + 1);
  }
}

void Engine::walkUpdates(size_t from) {
  const size_t n = updateList_.size();
  for (size_t i = from; i < n; ++i) {
    Component* c = updateList_[i];
    if (!updates(*c)) continue;
    guarded(*c, "update", [&] { c->update(); });
  }
}

// ---- objects

GameObject& Engine::createObject(std::string name, GameObject* parent) {
  return createObject(SharedName(name), parent);
}

GameObject& Engine::createObject(const SharedName& name, GameObject* parent) {
  auto o = std::make_unique<GameObject>(*this, name);
  GameObject* raw = o.get();
  raw->parent_ = parent;
  raw->activeInHierarchy_ = parent ? parent->activeInHierarchy() : true;
  if (parent)
    parent->childList().push_back(std::move(o));
  else
    roots_.push_back(std::move(o));
  indexObject(*raw);
  ++treeVersion_;
  return *raw;
}

void Engine::attachComponent(GameObject& o, std::unique_ptr<Component> c) {
  Component* raw = c.get();
  raw->object_ = &o;
  if (nextOrder_ > Component::maxOrder) renumberComponents();
  raw->order_ = nextOrder_++;
  o.components_.push_back(std::move(c));
  indexComponent(*raw);
  ++treeVersion_;
  const TypeInfo& type = raw->type();
  if (type.hasUpdate) pendingUpdate_.push_back(raw);
  const bool quiet = &typeid(*raw) == type.exact && !type.hasAwake && !type.hasStart && !type.hasUpdate;
  raw->plain_ = quiet && !type.hasOnEnable;
  raw->gathered_ = quiet && type.enableMany;
  if (o.components_.size() == 1) {
    raw->awoken_ = raw->started_ = true;  // the transform has no behaviour of its own
    return;
  }
  if (!building_ && o.activeInHierarchy()) componentActivated(*raw);
}

// The live components numbered again from 1 in the order they were made, so the start pass
// sorts them as before; the dead ones are skipped by every pass that still holds them.
void Engine::renumberComponents() {
  std::vector<Component*> all;
  forEachObject([&](GameObject& o) {
    for (auto& c : o.components_) all.push_back(c.get());
  });
  std::sort(all.begin(), all.end(), [](const Component* a, const Component* b) { return a->order_ < b->order_; });
  nextOrder_ = 1;
  for (Component* c : all) c->order_ = nextOrder_++;
}

void Engine::componentWoken(Component& c) {
  settleGathered();
  // A level switched on is mostly tiles and meshes with neither callback: their types say so.
  // A class that did not register itself answers with its base's type, so it is always called.
  const TypeInfo& type = c.type();
  const bool exact = &typeid(c) == type.exact;
  if (!c.awoken_) {
    c.awoken_ = true;
    if (type.hasAwake || !exact) guarded(c, "awake", [&] { c.awake(); });
  }
  if (c.enabled_ && !c.destroyed_ && c.object_->activeInHierarchy()) {
    if (type.enableMany && exact && switching_)
      gather(c);
    else if (type.hasOnEnable || !exact)
      guarded(c, "onEnable", [&] { c.onEnable(); });
    queueStart(c, type);
  }
}

// A level switched on gathers a few hundred: room for them at once, not by doubling from one,
// in both lists, as they trade places at each hand-over.
void Engine::roomToGather() {
  constexpr size_t room = 512;
  enableBatch_.reserve(room);
  enabling_.reserve(room);
}

// Runs of one type go over together, in the order they were switched on. Nothing else runs in
// between, so each is still on as it was gathered.
void Engine::enableGathered() {
  enabling_.swap(enableBatch_);
  const size_t n = enabling_.size();
  for (size_t i = 0, j; i < n; i = j) {
    // Only components of registered classes are gathered, so the class tells the type without
    // asking each component for it.
    const std::type_info* kind = &typeid(*enabling_[i]);
    for (j = i + 1; j < n && &typeid(*enabling_[j]) == kind;) ++j;
    enabling_[i]->type().enableMany(enabling_.data() + i, j - i);
  }
  enabling_.clear();
}

void Engine::objectDeactivated(GameObject& o) {
  ++o.epoch_;
  settleGathered();
  for (size_t i = 0; i < o.components_.size(); ++i) {
    Component& c = *o.components_[i];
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
  walkChildren(o, [&](GameObject& c) {
    if (!c.destroyed_) awakeTree(c);
  });
}

std::unique_ptr<GameObject> Engine::detach(GameObject& o) {
  auto& list = o.parent_ ? o.parent_->childList() : roots_;
  for (Walk& w : walks_)
    if (w.list == &list && !w.copied) {
      for (size_t i = w.next; i < w.end; ++i) w.left.push_back(list[i].get());
      w.copied = true;
    }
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
  for (auto& k : o.children()) markDestroyed(*k, callbacks);
  for (auto& c : o.components_) {
    c->destroyed_ = true;
    c->invalidateHandles();
  }
  liveChanged();
  if (!o.destroyed_ && o.activeInHierarchy_) tagActiveChanged(o, -1);
  o.destroyed_ = true;
  o.invalidateHandles();
  ++treeVersion_;
}

void Engine::destroy(GameObject& o) {
  if (o.destroyed_) return;
  if (o.activeInHierarchy_) tagActiveChanged(o, -1);
  o.destroyed_ = true;  // no second destroy from inside the callbacks below
  markDestroyed(o, true);
  anyDestroyed_ = true;
  if (auto owned = detach(o)) graveyard_.push_back(std::move(owned));
}

void Engine::destroy(Component& c) {
  if (c.destroyed_) return;
  if (&c == &c.object_->transform()) {
    destroy(*c.object_);
    return;
  }
  if (c.awoken_) {
    if (c.enabled_ && c.object_->activeInHierarchy()) guarded(c, "onDisable", [&] { c.onDisable(); });
    guarded(c, "onDestroy", [&] { c.onDestroy(); });
  }
  c.destroyed_ = true;
  c.invalidateHandles();
  ++treeVersion_;
  liveChanged();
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
  liveChanged();
  std::erase_if(pendingUpdate_, dead);
  std::erase_if(startQueue_, dead);
  if (!walks_.empty()) return;  // a walk still holds pointers to them: freed at a later frame's end
  forgetDead();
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
  // The new scene is indexed whole once it is in: what goes need not be taken out of the lists.
  emptyIndex(true);
  index_.stale = true;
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
  ++treeVersion_;
  Switching together(*this);
  for (GameObject* r : b.roots) awakeTree(*r);
  return std::nullopt;
}

}  // namespace wr
