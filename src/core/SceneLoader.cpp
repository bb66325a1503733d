#include "core/SceneLoader.hpp"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <unordered_map>

#include "core/Engine.hpp"

namespace wr {

namespace {

struct SceneError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::optional<std::string> readFile(const std::filesystem::path& p, std::string& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return p.string() + ": cannot read the file";
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return std::nullopt;
}

// The keys an object entry may have, in the order the build reads them.
enum ObjectKey {
  keyName,
  keyTag,
  keyPosition,
  keyRotation,
  keyScale,
  keyActive,
  keyComponents,
  keyChildren,
  keyGrid,
  keyPrefab,
  objectKeyCount
};
int objectKey(std::string_view k) {
  static constexpr std::string_view names[objectKeyCount] = {"name",   "tag",        "position", "rotation", "scale",
                                                             "active", "components", "children", "grid",     "prefab"};
  for (int i = 0; i < objectKeyCount; ++i)
    if (names[i] == k) return i;
  return -1;
}

// A string value, or the fallback when the key is missing or holds something else: good
// enough to name an object in a message before its fields are checked.
std::string stringOr(const Json& def, const char* key, std::string fallback) {
  if (!def.is_object()) return fallback;
  auto it = def.find(key);
  return it != def.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Scene files are data from anywhere: nothing in them may cost more than a scene can use.
constexpr int maxJsonDepth = 128;       // copies and merges of JSON recurse this deep at most
constexpr double maxObjects = 1000000;  // objects one load may build, grids and prefabs counted

struct TooDeep : std::runtime_error {
  TooDeep() : std::runtime_error("values nest deeper than " + std::to_string(maxJsonDepth) + " levels") {}
};

// Parses with the nesting checked as it is read, before anything recursive sees the values.
Json parseBounded(const std::string& text) {
  return Json::parse(text, [](int depth, Json::parse_event_t, Json&) {
    if (depth > maxJsonDepth) throw TooDeep();
    return true;
  });
}

using PrefabShelf = std::map<std::string, const Json*, std::less<>>;

// The path of the object being built, made into text only when a message or a reference needs
// it: a scene of thousands of objects would otherwise join a path for each.
struct Where {
  const Where* parent = nullptr;  // null for the scene itself
  std::string_view name;
  std::string text() const {
    if (!parent) return "";
    std::string up = parent->text();
    return up.empty() ? std::string(name) : up + "/" + std::string(name);
  }
};

// An object entry as the build reads it: where each of its keys is, in the entry itself or,
// for an instance, in the entry laid over its prefab.
struct ObjectPlan {
  std::string guess;  // its name before its fields are checked, for messages
  const Json* at[objectKeyCount] = {};
  // Its name and tag once read: every build of the entry (a level loaded again) shares them.
  std::optional<SharedName> name, tag;
};

// A component entry as the build reads it: its type and its keys in file order, each with the
// field it sets. A key that is no field stays a step, so the build stops at it as it reads.
struct ComponentPlan {
  const TypeInfo* type = nullptr;
  const std::string* typeName = nullptr;
  bool transform = false;
  enum Kind { setEnabled, badEnabled, setField, noField };
  struct Step {
    Kind kind;
    const std::string* key;
    const Json* value;
    const FieldInfo* field;
  };
  std::vector<Step> steps;
};

}  // namespace

// Entries are found by their place in the document (or in an instance laid out here), which
// stays put while the document is kept.
struct SceneLoader::Prepared {
  std::shared_ptr<const Json> doc;                  // what this was worked out from; null for a text
  std::unordered_map<const Json*, Json> instances;  // an instance entry laid over its prefab chain
  std::map<std::string, Json, std::less<>> kinds;   // a prefab on its own, as a grid's cells take it
  std::optional<double> objects;                    // what the scene's objects build, all counted
  std::unordered_map<const Json*, ObjectPlan> objectPlans;
  std::unordered_map<const Json*, ComponentPlan> componentPlans;
};

namespace {

class SceneBuilder {
public:
  // `prepared` belongs to the document being built (and the loader's shared prefabs): what it
  // holds is the same at every build of that document.
  SceneBuilder(Engine& e, std::string file, SceneLoader::Prepared& prepared)
      : e_(e), file_(std::move(file)), prepared_(prepared) {}

