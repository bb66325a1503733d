#pragma once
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

#include "platform/Assets.hpp"
#include "platform/GameObject.hpp"
#include "platform/Input.hpp"
#include "platform/Log.hpp"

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

// The running game: the objects of the loaded scene, the clock, the frame loop and
// the services the components reach. One at a time; Engine::current() finds it.
class Engine {
public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  static Engine& current();
  static bool exists();

  // Services.
  Log& log() { return log_; }
  Input& input() { return input_; }
  SettingsStore& store();
  void setStore(std::unique_ptr<SettingsStore> s);
  UrlHandOff& urls();
  void setUrls(std::unique_ptr<UrlHandOff> u);
  bool audioPaused() const { return audioPaused_; }
  void setAudioPaused(bool p) { audioPaused_ = p; }
  // Text settings of this run (command line, environment): "ads", "promo-server", ...
  std::string option(const std::string& key, const std::string& fallback = "") const {
    auto it = options_.find(key);
    return it == options_.end() ? fallback : it->second;
  }
  void setOption(const std::string& key, std::string value) { options_[key] = std::move(value); }
  void quit() { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }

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
  double time() const { return time_; }  // scaled seconds since the engine started
  double unscaledTime() const { return unscaledTime_; }
  float deltaTime() const { return deltaTime_; }
  float unscaledDeltaTime() const { return unscaledDelta_; }
  float timeScale() const { return timeScale_; }
  void setTimeScale(float s) { timeScale_ = s < 0 ? 0 : s; }
  uint64_t frameCount() const { return frame_; }

  // One frame of realDt seconds of real time.
  void step(double realDt);
  void addHook(Phase phase, std::function<void()> fn);

  // Objects.
  GameObject& createObject(std::string name, GameObject* parent = nullptr);
  void destroy(GameObject& o);
  void destroy(Component& c);
  void keepAcrossLoads(GameObject& o);
  const std::vector<std::unique_ptr<GameObject>>& roots() const { return roots_; }
  // Active objects only, in scene order.
  GameObject* find(std::string_view nameOrPath) const;
  GameObject* findWithTag(std::string_view tag) const;
  std::vector<GameObject*> findAllWithTag(std::string_view tag) const;
  template <class T>
  T* findComponent() const {
    if constexpr (requires { T::staticType(); }) {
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
  using SceneDocuments = std::map<std::string, std::shared_ptr<const Json>>;
  void shareSceneDocuments(std::shared_ptr<SceneDocuments> docs) { sceneDocs_ = std::move(docs); }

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
  friend class GameObject;
  friend class Component;
  friend class SceneBuilder;
  friend void suspendRoutine(Routine::Handle, Routine::promise_type::Wait, double, std::shared_ptr<const Download>);

  struct Scheduled {
    Handle<Component> owner;
    uint32_t epoch = 0;
    bool endsOnDeactivate = true;
    Routine::Handle routine;
    std::function<void()> fn;
  };

  // Objects by name and tag and components by type, each list in scene order, so that finding
  // looks at the few candidates instead of walking the scene. Built after a scene loads and kept
  // up as objects come and go; a change it cannot follow cheaply (a new parent, an object
  // created in the middle of the tree) marks it stale and the next search builds it again.
  // Destroyed entries stay until a search steps over them: their handles test false.
  struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using ObjectLists = std::unordered_map<std::string, std::vector<Handle<GameObject>>, StringHash, std::equal_to<>>;
  using ComponentTest = bool (*)(const Component&);
  struct TypeMatch {
    std::vector<const TypeInfo*> yes;
    std::unordered_set<const TypeInfo*> decided;
  };
  struct Index {
    ObjectLists names, tags;
    std::unordered_map<const TypeInfo*, std::vector<Handle<Component>>> types;
    bool stale = false;
  };
  void reindex() const;
  Index& index() const;  // ready for a search
  void indexObject(GameObject& o);
  void indexComponent(Component& c);
  void renamed(GameObject& o, ObjectLists& lists, const std::string& before, const std::string& now);
  GameObject* firstWithComponent(ComponentTest isA) const;
  void reportFailure(Component& c, const char* callback, const std::string& what);
  void attachComponent(GameObject& o, std::unique_ptr<Component> c);
  void componentActivated(Component& c);
  void objectActivated(GameObject& o);
  void objectDeactivated(GameObject& o);
  void awakeTree(GameObject& o);
  void queueStart(Component& c);
  void startPass();
  void updatePass();
  void schedulerPass();
  void endOfFrame();
  void startRoutine(Component& owner, Routine r);
  void invoke(Component& owner, std::function<void()> fn, double t);
  void stopRoutines(Component& owner);
  bool resume(Scheduled& s);  // false once the routine has ended
  bool ready(const Routine::promise_type& p) const;
  void markDestroyed(GameObject& o, bool callbacks);
  std::unique_ptr<GameObject> detach(GameObject& o);
  void unloadScene();
  std::optional<std::string> buildScene(const std::string& name, const std::string& file, const Json& doc);
  std::optional<std::string> sceneDocument(const std::filesystem::path& file, std::shared_ptr<const Json>& doc);

  Log log_;
  Input input_;
  std::unique_ptr<SettingsStore> store_;
  std::unique_ptr<UrlHandOff> urls_;
  bool audioPaused_ = false;
  bool quitRequested_ = false;
  std::map<std::string, std::string> options_;
  std::map<std::type_index, std::unique_ptr<System>> systems_;  // declared before the objects: freed after them

  double time_ = 0, unscaledTime_ = 0;
  float deltaTime_ = 0, unscaledDelta_ = 0, timeScale_ = 1;
  uint64_t frame_ = 0;

  std::vector<std::unique_ptr<GameObject>> roots_;
  std::vector<std::unique_ptr<GameObject>> graveyard_;
  std::vector<std::unique_ptr<Component>> deadComponents_;
  std::vector<Component*> updateList_;
  std::vector<Component*> pendingUpdate_;
  std::vector<Component*> startQueue_;
  std::vector<Scheduled> scheduled_;
  Routine::Handle running_;  // the routine being resumed, if any
  bool stopRunning_ = false;
  std::array<std::vector<std::function<void()>>, 4> hooks_;  // by Phase
  std::map<std::string, std::unique_ptr<Asset>, std::less<>> sceneAssets_, sharedAssets_;
  uint64_t nextOrder_ = 1;
  bool building_ = false;
  bool inFrame_ = false;  // callbacks are running
  bool sharedLoaded_ = false;
  bool anyDestroyed_ = false;

  mutable Index index_;
  // Children being visited by the walks that call back into game code (activation, awake),
  // which may change the tree under them; one stack for all, so a walk allocates nothing.
  std::vector<Handle<GameObject>> walkStack_;
  mutable uint64_t nextSceneOrder_ = 0;

  std::filesystem::path scenesDir_;
  std::shared_ptr<SceneDocuments> sceneDocs_;
  std::string sceneName_;
  std::optional<std::string> pendingScene_;
};

}  // namespace wr
