#include "system/SettingsStore.hpp"

#include <sqlite3.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <system_error>

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#else
#include "system/OpenLibrary.hpp"
#endif

namespace wr {

namespace fs = std::filesystem;

namespace {

// SQLite is opened when the first settings file is, natively: a run that stores nothing
// (--help, the tests of other parts) does not load and bind it at start.
struct Sqlite {
  decltype(&sqlite3_bind_int) bind_int;
  decltype(&sqlite3_bind_text64) bind_text64;
  decltype(&sqlite3_busy_timeout) busy_timeout;
  decltype(&sqlite3_close_v2) close_v2;
  decltype(&sqlite3_column_bytes) column_bytes;
  decltype(&sqlite3_column_int64) column_int64;
  decltype(&sqlite3_column_int) column_int;
  decltype(&sqlite3_column_text) column_text;
  decltype(&sqlite3_column_type) column_type;
  decltype(&sqlite3_errmsg) errmsg;
  decltype(&sqlite3_errstr) errstr;
  decltype(&sqlite3_exec) exec;
  decltype(&sqlite3_extended_errcode) extended_errcode;
  decltype(&sqlite3_finalize) finalize;
  decltype(&sqlite3_get_autocommit) get_autocommit;
  decltype(&sqlite3_open_v2) open_v2;
  decltype(&sqlite3_prepare_v2) prepare_v2;
  decltype(&sqlite3_reset) reset;
  decltype(&sqlite3_step) step;
  decltype(&sqlite3_stricmp) stricmp;
};

const Sqlite* loadSqlite(std::string& why) {
#ifdef __EMSCRIPTEN__
  (void)why;
  static const Sqlite linked{
      &sqlite3_bind_int,         &sqlite3_bind_text64,  &sqlite3_busy_timeout,   &sqlite3_close_v2,
      &sqlite3_column_bytes,     &sqlite3_column_int64, &sqlite3_column_int,     &sqlite3_column_text,
      &sqlite3_column_type,      &sqlite3_errmsg,       &sqlite3_errstr,         &sqlite3_exec,
      &sqlite3_extended_errcode, &sqlite3_finalize,     &sqlite3_get_autocommit, &sqlite3_open_v2,
      &sqlite3_prepare_v2,       &sqlite3_reset,        &sqlite3_step,           &sqlite3_stricmp};
  return &linked;
#else
  static std::string failed;
  static const Sqlite* loaded = []() -> const Sqlite* {
    void* lib = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      failed = std::string("SQLite cannot be loaded: ") + dlerror();
      return nullptr;
    }
    static Sqlite s;
    bool ok = true;
    auto bind = [&](auto& fn, const char* name) { ok = bindSymbol(lib, name, fn) && ok; };
    bind(s.bind_int, "sqlite3_bind_int");
    bind(s.bind_text64, "sqlite3_bind_text64");
    bind(s.busy_timeout, "sqlite3_busy_timeout");
    bind(s.close_v2, "sqlite3_close_v2");
    bind(s.column_bytes, "sqlite3_column_bytes");
    bind(s.column_int64, "sqlite3_column_int64");
    bind(s.column_int, "sqlite3_column_int");
    bind(s.column_text, "sqlite3_column_text");
    bind(s.column_type, "sqlite3_column_type");
    bind(s.errmsg, "sqlite3_errmsg");
    bind(s.errstr, "sqlite3_errstr");
    bind(s.exec, "sqlite3_exec");
    bind(s.extended_errcode, "sqlite3_extended_errcode");
    bind(s.finalize, "sqlite3_finalize");
    bind(s.get_autocommit, "sqlite3_get_autocommit");
    bind(s.open_v2, "sqlite3_open_v2");
    bind(s.prepare_v2, "sqlite3_prepare_v2");
    bind(s.reset, "sqlite3_reset");
    bind(s.step, "sqlite3_step");
    bind(s.stricmp, "sqlite3_stricmp");
    if (!ok) failed = "this libsqlite3.so.0 lacks what the game uses";
    return ok ? &s : nullptr;
  }();
  why = failed;
  return loaded;
#endif
}

// Only called once the store has opened its file, which loaded the library.
const Sqlite& sqlite() {
  std::string ignored;
  return *loadSqlite(ignored);
}

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL)";

