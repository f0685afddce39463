// One connection to the database behind the store, in the small vocabulary the store needs:
// transactions, one statement with text parameters, and a script of statements for
// migrations. SQL is written once for both backends with parameters $1, $2, ...; values travel
// as text (or null) and come back as text. A connection is used by one thread at a time.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pqserver {

using SqlValue = std::optional<std::string>;
using SqlRow = std::vector<SqlValue>;

struct SqlResult {
  std::vector<SqlRow> rows;
  long long affected = 0;  // rows changed by an INSERT, UPDATE or DELETE
};

// A database fault. `retryable` marks the ones a repeat of the whole transaction can cure:
// a unique key taken by a concurrent transaction, a serialization failure, a deadlock, a
// database that stayed busy.
class StoreError : public std::runtime_error {
 public:
  StoreError(const std::string& what, bool retryable) : std::runtime_error(what), retryable(retryable) {}
  bool Retryable() const { return retryable; }

 private:
  bool retryable;
};

class SqlConnection {
 public:
  virtual ~SqlConnection() = default;

  // Starts a transaction that holds the player rows it locks until Commit or Rollback
  // (SQLite: BEGIN IMMEDIATE, the database write lock; PostgreSQL: BEGIN, read committed).
  virtual void Begin() = 0;
  // Starts a transaction that only reads. SQLite: a deferred transaction on a snapshot of the
  // database, taking no write lock; elsewhere the same as Begin.
  virtual void BeginRead() { Begin(); }
  virtual void Commit() = 0;
  // Never throws; a connection whose rollback failed is marked broken.
  virtual void Rollback() noexcept = 0;

  virtual SqlResult Exec(std::string_view sql, const std::vector<SqlValue>& params = {}) = 0;
  // A statement whose result nobody reads. A backend may send it later, together with the
  // transaction's next statement or its commit; a failure of it then surfaces there (and the
  // transaction is rolled back all the same). Elsewhere the same as Exec.
  virtual void Queue(std::string_view sql, const std::vector<SqlValue>& params = {}) { Exec(sql, params); }
  // Several statements without parameters, inside the current transaction.
  virtual void ExecScript(std::string_view sql) = 0;

  // What follows a SELECT that must lock the rows it reads for the rest of the transaction.
  virtual std::string_view LockSuffix() const = 0;
  // Statement that keeps a second process from migrating at the same time (empty when the
  // transaction's own lock already does).
  virtual std::string_view MigrationLock() const = 0;
  // False once the connection failed in a way that makes it unusable; the pool replaces it.
  virtual bool Healthy() const = 0;
  virtual std::string_view Backend() const = 0;

  // A number that changes whenever a connection other than this one (in this process or in
  // another) has committed a change to the database since this connection last asked; its
  // own commits leave it as it is. Nothing where the backend has no such number.
  virtual std::optional<long long> DataVersion() { return std::nullopt; }
};

}  // namespace pqserver
