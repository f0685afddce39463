/*
 * Carries out the store's operations as SQL text that both databases accept, on the connection of
 * the transaction around it. Numbers are bound as decimal text, and amounts and times that come
 * back are parsed from text. Statements whose rows or counts matter run at once through Exec; a
 * few plain writes are only queued. An insert that may lose a race for its key does nothing on
 * conflict and turns zero affected rows into a retryable StoreError. The transaction then runs
 * again, and the lookup at its start finds the winner's row.
 */
#include "server/store/StoreTransaction.h"

#include <charconv>

namespace pqserver {

namespace {

std::string Num(std::int64_t value) { return std::to_string(value); }

}  // namespace

// No row and a NULL in the first column both come back as nullopt, so this suits only queries
// where the two mean the same. Sealed needs to tell them apart and therefore reads its row itself.
std::optional<std::string> StoreTransaction::SingleText(std::string_view sql, const std::vector<SqlValue>& params) {
  SqlResult r = db.Exec(sql, params);
  if (r.rows.empty() || r.rows[0].empty()) return std::nullopt;
  return r.rows[0][0];
}

std::string StoreTransaction::NextUid() {
  // Adding and reading in one statement keeps two transactions from getting the same number: a
  // counter at 41 becomes 42 and "42" is returned. The change belongs to the transaction, so a
  // rollback gives the number back.
  auto uid = SingleText("UPDATE counters SET value = value + 1 WHERE name = 'uid' RETURNING value", {});
  // Not retryable, because running the work again would not create the missing row.
  if (!uid) throw StoreError("the uid counter is missing", false);
  return *uid;
}

void StoreTransaction::InsertPlayer(const std::string& uid, const std::string& state, std::int64_t nowMs) {
  // $3 is used twice, so a new player starts with equal creation and update times.
  db.Queue("INSERT INTO players (uid, state, created_ms, updated_ms) VALUES ($1, $2, $3, $3)",
           {uid, state, Num(nowMs)});
}

std::optional<PlayerRecord> StoreTransaction::LockPlayer(const std::string& uid) {
  std::string sql = "SELECT uid, state FROM players WHERE uid = $1";
  // The suffix is empty where no row lock is needed. It is appended without a space, so it has to
  // bring its own.
  sql += db.LockSuffix();
  SqlResult r = db.Exec(sql, {uid});
  if (r.rows.empty()) return std::nullopt;
  const SqlRow& row = r.rows[0];
  PlayerRecord record;
  record.uid = row[0].value_or(uid);
  record.state = row[1].value_or("");
  return record;
}

void StoreTransaction::SavePlayer(const std::string& uid, const std::string& state, std::int64_t nowMs) {
  // No affected count is looked at: a uid without a row changes nothing and raises no error. Call
  // it for a player that was locked or inserted in the same transaction.
  db.Queue("UPDATE players SET state = $2, updated_ms = $3 WHERE uid = $1", {uid, state, Num(nowMs)});
}

bool StoreTransaction::DeletePlayer(const std::string& uid) {
  // False means that there was no such player.
  return db.Exec("DELETE FROM players WHERE uid = $1", {uid}).affected > 0;
}

std::optional<std::string> StoreTransaction::DeviceUid(const std::string& device) {
  return SingleText("SELECT uid FROM devices WHERE device = $1", {device});
}

void StoreTransaction::LinkDevice(const std::string& device, const std::string& uid, std::int64_t nowMs, bool replace) {
  if (replace) {
    db.Exec(
        "INSERT INTO devices (device, uid, linked_ms) VALUES ($1, $2, $3) "
        "ON CONFLICT (device) DO UPDATE SET uid = excluded.uid, linked_ms = excluded.linked_ms",
        {device, uid, Num(nowMs)});
  } else {
    // Affected is 0 when the device already has a link, even one to the same uid. The repeat only
    // helps if the work asks DeviceUid first and skips this call when a link exists; otherwise it
    // would fail the same way again.
    if (db.Exec("INSERT INTO devices (device, uid, linked_ms) VALUES ($1, $2, $3) ON CONFLICT (device) DO NOTHING",
                {device, uid, Num(nowMs)})
            .affected == 0) {
      throw StoreError("device linked by a concurrent request", true);
    }
  }
}

std::optional<std::string> StoreTransaction::AccountUid(int accountType, const std::string& subject) {
  return SingleText("SELECT uid FROM accounts WHERE account_type = $1 AND subject = $2",
                    {std::to_string(accountType), subject});
}

void StoreTransaction::LinkAccount(int accountType, const std::string& subject, const std::string& uid,
                                   std::int64_t nowMs) {
  // As with a plain device link, the work should ask AccountUid first, so that its repeat sees the
  // existing binding instead of colliding again.
  if (db.Exec("INSERT INTO accounts (account_type, subject, uid, linked_ms) VALUES ($1, $2, $3, $4) "
              "ON CONFLICT (account_type, subject) DO NOTHING",
              {std::to_string(accountType), subject, uid, Num(nowMs)})
          .affected == 0) {
    throw StoreError("account linked by a concurrent request", true);
  }
}

void StoreTransaction::AddSession(const std::string& tokenHash, const std::string& uid, std::int64_t nowMs) {
  db.Exec("INSERT INTO sessions (token_hash, uid, created_ms) VALUES ($1, $2, $3)", {tokenHash, uid, Num(nowMs)});
}

std::optional<std::string> StoreTransaction::SessionUid(const std::string& tokenHash, std::int64_t notBeforeMs) {
  // The limit is inclusive: a session created exactly at notBeforeMs still counts. Prune deletes
  // with a strict "less than", so the same limit given to both never removes a session that is
  // accepted here.
  return SingleText("SELECT uid FROM sessions WHERE token_hash = $1 AND created_ms >= $2",
                    {tokenHash, Num(notBeforeMs)});
}

std::optional<StoreTransaction::SessionPlayer> StoreTransaction::LockSessionPlayer(
    const std::string& tokenHash, std::int64_t notBeforeMs, const std::optional<std::string>& uid,
    const std::optional<std::string>& envelopeHash) {
  // The LEFT JOIN keeps the player's row when no sealed request matches. A null envelopeHash
  // equals nothing in SQL and so finds none, while a null uid switches the last condition off. The
  // casts give PostgreSQL a type for $4, which it could not infer from the NULL test, and let the
  // uids be compared as text.
  std::string sql =
      "SELECT p.uid, p.state, r.envelope_hash, r.uid, r.reply FROM sessions s JOIN players p ON p.uid = s.uid "
      "LEFT JOIN sealed_requests r ON r.envelope_hash = $3 "
      "WHERE s.token_hash = $1 AND s.created_ms >= $2 "
      "AND (CAST($4 AS TEXT) IS NULL OR CAST(s.uid AS TEXT) = CAST($4 AS TEXT))";
  if (!db.LockSuffix().empty()) {
    sql += db.LockSuffix();
    // Only the player's row is locked. PostgreSQL refuses FOR UPDATE on the nullable side of an
    // outer join, so without "OF p" the statement would fail because of sealed_requests.
    sql += " OF p";
  }
  SqlResult r = db.Exec(sql, {tokenHash, Num(notBeforeMs), envelopeHash, uid});
  if (r.rows.empty()) return std::nullopt;
  SqlRow& row = r.rows[0];
  SessionPlayer found;
  found.player.uid = std::move(row[0]).value_or("");
  found.player.state = std::move(row[1]).value_or("");
  // The envelope hash column tells whether the join found a row. The reply cannot serve for that,
  // since a recorded request may have a NULL reply.
  if (row[2]) found.sealed = SealedRecord{std::move(row[3]).value_or(""), std::move(row[4])};
  return found;
}

long long StoreTransaction::KeepNewestSessions(const std::string& uid, int keep) {
  // The token hash breaks ties between equal times, so the choice is definite. With keep 2 and
  // times 10, 20, 20 and 30, the session at 30 and the one at 20 with the greater hash stay. With
  // keep 0 the inner list is empty and every session of the player goes. The cast is there because
  // the count is bound as text.
  return db
      .Exec(
          "DELETE FROM sessions WHERE uid = $1 AND token_hash NOT IN (SELECT token_hash FROM sessions WHERE uid = $1 "
          "ORDER BY created_ms DESC, token_hash DESC LIMIT CAST($2 AS INTEGER))",
          {uid, std::to_string(keep)})
      .affected;
}

std::optional<SessionRecord> StoreTransaction::Session(const std::string& tokenHash) {
  SqlResult r = db.Exec(
      "SELECT p.uid, p.state, s.created_ms FROM sessions s JOIN players p ON p.uid = s.uid WHERE s.token_hash = $1",
      {tokenHash});
  if (r.rows.empty()) return std::nullopt;
  SqlRow& row = r.rows[0];
  SessionRecord record;
  record.player.uid = std::move(row[0]).value_or("");
  record.player.state = std::move(row[1]).value_or("");
  const std::string created = row[2].value_or("");
  // An empty or non-numeric time is an error rather than the default 0, which a caller would take
  // for a very old session.
  if (std::from_chars(created.data(), created.data() + created.size(), record.createdMs).ec != std::errc()) {
    throw StoreError("session of player " + record.player.uid + " has no creation time", false);
  }
  return record;
}

std::optional<std::string> StoreTransaction::StoredReply(const std::string& uid, const std::string& key) {
  return SingleText("SELECT reply FROM idempotency WHERE uid = $1 AND request_key = $2", {uid, key});
}

void StoreTransaction::StoreReply(const std::string& uid, const std::string& key, const std::string& reply,
                                  std::int64_t nowMs) {
  // The first reply stored for a uid and key stays. A loser of the race is run again and can then
  // return that reply through StoredReply instead of repeating the request's effects.
  if (db.Exec("INSERT INTO idempotency (uid, request_key, reply, created_ms) VALUES ($1, $2, $3, $4) "
              "ON CONFLICT (uid, request_key) DO NOTHING",
              {uid, key, reply, Num(nowMs)})
          .affected == 0) {
    throw StoreError("reply stored by a concurrent request", true);
  }
}

void StoreTransaction::AddLedgerEntry(const LedgerEntry& e) {
  db.Queue(
      "INSERT INTO wallet_ledger (uid, gold, diamonds, lives, props, endpoint, request_key, created_ms) "
      "VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
      {e.uid, Num(e.gold), Num(e.diamonds), Num(e.lives), e.props, e.endpoint, e.requestKey, Num(e.createdMs)});
}

std::vector<LedgerAccount> StoreTransaction::LedgerAccounts(const std::string& afterUid, int limit) {
  // The limit sits in the inner query so that it counts players, not joined rows; outside, it
  // could cut a player's ledger short. To page through all players, pass the last uid received as
  // the next afterUid.
  SqlResult r = db.Exec(
      "SELECT p.uid, p.state, l.gold, l.diamonds, l.lives, l.props FROM players p "
      "LEFT JOIN wallet_ledger l ON l.uid = p.uid "
      "WHERE p.uid IN (SELECT uid FROM players WHERE uid > $1 ORDER BY uid LIMIT $2) ORDER BY p.uid",
      {afterUid, Num(limit)});
  // Throws on NULL or on text that does not start with a number, so that the audit never sums a
  // row it could not read as zero.
  auto number = [](const SqlValue& text) {
    std::int64_t value = 0;
    if (!text || std::from_chars(text->data(), text->data() + text->size(), value).ec != std::errc())
      throw StoreError("a wallet ledger row has a malformed amount", false);
    return value;
  };
  std::vector<LedgerAccount> accounts;
  for (SqlRow& row : r.rows) {
    std::string uid = row[0].value_or("");
    // ORDER BY p.uid puts a player's rows next to each other, so comparing with the last account
    // is enough to group them. Two rows for 7 and one without ledger columns for 8 give two
    // accounts, with two entries and none.
    if (accounts.empty() || accounts.back().player.uid != uid) {
      accounts.push_back({PlayerRecord{uid, row[1].value_or("")}, {}});
    }
    if (!row[2]) continue;  // a player without ledger rows
    LedgerEntry entry;
    entry.uid = uid;
    entry.gold = number(row[2]);
    entry.diamonds = number(row[3]);
    entry.lives = number(row[4]);
    entry.props = row[5].value_or("{}");
    accounts.back().entries.push_back(std::move(entry));
  }
  return accounts;
}

std::optional<SealedRecord> StoreTransaction::Sealed(const std::string& envelopeHash) {
  SqlResult r = db.Exec("SELECT uid, reply FROM sealed_requests WHERE envelope_hash = $1", {envelopeHash});
  if (r.rows.empty()) return std::nullopt;
  // An absent record means the request is new, while a record without a reply means it was seen
  // before.
  return SealedRecord{std::move(r.rows[0][0]).value_or(""), std::move(r.rows[0][1])};
}

void StoreTransaction::RecordSealed(const std::string& envelopeHash, const std::string& uid,
                                    const std::optional<std::string>& reply, std::int64_t sealedMs) {
  // The unique envelope hash lets just one transaction record a request. The other is rolled back
  // with everything it did, so the request takes effect once.
  if (db.Exec("INSERT INTO sealed_requests (envelope_hash, uid, reply, sealed_ms) VALUES ($1, $2, $3, $4) "
              "ON CONFLICT (envelope_hash) DO NOTHING",
              {envelopeHash, uid, reply, Num(sealedMs)})
          .affected == 0) {
    throw StoreError("sealed request recorded by a concurrent request", true);
  }
}

long long StoreTransaction::PruneSealed(std::int64_t sealedBeforeMs) {
  return db.Exec("DELETE FROM sealed_requests WHERE sealed_ms < $1", {Num(sealedBeforeMs)}).affected;
}

long long StoreTransaction::Prune(std::int64_t sessionsBeforeMs, std::int64_t repliesBeforeMs) {
  // The two deletes have separate limits, and rows created exactly at a limit stay. The sum of
  // both counts is returned.
  long long removed = db.Exec("DELETE FROM sessions WHERE created_ms < $1", {Num(sessionsBeforeMs)}).affected;
  removed += db.Exec("DELETE FROM idempotency WHERE created_ms < $1", {Num(repliesBeforeMs)}).affected;
  return removed;
}

}  // namespace pqserver
