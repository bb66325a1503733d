#pragma once
#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/Assets.hpp"
#include "core/GameClock.hpp"
#include "core/GameObject.hpp"
#include "core/Input.hpp"
#include "core/Log.hpp"
#include "core/RunList.hpp"
#include "core/SceneLoader.hpp"
#include "core/Scheduler.hpp"

namespace wr {

class SettingsStore;
class UrlHandOff;

// An engine-wide service made on first use (physics, downloads). It outlives every object.
class System {
public:
  virtual ~System() = default;
};

// Points in the frame where engine systems (physics, downloads, drawing) plug in.
enum class Phase { FrameStart, Physics, LateUpdate, EndOfFrame };

// The running game: the frame loop over the objects of the loaded scene. It owns the parts the
// components reach: services and systems, the clock, the scheduler of routines, the object tree
// with its index for finding, the assets, and the scene loader. One at a time;
// Engine::current() finds it.
class Engine {
public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  static Engine& current();
  static bool exists();

  // Services. Until set, the store keeps settings in memory and the hand-off records the
  // addresses it is given; both are made on first use, beside their own classes, so the engine's
  // core needs neither.
  Log& log() { return log_; }
  Input& input() { return input_; }
  SettingsStore& store();
  void setStore(std::shared_ptr<SettingsStore> s) { store_ = std::move(s); }
  UrlHandOff& urls();
  void setUrls(std::shared_ptr<UrlHandOff> u) { urls_ = std::move(u); }
  bool audioPaused() const { return audioPaused_; }
  void setAudioPaused(bool p) { audioPaused_ = p; }
  // Text settings of this run (command line, environment): "ads", "promo-server", ...
  std::string option(const std::string& key, const std::string& fallback = "") const {
    auto it = options_.find(key);
    return it == options_.end() ? fallback : it->second;
  }
  void setOption(const std::string& key, std::string value) { options_[key] = std::move(value); }
  // Ends the run after this frame; the program exits with the highest status asked for (0: all
  // went well), after the same orderly exit as any other.
  void quit(int status = 0) {
    quitRequested_ = true;
    exitStatus_ = std::max(exitStatus_, status);
  }
  bool quitRequested() const { return quitRequested_; }
  int exitStatus() const { return exitStatus_; }

