// The operations one request may perform on the store, all inside the single transaction that
// Store::Transact opened for it. A StoreTransaction lives only for the duration of that call;
// nothing it returns refers back to it. Uids travel as decimal text. Every method throws
// StoreError on a database fault (the transaction is then rolled back, and repeated when the
// fault is a retryable one); the writes whose result nothing reads (InsertPlayer, SavePlayer,
// AddLedgerEntry) may report theirs at the transaction's next statement or at its commit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/store/SqlConnection.h"

namespace pqserver {

struct PlayerRecord {
  std::string uid;
  std::string state;  // the economy's player state as one JSON document
};

// A sealed request acted on before: the player it was for, and the reply to send again (none:
// a copy is refused).
struct SealedRecord {
  std::string uid;
  std::optional<std::string> reply;
};

// A session as stored, with its player: whether it is still valid the caller decides from
// `createdMs` and its own clock.
struct SessionRecord {
  PlayerRecord player;
  std::int64_t createdMs = 0;
};

// One row of the wallet ledger: how much a player's balances changed in one transaction, and
// what changed them. `props` is a JSON object of prop id to change.
struct LedgerEntry {
  std::string uid;
  std::int64_t gold = 0;
  std::int64_t diamonds = 0;
  std::int64_t lives = 0;
  std::string props = "{}";
  std::string endpoint;
  std::optional<std::string> requestKey;
  std::int64_t createdMs = 0;
};

// A player with its ledger, for the audit; `entries` carries no endpoint, key or time.
struct LedgerAccount {
  PlayerRecord player;
  std::vector<LedgerEntry> entries;
};

class StoreTransaction {
 public:
  explicit StoreTransaction(SqlConnection& connection) : db(connection) {}

  // Players. LockPlayer holds the row until the transaction ends (PostgreSQL: FOR UPDATE;
  // SQLite: the transaction already holds the write lock).
  std::string NextUid();
  void InsertPlayer(const std::string& uid, const std::string& state, std::int64_t nowMs);
  std::optional<PlayerRecord> LockPlayer(const std::string& uid);
  void SavePlayer(const std::string& uid, const std::string& state, std::int64_t nowMs);
  // Removes the player and, by cascade, its devices, accounts, sessions and stored replies.
  bool DeletePlayer(const std::string& uid);

  // Devices: which player a device identity plays as. A plain link fails (retryably) when a
  // concurrent transaction linked the same device first; `replace` moves an existing link.
  std::optional<std::string> DeviceUid(const std::string& device);
  void LinkDevice(const std::string& device, const std::string& uid, std::int64_t nowMs, bool replace);

  // Sign-in accounts bound to players, by account type and the provider's subject id.
  std::optional<std::string> AccountUid(int accountType, const std::string& subject);
  void LinkAccount(int accountType, const std::string& subject, const std::string& uid, std::int64_t nowMs);

  // Sessions by the SHA-256 of their token; sessions created before `notBeforeMs` are expired.
  void AddSession(const std::string& tokenHash, const std::string& uid, std::int64_t nowMs);
  std::optional<std::string> SessionUid(const std::string& tokenHash, std::int64_t notBeforeMs);
  // Revokes all but the player's `keep` newest sessions; returns how many were revoked.
  long long KeepNewestSessions(const std::string& uid, int keep);
  // The player of the session `tokenHash` (created at `notBeforeMs` or later, and when `uid`
  // is given only if it is that player's), locked as LockPlayer locks it, with the sealed
  // request `envelopeHash` when one is recorded: SessionUid, LockPlayer and Sealed in one
  // statement. On PostgreSQL the sealed request is read as of the statement's start, before
  // waiting for the lock; a copy that finds it missing only because the first request
  // committed meanwhile fails at RecordSealed (retryably), and its repeat then finds it.
  struct SessionPlayer {
    PlayerRecord player;
    std::optional<SealedRecord> sealed;
  };
  std::optional<SessionPlayer> LockSessionPlayer(const std::string& tokenHash, std::int64_t notBeforeMs,
                                                 const std::optional<std::string>& uid,
                                                 const std::optional<std::string>& envelopeHash);
  // The session and its player in one statement, whatever the session's age, for reads:
  // SessionUid and then LockPlayer but without the lock.
  std::optional<SessionRecord> Session(const std::string& tokenHash);

  // See SqlConnection::DataVersion.
  std::optional<long long> DataVersion() { return db.DataVersion(); }

  // The reply given to the first request with this idempotency key, if any. StoreReply fails
  // (retryably) when the key is already taken.
  std::optional<std::string> StoredReply(const std::string& uid, const std::string& key);
  void StoreReply(const std::string& uid, const std::string& key, const std::string& reply, std::int64_t nowMs);

  // The wallet ledger: a row added, and for the audit the players after uid `afterUid` (in uid
  // order, at most `limit` of them) each with every row of its ledger, read in one statement
  // so that states and rows agree even beside concurrent writers.
  void AddLedgerEntry(const LedgerEntry& entry);
  std::vector<LedgerAccount> LedgerAccounts(const std::string& afterUid, int limit);
  // Sealed requests by the SHA-256 of their key block. RecordSealed fails (retryably) when a
  // concurrent transaction recorded the same one first; PruneSealed removes the rows of envelopes
  // sealed before the given time and returns how many.
  std::optional<SealedRecord> Sealed(const std::string& envelopeHash);
  void RecordSealed(const std::string& envelopeHash, const std::string& uid, const std::optional<std::string>& reply,
                    std::int64_t sealedMs);
  long long PruneSealed(std::int64_t sealedBeforeMs);

  // Deletes sessions and stored replies created before the given times; returns rows removed.
  long long Prune(std::int64_t sessionsBeforeMs, std::int64_t repliesBeforeMs);

 private:
  std::optional<std::string> SingleText(std::string_view sql, const std::vector<SqlValue>& params);

  SqlConnection& db;
};

}  // namespace pqserver
