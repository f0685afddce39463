#include "engine/PlayerPrefs.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <system_error>
#include <utility>

#include "engine/Log.h"

namespace engine {
namespace fs = std::filesystem;
using Kind = PlayerPrefs::Entry::Kind;

namespace {

// Schema changes are appended here, never edited: a file records in schema_version which of
// them it has had.
struct Migration {
  int version;
  const char* sql;
};
constexpr Migration kMigrations[] = {
    {1,
     "CREATE TABLE prefs ("
     " key TEXT PRIMARY KEY NOT NULL,"
     " kind INTEGER NOT NULL CHECK (kind IN (0, 1, 2)),"  // 0 integer, 1 float, 2 string
     " value"
     ") WITHOUT ROWID"},
};
constexpr int kLatestVersion = kMigrations[std::size(kMigrations) - 1].version;

// Writers in other processes (a second copy of the game) get this long before a write fails.
constexpr int kBusyTimeoutMs = 200;

// Why a connection could not be set up. `unreadable` means the file itself is bad (not a
// database, damaged, foreign schema) and should be moved aside; otherwise the trouble is
// around it (permissions, disk, locks, a newer schema) and the file is left alone.
struct OpenFailure {
  bool unreadable = false;
  std::string reason;
};

struct Connection {
  sqlite3* db = nullptr;
  sqlite3_stmt* upsert = nullptr;
  sqlite3_stmt* remove = nullptr;
};

struct Store {
  Connection conn;
  fs::path file;             // empty while the store is in memory
  bool memoryTried = false;  // the in-memory database was set up (or could not be)
  bool resync = false;       // a write failed; the table no longer matches the cache
  std::map<std::string, PlayerPrefs::Entry, std::less<>> cache;
};

Store& S() {
  static Store store;
  return store;
}

bool IsUnreadableCode(int code) {
  switch (code & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_FORMAT:
    case SQLITE_ERROR:  // our fixed statements only fail this way on a foreign schema
    case SQLITE_MISMATCH:
    case SQLITE_CONSTRAINT:
      return true;
    default:
      return false;
  }
}

OpenFailure FailureOf(sqlite3* db, int code, const std::string& what) {
  std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  return {IsUnreadableCode(code), what + ": " + message};
}

void CloseConnection(Connection& c) {
  sqlite3_finalize(c.upsert);
  sqlite3_finalize(c.remove);
  if (c.db && sqlite3_close(c.db) != SQLITE_OK) {
    Log::Error(std::string("preference store: closing failed: ") + sqlite3_errmsg(c.db));
    sqlite3_close_v2(c.db);  // let SQLite finish it when it can
  }
  c = Connection{};
}

// Runs statements that return no rows we need.
std::optional<OpenFailure> Exec(sqlite3* db, const char* sql, const char* what) {
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return FailureOf(db, rc, what);
  return std::nullopt;
}

// Runs a statement and hands back the text of the first column of its first row.
std::optional<OpenFailure> QueryText(sqlite3* db, const char* sql, const char* what, std::string& out) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(st, 0);
      out = text ? reinterpret_cast<const char*>(text) : "";
      rc = SQLITE_OK;
    } else if (rc == SQLITE_DONE) {
      out.clear();
      rc = SQLITE_OK;
    }
  }
  std::optional<OpenFailure> failure;
  if (rc != SQLITE_OK) failure = FailureOf(db, rc, what);
  sqlite3_finalize(st);
  return failure;
}

std::optional<OpenFailure> Migrate(sqlite3* db) {
  if (auto f = Exec(db, "BEGIN IMMEDIATE", "starting the schema update")) return f;
  auto fail = [db](OpenFailure f) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return f;
  };
  if (auto f = Exec(db,
                    "CREATE TABLE IF NOT EXISTS schema_version ("
                    " version INTEGER PRIMARY KEY NOT NULL,"
                    " applied_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP)",
                    "creating schema_version"))
    return fail(*f);
  std::string text;
  if (auto f =
          QueryText(db, "SELECT COALESCE(MAX(version), 0) FROM schema_version", "reading the schema version", text))
    return fail(*f);
  int current = std::atoi(text.c_str());
  if (current > kLatestVersion)
    return fail({false, "it was written by a newer version of the game (schema " + std::to_string(current) + ")"});
  for (const Migration& m : kMigrations) {
    if (m.version <= current) continue;
    if (auto f = Exec(db, m.sql, "updating the schema")) return fail(*f);
    std::string mark = "INSERT INTO schema_version (version) VALUES (" + std::to_string(m.version) + ")";
    if (auto f = Exec(db, mark.c_str(), "recording the schema version")) return fail(*f);
  }
  if (auto f = Exec(db, "COMMIT", "finishing the schema update")) return fail(*f);
  return std::nullopt;
}