// What opening an existing file found out about it.
enum class Verdict { Good, Damaged, Unusable };

struct Outcome {
  Verdict verdict = Verdict::Good;
  std::string why;
};

// Codes that say the bytes themselves are unfit: not a database, corrupt, or a format this
// SQLite will not read (an unknown schema version fails our own statements with ERROR).
// Anything else (busy because another copy of the game holds the lock, no permission, disk
// errors) says nothing about the file, and moving it aside would throw away good settings.
Verdict verdictFor(int rc) {
  switch (rc & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_FORMAT:
    case SQLITE_ERROR: return Verdict::Damaged;
    default: return Verdict::Unusable;
  }
}

// SQLite's messages may run over several lines (an integrity report); the log keeps one.
std::string oneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

Outcome failure(sqlite3* db, int rc) { return {verdictFor(rc), oneLine(sqlite().errmsg(db))}; }

// Whether the system itself would let us write the file: if not, the fault is not the file's.
bool systemAllowsWriting(const fs::path& file) {
  return ::access(file.c_str(), W_OK) == 0 &&
         ::access(file.parent_path().empty() ? "." : file.parent_path().c_str(), W_OK) == 0;
}

struct Statement {
  sqlite3_stmt* s = nullptr;
  ~Statement() { sqlite().finalize(s); }
  int prepare(sqlite3* db, const char* sql) { return sqlite().prepare_v2(db, sql, -1, &s, nullptr); }
};

std::string columnText(sqlite3_stmt* s, int col) {
  const auto* text = reinterpret_cast<const char*>(sqlite().column_text(s, col));
  return text ? std::string(text, static_cast<size_t>(sqlite().column_bytes(s, col))) : std::string();
}

bool equalsNoCase(const std::string& a, const char* b) { return sqlite().stricmp(a.c_str(), b) == 0; }

// The full check, not the quick one: a key index that disagrees with its table reads fine
// and then takes every save twice. The store is a few pages, so it costs nothing at start.
Outcome integrityCheck(sqlite3* db) {
  Statement q;
  if (int rc = q.prepare(db, "PRAGMA integrity_check(1)"); rc != SQLITE_OK) return failure(db, rc);
  int rc = sqlite().step(q.s);
  if (rc != SQLITE_ROW) return failure(db, rc);
  std::string result = columnText(q.s, 0);
  if (result != "ok") return {Verdict::Damaged, "integrity_check: " + oneLine(result)};
  return {};
}

// A file can open and read well yet refuse every write (a header that asks for a newer
// writer than this SQLite): found out now, not at the first save.
// Taking the write lock is not enough to know: only a page written shows it, so the header's
// own user version is written back as it is, and the transaction rolled back.
Outcome writeCheck(sqlite3* db, const fs::path& file) {
  Statement version;
  if (int rc = version.prepare(db, "PRAGMA user_version"); rc != SQLITE_OK) return failure(db, rc);
  if (int rc = sqlite().step(version.s); rc != SQLITE_ROW) return failure(db, rc);
  std::string rewrite = "BEGIN IMMEDIATE; PRAGMA user_version = " + std::to_string(sqlite().column_int(version.s, 0));
  int rc = sqlite().exec(db, rewrite.c_str(), nullptr, nullptr, nullptr);
  Outcome o = rc == SQLITE_OK ? Outcome{} : failure(db, rc);
  if (!sqlite().get_autocommit(db)) sqlite().exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) return o;
  if ((rc & 0xff) == SQLITE_READONLY && systemAllowsWriting(file)) o.verdict = Verdict::Damaged;
  return o;
}

