/*
 * Runs SettingsStore against real SQLite files in a temporary folder that each fixture test gets
 * for itself. The usual path is to set values, flush, drop the store and open the file again, so
 * that what is checked comes from disk and not from memory. Other tests change the file behind the
 * store's back, by raw bytes or through a second connection, and then check three things together:
 * the values, the files left on disk and the number of log lines. The log collects lines from
 * every store a test opens through the fixture, so tests clear it between cases.
 */
#include "system/SettingsStore.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

namespace wr {
namespace {

namespace fs = std::filesystem;
using Entries = std::vector<std::pair<std::string, int>>;

// A file that cannot be opened reads as an empty string, so comparing the result with non-empty
// bytes also proves that the file exists.
std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& p, const std::string& bytes) {
  // Truncating rewrites the same file instead of putting a new one in its place, so a connection
  // that is already open sees the new bytes.
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs SQL on the file through a connection of its own, as another program would.
void rawSql(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  // The message belongs to the caller and stays null on success, which sqlite3_free() accepts.
  sqlite3_free(error);
  sqlite3_close(db);
}

class SettingsStoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "wr-settings-XXXXXX").string();
    // mkdtemp() replaces the six X characters in place, so the pattern must be writable and
    // afterwards holds the folder's real name.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    // The "saves" folder is not created here, so the first open at this path has to make it.
    file = dir / "saves" / "settings.db";
  }
  void TearDown() override { fs::remove_all(dir); }

  std::unique_ptr<SettingsStore> openStore(const fs::path& at) {
    // The callback keeps a pointer to the fixture, so a store opened here must not be used after
    // the test object is gone.
    return SettingsStore::open(at, [this](const std::string& line) { log.push_back(line); });
  }
  std::unique_ptr<SettingsStore> openStore() { return openStore(file); }

  // A real store with enough rows to span several pages.
  std::string realStoreBytes() {
    fs::path scratch = dir / "scratch.db";
    auto store = SettingsStore::open(scratch, {});
    for (int i = 0; i < 2000; ++i) store->setInt("farm.plot." + std::to_string(i) + ".crop", i * 7);
    EXPECT_TRUE(store->flush());
    // The store is closed before its file is read, so the copy is not taken from under an open
    // connection.
    store.reset();
    std::string bytes = readBytes(scratch);
    fs::remove(scratch);
    return bytes;
  }

  fs::path dir, file;
  std::vector<std::string> log;
};

TEST_F(SettingsStoreTest, ValuesSurviveReopen) {
  // Listed in byte order of the keys, because the test compares the whole vector with entries():
  // the empty key comes first and the one starting with byte c3 last.
  const Entries written = {{"", 3},          {"audio.music", 0}, {"audio.sfx", -17},
                           {"max", INT_MAX}, {"min", INT_MIN},   {"\xc3\xa9t\xc3\xa9.day", 42}};
  {
    auto store = openStore();
    for (const auto& [key, value] : written) store->setInt(key, value);
    store->setInt("audio.music", 5);
    store->setInt("audio.music", 0);  // back to its first value before any flush
    ASSERT_TRUE(store->flush());
  }
  {
    auto store = openStore();
    EXPECT_EQ(store->entries(), written);
    store->setInt("audio.sfx", 99);
    ASSERT_TRUE(store->flush());
  }
  auto store = openStore();
  EXPECT_EQ(store->getInt("audio.sfx", 0), 99);
  EXPECT_EQ(store->getInt("max", 0), INT_MAX);
  EXPECT_TRUE(log.empty()) << log.front();
}

TEST_F(SettingsStoreTest, MissingKeysGiveTheDefault) {
  auto store = openStore();
  store->setInt("shown", 1);
  ASSERT_TRUE(store->flush());
  // The new store is opened before the assignment destroys the old one, so for a moment both have
  // the file open.
  store = openStore();
  for (int fallback : {0, -1, 12345}) EXPECT_EQ(store->getInt("never.set", fallback), fallback);
  EXPECT_FALSE(store->hasKey("never.set"));
  EXPECT_FALSE(store->hasKey("shown.more"));  // a longer key sharing a prefix is another key
  EXPECT_TRUE(store->hasKey("shown"));
}