std::optional<OpenFailure> LoadRows(sqlite3* db, std::map<std::string, PlayerPrefs::Entry, std::less<>>& out) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT key, kind, value FROM prefs", -1, &st, nullptr);
  while (rc == SQLITE_OK || rc == SQLITE_ROW) {
    rc = sqlite3_step(st);
    if (rc != SQLITE_ROW) break;
    PlayerPrefs::Entry e;
    auto key = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    e.key.assign(key ? key : "", static_cast<size_t>(sqlite3_column_bytes(st, 0)));
    switch (sqlite3_column_int(st, 1)) {
      case 0:
        e.kind = Kind::Int;
        e.i = static_cast<int32_t>(sqlite3_column_int64(st, 2));
        break;
      case 1:
        e.kind = Kind::Float;
        // SQLite keeps a NaN as NULL; give it back as NaN.
        e.f = sqlite3_column_type(st, 2) == SQLITE_NULL ? std::numeric_limits<float>::quiet_NaN()
                                                        : static_cast<float>(sqlite3_column_double(st, 2));
        break;
      default: {
        e.kind = Kind::String;
        auto text = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
        e.s.assign(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(st, 2)));
        break;
      }
    }
    std::string k = e.key;
    out.insert_or_assign(std::move(k), std::move(e));
  }
  std::optional<OpenFailure> failure;
  if (rc != SQLITE_DONE) failure = FailureOf(db, rc, "reading the preferences");
  sqlite3_finalize(st);
  return failure;
}

