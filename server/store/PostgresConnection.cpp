/*
 * Sends SQL to PostgreSQL through libpq and matches the answers to what was sent. Send appends to
 * the pipeline and records each item in `sent`; Flush adds a sync and walks that list, taking one
 * result per item, so the list must mirror the send order exactly. Exec is Send plus Flush, Queue
 * inside a transaction is Send alone, and Commit and Rollback add their own statement and flush.
 * Failures become StoreError; a lost connection also sets `broken`, which Healthy reports from
 * then on.
 */
#include "server/store/PostgresConnection.h"

#include <libpq-fe.h>

#include <charconv>
#include <cstring>

namespace pqserver {

namespace {

// SQL states a repeat of the transaction can cure: unique key taken by a concurrent insert,
// serialization failure, deadlock.
bool IsRetryableState(std::string_view state) { return state == "23505" || state == "40001" || state == "40P01"; }

// Notices such as "there is no transaction in progress" are of no interest in the server log.
void DropNotice(void*, const char*) {}

std::string Trimmed(const char* message) {
  std::string text = message ? message : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// Copies everything out of `r` but does not free it; the caller still clears it. `affected` stays
// 0 when the command has no row count, since PQcmdTuples then gives an empty string.
SqlResult ToResult(PGresult* r) {
  SqlResult result;
  const char* changed = PQcmdTuples(r);
  if (changed && *changed) std::from_chars(changed, changed + std::strlen(changed), result.affected);
  const int rows = PQntuples(r), fields = PQnfields(r);
  result.rows.reserve(std::size_t(rows));
  for (int i = 0; i < rows; ++i) {
    SqlRow row;
    row.reserve(std::size_t(fields));
    for (int f = 0; f < fields; ++f) {
      if (PQgetisnull(r, i, f))
        row.emplace_back(std::nullopt);
      else
        row.emplace_back(std::string(PQgetvalue(r, i, f), std::size_t(PQgetlength(r, i, f))));
    }
    result.rows.push_back(std::move(row));
  }
  return result;
}

}  // namespace

PostgresConnection::PostgresConnection(const std::string& uri) {
  conn = PQconnectdb(uri.c_str());
  if (!conn || PQstatus(conn) != CONNECTION_OK) {
    std::string why = conn ? Trimmed(PQerrorMessage(conn)) : "out of memory";
    if (conn) PQfinish(conn);
    conn = nullptr;
    throw StoreError("cannot connect to PostgreSQL: " + why, true);
  }
  PQsetNoticeProcessor(conn, DropNotice, nullptr);
  // PQexec is not allowed in pipeline mode, so this runs before the mode is entered.
  PGresult* r = PQexec(conn, "SET client_min_messages TO WARNING");
  bool set = r && PQresultStatus(r) == PGRES_COMMAND_OK;
  PQclear(r);
  if (!set || PQenterPipelineMode(conn) != 1) {
    std::string why = Trimmed(PQerrorMessage(conn));
    // The destructor does not run when a constructor throws, so the connection is closed here.
    PQfinish(conn);
    conn = nullptr;
    throw StoreError("cannot set up the PostgreSQL connection: " + why, true);
  }
}

PostgresConnection::~PostgresConnection() {
  if (conn) PQfinish(conn);
}

bool PostgresConnection::Healthy() const { return conn && !broken && PQstatus(conn) == CONNECTION_OK; }

// A loss while committing is not retryable: the server may have applied the COMMIT before the link
// failed, and a repeat could do the work twice.
void PostgresConnection::Lost(const char* what, bool committing) {
  broken = true;
  sent.clear();
  std::string why = conn ? Trimmed(PQerrorMessage(conn)) : "no connection";
  if (committing) throw StoreError(std::string(what) + ": commit outcome unknown: " + why, false);
  throw StoreError(std::string(what) + ": connection lost: " + why, true);
}

void PostgresConnection::SendBeginIfPending() {
  if (!beginPending) return;
  if (PQsendQueryParams(conn, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0) != 1) Lost("cannot begin", false);
  sent.push_back({Sent::Statement, {}});
  beginPending = false;
}

void PostgresConnection::Send(std::string_view sql, const std::vector<SqlValue>& params) {
  if (!Healthy()) Lost("statement failed", false);
  SendBeginIfPending();
  auto it = prepared.find(sql);
  if (it == prepared.end()) {
    std::string name = "s" + std::to_string(++lastName);
    // Entered before the server has answered, so the same text queued again before the next Flush
    // reuses the name instead of preparing twice.
    it = prepared.emplace(std::string(sql), name).first;
    if (PQsendPrepare(conn, name.c_str(), it->first.c_str(), 0, nullptr) != 1) {
      prepared.erase(it);
      Lost("cannot prepare a statement", false);
    }
    sent.push_back({Sent::Prepare, it->first});
  }
  std::vector<const char*> values;
  values.reserve(params.size());
  // These pointers borrow from `params`, which must live only until the send call returns; a null
  // pointer is sent as SQL NULL.
  for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
  if (PQsendQueryPrepared(conn, it->second.c_str(), int(values.size()), values.data(), nullptr, nullptr, 0) != 1)
    Lost("statement failed", false);
  sent.push_back({Sent::Statement, {}});
}

// A transaction's first Exec of new SQL leaves Statement (BEGIN), Prepare, Statement, Sync in
// `sent`, so four results are read and `last` ends as the second Statement's.
SqlResult PostgresConnection::Flush(const char* what, bool committing) {
  if (PQpipelineSync(conn) != 1 || PQflush(conn) != 0) Lost(what, committing);
  sent.push_back({Sent::Sync, {}});
  SqlResult last;
  std::string failure, state;
  for (const Sent& item : sent) {
    PGresult* r = PQgetResult(conn);
    if (!r) Lost(what, committing);
    ExecStatusType status = PQresultStatus(r);
    if (item.kind == Sent::Sync) {
      PQclear(r);
      if (status != PGRES_PIPELINE_SYNC) Lost(what, committing);
      // A sync result has no closing null after it, so the draining loop below must be skipped.
      continue;
    }
    // After an error the server skips the rest up to the sync and those items come back as
    // aborted, not as fatal errors; the first failure is the cause worth reporting.
    if (status == PGRES_FATAL_ERROR && failure.empty()) {
      failure = Trimmed(PQresultErrorMessage(r));
      const char* code = PQresultErrorField(r, PG_DIAG_SQLSTATE);
      state = code ? code : "";
      if (state.empty()) failure += " (no SQL state)";
    }
    bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    // This also covers a prepare skipped because of an earlier error: the server never created
    // that name, so the next use must prepare again.
    if (item.kind == Sent::Prepare && !ok) prepared.erase(item.sql);
    if (item.kind == Sent::Statement && ok) last = ToResult(r);
    PQclear(r);
    // Each statement's results end with a null.
    while (PGresult* extra = PQgetResult(conn)) PQclear(extra);
  }
  sent.clear();
  if (PQstatus(conn) != CONNECTION_OK) Lost(what, committing);
  if (!failure.empty()) {
    // A fault without an SQL state came from the client side: the connection is not to be trusted.
    if (state.empty()) broken = true;
    throw StoreError(std::string(what) + ": " + failure, IsRetryableState(state));
  }
  return last;
}

void PostgresConnection::Begin() {
  if (inTransaction) Rollback();
  inTransaction = true;
  beginPending = true;
}

void PostgresConnection::Commit() {
  if (!inTransaction) throw StoreError("commit without a transaction", false);
  if (beginPending) {
    // Nothing was sent: there is nothing to commit.
    beginPending = false;
    inTransaction = false;
    return;
  }
  if (!Healthy()) Lost("commit failed", true);
  if (PQsendQueryParams(conn, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0) != 1) Lost("commit failed", true);
  sent.push_back({Sent::Statement, {}});
  Flush("commit failed", true);
  // Reached only when Flush succeeds. After a failure the flag stays set, so a following Rollback
  // still acts.
  inTransaction = false;
}

void PostgresConnection::Rollback() noexcept {
  if (!inTransaction) return;
  inTransaction = false;
  if (beginPending) {
    beginPending = false;
    sent.clear();  // nothing of it left this process
    return;
  }
  if (!Healthy()) {
    broken = true;
    return;
  }
  try {
    if (PQsendQueryParams(conn, "ROLLBACK", 0, nullptr, nullptr, nullptr, nullptr, 0) != 1) {
      broken = true;
      return;
    }
    sent.push_back({Sent::Statement, {}});
    Flush("rollback failed");
  } catch (...) {
    // A queued statement that fails in this flush makes the server skip the ROLLBACK too, so the
    // connection ends up here and is given up.
    broken = true;
  }
}

SqlResult PostgresConnection::Exec(std::string_view sql, const std::vector<SqlValue>& params) {
  Send(sql, params);
  return Flush("statement failed");
}

void PostgresConnection::Queue(std::string_view sql, const std::vector<SqlValue>& params) {
  // Without a transaction no commit would follow to flush the statement, so it runs at once.
  if (!inTransaction) {
    Exec(sql, params);
    return;
  }
  Send(sql, params);
}

void PostgresConnection::ExecScript(std::string_view sql) {
  if (!Healthy()) Lost("statement failed", false);
  // Several statements in one text need the simple protocol, which pipeline mode does not
  // speak: everything outstanding is read, and the pipeline left for the script.
  SendBeginIfPending();
  if (!sent.empty()) Flush("statement failed");
  if (PQexitPipelineMode(conn) != 1) Lost("statement failed", false);
  PGresult* r = PQexec(conn, std::string(sql).c_str());
  ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
  std::string failure = r ? Trimmed(PQresultErrorMessage(r)) : Trimmed(PQerrorMessage(conn));
  const char* code = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  std::string state = code ? code : "";
  PQclear(r);
  // Pipeline mode is restored before a script error is thrown, because the Rollback that follows
  // relies on it. The error text and state were copied earlier, as PQclear frees them.
  if (PQenterPipelineMode(conn) != 1) Lost("statement failed", false);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    if (PQstatus(conn) != CONNECTION_OK) Lost("statement failed", false);
    throw StoreError("statement failed: " + failure, IsRetryableState(state));
  }
}

}  // namespace pqserver