  void readAssets(const Json& doc, const std::function<void(std::unique_ptr<Asset>)>& keep) {
    auto it = doc.find("assets");
    if (it == doc.end()) return;
    if (!it->is_object()) fail("assets", "`assets` expects an object of named assets");
    for (auto& [name, def] : it->items()) {
      if (!def.is_object() || !def.contains("kind") || !def["kind"].is_string())
        fail("assets/" + name, "an asset needs a `kind` (Material, Sprite, Texture, AudioClip)");
      auto a = makeAsset(def["kind"].get<std::string>());
      if (!a) fail("assets/" + name, "unknown asset kind `" + def["kind"].get<std::string>() + "`");
      a->name = name;
      try {
        a->load(def);
      } catch (const std::invalid_argument& ex) {
        fail("assets/" + name, ex.what());
      }
      keep(std::move(a));
    }
  }

  // The prefabs stay in `doc`, which outlives every build that uses them.
  void readPrefabs(const Json& doc, PrefabShelf& into) {
    auto it = doc.find("prefabs");
    if (it == doc.end()) return;
    if (!it->is_object()) fail("prefabs", "`prefabs` expects an object of named objects");
    for (auto& [name, def] : it->items()) into[name] = &def;
  }

  // The scene's objects become roots after the ones already in the engine.
  void build(const Json& doc) {
    auto it = doc.find("objects");
    if (it == doc.end() || !it->is_array()) fail("", "a scene needs an `objects` list");
    // Counted before a single object is made: a few kilobytes of prefabs that hold each other
    // twice, or grids of grids, would otherwise ask for billions.
    if (!prepared_.objects) {
      double n = 0;
      for (auto& def : *it) n += countObjects(def, 0);
      prepared_.objects = n;
    }
    const double total = *prepared_.objects;
    if (total > maxObjects)
      fail("", "the scene would build " + countText(total) + " objects, more than the " + countText(maxObjects) +
                   " a scene may have");
    for (auto& def : *it) buildObject(def, nullptr, Where{}, 0);
  }

  void resolveReferences() {
    for (auto& d : deferred_) {
      std::string err = d.resolve();
      if (!err.empty()) fail(pathOf(d.object) + " (" + *d.typeName + ")", "field `" + *d.field + "`: " + err);
    }
    deferred_.clear();
  }

