// The wallet ledger on both backends, end to end: every endpoint that pays or charges writes one
// ledger row with exactly the change it made, a retried request writes none, and the audit is
// clean after play and finds a balance changed behind the server's back.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "server/WalletLedger.h"
#include "server/store/PostgresConnection.h"
#include "server/store/SqliteConnection.h"
#include "tests/unit/PostgresCluster.h"
#include "tests/unit/ServerTestClient.h"

namespace {

using nlohmann::json;
using pqserver::SqlConnection;
using pqserver::Wallet;
using pqserver::WalletLedger;

class ServerLedgerTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "postgresql") {
      cluster = std::make_unique<pqtest::PostgresCluster>();
      if (cluster->BinariesMissing()) GTEST_SKIP() << cluster->Problem();
      ASSERT_TRUE(cluster->Available()) << cluster->Problem();
      db = cluster->NewDatabase("ledger");
      ASSERT_FALSE(db.empty()) << cluster->Problem();
    }
  }

  std::unique_ptr<SqlConnection> Connect(const pqtest::TestServer& server) const {
    if (db == "sqlite") {
      return std::make_unique<pqserver::SqliteConnection>(server.Dir().Path() / "data" / "pebblequest.sqlite3");
    }
    return std::make_unique<pqserver::PostgresConnection>(db);
  }

  std::unique_ptr<pqtest::PostgresCluster> cluster;
  std::string db = "sqlite";
};

// One statement in a transaction of its own (PostgreSQL runs statements only in one).
pqserver::SqlResult Query(SqlConnection& c, std::string_view sql, const std::vector<pqserver::SqlValue>& params = {}) {
  c.Begin();
  pqserver::SqlResult r = c.Exec(sql, params);
  c.Commit();
  return r;
}

