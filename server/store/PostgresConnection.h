// The PostgreSQL backend of the store (libpq): one server connection per pool slot, so that
// several server processes can share one database. Transactions run at read committed; a
// player's row is locked with SELECT ... FOR UPDATE for the rest of the transaction, which
// orders concurrent requests of one player while different players proceed in parallel.
//
// The connection runs in libpq's pipeline mode so that a request pays for as few round trips
// as it can: BEGIN goes out with the transaction's first statement, statements whose result
// nobody reads (Queue) go out with the next one or with COMMIT, and every statement is
// prepared once per connection (on its first use) and then only executed.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "server/store/SqlConnection.h"

struct pg_conn;
struct pg_result;

namespace pqserver {

class PostgresConnection : public SqlConnection {
 public:
  // `uri` is a libpq connection string ("postgresql://user@host:port/db?..."). Throws
  // StoreError when the server cannot be reached.
  explicit PostgresConnection(const std::string& uri);
  ~PostgresConnection() override;
  PostgresConnection(const PostgresConnection&) = delete;
  PostgresConnection& operator=(const PostgresConnection&) = delete;

  void Begin() override;
  void Commit() override;
  void Rollback() noexcept override;
  // Outside a transaction a statement is a transaction of its own.
  SqlResult Exec(std::string_view sql, const std::vector<SqlValue>& params) override;
  void Queue(std::string_view sql, const std::vector<SqlValue>& params) override;
  void ExecScript(std::string_view sql) override;
  std::string_view LockSuffix() const override { return " FOR UPDATE"; }
  // A transaction-scoped advisory lock: released by the commit of the migration.
  std::string_view MigrationLock() const override { return "SELECT pg_advisory_xact_lock(7351001)"; }
  bool Healthy() const override;
  std::string_view Backend() const override { return "postgresql"; }

  // Statements prepared on this connection so far.
  std::size_t PreparedCount() const { return prepared.size(); }

 private:
  // What was sent and whose result is still to be read, in order.
  struct Sent {
    enum Kind { Prepare, Statement, Sync } kind;
    std::string sql;  // Prepare: the statement's text
  };
  // Sends `sql` (preparing it first when this connection has not yet) without waiting.
  void Send(std::string_view sql, const std::vector<SqlValue>& params);
  void SendBeginIfPending();
  // Sends a sync and reads every outstanding result; returns the last statement's. Throws the
  // first failure, after reading everything up to the sync.
  SqlResult Flush(const char* what, bool committing = false);
  [[noreturn]] void Lost(const char* what, bool committing);

  pg_conn* conn = nullptr;
  bool broken = false;
  bool inTransaction = false;
  bool beginPending = false;
  std::vector<Sent> sent;
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  // SQL text -> name of its prepared statement on this connection.
  // Entered when the prepare is sent, removed again when it fails.
  std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> prepared;
  int lastName = 0;
};

}  // namespace pqserver
