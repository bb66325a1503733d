#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace wr {

using LogFn = std::function<void(const std::string&)>;

// The player's settings and small progress values: integers by text key, kept in
// memory and written to an SQLite file only when the game calls flush(), so a
// frame never waits on the disk.
class SettingsStore {
public:
  // Opens or creates the file (and its folders). A damaged or foreign file, or one that
  // reads but would refuse writes, is moved aside to "<file>.damaged[.N]" and the store
  // starts with whatever values could still be read from it; if no file can be used at
  // all, the store keeps working in memory. Either case writes one line to log.
  static std::unique_ptr<SettingsStore> open(const std::filesystem::path& file, LogFn log);
  // Nothing on disk; flush() always succeeds.
  static std::unique_ptr<SettingsStore> inMemory();

  int getInt(std::string_view key, int defaultValue) const;
  void setInt(std::string_view key, int value);
  bool hasKey(std::string_view key) const;
  void deleteAll();
  // Writes every change since the last successful flush in one transaction. On
  // failure nothing is written, one line is logged and the changes stay pending; a
  // file found damaged on the way is moved aside and everything is saved to a fresh one.
  bool flush();
  std::vector<std::pair<std::string, int>> entries() const;  // sorted by key
  const std::filesystem::path& file() const { return file_; }

  // Does not flush: the game flushes on an orderly exit, and a store dropped after a
  // failure must not write half-made state.
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

private:
  SettingsStore(std::filesystem::path file, LogFn log);
  void attach();
  void openFile(std::map<std::string, int, std::less<>>& salvaged);
  bool saveToFreshFile(const std::string& why);
  void useMemoryOnly(const std::string& why);
  void say(const std::string& line) const;
  void closeDb();

  std::filesystem::path file_;
  LogFn log_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* rollback_ = nullptr;
  sqlite3_stmt* clear_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  bool lostFile_ = false;  // meant to be on disk, but no file could be used
  std::map<std::string, int, std::less<>> values_;
  std::set<std::string, std::less<>> dirty_;  // keys set since the last flush
  bool cleared_ = false;                      // deleteAll() since the last flush
  bool rebuilding_ = false;                   // saving into a fresh file after the old one failed
};

// Where the game keeps its files: $XDG_DATA_HOME/wheatroad, else
// $HOME/.local/share/wheatroad, else ./wheatroad-data.
std::filesystem::path defaultDataDir();

}  // namespace wr