TEST_F(SettingsStoreTest, DeleteAllEmptiesTheFile) {
  {
    auto store = openStore();
    store->setInt("a", 1);
    store->setInt("b", 2);
    ASSERT_TRUE(store->flush());
    // This key is still waiting for a flush when deleteAll() runs, so both the stored rows and the
    // pending change have to go.
    store->setInt("c", 3);
    store->deleteAll();
    EXPECT_TRUE(store->entries().empty());
    ASSERT_TRUE(store->flush());
  }
  {
    auto store = openStore();
    EXPECT_TRUE(store->entries().empty());
    // Keys set after deleteAll() are the only ones written.
    store->setInt("x", 1);
    store->deleteAll();
    store->setInt("y", 2);
    ASSERT_TRUE(store->flush());
  }
  EXPECT_EQ(openStore()->entries(), (Entries{{"y", 2}}));
}

TEST_F(SettingsStoreTest, UnflushedChangesAreNotWritten) {
  {
    // The block ends with changes pending, which shows that destroying a store does not flush it:
    // the file keeps 1 and never gets "lost".
    auto store = openStore();
    store->setInt("kept", 1);
    ASSERT_TRUE(store->flush());
    store->setInt("kept", 2);
    store->setInt("lost", 3);
  }
  EXPECT_EQ(openStore()->entries(), (Entries{{"kept", 1}}));
  {
    // A pending deleteAll() is dropped in the same way as a pending value.
    auto store = openStore();
    store->deleteAll();
  }
  EXPECT_EQ(openStore()->entries(), (Entries{{"kept", 1}}));
}

TEST_F(SettingsStoreTest, FlushedValuesSurviveSigkill) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child must not return into the test runner it shares with the parent, so it leaves by the
  // signal or by _exit(). It uses exit codes instead of assertions, whose failures the parent
  // would not see: 3 means the flush failed, 4 that the signal did not end it.
  if (child == 0) {
    auto store = SettingsStore::open(file, {});
    for (int i = 0; i < 50; ++i) store->setInt("day." + std::to_string(i), i);
    if (!store->flush()) _exit(3);
    // Both changes come after the flush, so the parent must find day.0 still at 0 and no
    // "unflushed" key.
    store->setInt("day.0", 1000);
    store->setInt("unflushed", 1);
    raise(SIGKILL);
    _exit(4);
  }
  int status = 0;
  // Waiting first makes sure that the child is gone before the parent opens the same file.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;

  auto store = openStore();
  // An empty log means that the killed writer's file was not mistaken for a damaged one.
  EXPECT_TRUE(log.empty()) << log.front();
  EXPECT_EQ(store->entries().size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(store->getInt("day." + std::to_string(i), -1), i);
  EXPECT_FALSE(store->hasKey("unflushed"));
}

TEST_F(SettingsStoreTest, DamagedFilesAreMovedAsideAndTheStoreStartsEmpty) {
  struct Case {
    const char* name;
    // Called inside the loop after the cleanup, because two cases build their own other.db and
    // need it absent at the start.
    std::function<std::string()> bytes;
  };
  const Case cases[] = {
      {"random bytes",
       [] {
         std::string b;
         unsigned x = 12345;
         // Unsigned overflow wraps, so the fixed start value gives the same 8192 bytes on every
         // run. The top byte is taken because the low bits of such a generator repeat quickly.
         for (int i = 0; i < 8192; ++i) b += static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
         return b;
       }},
      {"text file", [] { return std::string("volume=7\nfullscreen=1\n"); }},
      {"foreign database",
       [this] {
         fs::path other = dir / "other.db";
         rawSql(other, "CREATE TABLE scores(name TEXT, points INTEGER)");
         return readBytes(other);
       }},
      {"settings table with other columns",
       [this] {
         fs::path other = dir / "other.db";
         rawSql(other, "CREATE TABLE settings(key TEXT PRIMARY KEY, value TEXT, extra BLOB)");
         return readBytes(other);
       }},
      {"truncated store",
       [this] {
         std::string b = realStoreBytes();
         // Half of a whole number of pages falls on the start or the middle of a page, so 100
         // bytes more always cut inside one. The file header stays intact, and the damage shows
         // only further in.
         return b.substr(0, b.size() / 2 + 100);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir / "saves");
    fs::remove(dir / "other.db");
    fs::create_directories(file.parent_path());
    const std::string original = c.bytes();
    writeBytes(file, original);
    log.clear();

    auto store = openStore();
    fs::path aside = file;
    aside += ".damaged";
    EXPECT_EQ(readBytes(aside), original);
    // Fatal, because the next lines read log[0].
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(file.string()), std::string::npos) << log[0];
    EXPECT_NE(log[0].find(aside.string()), std::string::npos) << log[0];
    EXPECT_TRUE(store->entries().empty());

    store->setInt("fresh", 9);
    EXPECT_TRUE(store->flush());
    // The replacement file must open as a normal store: the value is there and the log still has
    // one line.
    store = openStore();
    EXPECT_EQ(store->entries(), (Entries{{"fresh", 9}}));
    EXPECT_EQ(log.size(), 1u);
  }
}

