#include "platform/SettingsStore.hpp"

#include <sqlite3.h>

#include <climits>
#include <cstdlib>
#include <system_error>

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif

namespace wr {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL)";

// What opening an existing file found out about it.
enum class Verdict { Good, Damaged, Unusable };

struct Outcome {
  Verdict verdict = Verdict::Good;
  std::string why;
};

// Only these codes say the bytes themselves are bad. Anything else (busy because
// another copy of the game holds the lock, no permission, disk errors) says nothing
// about the file, and moving it aside would throw away good settings.
Verdict verdictFor(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT ? Verdict::Damaged : Verdict::Unusable;
}

Outcome failure(sqlite3* db, int rc) {
  return {verdictFor(rc), sqlite3_errmsg(db)};
}

struct Statement {
  sqlite3_stmt* s = nullptr;
  ~Statement() { sqlite3_finalize(s); }
  int prepare(sqlite3* db, const char* sql) { return sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
};

std::string columnText(sqlite3_stmt* s, int col) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
  return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(s, col))) : std::string();
}

bool equalsNoCase(const std::string& a, const char* b) {
  return sqlite3_stricmp(a.c_str(), b) == 0;
}

Outcome quickCheck(sqlite3* db) {
  Statement q;
  if (int rc = q.prepare(db, "PRAGMA quick_check(1)"); rc != SQLITE_OK) return failure(db, rc);
  int rc = sqlite3_step(q.s);
  if (rc != SQLITE_ROW) return failure(db, rc);
  std::string result = columnText(q.s, 0);
  if (result != "ok") return {Verdict::Damaged, "quick_check: " + result};
  return {};
}

// Our table must be there with exactly our two columns; a database with no schema
// at all is a file we created but never got to fill, so it gets the table now.
Outcome checkSchema(sqlite3* db) {
  Statement kind;
  if (int rc = kind.prepare(db, "SELECT type FROM sqlite_master WHERE name = 'settings'"); rc != SQLITE_OK)
    return failure(db, rc);
  int rc = sqlite3_step(kind.s);
  if (rc == SQLITE_DONE) {
    Statement count;
    if (rc = count.prepare(db, "SELECT count(*) FROM sqlite_master"); rc != SQLITE_OK) return failure(db, rc);
    if (rc = sqlite3_step(count.s); rc != SQLITE_ROW) return failure(db, rc);
    if (sqlite3_column_int64(count.s, 0) != 0) return {Verdict::Damaged, "no settings table"};
    if (rc = sqlite3_exec(db, kCreateTable, nullptr, nullptr, nullptr); rc != SQLITE_OK) return failure(db, rc);
    return {};
  }
  if (rc != SQLITE_ROW) return failure(db, rc);
  if (columnText(kind.s, 0) != "table") return {Verdict::Damaged, "settings is not a table"};

  Statement info;
  if (rc = info.prepare(db, "PRAGMA table_info(settings)"); rc != SQLITE_OK) return failure(db, rc);
  bool haveKey = false, haveValue = false;
  int columns = 0;
  while ((rc = sqlite3_step(info.s)) == SQLITE_ROW) {
    ++columns;
    std::string name = columnText(info.s, 1), type = columnText(info.s, 2);
    bool primary = sqlite3_column_int(info.s, 5) != 0;
    if (name == "key" && equalsNoCase(type, "TEXT") && primary) haveKey = true;
    if (name == "value" && equalsNoCase(type, "INTEGER") && !primary) haveValue = true;
  }
  if (rc != SQLITE_DONE) return failure(db, rc);
  if (columns != 2 || !haveKey || !haveValue) return {Verdict::Damaged, "settings table has other columns"};
  return {};
}

