// The server's storage: players (their economy state as one JSON document), device and
// account links, sessions and stored replies, behind one small interface for SQLite and
// PostgreSQL. Every request's work runs in one transaction through Transact (or Read, for work
// that only reads). A Store is safe to use from several threads; it must outlive every call in
// progress.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/store/SqlConnection.h"
#include "server/store/SqliteConnection.h"
#include "server/store/StoreTransaction.h"

namespace pqserver {

class Store {
 public:
  using ConnectionFactory = std::function<std::unique_ptr<SqlConnection>()>;

  // `db` is "sqlite" (the file pebblequest.sqlite3 in `dataDir`), "sqlite:FILE", or a
  // PostgreSQL address ("postgresql://..." or "postgres://..."). At most `poolSize`
  // connections are opened for Transact (0: one for SQLite, eight for PostgreSQL; the server
  // gives PostgreSQL one per worker thread, see IsPostgres); SQLite
  // reads have connections of their own, one per thread that reads. The schema is migrated
  // to the newest version. nullptr with `error` set when that fails. `sqliteSync` is how SQLite
  // commits reach the disk; PostgreSQL keeps the server's own setting (synchronous_commit, on
  // unless its administrator changed it: a commit returns once its log is flushed).
  static std::unique_ptr<Store> Open(const std::string& db, const std::filesystem::path& dataDir, int poolSize,
                                     std::string& error, SqliteSync sqliteSync = SqliteSync::Full);

  Store(ConnectionFactory factory, int poolSize, std::string backend);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Runs `work` in one transaction and commits it when `work` returns. A retryable fault
  // (a concurrent request took a unique key first, a deadlock, a busy database) rolls back
  // and runs `work` again from the start, up to a few times; so `work` must only act on the
  // store and on its own locals. Any other exception rolls back and propagates.
  void Transact(const std::function<void(StoreTransaction&)>& work);

  // The same for `work` that only reads and must not write. On SQLite it runs on a
  // connection of its own without the write lock, on a consistent snapshot, so reads go on
  // side by side and beside a write; on PostgreSQL it is Transact.
  void Read(const std::function<void(StoreTransaction&)>& work);

  // The session with this token hash and its player (whatever the session's age: the caller
  // judges that against its own clock), or null. On SQLite each thread keeps the sessions it
  // read last beside its reader connection and answers from them while that connection's
  // data version is unchanged, that is while no other connection or process has committed
  // anything since they were read; the first commit anywhere drops them all. Checking the
  // version is one pragma that reads no table. On PostgreSQL it is one statement on a pooled
  // connection, a transaction of its own.
  std::shared_ptr<const SessionRecord> ReadSession(const std::string& tokenHash);

  // Sessions a thread keeps for ReadSession; a full set is emptied.
  static constexpr std::size_t kSessionsPerThread = 2048;

  // True when `db` (as Open takes it) names a PostgreSQL database.
  static bool IsPostgres(const std::string& db);

  const std::string& Backend() const { return backend; }
  // True when Read waits for nothing but the local disk (SQLite: its own connections, no
  // lock shared with writers), so a read may run where waiting would hold up other work.
  bool ReadsWithoutWaiting() const { return backend == "sqlite"; }

 private:
  struct Pool {
    std::mutex mutex;
    int size = 1;
    int open = 0;  // connections in existence (idle or lent out)
    std::vector<std::unique_ptr<SqlConnection>> idle;
    std::condition_variable available;
  };

  // `pool` is null for an SQLite read: each thread then keeps a reader connection of its own
  // (opened on its first read, closed when the thread ends or reads another store), so that
  // readers never meet at a lock here and find their connection's caches warm.
  std::unique_ptr<SqlConnection> Acquire(Pool* pool);
  void Release(Pool* pool, std::unique_ptr<SqlConnection> connection);
  std::unique_ptr<SqlConnection> AcquireFrom(Pool& pool);
  void ReleaseTo(Pool& pool, std::unique_ptr<SqlConnection> connection);
  // Write: BEGIN IMMEDIATE on a writer; Read: a snapshot on a reader; Unwrapped: statements
  // without BEGIN and COMMIT (on a reader, or on a pooled connection), each its own
  // consistent read.
  enum class Mode { Write, Read, Unwrapped };
  void Run(Pool* pool, Mode mode, const std::function<void(StoreTransaction&)>& work);

  ConnectionFactory factory;
  std::string backend;
  std::uint64_t id;  // tells this store's per-thread readers from those of a store gone before
  Pool writers;
};

}  // namespace pqserver