// A game-written file with one byte changed, each a way saving used to stop for good: the file
// is moved aside with one line, what it still held is kept, and the next run saves again.
TEST_F(SettingsStoreTest, FilesThatWouldRefuseSavesAreReplacedKeepingWhatTheyHeld) {
  // In key order, as entries() is compared with it directly; "level" comes before "levelUnlock"
  // because it is a prefix of it.
  const Entries progress = {{"level", 4}, {"levelUnlock", 5}, {"rateUs", 3}, {"score", 120}};
  auto gameWritten = [&] {
    fs::remove_all(dir / "saves");
    auto store = openStore();
    for (auto& [k, v] : progress) store->setInt(k, v);
    EXPECT_TRUE(store->flush());
    store.reset();
    return readBytes(file);
  };
  // The first page of the key index (a leaf index page starts with byte 10), past its header.
  auto indexByte = [](const std::string& b) {
    // SQLite keeps the page size in bytes 16 and 17, high byte first: 10 00 in hex gives 4096.
    const size_t page = (size_t(uint8_t(b[16])) << 8) | uint8_t(b[17]);
    // Starts at the second page, since the first opens with the file header and not with a page
    // type. SQLite fills a page from its end, so 16 bytes before the end lies among the entries:
    // with 4096-byte pages and the index on the third, the offset is 8192 + 4096 - 16 = 12272.
    for (size_t at = page; at + page <= b.size(); at += page)
      if (b[at] == 10) return at + page - 16;
    // Zero stands for "no index page found", which the ASSERT_GT in the loop turns into a failure
    // instead of changing byte 0.
    return size_t(0);
  };
  struct Case {
    const char* name;
    // Takes the file's bytes because the index page can only be located once the file is written.
    // The fixed offsets are header fields: 47 is the low byte of the four-byte schema format, so
    // storing 9 there makes the format 9, beyond the 4 that SQLite knows.
    std::function<size_t(const std::string&)> offset;
    char value;
    bool keepsValues;  // what the file held can still be read
  } cases[] = {
      {"unsupported schema format", [](const std::string&) { return size_t(47); }, 9, false},
      {"write version newer than this reader", [](const std::string&) { return size_t(18); }, 3, true},
      {"damaged key index", indexByte, char(0xff), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = gameWritten();
    size_t at = c.offset(bytes);
    ASSERT_GT(at, 0u);
    bytes[at] = c.value;
    writeBytes(file, bytes);
    log.clear();

    auto store = openStore();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("is damaged"), std::string::npos) << log[0];
    EXPECT_EQ(log[0].find('\n'), std::string::npos) << log[0];
    fs::path aside = file;
    aside += ".damaged";
    // The copy set aside must still contain the changed byte, so it is the file as found and not a
    // repaired one.
    EXPECT_EQ(readBytes(aside), bytes);
    EXPECT_EQ(store->entries(), c.keepsValues ? progress : Entries{});
    store->setInt("level", 6);
    EXPECT_TRUE(store->flush());
    store.reset();
    // If the old values were readable, the new level replaces the first entry, 4 becoming 6, and
    // the other three stay. If not, the level set after opening is all there is.
    Entries now = c.keepsValues ? progress : Entries{};
    if (c.keepsValues)
      now[0].second = 6;
    else
      now = {{"level", 6}};
    EXPECT_EQ(openStore()->entries(), now);
    EXPECT_EQ(log.size(), 1u) << log.back();
  }
}

// The same fault arising while the game runs: the next save notices, and nothing is lost.
TEST_F(SettingsStoreTest, AFileThatGoesBadWhilePlayingIsReplacedAtTheNextSave) {
  auto store = openStore();
  store->setInt("level", 2);
  ASSERT_TRUE(store->flush());
  std::string bytes = readBytes(file);
  bytes[18] = 3;  // another program stamped a newer write version on it,
  bytes[27]++;    // and the change counter tells this connection to read the header again
  writeBytes(file, bytes);
  // Only this key is pending, yet "level" is expected in the fresh file too. The replacement
  // therefore has to be written from all the values in memory, not just from the changed ones.
  store->setInt("levelUnlock", 3);
  EXPECT_TRUE(store->flush());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("saved to a fresh file"), std::string::npos) << log[0];
  store.reset();
  EXPECT_EQ(openStore()->entries(), (Entries{{"level", 2}, {"levelUnlock", 3}}));
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(SettingsStoreTest, EarlierDamagedCopiesAreKept) {
  fs::create_directories(file.parent_path());
  const std::string names[] = {".damaged", ".damaged.1", ".damaged.2"};
  for (const std::string& suffix : names) {
    writeBytes(file, "bad " + suffix);
    // Opening alone moves the bad file aside, so the store can be dropped at once.
    openStore().reset();
    // Clears the original path for the next round but leaves the copy set aside, which forces the
    // next one to take a new suffix.
    fs::remove(file);
  }
  for (const std::string& suffix : names) {
    fs::path p = file;
    p += suffix;
    EXPECT_EQ(readBytes(p), "bad " + suffix);
  }
  EXPECT_EQ(log.size(), 3u);
}

TEST_F(SettingsStoreTest, UnusablePathGivesAMemoryStore) {
  // A regular file stands where a folder is needed, so the path below it cannot be created. The
  // second path fails differently: a folder already has the database's name.
  writeBytes(dir / "blocker", "a regular file");
  fs::create_directories(dir / "folder.db");
  for (const fs::path& at : {dir / "blocker" / "sub" / "settings.db", dir / "folder.db"}) {
    SCOPED_TRACE(at.string());
    log.clear();
    auto store = openStore(at);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(at.string()), std::string::npos) << log[0];
    store->setInt("volume", 4);
    EXPECT_EQ(store->getInt("volume", 0), 4);
    // The value stays readable in memory, but flush() must report that nothing reached the disk,
    // and it adds a second log line.
    EXPECT_FALSE(store->flush());
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(store->getInt("volume", 0), 4);
  }
  // Neither path was taken for a damaged store.
  EXPECT_EQ(readBytes(dir / "blocker"), "a regular file");
  EXPECT_TRUE(fs::is_directory(dir / "folder.db"));
  EXPECT_FALSE(fs::exists(dir / "folder.db.damaged"));
}

TEST_F(SettingsStoreTest, LockedFileIsNotTakenForDamaged) {
  {
    auto store = openStore();
    store->setInt("gold", 500);
    ASSERT_TRUE(store->flush());
  }
  // Another running copy of the game in the middle of writing.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
  // The exclusive transaction holds the lock while the store opens, and writes nothing, so the
  // rollback leaves the file as it was.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  auto store = openStore();
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);

  // Checked before the final openStore(), which uses the same log.
  EXPECT_EQ(log.size(), 1u);
  fs::path aside = file;
  aside += ".damaged";
  EXPECT_FALSE(fs::exists(aside));
  EXPECT_EQ(openStore()->getInt("gold", 0), 500);
}

TEST_F(SettingsStoreTest, RowsThatDoNotFitAnIntAreSkipped) {
  // Opened and closed once just to create the file and its settings table for the raw insert.
  openStore().reset();
  rawSql(file,
         "INSERT INTO settings VALUES('ok', 7), ('big', 2147483648), ('small', -2147483649),"
         " ('text', 'seven'), ('real', 1.5)");
  auto store = openStore();
  EXPECT_EQ(store->entries(), (Entries{{"ok", 7}}));
  // One line for each skipped row: 2147483648 is one above INT_MAX, -2147483649 one below INT_MIN,
  // and the other two are not integers.
  EXPECT_EQ(log.size(), 4u);
  fs::path aside = file;
  aside += ".damaged";
  EXPECT_FALSE(fs::exists(aside));
}