// A ledger row as text, so that rows compare as a whole.
std::vector<std::string> LedgerRows(SqlConnection& c, const std::string& uid) {
  std::vector<std::string> rows;
  for (const auto& row :
       Query(c, "SELECT gold, diamonds, lives, props, endpoint, request_key FROM wallet_ledger WHERE uid = $1", {uid})
           .rows) {
    json r = {std::stoll(*row[0]),
              std::stoll(*row[1]),
              std::stoll(*row[2]),
              json::parse(*row[3]),
              *row[4],
              row[5] ? json(*row[5]) : json(nullptr)};
    rows.push_back(r.dump());
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

std::string StoredState(SqlConnection& c, const std::string& uid) {
  auto rows = Query(c, "SELECT state FROM players WHERE uid = $1", {uid}).rows;
  return rows.empty() ? std::string() : rows[0][0].value_or("");
}

Wallet StoredWallet(SqlConnection& c, const std::string& uid) {
  return WalletLedger::Of(json::parse(StoredState(c, uid)).get<pqserver::PlayerState>());
}

TEST_P(ServerLedgerTest, EveryPayingEndpointWritesOneRowWithItsChangeAndTheAuditFindsTampering) {
  pqtest::ScratchDir rulesDir;
  // Lives recover in a second, so that a lives refresh shows in the ledger too; a level costs
  // enough of them that buying lives below is never refused for full lives, whatever the wheel
  // gives; enough diamonds for every purchase.
  const std::filesystem::path rulesFile = rulesDir / "rules.json";
  pqtest::WriteBytes(rulesFile,
                     R"({"newPlayer": {"diamonds": 100}, "lives": {"recoverySeconds": 1, "levelCost": 20}})");
  pqtest::TestServer server(db, [&](pqserver::ServerConfig& c) { c.rulesFile = rulesFile; });
  ASSERT_TRUE(server.Running());
  pqtest::GameClient client = server.Client();
  auto connection = Connect(server);

  json auth = client.AuthDevice("\"device-ledger\"");
  ASSERT_EQ(auth.value("code", -1), 1) << auth.dump();
  const std::string uid = auth["data"]["userInfo"]["uid"];
  const std::string token = auth["data"]["token"];
  EXPECT_TRUE(LedgerRows(*connection, uid).empty()) << "a new guest starts at the rules' balances, with no row";

  // Sends one request and checks that it added exactly the row of the change it made (or none
  // when `pays` is false), naming the endpoint and, for a request that may be retried, its key.
  auto call = [&](const std::string& endpoint, const std::string& method, const std::string& path,
                  const std::string& body, bool keyed, bool pays = true) {
    SCOPED_TRACE(endpoint + " " + body);
    const Wallet before = StoredWallet(*connection, uid);
    const std::vector<std::string> rowsBefore = LedgerRows(*connection, uid);
    json reply = method == "AUTH"  ? client.AuthDevice(body)
                 : method == "GET" ? client.Get(path, token).Json()
                                   : client.Post(path, body, uid, token).Json();
    EXPECT_EQ(reply.value("code", -1), 1) << reply.dump();
    const Wallet after = StoredWallet(*connection, uid);
    const std::vector<std::string> rowsAfter = LedgerRows(*connection, uid);
    std::vector<std::string> added;
    std::set_difference(rowsAfter.begin(), rowsAfter.end(), rowsBefore.begin(), rowsBefore.end(),
                        std::back_inserter(added));
    if (!pays) {
      EXPECT_EQ(before, after);
      EXPECT_EQ(rowsAfter, rowsBefore);
      return reply;
    }
    EXPECT_FALSE(before == after) << "the step changes no balance: the test is not testing it";
    EXPECT_EQ(rowsAfter.size(), rowsBefore.size() + 1);
    if (added.size() != 1) {
      ADD_FAILURE() << added.size() << " rows added";
      return reply;
    }
    json row = json::parse(added[0]);
    EXPECT_EQ(row[0], after.gold - before.gold);
    EXPECT_EQ(row[1], after.diamonds - before.diamonds);
    EXPECT_EQ(row[2], after.lives - before.lives);
    for (const auto& [id, count] : after.props) {
      auto it = before.props.find(id);
      std::int64_t delta = count - (it == before.props.end() ? 0 : it->second);
      EXPECT_EQ(row[3].value(std::to_string(id), std::int64_t(0)), delta) << "prop " << id;
    }
    EXPECT_EQ(row[4], endpoint);
    EXPECT_EQ(row[5].is_string(), keyed) << row.dump();
    return reply;
  };

  json start = call("StartGame", "POST", "/levelGame/playLog/entranceByPhysical", R"({"playLevel":1})", false);
  call("GetIncreaseSteps", "POST", "/levelGame/playLog/increaseSteps", R"({"type":4,"vdoNum":0})", false);
  // Lives recovered with time are written by whichever request counts them first.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  call("AuthDevice", "AUTH", "", "\"device-ledger\"", false);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  call("UpdateLife", "GET", "/levelGame/physical/recovery", "", false);

  const std::string report = json{
      {"playLevel", 1},
      {"num", uid + "#" + std::to_string(start["data"].value("num", -1))},
      {"starNum", 3}}.dump();
  json finish = call("GetRewardByStar", "POST", "/levelGame/playLog/getRewardByStar", report, true);
  call("GetRewardByStar", "POST", "/levelGame/playLog/getRewardByStar", report, true, false);  // the retry
  call("GetDoubleReward", "POST", "/levelGame/playLog/getDoubleReward",
       json{{"playLevel", 1}, {"aSign", finish["data"].value("aSign", 0)}}.dump(), true);
  // Counted requests carry the count the client saw before them.
  for (int spin = 0; spin < 3; ++spin) {
    call("GetLuckyDrawReward", "POST", "/levelGame/bigTurntable/reward", json{{"frequency", spin}}.dump(), true);
  }
  call("GetTaskReward", "POST", "/levelGame/task/taskReward", R"({"aTaskId":2,"currentNum":0})", true);
  call("GetBoxReward", "POST", "/levelGame/box/getReward", json{{"num", uid + "#0"}}.dump(), true);
  call("GetBuyGoods", "POST", "/levelGame/shop/buyGoods", R"({"vdoNum":0,"goodsId":"gold_ad_100"})", true);
  call("GetBuyGoods", "POST", "/levelGame/shop/buyGoods", R"({"vdoNum":0,"goodsId":"lives_buy_30"})", false);
  call("GetBuyProp", "POST", "/levelGame/prop/buyPropByHero", R"({"propId":10001,"vdoNum":0,"type":4})", false);
  call("GetUseProp", "POST", "/levelGame/prop/useProps", R"({"propIds":10001})", false);
  call("GetUseProp", "POST", "/levelGame/prop/useProps", R"({"propIds":10001})", false);

  // The audit, in-process on the server's own database beside the running server.
  pqserver::RulesLoad rules = pqserver::LoadRules(rulesFile);
  ASSERT_TRUE(rules.rules) << rules.error;
  std::string error;
  auto store = pqserver::Store::Open(db, server.Dir().Path() / "data", 1, error);
  ASSERT_TRUE(store) << error;
  client.AuthDevice("\"device-ledger-2\"");  // a second player, untouched
  pqserver::AuditResult clean = WalletLedger::Audit(*store, *rules.rules);
  EXPECT_EQ(clean.players, 2);
  EXPECT_TRUE(clean.findings.empty()) << WalletLedger::Describe(clean.findings[0].stored) << " vs "
                                      << WalletLedger::Describe(clean.findings[0].ledger);

  // Coins and a prop changed behind the server's back.
  json state = json::parse(StoredState(*connection, uid));
  const std::int64_t gold = state["goldNum"].get<std::int64_t>();
  state["goldNum"] = gold + 7;
  Query(*connection, "UPDATE players SET state = $2 WHERE uid = $1", {uid, state.dump()});
  pqserver::AuditResult found = WalletLedger::Audit(*store, *rules.rules);
  ASSERT_EQ(found.findings.size(), 1u);
  EXPECT_EQ(found.findings[0].uid, uid);
  EXPECT_EQ(found.findings[0].stored.gold, gold + 7);
  EXPECT_EQ(found.findings[0].ledger.gold, gold);
  EXPECT_EQ(found.findings[0].stored.diamonds, found.findings[0].ledger.diamonds);
}

INSTANTIATE_TEST_SUITE_P(Backends, ServerLedgerTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace
