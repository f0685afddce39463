// Several servers on one PostgreSQL database, as behind a load balancer: a player's requests
// may land on any of them, so a session, a stored reply and a sealed envelope must count
// wherever they arrive, and no server may answer from what it alone remembers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <thread>

#include "tests/unit/PostgresCluster.h"
#include "tests/unit/ServerTestClient.h"

namespace {

using nlohmann::json;
using pqtest::GameClient;
using pqtest::TestServer;

int Lives(const GameClient& client, const std::string& token) {
  json reply = client.Get("/levelGame/physical/recovery", token).Json();
  EXPECT_EQ(reply.value("code", -1), 1) << reply.dump();
  return reply["data"]["physicalStrengthInfo"].value("currentNum", -1);
}

// The server's count of replies answered from a stored one.
long Replayed(const TestServer& server) {
  const std::string metrics = pqtest::MetricsCall(server.Port()).body;
  const std::string name = "pq_replayed_replies_total ";
  std::size_t at = metrics.find("\n" + name);
  return at == std::string::npos ? 0 : std::stol(metrics.substr(at + 1 + name.size()));
}

int Gold(const GameClient& client, const std::string& device) {
  json reply = client.AuthDevice(device);
  EXPECT_EQ(reply.value("code", -1), 1) << reply.dump();
  return reply["data"]["userInfo"].value("goldNum", -1);
}

TEST(ServerProcessesTest, TwoServersOnOneDatabaseAnswerAPlayerAlike) {
  pqtest::PostgresCluster cluster;
  if (cluster.BinariesMissing()) GTEST_SKIP() << cluster.Problem();
  ASSERT_TRUE(cluster.Available()) << cluster.Problem();
  std::string db = cluster.NewDatabase("processes");
  ASSERT_FALSE(db.empty()) << cluster.Problem();
  TestServer a(db);
  ASSERT_TRUE(a.Running());
  // The second server opens envelopes with the first one's key, as every process behind one
  // address must.
  const std::filesystem::path keys = a.Dir().Path() / "data";
  TestServer b(db, [&](pqserver::ServerConfig& c) { c.dataDir = keys; });
  ASSERT_TRUE(b.Running());
  GameClient toA = a.Client();
  GameClient toB(b.Port(), a.Settings());

  // A session handed out by one server works on the other.
  const std::string device = "\"device-two-servers\"";
  json auth = toA.AuthDevice(device);
  ASSERT_EQ(auth.value("code", -1), 1) << auth.dump();
  const std::string uid = auth["data"]["userInfo"]["uid"];
  const std::string token = auth["data"]["token"];
  const int lives = Lives(toB, token);
  // What one start costs, learnt from a start on one server.
  ASSERT_EQ(
      toA.Post("/levelGame/playLog/entranceByPhysical", R"({"playLevel":1})", uid, token).Json().value("code", -1), 1);
  const int cost = lives - Lives(toB, token);
  ASSERT_GT(cost, 0);

  // One envelope sent to both at once runs once; both answer with the first one's reply.
  pq::ReqUserInfo start = toA.Seal(R"({"playLevel":1})", uid, false);
  std::string replies[2];
  {
    std::thread first([&] { replies[0] = toA.Send("/levelGame/playLog/entranceByPhysical", start, token).body; });
    std::thread second([&] { replies[1] = toB.Send("/levelGame/playLog/entranceByPhysical", start, token).body; });
    first.join();
    second.join();
  }
  json started = json::parse(replies[0], nullptr, false);
  ASSERT_EQ(started.value("code", -1), 1) << replies[0];
  EXPECT_EQ(replies[1], replies[0]);
  EXPECT_EQ(Lives(toA, token), lives - 2 * cost) << "the copy did not run";
  EXPECT_EQ(Lives(toB, token), lives - 2 * cost);

  // The finish report sent to one server, then retried (a new envelope) on the other: the
  // retry is answered from the stored reply and pays nothing more.
  const int gold = Gold(toB, device);
  const std::string report = json{
      {"playLevel", 1},
      {"num", uid + "#" + std::to_string(started["data"].value("num", -1))},
      {"starNum", 3}}.dump();
  pqtest::HttpResult paid = toB.Post("/levelGame/playLog/getRewardByStar", report, uid, token);
  ASSERT_EQ(paid.Json().value("code", -1), 1) << paid.body;
  const int reward = paid.Json()["data"].value("reward", 0);
  ASSERT_GT(reward, 0);
  const long replayed = Replayed(a);
  EXPECT_EQ(toA.Post("/levelGame/playLog/getRewardByStar", report, uid, token).body, paid.body);
  EXPECT_EQ(Gold(toA, device), gold + reward) << "paid once";
  EXPECT_EQ(Replayed(a), replayed + 1) << "the server that got the retry answered it from the other's stored reply";
}

}  // namespace
