#include "server/store/SqliteConnection.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <new>

namespace pqserver {

namespace {

// SQLite's mutexes, as SQLite's own ones but spinning a little before they sleep. The reader
// connections of the threads share the database file's lock and shared-memory mutexes, held
// across a fcntl call each time a read begins and ends; a thread that finds one taken would
// otherwise sleep and wake again, often for longer than the holder needed.
struct SpinningMutex {
  pthread_mutex_t mutex;
};

// The static mutexes SQLite asks for by number (SQLITE_MUTEX_STATIC_MAIN up to
// SQLITE_MUTEX_STATIC_VFS3).
constexpr int kFirstStatic = SQLITE_MUTEX_STATIC_MAIN;
constexpr int kStatics = SQLITE_MUTEX_STATIC_VFS3 - SQLITE_MUTEX_STATIC_MAIN + 1;
SpinningMutex staticMutexes[kStatics];

void InitMutex(pthread_mutex_t& mutex, bool recursive) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, recursive ? PTHREAD_MUTEX_RECURSIVE : PTHREAD_MUTEX_ADAPTIVE_NP);
  pthread_mutex_init(&mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

int MutexInit() {
  static const bool done = [] {
    for (SpinningMutex& m : staticMutexes) InitMutex(m.mutex, false);
    return true;
  }();
  (void)done;
  return SQLITE_OK;
}
int MutexEnd() { return SQLITE_OK; }
sqlite3_mutex* MutexAlloc(int type) {
  if (type == SQLITE_MUTEX_FAST || type == SQLITE_MUTEX_RECURSIVE) {
    // Not sqlite3_malloc: SQLite asks for mutexes while it initialises, and sqlite3_malloc
    // would start its initialisation again from in there.
    auto* m = new (std::nothrow) SpinningMutex;
    if (m) InitMutex(m->mutex, type == SQLITE_MUTEX_RECURSIVE);
    return reinterpret_cast<sqlite3_mutex*>(m);
  }
  if (type < kFirstStatic || type >= kFirstStatic + kStatics) return nullptr;
  return reinterpret_cast<sqlite3_mutex*>(&staticMutexes[type - kFirstStatic]);
}
SpinningMutex* Of(sqlite3_mutex* m) { return reinterpret_cast<SpinningMutex*>(m); }
void MutexFree(sqlite3_mutex* m) {
  pthread_mutex_destroy(&Of(m)->mutex);
  delete Of(m);
}
void MutexEnter(sqlite3_mutex* m) { pthread_mutex_lock(&Of(m)->mutex); }
int MutexTry(sqlite3_mutex* m) { return pthread_mutex_trylock(&Of(m)->mutex) == 0 ? SQLITE_OK : SQLITE_BUSY; }
void MutexLeave(sqlite3_mutex* m) { pthread_mutex_unlock(&Of(m)->mutex); }
// Only SQLite's debugging builds ask; "true" is the answer that asserts nothing.
int MutexHeld(sqlite3_mutex*) { return 1; }
int MutexNotHeld(sqlite3_mutex*) { return 1; }

// Settings that SQLite takes only before it initialises; a refusal (it was initialised
// already, by other code in the process) leaves SQLite's defaults, which work the same, only
// slower.
void ConfigureOnce() {
  static const bool configured = [] {
    // SQLite's memory statistics take one process-wide lock on every allocation, which
    // threads reading side by side would queue on.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    static const sqlite3_mutex_methods methods{MutexInit, MutexEnd,   MutexAlloc, MutexFree,   MutexEnter,
                                               MutexTry,  MutexLeave, MutexHeld,  MutexNotHeld};
    sqlite3_config(SQLITE_CONFIG_MUTEX, &methods);
    return true;
  }();
  (void)configured;
}

bool IsRetryable(int code) {
  int primary = code & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// The database holds every device id, a guest's only credential, so its files are the owner's
// alone whatever the umask. A missing main file is made here; SQLite gives the -wal and -shm
// files it creates the main file's mode, and files left more open by an older run are narrowed.
// Existing files are changed by path only: closing a descriptor of a file that this process
// has open in SQLite would drop SQLite's locks on it.
void KeepToOwner(const std::filesystem::path& file) {
  if (file.empty() || file == ":memory:") return;
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0 && errno == ENOENT) {
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0) {
      ::fchmod(fd, S_IRUSR | S_IWUSR);
      ::close(fd);
    }
  }
  for (const std::string& path : {file.string(), file.string() + "-wal", file.string() + "-shm"}) {
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0)
      ::chmod(path.c_str(), st.st_mode & 0700);
  }
}

}  // namespace

