// The SQLite backend of the store: one database file in write-ahead-log mode, opened by one
// connection per pool slot. Transactions start with BEGIN IMMEDIATE, so a transaction holds
// the write lock from its first statement and two requests never interleave their writes;
// other connections (and other processes, such as an admin command) wait up to the busy
// timeout. Prepared statements are cached per connection.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "server/store/SqlConnection.h"

struct sqlite3;
struct sqlite3_stmt;

namespace pqserver {

// How a commit reaches the disk. Full: a commit is on the disk when it returns, so it survives
// a power cut. Normal: a commit survives a crash of the process, but the last ones before a
// power cut or an operating-system crash may be lost (the database itself stays consistent).
enum class SqliteSync { Full, Normal };

class SqliteConnection : public SqlConnection {
 public:
  // Throws StoreError when the file cannot be opened or set up.
  explicit SqliteConnection(const std::filesystem::path& file, int busyTimeoutMs = 10000,
                            SqliteSync sync = SqliteSync::Full);
  ~SqliteConnection() override;
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  void Begin() override;
  void BeginRead() override;
  void Commit() override;
  void Rollback() noexcept override;
  SqlResult Exec(std::string_view sql, const std::vector<SqlValue>& params) override;
  void ExecScript(std::string_view sql) override;
  std::string_view LockSuffix() const override { return ""; }
  std::string_view MigrationLock() const override { return ""; }
  bool Healthy() const override { return db != nullptr && !broken; }
  std::string_view Backend() const override { return "sqlite"; }
  // PRAGMA data_version: no table is read, only the database's commit state is checked.
  std::optional<long long> DataVersion() override;

 private:
  sqlite3_stmt* Prepare(std::string_view sql);
  [[noreturn]] void Fail(int code, const std::string& what);

  sqlite3* db = nullptr;
  bool broken = false;
  // Keyed by the SQL text and looked up by a view of it, so that finding a statement allocates
  // nothing.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_map<std::string, sqlite3_stmt*, TextHash, std::equal_to<>> statements;
};

}  // namespace pqserver