// Fills values with every usable row. Rows whose value is not a 32-bit integer are
// skipped rather than clamped: a clamped number is one the game never wrote, while
// a missing key falls back to the caller's default. Their log lines are only
// returned, so a file that turns out damaged further on still logs just one line.
Outcome loadRows(sqlite3* db, std::map<std::string, int, std::less<>>& values, std::vector<std::string>& skipped) {
  Statement all;
  if (int rc = all.prepare(db, "SELECT key, value FROM settings"); rc != SQLITE_OK) return failure(db, rc);
  int rc;
  while ((rc = sqlite3_step(all.s)) == SQLITE_ROW) {
    std::string key = columnText(all.s, 0);
    if (sqlite3_column_type(all.s, 1) != SQLITE_INTEGER) {
      skipped.push_back("settings: ignoring '" + key + "': its value is not an integer");
      continue;
    }
    sqlite3_int64 v = sqlite3_column_int64(all.s, 1);
    if (v < INT_MIN || v > INT_MAX) {
      skipped.push_back("settings: ignoring '" + key + "': " + std::to_string(v) + " does not fit an int");
      continue;
    }
    values.insert_or_assign(std::move(key), static_cast<int>(v));
  }
  if (rc != SQLITE_DONE) return failure(db, rc);
  return {};
}

// Moves the file aside under the first free "<file>.damaged[.N]" name. Its journal
// goes with it: left behind, SQLite would play it back into the fresh file.
bool moveAside(const fs::path& file, fs::path& dest, std::string& error) {
  for (int n = 0; n < 10000; ++n) {
    fs::path candidate = file;
    candidate += n == 0 ? std::string(".damaged") : ".damaged." + std::to_string(n);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(candidate, ec))) continue;
    fs::rename(file, candidate, ec);
    if (ec) {
      error = ec.message();
      return false;
    }
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
      fs::path side = file;
      side += suffix;
      if (!fs::exists(fs::symlink_status(side, ec))) continue;
      fs::path sideDest = candidate;
      sideDest += suffix;
      fs::rename(side, sideDest, ec);
      if (ec) fs::remove(side, ec);
    }
    dest = candidate;
    return true;
  }
  error = "no free name";
  return false;
}

}  // namespace

SettingsStore::SettingsStore(fs::path file, LogFn log) : file_(std::move(file)), log_(std::move(log)) {}

SettingsStore::~SettingsStore() { closeDb(); }

std::unique_ptr<SettingsStore> SettingsStore::open(const fs::path& file, LogFn log) {
  std::unique_ptr<SettingsStore> store(new SettingsStore(file, std::move(log)));
  store->attach();
  return store;
}

std::unique_ptr<SettingsStore> SettingsStore::inMemory() {
  return std::unique_ptr<SettingsStore>(new SettingsStore({}, {}));
}

void SettingsStore::say(const std::string& line) const {
  if (log_) log_(line);
}

void SettingsStore::closeDb() {
  for (sqlite3_stmt** s : {&begin_, &commit_, &rollback_, &clear_, &upsert_}) {
    sqlite3_finalize(*s);
    *s = nullptr;
  }
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

void SettingsStore::useMemoryOnly(const std::string& why) {
  closeDb();
  lostFile_ = true;
  say("settings: cannot use " + file_.string() + " (" + why + "); keeping settings in memory only");
}

void SettingsStore::attach() {
  std::error_code ec;
  if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);
  if (ec) return useMemoryOnly(ec.message());

  // Two tries: the file as found, then a fresh one if the first was moved aside.
  for (int attempt = 0; attempt < 2; ++attempt) {
    values_.clear();
    int rc = sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) return useMemoryOnly(db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
    // Another running copy of the game may be in the middle of a write.
    sqlite3_busy_timeout(db_, 250);

    std::vector<std::string> skipped;
    Outcome outcome = quickCheck(db_);
    if (outcome.verdict == Verdict::Good) outcome = checkSchema(db_);
    if (outcome.verdict == Verdict::Good) outcome = loadRows(db_, values_, skipped);
    if (outcome.verdict == Verdict::Unusable) return useMemoryOnly(outcome.why);
    if (outcome.verdict == Verdict::Damaged) {
      closeDb();
      values_.clear();
      fs::path dest;
      std::string error;
      if (attempt > 0) return useMemoryOnly("a fresh file is damaged too: " + outcome.why);
      if (!moveAside(file_, dest, error)) return useMemoryOnly(outcome.why + "; cannot move it aside: " + error);
      say("settings: " + file_.string() + " is damaged (" + outcome.why + "); moved it to " + dest.string() +
          " and starting empty");
      continue;
    }
    for (const std::string& line : skipped) say(line);
    break;
  }

  // A rollback journal with full sync: once COMMIT returns, the rows survive the
  // process being killed, and the store stays a single file between flushes.
  if (sqlite3_exec(db_, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) !=
      SQLITE_OK)
    return useMemoryOnly(sqlite3_errmsg(db_));
  struct {
    sqlite3_stmt** target;
    const char* sql;
  } statements[] = {
      {&begin_, "BEGIN IMMEDIATE"},
      {&commit_, "COMMIT"},
      {&rollback_, "ROLLBACK"},
      {&clear_, "DELETE FROM settings"},
      {&upsert_, "INSERT OR REPLACE INTO settings(key, value) VALUES(?1, ?2)"},
  };
  for (auto& st : statements)
    if (sqlite3_prepare_v2(db_, st.sql, -1, st.target, nullptr) != SQLITE_OK) return useMemoryOnly(sqlite3_errmsg(db_));
}

