#include "platform/Engine.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/SettingsStore.hpp"
#include "platform/UrlHandOff.hpp"

namespace wr {

namespace {
Engine* currentEngine = nullptr;
// Sums of frame times, and waits written as 32-bit floats (0.2f is 0.2000000030), must not
// miss their frame by a rounding error; a microsecond is far below any frame time.
constexpr double timeEpsilon = 1e-6;
}  // namespace

Engine::Engine() : store_(SettingsStore::inMemory()) {
  currentEngine = this;
  urls_ = std::make_unique<UrlHandOff>(UrlHandOff::Mode::Record, [this](const std::string& l) { log_.write(l); });
}

Engine::~Engine() {
  for (auto& s : scheduled_)
    if (s.routine) s.routine.destroy();
  scheduled_.clear();
  // Objects go first: their components may still call their systems while they are freed.
  roots_.clear();
  graveyard_.clear();
  deadComponents_.clear();
  systems_.clear();
  if (currentEngine == this) currentEngine = nullptr;
}

Engine& Engine::current() { return *currentEngine; }
bool Engine::exists() { return currentEngine != nullptr; }

SettingsStore& Engine::store() { return *store_; }
void Engine::setStore(std::unique_ptr<SettingsStore> s) { store_ = std::move(s); }
UrlHandOff& Engine::urls() { return *urls_; }
void Engine::setUrls(std::unique_ptr<UrlHandOff> u) { urls_ = std::move(u); }

void Engine::addHook(Phase phase, std::function<void()> fn) { hooks_[size_t(phase)].push_back(std::move(fn)); }

void Engine::reportFailure(Component& c, const char* callback, const std::string& what) {
  log_.warn(c.path() + " " + callback + ": " + what);
}

// ---- frame loop

void Engine::step(double realDt) {
  ++frame_;
  inFrame_ = true;
  unscaledDelta_ = float(realDt);
  deltaTime_ = float(realDt * timeScale_);
  time_ += double(realDt) * timeScale_;
  unscaledTime_ += realDt;
  input_.beginFrame();
  for (auto& h : hooks_[size_t(Phase::FrameStart)]) h();
  startPass();
  for (auto& h : hooks_[size_t(Phase::Physics)]) h();
  updatePass();
  for (auto& h : hooks_[size_t(Phase::LateUpdate)]) h();
  schedulerPass();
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

// ---- routines and delayed calls

void suspendRoutine(Routine::Handle h, Routine::promise_type::Wait wait, double seconds,
                    std::shared_ptr<const Download> download) {
  auto& p = h.promise();
  p.wait = wait;
  p.wakeTime = p.engine->time_ + seconds;
  p.suspendFrame = p.engine->frame_;
  p.download = std::move(download);
}

bool Engine::ready(const Routine::promise_type& p) const {
  if (frame_ <= p.suspendFrame) return false;
  switch (p.wait) {
    case Routine::promise_type::Wait::Seconds:
      return time_ + timeEpsilon >= p.wakeTime;
    case Routine::promise_type::Wait::Download:
      return !p.download || p.download->isDone();
    default:
      return true;
  }
}

void Engine::startRoutine(Component& owner, Routine r) {
  Routine::Handle h = r.release();
  if (!h) return;
  h.promise().engine = this;
  h.promise().suspendFrame = frame_;
  Scheduled s{Handle<Component>(&owner), owner.activationEpoch_, true, h, {}};
  if (!owner.gameObject().activeInHierarchy()) {
    // An inactive object cannot run routines.
    h.destroy();
    return;
  }
  if (resume(s)) scheduled_.push_back(std::move(s));
}

void Engine::invoke(Component& owner, std::function<void()> fn, double t) {
  // A delayed call is a routine without a body of its own; like a routine, it does not
  // outlive the object's deactivation.
  struct Call {
    static Routine run(std::function<void()> f, double wait) {
      co_await seconds(wait);
      f();
    }
  };
  startRoutine(owner, Call::run(std::move(fn), t));
}

void Engine::stopRoutines(Component& owner) {
  for (auto& s : scheduled_)
    if (s.owner.get() == &owner && s.routine) {
      if (s.routine == running_) {
        stopRunning_ = true;  // cannot destroy a coroutine from inside itself; resume() ends it
        continue;
      }
      s.routine.destroy();
      s.routine = {};
    }
}

bool Engine::resume(Scheduled& s) {
  Component* owner = s.owner.get();
  Routine::Handle outer = std::exchange(running_, s.routine);
  bool outerStop = std::exchange(stopRunning_, false);
  guarded(*owner, "routine", [&] {
    s.routine.resume();
    if (auto err = s.routine.promise().error) {
      s.routine.promise().error = nullptr;
      std::rethrow_exception(err);
    }
  });
  bool stopped = std::exchange(stopRunning_, outerStop);
  running_ = outer;
  if (s.routine.done() || stopped) {
    s.routine.destroy();
    s.routine = {};
    return false;
  }
  return true;
}

void Engine::schedulerPass() {
  // Routines started during this pass are appended and, having just suspended, wait for
  // the next frame.
  for (size_t i = 0; i < scheduled_.size(); ++i) {
    Scheduled& s = scheduled_[i];
    if (!s.routine) continue;
    Component* owner = s.owner.get();
    bool alive = owner && owner->activationEpoch_ == s.epoch && owner->gameObject().activeInHierarchy();
    if (!alive) {
      s.routine.destroy();
      s.routine = {};
      continue;
    }
    if (!ready(s.routine.promise())) continue;
    Scheduled copy = s;  // resume may append to scheduled_ and move it
    bool running = resume(copy);
    scheduled_[i].routine = running ? copy.routine : Routine::Handle{};
  }
  std::erase_if(scheduled_, [](const Scheduled& s) { return !s.routine; });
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

void Engine::keepAcrossLoads(GameObject& o) {
  if (o.parent_) o.setParent(nullptr);
  o.keptAcrossLoads_ = true;
}

void Engine::endOfFrame() {
  if (anyDestroyed_) {
    // A routine's locals may refer to its component: end the routine while that memory is there.
    for (auto& s : scheduled_)
      if (s.routine && !s.owner) {
        s.routine.destroy();
        s.routine = {};
      }
    std::erase_if(scheduled_, [](const Scheduled& s) { return !s.routine; });
    auto dead = [](Component* c) { return c->destroyed_; };
    std::erase_if(updateList_, dead);
    std::erase_if(pendingUpdate_, dead);
    std::erase_if(startQueue_, dead);
    graveyard_.clear();
    deadComponents_.clear();
    anyDestroyed_ = false;
  }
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
  for (auto& s : scheduled_)
    if (s.routine && !s.owner) {
      s.routine.destroy();
      s.routine = {};
    }
  std::erase_if(scheduled_, [](const Scheduled& s) { return !s.routine; });
  anyDestroyed_ = true;
  auto dead = [](Component* c) { return c->destroyed_; };
  std::erase_if(updateList_, dead);
  std::erase_if(pendingUpdate_, dead);
  std::erase_if(startQueue_, dead);
  graveyard_.clear();
  deadComponents_.clear();
  sceneAssets_.clear();
}

}  // namespace wr
