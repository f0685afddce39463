// The PostgreSQL backend of the store (libpqxx): one server connection per pool slot, so that
// several server processes can share one database. Transactions run at read committed; a
// player's row is locked with SELECT ... FOR UPDATE for the rest of the transaction, which
// orders concurrent requests of one player while different players proceed in parallel.
#pragma once

#include <memory>
#include <string>

#include "server/store/SqlConnection.h"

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
  SqlResult Exec(std::string_view sql, const std::vector<SqlValue>& params) override;
  void ExecScript(std::string_view sql) override;
  std::string_view LockSuffix() const override { return " FOR UPDATE"; }
  // A transaction-scoped advisory lock: released by the commit of the migration.
  std::string_view MigrationLock() const override { return "SELECT pg_advisory_xact_lock(7351001)"; }
  bool Healthy() const override;
  std::string_view Backend() const override { return "postgresql"; }

 private:
  template <typename F>
  auto Guard(const char* what, F&& body) -> decltype(body());

  struct Link;  // the libpqxx connection and the open transaction
  std::unique_ptr<Link> link;
  bool broken = false;
};

}  // namespace pqserver