// Opens `target` (a file path or ":memory:") and brings it to the current schema; on success
// `conn` is ready and `rows` holds what the file had.
std::optional<OpenFailure> Connect(const std::string& target, bool isFile, Connection& conn,
                                   std::map<std::string, PlayerPrefs::Entry, std::less<>>& rows) {
  Connection c;
  int rc = sqlite3_open_v2(target.c_str(), &c.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  auto fail = [&c](OpenFailure f) {
    CloseConnection(c);
    return f;
  };
  if (rc != SQLITE_OK) return fail(FailureOf(c.db, rc, "opening"));
  sqlite3_extended_result_codes(c.db, 1);
  sqlite3_busy_timeout(c.db, kBusyTimeoutMs);
  if (isFile) {
    // With a write-ahead journal each commit is in the journal file before it returns, so a
    // killed process loses nothing; NORMAL skips the fsync that only a power loss needs.
    std::string mode;
    if (auto f = QueryText(c.db, "PRAGMA journal_mode=WAL", "choosing the journal", mode)) return fail(*f);
    if (mode != "wal") Log::Warning("preference store " + target + ": journal mode is " + mode + ", not wal");
    if (auto f = Exec(c.db, "PRAGMA synchronous=NORMAL", "choosing the sync mode")) return fail(*f);
    std::string check;
    if (auto f = QueryText(c.db, "PRAGMA quick_check", "checking the file", check)) return fail(*f);
    if (check != "ok") {
      std::replace(check.begin(), check.end(), '\n', ' ');
      return fail({true, "the file is damaged: " + check});
    }
  }
  if (auto f = Migrate(c.db)) return fail(*f);
  std::map<std::string, PlayerPrefs::Entry, std::less<>> loaded;
  if (auto f = LoadRows(c.db, loaded)) return fail(*f);
  rc = sqlite3_prepare_v2(c.db, "REPLACE INTO prefs (key, kind, value) VALUES (?1, ?2, ?3)", -1, &c.upsert, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(c.db, "DELETE FROM prefs WHERE key = ?1", -1, &c.remove, nullptr);
  if (rc != SQLITE_OK) return fail(FailureOf(c.db, rc, "preparing statements"));
  conn = c;
  rows = std::move(loaded);
  return std::nullopt;
}

std::string Timestamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

// Renames a bad file (and its journal files) out of the way; returns where it went.
std::optional<fs::path> MoveAside(const fs::path& file, std::string& error) {
  std::string base = file.string() + ".corrupt-" + Timestamp();
  fs::path target = base;
  std::error_code ec;
  for (int n = 1; fs::exists(fs::symlink_status(target, ec)) || fs::exists(target.string() + "-wal", ec); ++n)
    target = base + "-" + std::to_string(n);
  fs::rename(file, target, ec);
  if (ec) {
    error = ec.message();
    return std::nullopt;
  }
  // A journal left beside a fresh file would be replayed into it, so it has to go too.
  for (const char* side : {"-wal", "-shm"}) {
    fs::path from = file.string() + side;
    if (!fs::exists(from, ec)) continue;
    fs::rename(from, target.string() + side, ec);
    if (ec) fs::remove(from, ec);
    if (fs::exists(from, ec)) {
      error = "could not move " + from.string() + " aside";
      return std::nullopt;
    }
  }
  return target;
}

void Adopt(Store& s, Connection c, std::map<std::string, PlayerPrefs::Entry, std::less<>> rows, fs::path file) {
  s.conn = c;
  s.cache = std::move(rows);
  s.file = std::move(file);
  s.memoryTried = true;
  s.resync = false;
}

void StartMemory(Store& s) {
  s.memoryTried = true;
  Connection c;
  std::map<std::string, PlayerPrefs::Entry, std::less<>> rows;
  if (auto f = Connect(":memory:", false, c, rows)) {
    // Reads and writes still work on the cache alone.
    Log::Error("preference store: no in-memory database (" + f->reason + ")");
    return;
  }
  s.conn = c;
}

// The store, with its database set up if nothing was opened yet.
Store& Live() {
  Store& s = S();
  if (!s.conn.db && !s.memoryTried) StartMemory(s);
  return s;
}

bool Step(Store& s, sqlite3_stmt* st, std::string_view key, const char* what) {
  int rc = sqlite3_step(st);
  std::string message = rc == SQLITE_DONE ? "" : sqlite3_errmsg(s.conn.db);
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  if (rc == SQLITE_DONE) return true;
  Log::Error("preference store: could not " + std::string(what) + " \"" + std::string(key) + "\": " + message);
  return false;
}

bool WriteRow(Store& s, const PlayerPrefs::Entry& e) {
  sqlite3_stmt* st = s.conn.upsert;
  if (!st) return true;  // no database: the cache is all there is
  sqlite3_bind_text(st, 1, e.key.data(), static_cast<int>(e.key.size()), SQLITE_TRANSIENT);
  switch (e.kind) {
    case Kind::Int:
      sqlite3_bind_int(st, 2, 0);
      sqlite3_bind_int(st, 3, e.i);
      break;
    case Kind::Float:
      sqlite3_bind_int(st, 2, 1);
      sqlite3_bind_double(st, 3, e.f);
      break;
    case Kind::String:
      sqlite3_bind_int(st, 2, 2);
      sqlite3_bind_text(st, 3, e.s.data(), static_cast<int>(e.s.size()), SQLITE_TRANSIENT);
      break;
  }
  return Step(s, st, e.key, "write");
}

void Put(PlayerPrefs::Entry e) {
  Store& s = Live();
  auto it = s.cache.find(e.key);
  if (it == s.cache.end()) it = s.cache.emplace(e.key, PlayerPrefs::Entry{}).first;
  it->second = std::move(e);
  if (!WriteRow(s, it->second)) s.resync = true;
}

const PlayerPrefs::Entry* Find(std::string_view key) {
  Store& s = S();
  auto it = s.cache.find(key);
  return it == s.cache.end() ? nullptr : &it->second;
}

// Makes the table match the cache again after a failed write.
bool Rewrite(Store& s) {
  sqlite3* db = s.conn.db;
  if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_exec(db, "DELETE FROM prefs", nullptr, nullptr, nullptr) != SQLITE_OK) {
    Log::Error(std::string("preference store: could not rewrite the preferences: ") + sqlite3_errmsg(db));
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }
  for (auto& [key, entry] : s.cache) {
    if (!WriteRow(s, entry)) {
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      return false;
    }
  }
  if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    Log::Error(std::string("preference store: could not rewrite the preferences: ") + sqlite3_errmsg(db));
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }
  return true;
}

}  // namespace

