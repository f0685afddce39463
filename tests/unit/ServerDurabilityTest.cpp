// How commits reach the disk: SQLite syncs every commit by default (the faster mode is a
// setting), and the store's PostgreSQL connections keep the database's own setting.
#include <gtest/gtest.h>

#include "server/Config.h"
#include "server/store/PostgresConnection.h"
#include "server/store/SqliteConnection.h"
#include "tests/unit/OpensslTool.h"
#include "tests/unit/PostgresCluster.h"

namespace {

std::string First(pqserver::SqlConnection& c, std::string_view sql) {
  c.Begin();
  pqserver::SqlResult r = c.Exec(sql, {});
  c.Commit();
  return r.rows.empty() || r.rows[0].empty() ? std::string() : r.rows[0][0].value_or("");
}

TEST(ServerDurabilityTest, SqliteSyncsEveryCommitUnlessToldOtherwise) {
  pqtest::ScratchDir dir;
  // 2 is FULL, 1 NORMAL.
  pqserver::SqliteConnection full(dir / "db.sqlite3");
  EXPECT_EQ(First(full, "PRAGMA synchronous"), "2");
  EXPECT_EQ(First(full, "PRAGMA journal_mode"), "wal");
  pqserver::SqliteConnection normal(dir / "db.sqlite3", 1000, pqserver::SqliteSync::Normal);
  EXPECT_EQ(First(normal, "PRAGMA synchronous"), "1");

  // The setting: full unless asked otherwise, and nothing else accepted.
  EXPECT_EQ(pqserver::ServerConfig{}.sqliteSynchronous, "full");
  auto load = pqserver::Config::Parse(R"({"sqliteSynchronous": "normal"})", dir.Path());
  ASSERT_TRUE(load.config) << load.error;
  EXPECT_EQ(load.config->sqliteSynchronous, "normal");
  EXPECT_EQ(pqserver::Config::Validate(*load.config), "");
  load.config->sqliteSynchronous = "off";
  EXPECT_NE(pqserver::Config::Validate(*load.config), "");
}

TEST(ServerDurabilityTest, PostgresqlConnectionsKeepTheDatabasesCommitSetting) {
  pqtest::PostgresCluster cluster;
  if (cluster.BinariesMissing()) GTEST_SKIP() << cluster.Problem();
  ASSERT_TRUE(cluster.Available()) << cluster.Problem();
  std::string db = cluster.NewDatabase("durability");
  ASSERT_FALSE(db.empty()) << cluster.Problem();
  // A connection of the store sets nothing itself (the throwaway test cluster turns commits to
  // the disk off for speed, at its start, which shows as its own source).
  pqserver::PostgresConnection c(db);
  const std::string source = First(c, "SELECT source FROM pg_settings WHERE name = 'synchronous_commit'");
  EXPECT_FALSE(source.empty());
  EXPECT_NE(source, "session");
  EXPECT_NE(source, "client");
}

}  // namespace
