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
  return *raw;
}

void Engine::attachComponent(GameObject& o, std::unique_ptr<Component> c) {
  Component* raw = c.get();
  raw->object_ = &o;
  raw->order_ = nextOrder_++;
  o.components_.push_back(std::move(c));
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
  std::vector<Handle<GameObject>> kids;
  for (auto& k : o.children_) kids.emplace_back(k.get());
  for (auto& k : kids)
    if (GameObject* c = k.get()) awakeTree(*c);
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

GameObject* Engine::find(std::string_view nameOrPath) const {
  if (nameOrPath.find('/') != std::string_view::npos) {
    // A path counts only if every object along it is active.
    GameObject* o = resolvePath(nameOrPath);
    return o && o->activeInHierarchy() ? o : nullptr;
  }
  GameObject* found = nullptr;
  std::function<void(GameObject&)> walk = [&](GameObject& o) {
    if (found || !o.activeInHierarchy()) return;
    if (o.name_ == nameOrPath) {
      found = &o;
      return;
    }
    for (auto& c : o.children_) walk(*c);
  };
  for (auto& r : roots_) walk(*r);
  return found;
}

GameObject* Engine::findWithTag(std::string_view tag) const {
  auto all = findAllWithTag(tag);
  return all.empty() ? nullptr : all.front();
}

std::vector<GameObject*> Engine::findAllWithTag(std::string_view tag) const {
  std::vector<GameObject*> out;
  std::function<void(GameObject&)> walk = [&](GameObject& o) {
    if (!o.activeInHierarchy()) return;
    if (o.tag_ == tag) out.push_back(&o);
    for (auto& c : o.children_) walk(*c);
  };
  for (auto& r : roots_) walk(*r);
  return out;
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
