/*
 * Tests the key-value store in its two modes: memory only while no file is open, and backed by a
 * SQLite file after Open. Writes go to SQLite's write-ahead log at once, Save folds that log into
 * the main file, and Close forgets what is in memory, so reopening shows what really reached the
 * disk. The failure tests damage, lock or replace the file and check that the store stays usable.
 * The fixture collects logged error lines, and several tests count them to prove that a problem
 * was reported once or not at all. Some also open the file directly through SQLite to see its
 * contents independently.
 */
#include "engine/PlayerPrefs.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "engine/Log.h"

namespace fs = std::filesystem;
using engine::PlayerPrefs;
using Kind = engine::PlayerPrefs::Entry::Kind;

namespace {

// Returns an empty string if the file cannot be opened.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Opening for both reading and writing keeps the existing contents, so only the bytes from `at`
// onward are replaced and the rest of a store stays as it was. That mode fails if the file does
// not exist; the second open then creates it.
void WriteFile(const fs::path& p, const std::string& bytes, std::streamoff at = 0) {
  std::fstream out(p, std::ios::binary | std::ios::in | std::ios::out);
  if (!out) out.open(p, std::ios::binary | std::ios::out);
  out.seekp(at);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Bytes that are certainly no database.
std::string Garbage(size_t n) {
  // A SQLite file has to start with its own fixed header, which this text rules out. The text is
  // kept whole even if `n` is smaller.
  std::string s = "this is not a database, just noise: ";
  uint32_t x = 2463534242u;
  while (s.size() < n) {
    // An xorshift generator with a fixed seed: the bytes look random but are the same on each run,
    // so a failure can be repeated.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s.push_back(static_cast<char>(x & 0xff));
  }
  return s;
}

// Every test gets an empty in-memory store, a temp dir and the error lines logged.
class PlayerPrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlayerPrefs::Close();
    // These tests provoke errors on purpose; the lines go to the sink instead of cluttering the
    // console.
    engine::Log::SetConsoleEnabled(false);
    // The sink captures `this`, so TearDown must remove it before the fixture is destroyed. The
    // returned id is needed for that.
    sink_ = engine::Log::AddSink([this](engine::LogLevel level, std::string_view line) {
      if (level == engine::LogLevel::Error) errors.emplace_back(line);
    });
    std::string tmpl = (fs::temp_directory_path() / "pq-prefs-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    // The "user" directory is not created here; Open has to do it.
    file = dir / "user" / "prefs.sqlite3";
  }
  void TearDown() override {
    // Closes before the directory is deleted, so that no database is still in use there.
    PlayerPrefs::Close();
    engine::Log::RemoveSink(sink_);
    engine::Log::SetConsoleEnabled(true);
    std::error_code ec;
    // The error_code overload reports a failed cleanup without throwing.
    fs::remove_all(dir, ec);
  }
  // The directory must exist already, or the iterator throws.
  std::vector<fs::path> FilesBeside() const {
    std::vector<fs::path> out;
    for (auto& e : fs::directory_iterator(file.parent_path())) out.push_back(e.path());
    return out;
  }
  // Fills a store file with `n` string values and closes it.
  void MakeStore(int n) {
    PlayerPrefs::Open(file);
    // The values are 100 characters long, so 300 keys carry about 30,000 bytes and the file spans
    // several database pages.
    for (int i = 0; i < n; ++i) PlayerPrefs::SetString("key" + std::to_string(i), std::string(100, 'a' + i % 26));
    PlayerPrefs::Close();
  }

  std::vector<std::string> errors;
  fs::path dir, file;
  int sink_ = 0;
};

TEST_F(PlayerPrefsTest, KeyHoldsOneValueOfOneKind) {
  EXPECT_FALSE(PlayerPrefs::IsOpen());  // never opened: memory only, and still usable
  PlayerPrefs::SetInt("k", 7);
  EXPECT_EQ(PlayerPrefs::GetInt("k"), 7);
  // A getter of another kind does not convert the 7; it returns the caller's default, as it would
  // for a missing key.
  EXPECT_EQ(PlayerPrefs::GetFloat("k", -1.5f), -1.5f);
  EXPECT_EQ(PlayerPrefs::GetString("k", "def"), "def");

  PlayerPrefs::SetString("k", "text");  // another kind replaces the value
  EXPECT_EQ(PlayerPrefs::GetInt("k", -3), -3);
  EXPECT_EQ(PlayerPrefs::GetString("k"), "text");

  PlayerPrefs::SetFloat("k", 2.5f);
  EXPECT_EQ(PlayerPrefs::GetFloat("k"), 2.5f);
  EXPECT_EQ(PlayerPrefs::GetString("k", "def"), "def");

  EXPECT_FALSE(PlayerPrefs::HasKey("missing"));
  EXPECT_EQ(PlayerPrefs::GetInt("missing", 42), 42);
  EXPECT_EQ(PlayerPrefs::GetInt("missing"), 0);
  EXPECT_EQ(PlayerPrefs::GetString("missing"), "");
  EXPECT_TRUE(errors.empty());
}

TEST_F(PlayerPrefsTest, DeleteAndListEntries) {
  PlayerPrefs::SetString("b", "two");
  PlayerPrefs::SetInt("c", 3);
  PlayerPrefs::SetFloat("a", 1.25f);
  PlayerPrefs::SetInt("gone", 9);
  PlayerPrefs::DeleteKey("gone");
  PlayerPrefs::DeleteKey("never-there");
  EXPECT_FALSE(PlayerPrefs::HasKey("gone"));

  // Entries come back sorted by key, not in the order they were set: b, c, a becomes a, b, c.
  auto all = PlayerPrefs::All();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].key, "a");
  EXPECT_EQ(all[0].kind, Kind::Float);
  EXPECT_EQ(all[0].f, 1.25f);
  EXPECT_EQ(all[1].key, "b");
  EXPECT_EQ(all[1].kind, Kind::String);
  EXPECT_EQ(all[1].s, "two");
  EXPECT_EQ(all[2].key, "c");
  EXPECT_EQ(all[2].kind, Kind::Int);
  EXPECT_EQ(all[2].i, 3);

  PlayerPrefs::DeleteAll();
  EXPECT_TRUE(PlayerPrefs::All().empty());
  PlayerPrefs::SetInt("after", 1);  // still usable after wiping
  EXPECT_EQ(PlayerPrefs::GetInt("after"), 1);

  PlayerPrefs::Close();  // the in-memory store is forgotten
  EXPECT_FALSE(PlayerPrefs::HasKey("after"));

  PlayerPrefs::SetInt("before", 1);
  PlayerPrefs::Open(":memory:");  // a fresh in-memory store, no file anywhere
  EXPECT_FALSE(PlayerPrefs::HasKey("before"));
  // IsOpen tells whether a file backs the store, so it stays false for SQLite's special in-memory
  // name although the store works.
  EXPECT_FALSE(PlayerPrefs::IsOpen());
  EXPECT_FALSE(fs::exists(":memory:"));
  PlayerPrefs::SetInt("in", 2);
  EXPECT_EQ(PlayerPrefs::GetInt("in"), 2);
  EXPECT_TRUE(errors.empty());
}

TEST_F(PlayerPrefsTest, ValuesSurviveReopening) {
  // Would break any SQL statement built by pasting the text in, both as a key and as a value.
  const std::string tricky = "it's \"quoted\"; DROP TABLE prefs; --";
  // The explicit length keeps the NUL and the "b"; without it the string would end after "a".
  const std::string withNul("a\0b", 3);
  PlayerPrefs::Open(file);  // creates the missing directory
  ASSERT_TRUE(PlayerPrefs::IsOpen());
  PlayerPrefs::SetInt("min", std::numeric_limits<int32_t>::min());
  PlayerPrefs::SetInt("max", std::numeric_limits<int32_t>::max());
  PlayerPrefs::SetFloat("small", 1e-30f);
  PlayerPrefs::SetFloat("neg", -123.456f);
  // SQLite stores a NaN bound as a double as NULL, which reads back as 0, so the store must take
  // care of this value itself.
  PlayerPrefs::SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
  PlayerPrefs::SetString("zh", "简体中文");
  PlayerPrefs::SetString("empty", "");
  PlayerPrefs::SetString(tricky, tricky);
  PlayerPrefs::SetString(withNul, withNul);
  PlayerPrefs::SetInt("deleted", 5);
  PlayerPrefs::DeleteKey("deleted");
  PlayerPrefs::SetInt("kind", 1);
  PlayerPrefs::SetString("kind", "now a string");
  PlayerPrefs::Close();
  // Proves that Close emptied the memory, so the reads after reopening are served from the file.
  EXPECT_FALSE(PlayerPrefs::HasKey("min"));

  PlayerPrefs::Open(file);
  EXPECT_EQ(PlayerPrefs::GetInt("min"), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(PlayerPrefs::GetInt("max"), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(PlayerPrefs::GetFloat("small"), 1e-30f);
  EXPECT_EQ(PlayerPrefs::GetFloat("neg"), -123.456f);
  EXPECT_TRUE(std::isnan(PlayerPrefs::GetFloat("nan")));
  EXPECT_EQ(PlayerPrefs::GetString("zh"), "简体中文");
  EXPECT_TRUE(PlayerPrefs::HasKey("empty"));
  EXPECT_EQ(PlayerPrefs::GetString("empty", "def"), "");
  EXPECT_EQ(PlayerPrefs::GetString(tricky), tricky);
  EXPECT_EQ(PlayerPrefs::GetString(withNul), withNul);
  EXPECT_FALSE(PlayerPrefs::HasKey("deleted"));
  EXPECT_EQ(PlayerPrefs::GetInt("kind", -1), -1);
  EXPECT_EQ(PlayerPrefs::GetString("kind"), "now a string");
  // Twelve keys were not set: the ten are min, max, small, neg, nan, zh, empty, the two awkward
  // strings and kind, which counts once despite its two writes.
  EXPECT_EQ(PlayerPrefs::All().size(), 10u);

  PlayerPrefs::DeleteAll();
  PlayerPrefs::Close();
  PlayerPrefs::Open(file);
  EXPECT_TRUE(PlayerPrefs::All().empty());
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(PlayerPrefsTest, FileRecordsItsSchemaVersion) {
  PlayerPrefs::Open(file);
  PlayerPrefs::Close();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  // group_concat joins the rows, so the answer "1" shows both the version and that there is just
  // one row.
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT group_concat(version) FROM schema_version", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "1");
  // The text pointer belongs to the statement and becomes invalid here, so the comparison has to
  // come first.
  sqlite3_finalize(st);
  sqlite3_close(db);
}

// Open closes whichever store is in use, and nothing is carried over: values held only in memory
// do not enter the file, and "second" stays in the other file. "first" is found again without any
// call to Save.
TEST_F(PlayerPrefsTest, OpenReplacesTheOpenStore) {
  fs::path other = dir / "other.sqlite3";
  PlayerPrefs::SetInt("memory-only", 1);
  PlayerPrefs::Open(file);
  EXPECT_FALSE(PlayerPrefs::HasKey("memory-only"));
  PlayerPrefs::SetInt("first", 1);
  PlayerPrefs::Open(other);
  EXPECT_FALSE(PlayerPrefs::HasKey("first"));
  PlayerPrefs::SetInt("second", 2);
  PlayerPrefs::Open(file);
  EXPECT_EQ(PlayerPrefs::GetInt("first"), 1);
  EXPECT_FALSE(PlayerPrefs::HasKey("second"));
}

TEST_F(PlayerPrefsTest, SaveFoldsTheJournalIntoTheFile) {
  PlayerPrefs::Open(file);
  PlayerPrefs::SetString("name", "Pebble");
  fs::path wal = file.string() + "-wal";
  ASSERT_TRUE(fs::exists(wal));
  EXPECT_GT(fs::file_size(wal), 0u);
  PlayerPrefs::Save();
  // The log file still exists while the store is open, but it has been cut to zero length.
  EXPECT_EQ(fs::file_size(wal), 0u);

  // The main file alone, without its journal, now holds the value.
  fs::path copy = dir / "copy.sqlite3";
  fs::copy_file(file, copy);
  PlayerPrefs::Open(copy);
  EXPECT_EQ(PlayerPrefs::GetString("name"), "Pebble");
}

// A process killed without Save or Close keeps every value it had set.
TEST_F(PlayerPrefsTest, ValuesSurviveSigkill) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The child does the writing and reports through the pipe when it is done, so the parent kills
  // it only after the last write.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    PlayerPrefs::Open(file);
    PlayerPrefs::SetInt("coins", 1234);
    PlayerPrefs::SetFloat("volume", 0.25f);
    PlayerPrefs::SetString("name", "Pebble");
    // The second write to "coins" and the deleted "temp" check that recovery yields the latest
    // state, not just the first values.
    PlayerPrefs::SetInt("coins", 1235);
    PlayerPrefs::SetInt("temp", 1);
    PlayerPrefs::DeleteKey("temp");
    char ready = PlayerPrefs::IsOpen() ? 'y' : 'n';
    // _exit ends the child without running the exit handlers and test code it inherited from the
    // parent.
    if (write(fds[1], &ready, 1) != 1) _exit(3);
    // Keeps the store open until the kill, so that no Close can tidy up the log.
    for (;;) pause();
  }
  // With the parent's copy of the write end closed, a child that dies early causes end of file.
  // poll then returns, read yields 0 bytes and `got` is false, with no need to wait out the 20
  // seconds.
  close(fds[1]);
  pollfd p{fds[0], POLLIN, 0};
  char ready = 0;
  bool got = poll(&p, 1, 20000) == 1 && read(fds[0], &ready, 1) == 1;
  close(fds[0]);
  // Killing and reaping come before the checks on `got`, so a failed check leaves no child behind.
  kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(got) << "the child never reported back";
  ASSERT_EQ(ready, 'y') << "the child could not open its store";
  // Fails if the child had already exited by itself, since the test would then not have covered a
  // kill.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  // The values were still only in the journal when the process died.
  ASSERT_TRUE(fs::exists(file.string() + "-wal"));
  EXPECT_GT(fs::file_size(file.string() + "-wal"), 0u);

  PlayerPrefs::Open(file);
  EXPECT_TRUE(PlayerPrefs::IsOpen());
  EXPECT_EQ(PlayerPrefs::GetInt("coins"), 1235);
  EXPECT_EQ(PlayerPrefs::GetFloat("volume"), 0.25f);
  EXPECT_EQ(PlayerPrefs::GetString("name"), "Pebble");
  EXPECT_FALSE(PlayerPrefs::HasKey("temp"));
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// A file that cannot be read is moved aside, intact, and a fresh store starts in its place.
TEST_F(PlayerPrefsTest, UnreadableFileIsMovedAside) {
  struct Case {
    const char* what;
    int storeKeys;          // first write a real store of this many keys (0: none)
    std::streamoff offset;  // then overwrite from here with garbage
    size_t bytes;
  };
  const Case cases[] = {
      {"garbage from the first byte", 0, 0, 8192},
      {"a damaged page inside a real store", 300, 4096, 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    // Removes the file that the previous case had moved aside; the search below could otherwise
    // pick it up.
    fs::remove_all(file.parent_path(), ec);
    fs::create_directories(file.parent_path());
    errors.clear();
    if (c.storeKeys > 0) MakeStore(c.storeKeys);
    WriteFile(file, Garbage(c.bytes), c.offset);
    // Taken before Open, which renames the file, so that the moved copy can be compared byte for
    // byte.
    const std::string damaged = ReadFile(file);

    PlayerPrefs::Open(file);
    EXPECT_TRUE(PlayerPrefs::IsOpen());
    EXPECT_TRUE(PlayerPrefs::All().empty());

    fs::path aside;
    for (auto& p : FilesBeside()) {
      std::string name = p.filename().string();
      // Log and shared-memory companions carry the same prefix; only the main file is wanted.
      if (name.starts_with("prefs.sqlite3.corrupt-") && !name.ends_with("-wal") && !name.ends_with("-shm")) aside = p;
    }
    ASSERT_FALSE(aside.empty()) << "no file was moved aside";
    EXPECT_EQ(ReadFile(aside), damaged);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(aside.string()), std::string::npos) << errors[0];

    PlayerPrefs::SetInt("fresh", 1);
    PlayerPrefs::Close();
    PlayerPrefs::Open(file);
    EXPECT_EQ(PlayerPrefs::GetInt("fresh"), 1);
    // Still the single line from the first Open: the fresh store opens without complaint.
    EXPECT_EQ(errors.size(), 1u);
    PlayerPrefs::Close();
  }
}

// A file from a newer game is left alone; this session keeps its values in memory.
TEST_F(PlayerPrefsTest, NewerSchemaIsLeftUntouched) {
  MakeStore(3);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  // The table now holds versions 1 and 99, and the higher one must be enough to make Open refuse
  // the file.
  ASSERT_EQ(sqlite3_exec(db, "INSERT INTO schema_version (version) VALUES (99)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  // Listed once the direct connection is closed, so a file that Open moves or adds would show up
  // as a difference.
  const auto before = FilesBeside();

  PlayerPrefs::Open(file);
  EXPECT_FALSE(PlayerPrefs::IsOpen());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("newer"), std::string::npos) << errors[0];
  PlayerPrefs::SetInt("session", 1);
  EXPECT_EQ(PlayerPrefs::GetInt("session"), 1);
  PlayerPrefs::Close();
  EXPECT_EQ(FilesBeside(), before);
}

// A write that fails (here: another process holds the write lock) is logged, the value stays
// readable, and Save writes it out once the file is free again.
TEST_F(PlayerPrefsTest, FailedWriteIsKeptAndSavedLater) {
  PlayerPrefs::Open(file);
  PlayerPrefs::SetInt("before", 1);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
  // IMMEDIATE takes the write lock at once instead of at the first write. This second connection
  // plays the part of the other process.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

  PlayerPrefs::SetInt("locked", 2);
  PlayerPrefs::DeleteKey("before");
  EXPECT_EQ(PlayerPrefs::GetInt("locked"), 2);
  EXPECT_FALSE(PlayerPrefs::HasKey("before"));
  // One line each for the failed set and the failed delete. Reads already show both changes, since
  // they are answered from memory.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("\"locked\""), std::string::npos) << errors[0];

  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  PlayerPrefs::SetInt("after", 3);  // succeeds on its own; the lost writes wait for Save
  PlayerPrefs::Save();
  EXPECT_EQ(errors.size(), 2u);

  // Read the file behind the store's back.
  sqlite3* check = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &check, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  // The inner query sorts by key so that the joined text has a predictable order.
  ASSERT_EQ(
      sqlite3_prepare_v2(check, "SELECT group_concat(key || '=' || value, ',') FROM (SELECT * FROM prefs ORDER BY key)",
                         -1, &st, nullptr),
      SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  // "locked" was written late and "before" is gone, so Save made up for the failed delete as well
  // as the failed set.
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "after=3,locked=2");
  sqlite3_finalize(st);
  sqlite3_close(check);
}

TEST_F(PlayerPrefsTest, UnusablePathFallsBackToMemory) {
  // A directory where the file should be: nothing to move aside, nothing to open.
  fs::create_directories(file);
  PlayerPrefs::Open(file);
  EXPECT_FALSE(PlayerPrefs::IsOpen());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find(file.string()), std::string::npos) << errors[0];
  // The directory must not be renamed like a damaged file; the session simply goes on in memory.
  EXPECT_TRUE(fs::is_directory(file));
  PlayerPrefs::SetString("still", "works");
  EXPECT_EQ(PlayerPrefs::GetString("still"), "works");
}

}  // namespace