SqliteConnection::SqliteConnection(const std::filesystem::path& file, int busyTimeoutMs, SqliteSync sync) {
  ConfigureOnce();
  KeepToOwner(file);
  int rc =
      sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    db = nullptr;
    throw StoreError("cannot open " + file.string() + ": " + why, false);
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, busyTimeoutMs);
  // WAL lets readers go on while one transaction writes. FULL syncs the log on every commit,
  // so a reward the client saw acknowledged survives a power cut; NORMAL is faster and
  // survives only a crash of the process.
  try {
    ExecScript(sync == SqliteSync::Full
                   ? "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;"
                   : "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
  } catch (...) {
    sqlite3_close(db);
    db = nullptr;
    throw;
  }
}

SqliteConnection::~SqliteConnection() {
  for (auto& [sql, stmt] : statements) sqlite3_finalize(stmt);
  if (db) sqlite3_close(db);
}

void SqliteConnection::Fail(int code, const std::string& what) {
  throw StoreError(what + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(code)), IsRetryable(code));
}

// Prepared once and kept, like every other statement.
void SqliteConnection::Begin() { Exec("BEGIN IMMEDIATE", {}); }

void SqliteConnection::BeginRead() { Exec("BEGIN DEFERRED", {}); }

void SqliteConnection::Commit() { Exec("COMMIT", {}); }

void SqliteConnection::Rollback() noexcept {
  if (!db || sqlite3_get_autocommit(db)) return;  // nothing open (SQLite may have rolled back itself)
  if (sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr) != SQLITE_OK) broken = true;
}

sqlite3_stmt* SqliteConnection::Prepare(std::string_view sql) {
  if (auto it = statements.find(sql); it != statements.end()) return it->second;
  std::string key(sql);
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v3(db, key.c_str(), int(key.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (rc != SQLITE_OK) Fail(rc, "cannot prepare statement");
  statements.emplace(std::move(key), stmt);
  return stmt;
}

SqlResult SqliteConnection::Exec(std::string_view sql, const std::vector<SqlValue>& params) {
  sqlite3_stmt* stmt = Prepare(sql);
  struct Reset {
    sqlite3_stmt* s;
    ~Reset() {
      sqlite3_reset(s);
      sqlite3_clear_bindings(s);
    }
  } reset{stmt};

  for (std::size_t i = 0; i < params.size(); ++i) {
    char name[24] = "$";
    *std::to_chars(name + 1, name + sizeof name - 1, i + 1).ptr = '\0';
    int index = sqlite3_bind_parameter_index(stmt, name);
    if (index == 0) continue;  // a parameter the statement does not use
    // The parameters outlive the statement's use of them (the bindings are cleared on the way
    // out), so SQLite need not copy them.
    int rc = params[i] ? sqlite3_bind_text(stmt, index, params[i]->data(), int(params[i]->size()), SQLITE_STATIC)
                       : sqlite3_bind_null(stmt, index);
    if (rc != SQLITE_OK) Fail(rc, "cannot bind parameter");
  }

  SqlResult result;
  for (;;) {
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) Fail(rc, "statement failed");
    int columns = sqlite3_column_count(stmt);
    SqlRow row;
    row.reserve(std::size_t(columns));
    for (int c = 0; c < columns; ++c) {
      if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
        row.emplace_back(std::nullopt);
      } else {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
        row.emplace_back(std::string(text, std::size_t(sqlite3_column_bytes(stmt, c))));
      }
    }
    result.rows.push_back(std::move(row));
  }
  result.affected = sqlite3_stmt_readonly(stmt) ? 0 : sqlite3_changes(db);
  return result;
}

std::optional<long long> SqliteConnection::DataVersion() {
  sqlite3_stmt* stmt = Prepare("PRAGMA data_version");
  int rc = sqlite3_step(stmt);
  long long version = rc == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
  sqlite3_reset(stmt);
  if (rc != SQLITE_ROW) Fail(rc, "cannot read the data version");
  return version;
}

void SqliteConnection::ExecScript(std::string_view sql) {
  std::string text(sql);
  char* message = nullptr;
  int rc = sqlite3_exec(db, text.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    std::string why = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    throw StoreError("statement failed: " + why, IsRetryable(rc));
  }
}

}  // namespace pqserver