  std::vector<GameObject*> newRoots;
  AssetShelf assets;
  PrefabShelf prefabs;
  const PrefabShelf* sharedPrefabs = nullptr;

private:
  [[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw SceneError(file_ + ": " + (where.empty() ? "" : where + ": ") + what);
  }
  [[noreturn]] void fail(const Where& where, const std::string& what) { fail(where.text(), what); }

  static std::string countText(double n) {
    if (n >= 1e15) return "more than 10^15";
    std::string digits = std::to_string((long long)n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
      if (i && (digits.size() - i) % 3 == 0) out += ',';
      out += digits[i];
    }
    return out;
  }

  // The objects an entry builds: itself, its children and grid cells, through its prefab chain
  // as expand() lays them. Malformed entries count as one; building them reports the fault.
  double countObjects(const Json& def, int depth) {
    if (!def.is_object() || depth > 64) return 1;
    return 1 + countBelow(def, depth);
  }
  double countBelow(const Json& def, int depth) {
    double n = 0;
    if (auto it = def.find("children"); it != def.end() && it->is_array())
      for (auto& c : *it) n += countObjects(c, depth + 1);
    const Json* grid = def.contains("grid") ? &def["grid"] : nullptr;
    if (auto it = def.find("prefab"); it != def.end() && it->is_string()) {
      // An instance appends its children to the prefab's and its grid replaces the prefab's.
      const std::string& name = it->get_ref<const std::string&>();
      n += prefabBelow(name, depth, grid != nullptr);
    }
    if (grid) n += countGrid(*grid, depth);
    return n;
  }
  double prefabBelow(const std::string& name, int depth, bool gridReplaced) {
    std::string key = name + (gridReplaced ? "\n-grid" : "");
    if (auto it = counted_.find(key); it != counted_.end()) return it->second;
    const Json* base = prefab(name);
    if (!base || !base->is_object() || counting_.count(name)) return 0;  // the build says why
    counting_.insert(name);
    Json children = base->contains("children") ? (*base)["children"] : Json();
    Json shell = Json::object();
    if (children.is_array()) shell["children"] = std::move(children);
    if (base->contains("prefab")) shell["prefab"] = (*base)["prefab"];
    if (!gridReplaced && base->contains("grid")) shell["grid"] = (*base)["grid"];
    double n = countBelow(shell, depth);
    counting_.erase(name);
    counted_[key] = n;  // the same whatever the depth: prefabs that hold each other twice stay linear
    return n;
  }
  double countGrid(const Json& g, int depth) {
    if (!g.is_object()) return 0;
    auto number = [&](const char* key) {
      auto it = g.find(key);
      return it != g.end() && it->is_number() ? it->get<double>() : 0.0;
    };
    double cells = std::max(0.0, number("columns")) * std::max(0.0, number("rows"));
    if (auto it = g.find("count"); it != g.end() && it->is_number() && it->get<double>() >= 0)
      cells = std::min(cells, it->get<double>());
    double each = 1;
    if (auto it = g.find("prefab"); it != g.end() && it->is_string())
      each = countObjects(Json{{"prefab", *it}}, depth + 1);
    else if (auto ps = g.find("prefabs"); ps != g.end() && ps->is_array() && !ps->empty())
      for (auto& p : *ps) each = std::max(each, countObjects(Json{{"prefab", p}}, depth + 1));
    return cells * each;
  }

  const Json* prefab(const std::string& name) const {
    if (auto it = prefabs.find(name); it != prefabs.end()) return it->second;
    if (sharedPrefabs)
      if (auto it = sharedPrefabs->find(name); it != sharedPrefabs->end()) return it->second;
    return nullptr;
  }

  // An instance entry laid over its prefab, worked out at the document's first build. A failed
  // expansion is not kept: each build reports it where it stands.
  const Json& expanded(const Json& def, const Where& where) {
    if (auto it = prepared_.instances.find(&def); it != prepared_.instances.end()) return it->second;
    Json out = expand(def, where, 0);
    return prepared_.instances.emplace(&def, std::move(out)).first->second;
  }
  const Json& kind(const std::string& name, const Where& where) {
    if (auto it = prepared_.kinds.find(name); it != prepared_.kinds.end()) return it->second;
    Json out = expand(Json{{"prefab", name}}, where, 0);
    return prepared_.kinds.emplace(name, std::move(out)).first->second;
  }

  // An instance is its prefab with the instance's keys laid over it: components of a
  // type the prefab already has take the instance's field values, others are added.
  Json expand(const Json& def, const Where& where, int depth) {
    if (!def.contains("prefab")) return def;
    if (depth > 16) fail(where, "prefabs nest too deep (a prefab that contains itself?)");
    if (!def["prefab"].is_string()) fail(where, "field `prefab` expects a string");
    std::string name = def["prefab"].get<std::string>();
    const Json* base = prefab(name);
    if (!base) fail(where, "no prefab named `" + name + "`");
    Json out = expand(*base, where, depth + 1);
    for (auto& [k, v] : def.items()) {
      if (k == "prefab") continue;
      if (k == "components" && v.is_array() && out.contains("components") && out["components"].is_array()) {
        for (auto& c : v) {
          bool merged = false;
          for (auto& pc : out["components"])
            if (c.is_object() && pc.is_object() && stringOr(pc, "type", "") == stringOr(c, "type", "")) {
              for (auto& [fk, fv] : c.items()) pc[fk] = fv;
              merged = true;
              break;
            }
          if (!merged) out["components"].push_back(c);
        }
      } else if (k == "children" && v.is_array() && out.contains("children")) {
        for (auto& c : v) out["children"].push_back(c);
      } else {
        out[k] = v;
      }
    }
    return out;
  }

  template <class T>
  void readValue(const Json& def, const char* key, T& out, const std::string& where) {
    auto it = def.find(key);
    if (it != def.end()) readValue(&*it, key, out, where);
  }
  template <class T, class At>
  void readValue(const Json* value, const char* key, T& out, const At& where) {
    if (!value) return;
    bool fits = false;
    try {
      fits = FieldTraits<T>::load(out, *value, noContext_);
    } catch (const std::invalid_argument& ex) {  // a list names its bad item
      fail(where, std::string("field `") + key + "` " + ex.what());
    }
    if (!fits) fail(where, std::string("field `") + key + "` expects " + FieldTraits<T>::expects);
  }

  // A grid cell: the name and place that override its prefab's.
  struct Cell {
    std::string name;
    glm::vec3 position;
  };

  GameObject& buildObject(const Json& rawDef, GameObject* parent, const Where& up, int depth,
                          const Cell* cell = nullptr) {
    if (!rawDef.is_object()) fail(up, "an object entry must be a JSON object");
    ObjectPlan& plan = objectPlan(rawDef, up, depth, cell);
    const std::string& guess = cell ? cell->name : plan.guess;
    Where where{&up, guess};
    if (depth > 64) fail(where, "objects nest too deep");
    const Json* const* at = plan.at;

    if (!cell && !plan.name) {
      std::string name = guess;
      readValue(at[keyName], "name", name, where);
      plan.name.emplace(name);
    }
    GameObject& o = cell ? e_.createObject(SharedName(cell->name), parent) : e_.createObject(*plan.name, parent);
    where.name = o.name();
    if (!parent) newRoots.push_back(&o);
    // A new object already has the default tag: only an entry's own tag is set.
    if (at[keyTag]) {
      if (!plan.tag) {
        std::string tag;
        readValue(at[keyTag], "tag", tag, where);
        plan.tag.emplace(tag);
      }
      o.setTag(*plan.tag);
    }
    Transform& t = o.transform();
    if (cell)
      t.localPosition = cell->position;
    else
      readValue(at[keyPosition], "position", t.localPosition, where);
    readValue(at[keyRotation], "rotation", t.localRotation, where);
    readValue(at[keyScale], "scale", t.localScale, where);
    bool active = true;
    readValue(at[keyActive], "active", active, where);
    o.setActive(active);

    if (const Json* list = at[keyComponents]) {
      if (!list->is_array()) fail(where, "`components` expects a list");
      for (auto& c : *list) buildComponent(o, c, where);
    }
    if (const Json* list = at[keyChildren]) {
      if (!list->is_array()) fail(where, "`children` expects a list");
      for (auto& c : *list) buildObject(c, &o, where, depth + 1);
    }
    if (at[keyGrid]) buildGrid(o, *at[keyGrid], where, depth);
    return o;
  }

  // Plain entries are read in place; a prefab instance as the document's first build laid it.
  // A plan is kept only for an entry whose keys are all known: the others fail at every build.
  ObjectPlan& objectPlan(const Json& rawDef, const Where& up, int depth, const Cell* cell) {
    if (auto it = prepared_.objectPlans.find(&rawDef); it != prepared_.objectPlans.end()) return it->second;
    ObjectPlan plan;
    const auto prefabIt = rawDef.find("prefab");
    const bool instance = prefabIt != rawDef.end();
    if (auto n = rawDef.find("name"); n != rawDef.end() && n->is_string())
      plan.guess = n->get_ref<const std::string&>();
    else
      plan.guess = instance && prefabIt->is_string() ? prefabIt->get_ref<const std::string&>() : "?";
    // A grid's cells share one entry under names of their own: their messages name the cell.
    const std::string& guess = cell ? cell->name : plan.guess;
    const Where where{&up, guess};
    if (depth > 64) fail(where, "objects nest too deep");
    // An instance that adds no components and no children is its prefab with some keys
    // replaced: it reads its prefab as laid out once and its own keys, and copies nothing.
    const Json* base = nullptr;
    if (instance && prefabIt->is_string() && !rawDef.contains("components") && !rawDef.contains("children") &&
        prefab(prefabIt->get_ref<const std::string&>()))
      if (const Json& laid = kind(prefabIt->get_ref<const std::string&>(), where); laid.is_object()) base = &laid;
    // The keys of an entry are read in order, so the first unknown one is the least.
    const std::string* unknown = nullptr;
    auto take = [&](const Json& def, bool overPrefab) {
      for (auto it = def.begin(); it != def.end(); ++it) {
        if (overPrefab && it.key() == "prefab") continue;
        if (const int k = objectKey(it.key()); k >= 0)
          plan.at[k] = &it.value();
        else if (!unknown || it.key() < *unknown)
          unknown = &it.key();
      }
    };
    if (base) {
      take(*base, false);
      take(rawDef, true);
    } else {
      take(instance ? expanded(rawDef, where) : rawDef, false);
    }
    if (unknown) fail(where, "unknown key `" + *unknown + "` (misspelt?)");
    return prepared_.objectPlans.emplace(&rawDef, std::move(plan)).first->second;
  }

  // A grid of copies of one or more prefabs, laid out on the object's local X-Z plane;
  // with several prefabs they alternate like a chessboard.
  void buildGrid(GameObject& o, const Json& g, const Where& at, int depth) {
    const std::string where = at.text();
    if (!g.is_object()) fail(where, "`grid` expects an object");
    std::vector<std::string> kinds;
    if (g.contains("prefab")) {
      std::string p;
      readValue(g, "prefab", p, where + " grid");
      kinds.push_back(p);
    }
    readValue(g, "prefabs", kinds, where + " grid");
    if (kinds.empty()) fail(where, "grid needs `prefab` or `prefabs`");
    int columns = 0, rows = 0, count = -1;
    glm::vec2 spacing{1.0f, 1.0f};
    std::string base = kinds.size() == 1 ? kinds[0] : "Tile";
    readValue(g, "columns", columns, where + " grid");
    readValue(g, "rows", rows, where + " grid");
    readValue(g, "count", count, where + " grid");
    readValue(g, "spacing", spacing, where + " grid");
    readValue(g, "name", base, where + " grid");
    if (columns <= 0 || rows <= 0) fail(where, "grid needs `columns` and `rows` above 0");
    if (long(columns) * rows > 1000000) fail(where, "grid of more than a million objects");
    if (count < 0 || count > columns * rows) count = columns * rows;
    std::vector<const Json*> defs;
    for (auto& k : kinds) defs.push_back(&kind(k, at));
    for (int i = 0; i < count; ++i) {
      int r = i / columns, c = i % columns;
      Cell cell{base + "_" + std::to_string(i), {c * spacing.x, 0.0f, r * spacing.y}};
      buildObject(*defs[size_t(r + c) % defs.size()], &o, at, depth + 1, &cell);
    }
  }

  void buildComponent(GameObject& o, const Json& def, const Where& where) {
    const ComponentPlan& plan = componentPlan(def, where);
    Component* c = plan.transform ? &o.transform() : o.addComponent(*plan.type);
    // The one context of the whole build reads the component being loaded from here; what a
    // deferred reference needs to report is copied only when a field defers one.
    // A reference resolves after the build, from the object that holds it.
    context_.object = [this, self = &o](std::string_view path) { return resolve(self, path); };
    object_ = &o;
    where_ = &where;
    typeName_ = plan.typeName;
    for (const ComponentPlan::Step& step : plan.steps) {
      const std::string& k = *step.key;
      switch (step.kind) {
        case ComponentPlan::setEnabled:
          c->setEnabled(step.value->get<bool>());  // nothing is awake while a scene is built: no callbacks
          break;
        case ComponentPlan::badEnabled: fail(componentWhere(), "field `enabled` expects true or false");
        case ComponentPlan::noField:
          fail(componentWhere(), "component " + *plan.typeName + " has no field `" + k + "`");
        case ComponentPlan::setField:
          fieldName_ = &k;
          try {
            step.field->load(*c, *step.value, context_);
          } catch (const std::invalid_argument& ex) {
            fail(componentWhere(), "field `" + k + "` " + ex.what());
          }
          break;
      }
    }
  }

  // A component entry's type and fields, looked up by name at the document's first build.
  const ComponentPlan& componentPlan(const Json& def, const Where& where) {
    if (auto it = prepared_.componentPlans.find(&def); it != prepared_.componentPlans.end()) return it->second;
    auto typeIt = def.is_object() ? def.find("type") : def.end();
    if (typeIt == def.end() || !typeIt->is_string()) fail(where, "a component entry needs a `type`");
    ComponentPlan plan;
    plan.typeName = &typeIt->get_ref<const std::string&>();
    plan.type = typeNamed(*plan.typeName);
    if (!plan.type || !plan.type->create) fail(where, "no component type `" + *plan.typeName + "`");
    plan.transform = *plan.typeName == "Transform";
    for (auto it = def.begin(); it != def.end(); ++it) {
      const std::string& k = it.key();
      if (k == "type") continue;
      ComponentPlan::Step step{ComponentPlan::setField, &k, &it.value(), nullptr};
      if (k == "enabled")
        step.kind = it->is_boolean() ? ComponentPlan::setEnabled : ComponentPlan::badEnabled;
      else if (!(step.field = plan.type->field(k)))
        step.kind = ComponentPlan::noField;
      plan.steps.push_back(step);
      if (step.kind == ComponentPlan::badEnabled || step.kind == ComponentPlan::noField) break;  // the build stops here
    }
    return prepared_.componentPlans.emplace(&def, std::move(plan)).first->second;
  }

  // A scene names the same few types thousands of times: those met so far are asked first.
  const TypeInfo* typeNamed(const std::string& name) {
    for (const TypeInfo* t : typesMet_)
      if (t->name == name) return t;
    const TypeInfo* t = Registry::global().find(name);
    if (t) typesMet_.push_back(t);
    return t;
  }

  std::string componentWhere() const { return where_->text() + " (" + *typeName_ + ")"; }
  // An object's path as its build named it: from the root of the scene, or of the kept object.
  static std::string pathOf(const GameObject* o) {
    if (!o) return "";
    std::string up = pathOf(o->parent());
    return up.empty() ? o->name() : up + "/" + o->name();
  }

  LoadContext makeContext() {
    LoadContext ctx;
    ctx.asset = [this](std::string_view name) { return findAsset(name); };
    // What a reference needs to report is kept as pointers into the scene being built and its
    // document, both there until the references resolve; the text is made only for a fault.
    ctx.later = [this](std::function<std::string()> fn) {
      deferred_.push_back({object_, typeName_, fieldName_, std::move(fn)});
    };
    return ctx;
  }

  // A field of tiles names the same material thousands of times: the last one found is asked first.
  Asset* findAsset(std::string_view name) {
    if (lastAsset_ && name == lastAssetName_) return lastAsset_;
    Asset* a = nullptr;
    if (auto it = assets.find(name); it != assets.end())
      a = it->second.get();
    else
      a = e_.asset(name);
    if (a) {
      lastAssetName_ = name;
      lastAsset_ = a;
    }
    return a;
  }

  // "A/B" from a root of the new scene (or a kept object); ".", "..", "./x" and "../x" from
  // the object that holds the reference.
  GameObject* resolve(GameObject* self, std::string_view path) const {
    if (path == "." || path == ".." || path.starts_with("./") || path.starts_with("../")) {
      GameObject* at = self;
      while (at && !path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (part == ".") continue;
        at = part == ".." ? at->parent() : at->child(part);
      }
      return at;
    }
    size_t slash = path.find('/');
    std::string_view head = path.substr(0, slash);
    auto tryRoot = [&](GameObject* r) -> GameObject* {
      if (r->name() != head) return nullptr;
      return slash == std::string_view::npos ? r : r->find(path.substr(slash + 1));
    };
    for (GameObject* r : newRoots)
      if (GameObject* o = tryRoot(r)) return o;
    for (auto& r : e_.roots())
      if (r->keptAcrossLoads())
        if (GameObject* o = tryRoot(r.get())) return o;
    return nullptr;
  }

  Engine& e_;
  std::string file_;
  SceneLoader::Prepared& prepared_;
  LoadContext noContext_;  // an object's own keys refer to nothing
  std::string lastAssetName_;
  Asset* lastAsset_ = nullptr;
  // The component being loaded, for the context.
  const Where* where_ = nullptr;
  const std::string* typeName_ = nullptr;
  const std::string* fieldName_ = nullptr;
  const GameObject* object_ = nullptr;
  std::vector<const TypeInfo*> typesMet_;
  LoadContext context_ = makeContext();
  struct Deferred {
    const GameObject* object;  // holds the component
    const std::string* typeName;
    const std::string* field;
    std::function<std::string()> resolve;
  };
  std::vector<Deferred> deferred_;
  std::set<std::string, std::less<>> counting_;         // prefabs being counted, against cycles
  std::map<std::string, double, std::less<>> counted_;  // objects below each prefab
};

}  // namespace

SceneLoader::SceneLoader(Engine& engine) : engine_(engine) {}
SceneLoader::~SceneLoader() = default;

std::optional<std::string> SceneLoader::document(const std::filesystem::path& file, std::shared_ptr<const Json>& doc) {
  std::error_code timeError, sizeError;
  const auto written = std::filesystem::last_write_time(file, timeError);
  const auto size = std::filesystem::file_size(file, sizeError);
  const bool known = !timeError && !sizeError;  // a file whose time cannot be read is never kept
  const std::string key = file.string();
  auto it = docs_->find(key);
  if (it != docs_->end()) {
    if (known && it->second.written == written && it->second.size == size) {
      doc = it->second.doc;
      return std::nullopt;
    }
    docs_->erase(it);  // written since: what was parsed no longer stands for the file
  }
  std::string text;
  if (auto err = readFile(file, text)) return err;
  auto parsed = std::make_shared<Json>();
  try {
    *parsed = parseBounded(text);
  } catch (const std::exception& ex) {
    return key + ": not a valid scene file: " + ex.what();
  }
  if (!parsed->is_object()) return key + ": not a valid scene file: expected a JSON object";
  if (known) docs_->emplace(key, ParsedFile{written, size, parsed});
  doc = std::move(parsed);
  return std::nullopt;
}

std::optional<std::string> SceneLoader::loadShared() {
  if (sharedLoaded_ || engine_.scenesDir().empty()) return std::nullopt;
  sharedLoaded_ = true;
  std::filesystem::path shared = engine_.scenesDir() / "shared.json";
  if (!std::filesystem::exists(shared)) return std::nullopt;
  if (auto err = document(shared, sharedDoc_)) return err;
  Prepared none;
  SceneBuilder sb(engine_, shared.string(), none);
  try {
    sb.readAssets(*sharedDoc_, [&](std::unique_ptr<Asset> a) { engine_.addAsset(std::move(a), true); });
    sb.readPrefabs(*sharedDoc_, sharedPrefabs_);
  } catch (const SceneError& ex) {
    return std::string(ex.what());
  }
  return std::nullopt;
}

SceneLoader::Built SceneLoader::loadFile(const std::string& name) {
  Built out;
  if (name.empty() || name.find_first_of("/\\") != std::string::npos || name.starts_with(".")) {
    out.error = "scene name `" + name + "` is not a plain name";
    return out;
  }
  std::filesystem::path file = engine_.scenesDir() / (name + ".json");
  if (!std::filesystem::exists(file)) {
    out.error = "no scene named `" + name + "` (looked for " + file.string() + ")";
    return out;
  }
  std::shared_ptr<const Json> doc;
  if ((out.error = document(file, doc))) return out;
  auto& prepared = prepared_[file.string()];
  if (!prepared || prepared->doc != doc) {  // a file parsed again starts afresh
    prepared = std::make_unique<Prepared>();
    prepared->doc = doc;
  }
  return build(file.string(), *doc, *prepared);
}

SceneLoader::Built SceneLoader::loadText(const std::string& name, const std::string& text) {
  Built out;
  const auto& dir = engine_.scenesDir();
  std::string file = dir.empty() ? name + ".json" : (dir / (name + ".json")).string();
  Json doc;
  try {
    doc = parseBounded(text);
  } catch (const std::exception& ex) {
    out.error = file + ": not a valid scene file: " + ex.what();
    return out;
  }
  if (!doc.is_object()) {
    out.error = file + ": not a valid scene file: expected a JSON object";
    return out;
  }
  Prepared prepared;  // the text is gone after this build
  return build(file, doc, prepared);
}

SceneLoader::Built SceneLoader::build(const std::string& file, const Json& doc, Prepared& prepared) {
  Built out;
  if ((out.error = loadShared())) return out;

  SceneBuilder b(engine_, file, prepared);
  b.sharedPrefabs = &sharedPrefabs_;
  try {
    b.readAssets(doc, [&](std::unique_ptr<Asset> a) {
      std::string key = a->name;
      b.assets[key] = std::move(a);
    });
    b.readPrefabs(doc, b.prefabs);
    b.build(doc);
    b.resolveReferences();
  } catch (const SceneError& ex) {
    out.error = ex.what();
  } catch (const std::exception& ex) {
    // Whatever threw, the engine must not stay half-way through a build.
    out.error = file + ": " + ex.what();
  }
  out.roots = std::move(b.newRoots);
  if (!out.error) out.assets = std::move(b.assets);
  return out;
}

}  // namespace wr
