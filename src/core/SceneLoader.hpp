#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Assets.hpp"
#include "core/Registry.hpp"

namespace wr {

class Engine;
class GameObject;

using AssetShelf = std::map<std::string, std::unique_ptr<Asset>, std::less<>>;

// Builds scenes from their JSON files into one engine: objects, components and their fields,
// prefabs, grids of field tiles, and references by path resolved once every object exists.
// The scenes folder's shared.json is read with the first scene: its assets go to the engine, its
// prefabs stay here for every later scene of this engine.
class SceneLoader {
public:
  explicit SceneLoader(Engine& engine);
  ~SceneLoader();

  // What one load made. The objects are in the engine as roots after its others, built but not
  // awake; on an error they are what stood before it, for the engine to take back.
  struct Built {
    std::vector<GameObject*> roots;
    AssetShelf assets;
    std::optional<std::string> error;
  };
  // The scene file `name` in the engine's scenes folder.
  Built loadFile(const std::string& name);
  // A scene from JSON text (fixtures and tests); the same rules as a file.
  Built loadText(const std::string& name, const std::string& text);

  // The scene files this loader has parsed, each with the time and size it had then: the game
  // loads its gameplay scene again for every level, and parsing is a good part of a load. A file
  // written since (its time or its size tells) is parsed again; one that fails is not kept.
  // Every loader has a table of its own; a program that builds thousands of engines on the same
  // scenes (the fuzz targets) gives them all one table, so each file is parsed once.
  struct ParsedFile {
    std::filesystem::file_time_type written;
    std::uintmax_t size = 0;
    std::shared_ptr<const Json> doc;
  };
  using Documents = std::map<std::string, ParsedFile, std::less<>>;
  // Null gives the loader a fresh table of its own again.
  void shareDocuments(std::shared_ptr<Documents> docs) {
    docs_ = docs ? std::move(docs) : std::make_shared<Documents>();
  }

  // What building a document works out that stays the same at every load of it (prefab
  // instances laid over their prefabs, the object count), kept beside the parsed file.
  struct Prepared;

private:
  std::optional<std::string> loadShared();
  std::optional<std::string> document(const std::filesystem::path& file, std::shared_ptr<const Json>& doc);
  Built build(const std::string& file, const Json& doc, Prepared& prepared);

  Engine& engine_;
  std::shared_ptr<const Json> sharedDoc_;  // holds the shared prefabs
  std::map<std::string, const Json*, std::less<>> sharedPrefabs_;
  // By file, for the document parsed last: the shared prefabs stay for the loader's life, so
  // what a document's build works out holds while the document does.
  std::map<std::string, std::unique_ptr<Prepared>, std::less<>> prepared_;
  bool sharedLoaded_ = false;
  std::shared_ptr<Documents> docs_ = std::make_shared<Documents>();
};

}  // namespace wr