int SettingsStore::getInt(std::string_view key, int defaultValue) const {
  auto it = values_.find(key);
  return it == values_.end() ? defaultValue : it->second;
}

void SettingsStore::setInt(std::string_view key, int value) {
  auto it = values_.find(key);
  if (it != values_.end() && it->second == value) return;
  if (it != values_.end())
    it->second = value;
  else
    values_.emplace(std::string(key), value);
  if (dirty_.find(key) == dirty_.end()) dirty_.emplace(key);
}

bool SettingsStore::hasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

void SettingsStore::deleteAll() {
  values_.clear();
  dirty_.clear();
  cleared_ = true;
}

std::vector<std::pair<std::string, int>> SettingsStore::entries() const {
  return {values_.begin(), values_.end()};
}

namespace {
#ifdef __EMSCRIPTEN__
// In the browser the file lives in the page's memory, over the browser's storage: each save
// is copied there, so a reload or a closed tab keeps it.
void keepInBrowserStorage() {
  EM_ASM(FS.syncfs(false, function(err) {
    if (err) console.error("settings: the browser did not store them: " + err);
  }););
}
#else
void keepInBrowserStorage() {}
#endif
}  // namespace

bool SettingsStore::flush() {
  if (!db_) {
    if (!lostFile_) {
      dirty_.clear();
      cleared_ = false;
      return true;
    }
    say("settings: not saved, " + file_.string() + " could not be opened");
    return false;
  }
  if (dirty_.empty() && !cleared_) return true;

  std::string error;
  auto run = [&](sqlite3_stmt* s) {
    int rc = sqlite3_step(s);
    if (rc != SQLITE_DONE) error = sqlite3_errmsg(db_);
    sqlite3_reset(s);
    return rc == SQLITE_DONE;
  };
  bool ok = run(begin_);
  if (ok && cleared_) ok = run(clear_);
  for (auto key = dirty_.begin(); ok && key != dirty_.end(); ++key) {
    sqlite3_bind_text64(upsert_, 1, key->data(), key->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    sqlite3_bind_int(upsert_, 2, values_.find(*key)->second);
    ok = run(upsert_);
  }
  if (ok) ok = run(commit_);
  if (!ok) {
    // A failed COMMIT can leave the transaction open; nothing of it may stick.
    std::string why = error;
    if (!sqlite3_get_autocommit(db_)) run(rollback_);
    say("settings: could not save to " + file_.string() + ": " + why);
    return false;
  }
  dirty_.clear();
  cleared_ = false;
  keepInBrowserStorage();
  return true;
}

fs::path defaultDataDir() {
  // Relative XDG paths are invalid by that standard and must be ignored.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return fs::path(xdg) / "wheatroad";
  const char* home = std::getenv("HOME");
  if (home && home[0] != '\0') return fs::path(home) / ".local" / "share" / "wheatroad";
  return fs::path(".") / "wheatroad-data";
}

}  // namespace wr