// Our table must be there with exactly our two columns; a database with no schema
// at all is a file we created but never got to fill, so it gets the table now.
Outcome checkSchema(sqlite3* db) {
  Statement kind;
  if (int rc = kind.prepare(db, "SELECT type FROM sqlite_master WHERE name = 'settings'"); rc != SQLITE_OK)
    return failure(db, rc);
  int rc = sqlite().step(kind.s);
  if (rc == SQLITE_DONE) {
    Statement count;
    if (rc = count.prepare(db, "SELECT count(*) FROM sqlite_master"); rc != SQLITE_OK) return failure(db, rc);
    if (rc = sqlite().step(count.s); rc != SQLITE_ROW) return failure(db, rc);
    if (sqlite().column_int64(count.s, 0) != 0) return {Verdict::Damaged, "no settings table"};
    if (rc = sqlite().exec(db, kCreateTable, nullptr, nullptr, nullptr); rc != SQLITE_OK) return failure(db, rc);
    return {};
  }
  if (rc != SQLITE_ROW) return failure(db, rc);
  if (columnText(kind.s, 0) != "table") return {Verdict::Damaged, "settings is not a table"};

  Statement info;
  if (rc = info.prepare(db, "PRAGMA table_info(settings)"); rc != SQLITE_OK) return failure(db, rc);
  bool haveKey = false, haveValue = false;
  int columns = 0;
  while ((rc = sqlite().step(info.s)) == SQLITE_ROW) {
    ++columns;
    std::string name = columnText(info.s, 1), type = columnText(info.s, 2);
    bool primary = sqlite().column_int(info.s, 5) != 0;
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
  while ((rc = sqlite().step(all.s)) == SQLITE_ROW) {
    std::string key = columnText(all.s, 0);
    if (sqlite().column_type(all.s, 1) != SQLITE_INTEGER) {
      skipped.push_back("settings: ignoring '" + key + "': its value is not an integer");
      continue;
    }
    sqlite3_int64 v = sqlite().column_int64(all.s, 1);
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
  if (!db_) return;  // statements are made only once the file is open
  for (sqlite3_stmt** s : {&begin_, &commit_, &rollback_, &clear_, &upsert_}) {
    sqlite().finalize(*s);
    *s = nullptr;
  }
  sqlite().close_v2(db_);
  db_ = nullptr;
}

void SettingsStore::useMemoryOnly(const std::string& why) {
  closeDb();
  lostFile_ = true;
  say("settings: cannot use " + file_.string() + " (" + why + "); keeping settings in memory only");
}

void SettingsStore::attach() {
  std::map<std::string, int, std::less<>> salvaged;
  openFile(salvaged);
  if (!db_ || salvaged.empty()) return;
  values_ = std::move(salvaged);
  for (auto& [key, value] : values_) dirty_.insert(key);
  flush();
}

void SettingsStore::openFile(std::map<std::string, int, std::less<>>& salvaged) {
  std::error_code ec;
  if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);
  if (ec) return useMemoryOnly(ec.message());

  if (std::string why; !loadSqlite(why)) return useMemoryOnly(why);

  // Two tries: the file as found, then a fresh one if the first was moved aside.
  for (int attempt = 0; attempt < 2; ++attempt) {
    values_.clear();
    int rc = sqlite().open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) return useMemoryOnly(db_ ? sqlite().errmsg(db_) : sqlite().errstr(rc));
    // Another running copy of the game may be in the middle of a write.
    sqlite().busy_timeout(db_, 250);

    std::vector<std::string> skipped;
    Outcome outcome = integrityCheck(db_);
    if (outcome.verdict == Verdict::Good) outcome = checkSchema(db_);
    if (outcome.verdict == Verdict::Good) outcome = loadRows(db_, values_, skipped);
    if (outcome.verdict == Verdict::Good) outcome = writeCheck(db_, file_);
    if (outcome.verdict == Verdict::Unusable) return useMemoryOnly(outcome.why);
    if (outcome.verdict == Verdict::Damaged) {
      // Whatever rows can still be read go into the fresh file: a bad index or a header
      // this SQLite will not write must not cost the player's progress.
      if (values_.empty()) {
        std::vector<std::string> ignored;
        loadRows(db_, values_, ignored);
      }
      salvaged = std::move(values_);
      closeDb();
      values_.clear();
      fs::path dest;
      std::string error;
      if (attempt > 0) return useMemoryOnly("a fresh file is damaged too: " + outcome.why);
      if (!moveAside(file_, dest, error)) return useMemoryOnly(outcome.why + "; cannot move it aside: " + error);
      say("settings: " + file_.string() + " is damaged (" + outcome.why + "); moved it to " + dest.string() +
          (salvaged.empty() ? " and starting empty"
                            : " and keeping the " + std::to_string(salvaged.size()) + " values it still held"));
      continue;
    }
    for (const std::string& line : skipped) say(line);
    break;
  }

  // A rollback journal with full sync: once COMMIT returns, the rows survive the
  // process being killed, and the store stays a single file between flushes.
  if (sqlite().exec(db_, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) != SQLITE_OK)
    return useMemoryOnly(sqlite().errmsg(db_));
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
    if (sqlite().prepare_v2(db_, st.sql, -1, st.target, nullptr) != SQLITE_OK)
      return useMemoryOnly(sqlite().errmsg(db_));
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

std::vector<std::pair<std::string, int>> SettingsStore::entries() const { return {values_.begin(), values_.end()}; }

namespace {
#ifdef __EMSCRIPTEN__
// In the browser the file lives in the page's memory, over the browser's storage: each save
// is copied there, so a reload or a closed tab keeps it.
void keepInBrowserStorage() {
  EM_ASM(FS.syncfs(
      false, function(err) {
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
    int rc = sqlite().step(s);
    if (rc != SQLITE_DONE) error = sqlite().errmsg(db_);
    sqlite().reset(s);
    return rc == SQLITE_DONE;
  };
  bool ok = run(begin_);
  if (ok && cleared_) ok = run(clear_);
  for (auto key = dirty_.begin(); ok && key != dirty_.end(); ++key) {
    sqlite().bind_text64(upsert_, 1, key->data(), key->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    sqlite().bind_int(upsert_, 2, values_.find(*key)->second);
    ok = run(upsert_);
  }
  if (ok) ok = run(commit_);
  if (!ok) {
    // A failed COMMIT can leave the transaction open; nothing of it may stick.
    std::string why = oneLine(error);
    int code = sqlite().extended_errcode(db_) & 0xff;
    if (!sqlite().get_autocommit(db_)) run(rollback_);
    // A file gone bad under the game would refuse every later save too: a fresh one
    // takes everything the game holds. Refusals of other kinds leave the file alone.
    bool fileAtFault =
        code == SQLITE_CORRUPT || code == SQLITE_NOTADB || (code == SQLITE_READONLY && systemAllowsWriting(file_));
    if (fileAtFault && !rebuilding_) return saveToFreshFile(why);
    say("settings: could not save to " + file_.string() + ": " + why);
    return false;
  }
  dirty_.clear();
  cleared_ = false;
  keepInBrowserStorage();
  return true;
}

bool SettingsStore::saveToFreshFile(const std::string& why) {
  closeDb();
  fs::path dest;
  std::string error;
  if (!moveAside(file_, dest, error)) {
    useMemoryOnly(why + "; cannot move it aside: " + error);
    return false;
  }
  auto keep = std::move(values_);
  std::map<std::string, int, std::less<>> ignored;
  openFile(ignored);
  values_ = std::move(keep);
  dirty_.clear();
  for (auto& [key, value] : values_) dirty_.insert(key);
  cleared_ = false;
  rebuilding_ = true;
  bool saved = db_ && flush();
  rebuilding_ = false;
  say("settings: could not save to " + file_.string() + " (" + why + "); moved it to " + dest.string() +
      (saved ? " and saved to a fresh file" : " and could not save to a fresh file either"));
  return saved;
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