TEST_F(SettingsStoreTest, FlushWritesOnlyChangedKeys) {
  auto store = openStore();
  store->setInt("a", 1);
  store->setInt("b", 1);
  ASSERT_TRUE(store->flush());
  // Changed behind the store's back as a marker: if flush() rewrote every key, "a" would go back
  // to 1 instead of staying at 50.
  rawSql(file, "UPDATE settings SET value = 50 WHERE key = 'a'");
  store->setInt("b", 2);
  store->setInt("a", 1);  // unchanged in memory, so not rewritten
  ASSERT_TRUE(store->flush());
  EXPECT_EQ(openStore()->entries(), (Entries{{"a", 50}, {"b", 2}}));
}

TEST_F(SettingsStoreTest, FailedFlushWritesNothingAndKeepsChangesPending) {
  auto store = openStore();
  store->setInt("a", 1);
  store->setInt("b", 2);
  ASSERT_TRUE(store->flush());

  // ABORT undoes just the failing statement and leaves the transaction open, so flush() itself has
  // to roll back the delete, and any insert made before "d", for the file to keep a and b.
  rawSql(file,
         "CREATE TRIGGER refuse BEFORE INSERT ON settings WHEN NEW.key = 'd'"
         " BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
  store->deleteAll();
  store->setInt("c", 3);
  store->setInt("d", 4);
  EXPECT_FALSE(store->flush());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("disk says no"), std::string::npos) << log[0];
  EXPECT_EQ(store->entries(), (Entries{{"c", 3}, {"d", 4}}));
  EXPECT_EQ(openStore()->entries(), (Entries{{"a", 1}, {"b", 2}}));

  rawSql(file, "DROP TRIGGER refuse");
  // No value is set again before this flush, so the delete and both new keys must have stayed
  // pending after the failure.
  EXPECT_TRUE(store->flush());
  EXPECT_EQ(openStore()->entries(), (Entries{{"c", 3}, {"d", 4}}));
}

TEST_F(SettingsStoreTest, InMemoryStoreTouchesNoDisk) {
  auto store = SettingsStore::inMemory();
  store->setInt("k", 1);
  EXPECT_TRUE(store->flush());
  EXPECT_EQ(store->getInt("k", 0), 1);
  // A store without a file reports an empty path.
  EXPECT_TRUE(store->file().empty());
}

TEST(SettingsStoreDataDir, FollowsXdgThenHome) {
  // A null pointer means the variable is unset, while "" means it is set but empty. An empty or
  // relative XDG path falls through to HOME, and an empty HOME counts as none.
  struct Case {
    const char* xdg;
    const char* home;
    fs::path expected;
  };
  const Case cases[] = {
      {"/xdg/data", "/home/p", "/xdg/data/wheatroad"},
      {"", "/home/p", "/home/p/.local/share/wheatroad"},
      {"relative/data", "/home/p", "/home/p/.local/share/wheatroad"},
      {nullptr, "/home/p", "/home/p/.local/share/wheatroad"},
      {nullptr, "", "./wheatroad-data"},
      {nullptr, nullptr, "./wheatroad-data"},
  };
  auto saved = [](const char* name) {
    const char* v = std::getenv(name);
    // Copied into a string, because later setenv() calls may invalidate the pointer from getenv().
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  auto put = [](const char* name, const char* value) {
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  };
  const auto xdg = saved("XDG_DATA_HOME"), home = saved("HOME");
  for (const Case& c : cases) {
    put("XDG_DATA_HOME", c.xdg);
    put("HOME", c.home);
    // Not fatal, so a failing case still reaches the lines below that restore the environment for
    // the rest of the process.
    EXPECT_EQ(defaultDataDir(), c.expected) << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
  }
  put("XDG_DATA_HOME", xdg ? xdg->c_str() : nullptr);
  put("HOME", home ? home->c_str() : nullptr);
}

}  // namespace
}  // namespace wr