void PlayerPrefs::Open(const fs::path& file) {
  Close();
  Store& s = S();
  const std::string name = file.string();
  if (name == ":memory:") {  // an explicit fresh in-memory store, e.g. for a test
    StartMemory(s);
    return;
  }
  std::error_code ec;
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
  std::optional<OpenFailure> failure;
  if (ec) failure = OpenFailure{false, "could not create " + file.parent_path().string() + ": " + ec.message()};

  Connection c;
  std::map<std::string, Entry, std::less<>> rows;
  if (!failure) failure = Connect(name, true, c, rows);
  if (failure && failure->unreadable) {
    std::string moveError;
    if (auto aside = MoveAside(file, moveError)) {
      Log::Error("preference store " + name + " could not be read (" + failure->reason + "); moved it to " +
                 aside->string() + " and started a fresh store");
      failure = Connect(name, true, c, rows);
    } else {
      failure->reason += "; moving it aside failed: " + moveError;
    }
  }
  if (failure) {
    Log::Error("preference store " + name + " cannot be used (" + failure->reason +
               "); preferences are kept in memory only");
    StartMemory(s);
    return;
  }
  Adopt(s, c, std::move(rows), file);
}

void PlayerPrefs::Close() {
  Store& s = S();
  if (s.conn.db && !s.file.empty()) Save();
  CloseConnection(s.conn);
  s = Store{};
}

bool PlayerPrefs::IsOpen() {
  Store& s = S();
  return s.conn.db && !s.file.empty();
}

void PlayerPrefs::SetInt(std::string_view key, int32_t value) {
  Entry e;
  e.key = key;
  e.kind = Entry::Kind::Int;
  e.i = value;
  Put(std::move(e));
}

void PlayerPrefs::SetFloat(std::string_view key, float value) {
  Entry e;
  e.key = key;
  e.kind = Entry::Kind::Float;
  e.f = value;
  Put(std::move(e));
}

void PlayerPrefs::SetString(std::string_view key, std::string_view value) {
  Entry e;
  e.key = key;
  e.kind = Entry::Kind::String;
  e.s = value;
  Put(std::move(e));
}

int32_t PlayerPrefs::GetInt(std::string_view key, int32_t def) {
  const Entry* e = Find(key);
  return e && e->kind == Entry::Kind::Int ? e->i : def;
}

float PlayerPrefs::GetFloat(std::string_view key, float def) {
  const Entry* e = Find(key);
  return e && e->kind == Entry::Kind::Float ? e->f : def;
}

std::string PlayerPrefs::GetString(std::string_view key, std::string def) {
  const Entry* e = Find(key);
  return e && e->kind == Entry::Kind::String ? e->s : def;
}

bool PlayerPrefs::HasKey(std::string_view key) { return Find(key) != nullptr; }

void PlayerPrefs::DeleteKey(std::string_view key) {
  Store& s = Live();
  auto it = s.cache.find(key);
  if (it == s.cache.end()) return;
  s.cache.erase(it);
  sqlite3_stmt* st = s.conn.remove;
  if (!st) return;
  sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  if (!Step(s, st, key, "delete")) s.resync = true;
}

void PlayerPrefs::DeleteAll() {
  Store& s = Live();
  s.cache.clear();
  if (!s.conn.db) return;
  if (sqlite3_exec(s.conn.db, "DELETE FROM prefs", nullptr, nullptr, nullptr) != SQLITE_OK) {
    Log::Error(std::string("preference store: could not delete the preferences: ") + sqlite3_errmsg(s.conn.db));
    s.resync = true;
  }
}

void PlayerPrefs::Save() {
  Store& s = S();
  if (!s.conn.db) return;
  if (s.resync && Rewrite(s)) s.resync = false;
  if (s.file.empty()) return;
  int rc = sqlite3_wal_checkpoint_v2(s.conn.db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  if ((rc & 0xff) == SQLITE_BUSY) {
    // Another connection is reading; the journal is folded in by a later checkpoint.
    Log::Warning("preference store: checkpoint postponed, the file is busy");
  } else if (rc != SQLITE_OK) {
    Log::Error(std::string("preference store: checkpoint failed: ") + sqlite3_errmsg(s.conn.db));
  }
}

std::vector<PlayerPrefs::Entry> PlayerPrefs::All() {
  std::vector<Entry> out;
  out.reserve(S().cache.size());
  for (auto& [key, entry] : S().cache) out.push_back(entry);
  return out;
}

}  // namespace engine
