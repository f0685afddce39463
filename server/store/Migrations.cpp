#include "server/store/Migrations.h"

#include <string>

namespace pqserver {

namespace {

// Portable SQL only: TEXT, INTEGER and BIGINT columns, no autoincrement (uids come from the
// counters table), foreign keys with cascading deletes so that removing a player removes
// everything that belongs to it.
constexpr std::string_view kInitialSchema = R"SQL(
CREATE TABLE counters (
  name TEXT PRIMARY KEY,
  value BIGINT NOT NULL
);
INSERT INTO counters (name, value) VALUES ('uid', 100000);

CREATE TABLE players (
  uid BIGINT PRIMARY KEY,
  state TEXT NOT NULL,
  created_ms BIGINT NOT NULL,
  updated_ms BIGINT NOT NULL
);

CREATE TABLE devices (
  device TEXT PRIMARY KEY,
  uid BIGINT NOT NULL REFERENCES players (uid) ON DELETE CASCADE,
  linked_ms BIGINT NOT NULL
);
CREATE INDEX devices_by_uid ON devices (uid);

CREATE TABLE accounts (
  account_type INTEGER NOT NULL,
  subject TEXT NOT NULL,
  uid BIGINT NOT NULL REFERENCES players (uid) ON DELETE CASCADE,
  linked_ms BIGINT NOT NULL,
  PRIMARY KEY (account_type, subject)
);
CREATE INDEX accounts_by_uid ON accounts (uid);

CREATE TABLE sessions (
  token_hash TEXT PRIMARY KEY,
  uid BIGINT NOT NULL REFERENCES players (uid) ON DELETE CASCADE,
  created_ms BIGINT NOT NULL
);
CREATE INDEX sessions_by_uid ON sessions (uid);
CREATE INDEX sessions_by_age ON sessions (created_ms);

CREATE TABLE idempotency (
  uid BIGINT NOT NULL REFERENCES players (uid) ON DELETE CASCADE,
  request_key TEXT NOT NULL,
  reply TEXT NOT NULL,
  created_ms BIGINT NOT NULL,
  PRIMARY KEY (uid, request_key)
);
CREATE INDEX idempotency_by_age ON idempotency (created_ms);
)SQL";

// Every sealed request the server acted on, by the SHA-256 of its key block ("reqTag"), so that a copy sent again is
// answered from `reply` instead of running twice (no reply: a copy is refused). A row is needed
// only while its envelope's time is still accepted (`sealed_ms`), and is removed after that.
constexpr std::string_view kSealedRequests = R"SQL(
CREATE TABLE sealed_requests (
  envelope_hash TEXT PRIMARY KEY,
  uid BIGINT NOT NULL REFERENCES players (uid) ON DELETE CASCADE,
  reply TEXT,
  sealed_ms BIGINT NOT NULL
);
CREATE INDEX sealed_requests_by_uid ON sealed_requests (uid);
CREATE INDEX sealed_requests_by_age ON sealed_requests (sealed_ms);
)SQL";

// The wallet ledger: one row for every change of a player's coins, diamonds, lives or props,
// written in the transaction that changes them, so that the balances can be audited against
// the sum of their changes. `props` holds the change of each prop as a JSON object
// ({"propId": delta}); `request_key` is the request's idempotency key when it has one.
constexpr std::string_view kWalletLedger = R"SQL(
CREATE TABLE wallet_ledger (
  uid BIGINT NOT NULL REFERENCES players (uid) ON DELETE CASCADE,
  gold BIGINT NOT NULL,
  diamonds BIGINT NOT NULL,
  lives BIGINT NOT NULL,
  props TEXT NOT NULL,
  endpoint TEXT NOT NULL,
  request_key TEXT,
  created_ms BIGINT NOT NULL
);
CREATE INDEX wallet_ledger_by_uid ON wallet_ledger (uid);
)SQL";

}  // namespace

const std::vector<Migration>& Migrations::All() {
  static const std::vector<Migration> all = {
      {1, kInitialSchema},
      {2, kSealedRequests},
      // The wallet ledger.
      {3, kWalletLedger},
  };
  return all;
}

int Migrations::Latest() { return All().back().version; }

int Migrations::Apply(SqlConnection& connection, long long nowMs) {
  connection.Begin();
  try {
    if (!connection.MigrationLock().empty()) connection.Exec(connection.MigrationLock(), {});
    connection.ExecScript(
        "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER PRIMARY KEY, applied_ms BIGINT NOT NULL)");
    SqlResult current = connection.Exec("SELECT MAX(version) FROM schema_version", {});
    int version = 0;
    if (!current.rows.empty() && !current.rows[0].empty() && current.rows[0][0])
      version = std::stoi(*current.rows[0][0]);
    if (version > Latest()) {
      throw StoreError("the database has schema version " + std::to_string(version) +
                           ", newer than this server knows (" + std::to_string(Latest()) + ")",
                       false);
    }
    for (const Migration& m : All()) {
      if (m.version <= version) continue;
      connection.ExecScript(m.sql);
      connection.Exec("INSERT INTO schema_version (version, applied_ms) VALUES ($1, $2)",
                      {std::to_string(m.version), std::to_string(nowMs)});
      version = m.version;
    }
    connection.Commit();
    return version;
  } catch (...) {
    connection.Rollback();
    throw;
  }
}

}  // namespace pqserver
