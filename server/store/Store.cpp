#include "server/store/Store.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <unordered_map>

#include "server/store/Migrations.h"
#include "server/store/PostgresConnection.h"
#include "server/store/SqliteConnection.h"

namespace pqserver {

namespace {

constexpr int kAttempts = 5;
constexpr auto kAcquireTimeout = std::chrono::seconds(30);

std::int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool StartsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

std::unique_ptr<Store> Store::Open(const std::string& db, const std::filesystem::path& dataDir, int poolSize,
                                   std::string& error, SqliteSync sqliteSync) {
  ConnectionFactory factory;
  std::string backend;
  if (db.empty() || db == "sqlite" || StartsWith(db, "sqlite:")) {
    std::filesystem::path file = db.size() > 7 ? std::filesystem::path(db.substr(7)) : dataDir / "pebblequest.sqlite3";
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    factory = [file, sqliteSync] { return std::make_unique<SqliteConnection>(file, 10000, sqliteSync); };
    backend = "sqlite";
    if (poolSize <= 0) poolSize = 1;
  } else if (IsPostgres(db)) {
    factory = [db] { return std::make_unique<PostgresConnection>(db); };
    backend = "postgresql";
    if (poolSize <= 0) poolSize = 8;
  } else {
    error = "unknown database \"" + db + "\": use sqlite, sqlite:FILE or postgresql://...";
    return nullptr;
  }

  try {
    auto first = factory();
    // Several processes may start at once against one PostgreSQL database; the migration
    // lock makes the others wait, and a lost race on creating schema_version is repeated.
    for (int attempt = 1;; ++attempt) {
      try {
        Migrations::Apply(*first, NowMs());
        break;
      } catch (const StoreError& e) {
        if (!e.Retryable() || attempt == kAttempts) throw;
      }
    }
    auto store = std::make_unique<Store>(std::move(factory), poolSize, backend);
    {
      std::lock_guard lock(store->writers.mutex);
      store->writers.open = 1;
    }
    store->ReleaseTo(store->writers, std::move(first));
    return store;
  } catch (const StoreError& e) {
    error = e.what();
    return nullptr;
  }
}

bool Store::IsPostgres(const std::string& db) {
  return StartsWith(db, "postgresql://") || StartsWith(db, "postgres://");
}

namespace {

// The SQLite reader connection a thread keeps, the store it belongs to, and the sessions read
// on it while its data version was `version` (they go with the connection).
struct HeldReader {
  std::uint64_t store = 0;
  std::unique_ptr<SqlConnection> connection;
  std::optional<long long> version;
  std::unordered_map<std::string, std::shared_ptr<const SessionRecord>> sessions;
};
thread_local HeldReader held;
std::atomic<std::uint64_t> nextStoreId{1};

}  // namespace

Store::Store(ConnectionFactory factory, int poolSize, std::string backend)
    : factory(std::move(factory)), backend(std::move(backend)), id(nextStoreId++) {
  writers.size = poolSize < 1 ? 1 : poolSize;
}

Store::~Store() {
  std::lock_guard lock(writers.mutex);
  writers.idle.clear();
}

std::unique_ptr<SqlConnection> Store::Acquire(Pool* pool) {
  if (pool) return AcquireFrom(*pool);
  if (held.store == id && held.connection) return std::move(held.connection);
  // A reader left by a store that is gone (or by another one this thread read) closes.
  held.connection.reset();
  held.store = 0;
  held.sessions.clear();
  held.version.reset();
  return factory();
}

void Store::Release(Pool* pool, std::unique_ptr<SqlConnection> connection) {
  if (pool) return ReleaseTo(*pool, std::move(connection));
  if (connection && connection->Healthy()) {
    held.connection = std::move(connection);
    held.store = id;
  }
}

std::unique_ptr<SqlConnection> Store::AcquireFrom(Pool& pool) {
  std::unique_lock lock(pool.mutex);
  if (!pool.available.wait_for(lock, kAcquireTimeout, [&] { return !pool.idle.empty() || pool.open < pool.size; })) {
    throw StoreError("no database connection became free", true);
  }
  if (!pool.idle.empty()) {
    auto connection = std::move(pool.idle.back());
    pool.idle.pop_back();
    return connection;
  }
  ++pool.open;
  lock.unlock();
  try {
    return factory();
  } catch (...) {
    lock.lock();
    --pool.open;
    pool.available.notify_one();
    throw;
  }
}

void Store::ReleaseTo(Pool& pool, std::unique_ptr<SqlConnection> connection) {
  std::lock_guard lock(pool.mutex);
  if (connection && connection->Healthy()) {
    pool.idle.push_back(std::move(connection));
  } else {
    --pool.open;  // dropped; a fresh one is opened when needed
  }
  pool.available.notify_one();
}

void Store::Transact(const std::function<void(StoreTransaction&)>& work) { Run(&writers, Mode::Write, work); }

void Store::Read(const std::function<void(StoreTransaction&)>& work) {
  if (backend == "sqlite") {
    Run(nullptr, Mode::Read, work);
  } else {
    Run(&writers, Mode::Write, work);
  }
}

std::shared_ptr<const SessionRecord> Store::ReadSession(const std::string& tokenHash) {
  std::shared_ptr<const SessionRecord> found;
  if (backend != "sqlite") {
    // One statement needs no transaction around it: one round trip.
    Run(&writers, Mode::Unwrapped, [&](StoreTransaction& tx) {
      auto record = tx.Session(tokenHash);
      found = record ? std::make_shared<const SessionRecord>(std::move(*record)) : nullptr;
    });
    return found;
  }
  Run(nullptr, Mode::Unwrapped, [&](StoreTransaction& tx) {
    // The version is taken before the session is read: a commit in between shows as a new
    // version at the next request, which then drops what this one keeps.
    std::optional<long long> version = tx.DataVersion();
    if (!version || version != held.version) {
      held.sessions.clear();
      held.version = version;
    }
    if (auto it = held.sessions.find(tokenHash); it != held.sessions.end()) {
      found = it->second;
      return;
    }
    auto record = tx.Session(tokenHash);
    if (!record) {
      found = nullptr;
      return;
    }
    found = std::make_shared<const SessionRecord>(std::move(*record));
    if (!version) return;
    if (held.sessions.size() >= kSessionsPerThread) held.sessions.clear();
    held.sessions.emplace(tokenHash, found);
  });
  return found;
}

void Store::Run(Pool* pool, Mode mode, const std::function<void(StoreTransaction&)>& work) {
  thread_local std::minstd_rand jitter(std::random_device{}());
  for (int attempt = 1;; ++attempt) {
    auto connection = Acquire(pool);
    try {
      if (mode == Mode::Read) connection->BeginRead();
      if (mode == Mode::Write) connection->Begin();
      StoreTransaction transaction(*connection);
      work(transaction);
      if (mode != Mode::Unwrapped) connection->Commit();
      Release(pool, std::move(connection));
      return;
    } catch (const StoreError& e) {
      connection->Rollback();
      Release(pool, std::move(connection));
      if (!e.Retryable() || attempt == kAttempts) throw;
    } catch (...) {
      connection->Rollback();
      Release(pool, std::move(connection));
      throw;
    }
    // A short random pause, so that two requests that collided do not collide again.
    std::this_thread::sleep_for(std::chrono::milliseconds(1 + jitter() % (5 * attempt)));
  }
}

}  // namespace pqserver