  template <class T>
  T& system() {
    auto& slot = systems_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_unique<T>(*this);
    return static_cast<T&>(*slot);
  }
  template <class T>
  T* findSystem() const {
    auto it = systems_.find(std::type_index(typeid(T)));
    return it == systems_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

  // The game clock.
  const GameClock& clock() const { return clock_; }
  double time() const { return clock_.time(); }  // scaled seconds since the engine started
  double unscaledTime() const { return clock_.unscaledTime(); }
  float deltaTime() const { return clock_.deltaTime(); }
  float unscaledDeltaTime() const { return clock_.unscaledDeltaTime(); }
  float timeScale() const { return clock_.timeScale(); }
  void setTimeScale(float s) { clock_.setTimeScale(s); }
  uint64_t frameCount() const { return clock_.frameCount(); }

  // Routines and delayed calls.
  Scheduler& scheduler() { return scheduler_; }

  // One frame of realDt seconds of real time.
  void step(double realDt);
  void addHook(Phase phase, std::function<void()> fn);

  // Objects.
  GameObject& createObject(std::string name, GameObject* parent = nullptr);
  // The same under a name already in the names' table: no text copied or looked up.
  GameObject& createObject(const SharedName& name, GameObject* parent = nullptr);
  void destroy(GameObject& o);
  void destroy(Component& c);
  void keepAcrossLoads(GameObject& o);
  const std::vector<std::unique_ptr<GameObject>>& roots() const { return roots_; }
  // Active objects only, in scene order.
  GameObject* find(std::string_view nameOrPath) const;
  GameObject* findWithTag(std::string_view tag) const;
  std::vector<GameObject*> findAllWithTag(std::string_view tag) const;
  size_t countWithTag(std::string_view tag) const;  // findAllWithTag(tag).size(), without the list
  template <class T>
  T* findComponent() const {
    if constexpr (std::is_base_of_v<T, Transform>) {
      // Every object has one, so the index keeps no list of transforms: the first active object's.
      for (auto& r : roots_)
        if (r->activeInHierarchy()) return &r->transform();
      return nullptr;
    } else if constexpr (requires { T::staticType(); }) {
      // Each registered class has a type of its own, so one test tells whether a type's
      // components are Ts.
      GameObject* o = firstWithComponent([](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; });
      return o ? o->getComponent<T>() : nullptr;
    } else {
      T* found = nullptr;
      forEachObject([&](GameObject& o) {
        if (found || !o.activeInHierarchy()) return;
        found = o.getComponent<T>();
      });
      return found;
    }
  }
  // Active or not: for scene references and scenarios. "A/B/C" from a root.
  GameObject* resolvePath(std::string_view path) const;
  void forEachObject(const std::function<void(GameObject&)>& fn) const;
  size_t objectCount() const;
  // Moves on whenever an object or component is created or destroyed, an object changes parent
  // or a scene is taken: what was found by walking the tree still holds while it stays the same.
  uint64_t treeVersion() const { return treeVersion_; }

  // Assets: the loaded scene's and the shared ones.
  Asset* asset(std::string_view name) const;
  void addAsset(std::unique_ptr<Asset> a, bool shared);

  // Scenes.
  void setScenesDir(std::filesystem::path dir) { scenesDir_ = std::move(dir); }
  const std::filesystem::path& scenesDir() const { return scenesDir_; }
  const std::string& sceneName() const { return sceneName_; }
  void loadScene(std::string name);  // at the end of this frame
  void reloadScene() { loadScene(sceneName_); }
  // Replaces the scene now (from inside a frame: at its end). On a bad file the current
  // scene stays and the error is returned.
  std::optional<std::string> loadSceneNow(const std::string& name);
  // Builds a scene from JSON text (fixtures and tests); the same rules as a file.
  std::optional<std::string> loadSceneFromText(const std::string& name, const std::string& text);
  // Scene files parsed once for every engine given the same table: a program that builds
  // thousands of engines on the same scenes (the fuzz targets) reads each file once, and
  // sees no later change to it. Engines without one read the file at every load.
  using SceneDocuments = SceneLoader::Documents;
  void shareSceneDocuments(std::shared_ptr<SceneDocuments> docs) { loader_.shareDocuments(std::move(docs)); }

  // Runs one callback of one component; a failure is logged and play goes on.
  template <class F>
  void guarded(Component& c, const char* callback, F&& f) {
    try {
      f();
    } catch (const EmptyReference& e) {
      reportFailure(c, callback, emptyReferenceText(c, e));
    } catch (const std::exception& e) {
      reportFailure(c, callback, std::string("error: ") + e.what());
    }
  }

private:
  // The object tree is the engine's and its objects' together: they tell it of each change.
  friend class GameObject;
  friend class Component;

  // Objects by name and tag and components by type, each list in scene order, so that finding
  // looks at the few candidates instead of walking the scene. Built after a scene loads and kept
  // up as objects come and go; a change it cannot follow cheaply (a new parent, an object
  // created in the middle of the tree) marks it stale and the next search builds it again.
  // Destroyed entries stay until a search steps over them or the frame frees them. Plain
  // pointers, not handles, so that being indexed gives no object a handle slot. What every
  // object has alike (a transform, and for most the default tag) has no list: such a search
  // walks the tree, and nothing the game does asks it.
  struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using ObjectLists = std::unordered_map<std::string, RunList<GameObject>, StringHash, std::equal_to<>>;
  // A tag's objects and how many of them are active in the hierarchy, kept as objects switch on
  // and off, so that counting a field's tiles reads none of them.
  struct TagList {
    RunList<GameObject> objects;
    size_t active = 0;
  };
  using TagLists = std::unordered_map<std::string, TagList, StringHash, std::equal_to<>>;
  using ComponentTest = bool (*)(const Component&);
  struct TypeMatch {
    std::vector<const TypeInfo*> yes;
    std::unordered_set<const TypeInfo*> decided;
    uint64_t settled = 0;  // the types stamp of an index all of whose types were decided
  };
  struct Index {
    ObjectLists names;
    TagLists tags;
    std::unordered_map<const TypeInfo*, RunList<Component>> types;
    // Moves on, unique over all engines, whenever types gains a key: until then a test that
    // has decided each of its types need not look at them again.
    uint64_t typesStamp = 0;
    bool stale = false;
  };
  // The frame loop's own passes.
  void queueStart(Component& c);
  void queueStart(Component& c, const TypeInfo& type);
  void startPass();
  void updatePass();
  void endOfFrame();
  void reportFailure(Component& c, const char* callback, const std::string& what);

  // A walk that switches objects on gathers the components whose types switch on many at once
  // (TypeInfo::enableMany) and hands them over before any callback of the walk runs, and at its
  // end: game code never finds any waiting.
  struct Switching {
    explicit Switching(Engine& e) : engine(e) {
      if (e.switching_++ == 0 && e.enableBatch_.capacity() == 0) e.roomToGather();
    }
    ~Switching() {
      --engine.switching_;
      engine.settleGathered();
    }
    Engine& engine;
  };
  void enableGathered();
  void roomToGather();
  // Handed over in runs of at most this many: a field of a million tiles keeps no list of them
  // all, and nothing but a callback, which settles first, can see a collider still waiting.
  static constexpr size_t gatherRun = 4096;
  void gather(Component& c) {
    enableBatch_.push_back(&c);
    if (enableBatch_.size() == gatherRun) enableGathered();
  }
  // Before a callback of the walk, so that game code sees every switch made before it.
  void settleGathered() {
    if (!enableBatch_.empty()) enableGathered();
  }

  // The object tree: lifecycle, destroys, and the one sweep that frees the dead.
  void attachComponent(GameObject& o, std::unique_ptr<Component> c);
  void renumberComponents();
  // For a component whose object is active in the hierarchy: each caller has just checked.
  void componentActivated(Component& c) {
    if (c.destroyed_) return;
    if (c.plain_ || (c.gathered_ && switching_)) {
      // What componentWoken concludes for a class with neither awake, start nor update. Both
      // flags are set before the hand-over, so they go to the component's word in one store.
      if (c.enabled_) {
        c.awoken_ = c.started_ = true;
        if (c.gathered_) gather(c);
      } else {
        c.awoken_ = true;
      }
      return;
    }
    componentWoken(c);
  }
  void componentWoken(Component& c);  // the callbacks of one that has them
  void objectActivated(GameObject& o) {
    if (building_) return;
    // From 1: the transform is awake and started from the moment it is made.
    for (size_t i = 1; i < o.components_.size() && o.activeInHierarchy(); ++i) componentActivated(*o.components_[i]);
  }
  void objectDeactivated(GameObject& o);
  void awakeTree(GameObject& o);
  void markDestroyed(GameObject& o, bool callbacks);
  std::unique_ptr<GameObject> detach(GameObject& o);
  void sweepDead();

  // Finding, through the index (Finding.cpp).
  void reindex() const;
  void emptyIndex(bool dropUnused) const;
  Index& index() const;  // ready for a search
  void indexObject(GameObject& o);
  void indexComponent(Component& c);
  void renamed(GameObject& o, const std::string& before, const std::string& now);
  void retagged(GameObject& o, const std::string& before, const std::string& now);
  // An indexed object came into (+1) or left (-1) the active hierarchy; only a tag of its own
  // is counted.
  void tagActiveChanged(const GameObject& o, int by) {
    if (o.tag_ == GameObject::defaultTag()) return;
    if (lastTagList_ && o.sceneOrder_ && !building_ && !index_.stale && *lastTag_ == o.tag_)
      lastTagList_->active += size_t(by);
    else
      tagListChanged(o, by);
  }
  void tagListChanged(const GameObject& o, int by);
  void forgetDead();  // drops the entries of what the frame is about to free
  GameObject* firstWithComponent(ComponentTest isA) const;
  void indexEntries(GameObject& o) const;

  // Scenes: the loader builds, the engine swaps.
  void unloadScene();
  template <class Read>
  std::optional<std::string> takeScene(const std::string& name, Read read);

  uint16_t id_ = EngineTable::enrol(*this);  // its objects' way back to it
  Log log_;
  Input input_;
  std::shared_ptr<SettingsStore> store_;
  std::shared_ptr<UrlHandOff> urls_;
  bool audioPaused_ = false;
  bool quitRequested_ = false;
  int exitStatus_ = 0;
  std::map<std::string, std::string> options_;
  std::map<std::type_index, std::unique_ptr<System>> systems_;  // declared before the objects: freed after them

  GameClock clock_;
  Scheduler scheduler_{*this, clock_};
  SceneLoader loader_{*this};

  std::vector<std::unique_ptr<GameObject>> roots_;
  std::vector<std::unique_ptr<GameObject>> graveyard_;
  std::vector<std::unique_ptr<Component>> deadComponents_;
  std::vector<Component*> updateList_;
  std::vector<Component*> pendingUpdate_;
  // Where in updateList_ the components that will update are, as of liveBuilt_. liveVersion_
  // moves on with whatever decides that (an object switched on or off, a component enabled,
  // started or destroyed, the list itself), so a frame where nothing did skips the rest unread.
  std::vector<uint32_t> live_;
  uint64_t liveVersion_ = 0, liveBuilt_ = ~uint64_t(0);
  void liveChanged() { ++liveVersion_; }
  static bool updates(const Component& c);
  void walkUpdates(size_t from);
  std::vector<Component*> startQueue_;
  std::vector<Component*> enableBatch_, enabling_;  // see Switching
  int switching_ = 0;
  std::array<std::vector<std::function<void()>>, 4> hooks_;  // by Phase
  AssetShelf sceneAssets_, sharedAssets_;
  uint32_t nextOrder_ = 1;
  uint64_t treeVersion_ = 0;
  bool building_ = false;
  bool inFrame_ = false;  // callbacks are running
  bool anyDestroyed_ = false;

  mutable Index index_;
  // The list of the tag that last changed its count: a level switched on is mostly one tag's tiles.
  mutable std::optional<SharedName> lastTag_;
  mutable TagList* lastTagList_ = nullptr;
  // The lists the last objects and parts were filed in: a field files a million tiles under one
  // name and two types, and finding each list by its key again was a tenth of the field's build.
  RunList<GameObject>& namesList(const SharedName& name) const;
  RunList<Component>& typesList(const TypeInfo& type) const;
  mutable std::optional<SharedName> lastName_;
  mutable RunList<GameObject>* lastNameList_ = nullptr;
  static constexpr size_t recentTypes = 4;
  mutable std::array<std::pair<const TypeInfo*, RunList<Component>*>, recentTypes> lastTypes_{};
  mutable size_t lastTypesNext_ = 0;
  // The walks that call back into game code (activation, awake) visit an object's children as
  // they were when the walk began, though callbacks may change the tree under them. A walk reads
  // the list in place, which nothing but taking a child out of it disturbs (what is added goes
  // last, past the walk's end): only then is the rest of the walk copied, so switching on a
  // field of a million tiles keeps no list of them. What a callback destroys is only marked
  // while a walk is on (nothing is freed), so plain pointers do.
  struct Walk {
    const GameObject::ChildList* list;
    size_t next, end;     // in list, while nothing was taken out of it
    bool copied = false;  // since then, the rest is in left
    std::vector<GameObject*> left;
    size_t leftAt = 0;
  };
  std::vector<Walk> walks_;
  template <class F>
  void walkChildren(const GameObject& o, F&& visit);
  mutable uint64_t nextSceneOrder_ = 0;

  std::filesystem::path scenesDir_;
  std::string sceneName_;
  std::optional<std::string> pendingScene_;
};

template <class F>
void Engine::walkChildren(const GameObject& o, F&& visit) {
  if (!o.children_) return;  // most objects: a leaf, with no list to read
  const auto& kids = *o.children_;
  if (kids.empty()) return;
  const size_t at = walks_.size();
  walks_.push_back(Walk{&kids, 0, kids.size()});
  for (;;) {
    Walk& w = walks_[at];  // again each time: a callback's walks may move the list of walks
    GameObject* c;
    if (w.copied) {
      if (w.leftAt == w.left.size()) break;
      c = w.left[w.leftAt++];
    } else {
      if (w.next == w.end) break;
      // A level's objects were last touched when it loaded and are in no cache by now: the
      // child a few ahead is fetched while this one is visited. The node pools put an object's
      // parts just after it, so the lines after the object hold them.
      if (constexpr size_t ahead = 4; w.next + ahead < w.end) {
        const char* next = reinterpret_cast<const char*>((*w.list)[w.next + ahead].get());
        for (int line = 0; line < 4; ++line) __builtin_prefetch(next + line * 64);
      }
      c = (*w.list)[w.next++].get();
    }
    visit(*c);
  }
  walks_.pop_back();
}

}  // namespace wr
