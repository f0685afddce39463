#include "server/store/PostgresConnection.h"

#include <pqxx/pqxx>

namespace pqserver {

namespace {

// SQL states a repeat of the transaction can cure: unique key taken by a concurrent insert,
// serialization failure, deadlock.
bool IsRetryableState(const std::string& state) { return state == "23505" || state == "40001" || state == "40P01"; }

}  // namespace

struct PostgresConnection::Link {
  std::unique_ptr<pqxx::connection> connection;
  std::unique_ptr<pqxx::work> work;
};

template <typename F>
auto PostgresConnection::Guard(const char* what, F&& body) -> decltype(body()) {
  try {
    return body();
  } catch (const pqxx::in_doubt_error& e) {
    broken = true;
    throw StoreError(std::string(what) + ": commit outcome unknown: " + e.what(), false);
  } catch (const pqxx::broken_connection& e) {
    broken = true;
    throw StoreError(std::string(what) + ": connection lost: " + e.what(), true);
  } catch (const pqxx::sql_error& e) {
    throw StoreError(std::string(what) + ": " + e.what(), IsRetryableState(e.sqlstate()));
  } catch (const pqxx::transaction_rollback& e) {
    throw StoreError(std::string(what) + ": " + e.what(), true);
  } catch (const std::exception& e) {
    throw StoreError(std::string(what) + ": " + e.what(), false);
  }
}

PostgresConnection::PostgresConnection(const std::string& uri) {
  link = std::make_unique<Link>();
  Guard("cannot connect to PostgreSQL", [&] {
    link->connection = std::make_unique<pqxx::connection>(uri);
    pqxx::nontransaction setup(*link->connection);
    // Notices such as "already exists, skipping" are of no interest in the server log.
    setup.exec("SET client_min_messages TO WARNING");
  });
}

PostgresConnection::~PostgresConnection() {
  link->work.reset();
  link->connection.reset();
}

bool PostgresConnection::Healthy() const { return link->connection && !broken && link->connection->is_open(); }

void PostgresConnection::Begin() {
  Guard("cannot begin a transaction", [&] {
    link->work.reset();
    link->work = std::make_unique<pqxx::work>(*link->connection);
  });
}

void PostgresConnection::Commit() {
  if (!link->work) throw StoreError("commit without a transaction", false);
  Guard("commit failed", [&] { link->work->commit(); });
  link->work.reset();
}

void PostgresConnection::Rollback() noexcept {
  if (!link->work) return;
  try {
    link->work->abort();
  } catch (...) {
    broken = true;
  }
  link->work.reset();
}

SqlResult PostgresConnection::Exec(std::string_view sql, const std::vector<SqlValue>& params) {
  if (!link->work) throw StoreError("statement outside a transaction", false);
  return Guard("statement failed", [&] {
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
    pqxx::result r = link->work->exec_params(std::string(sql), pqxx::prepare::make_dynamic_params(values));
    SqlResult result;
    result.affected = (long long)r.affected_rows();
    for (const auto& row : r) {
      SqlRow out;
      out.reserve(row.size());
      for (const auto& field : row) {
        if (field.is_null())
          out.emplace_back(std::nullopt);
        else
          out.emplace_back(std::string(field.c_str(), field.size()));
      }
      result.rows.push_back(std::move(out));
    }
    return result;
  });
}

void PostgresConnection::ExecScript(std::string_view sql) {
  if (!link->work) throw StoreError("statement outside a transaction", false);
  Guard("statement failed", [&] { link->work->exec(std::string(sql)); });
}

}  // namespace pqserver
