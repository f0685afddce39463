// The server program killed with SIGKILL in the middle of load, again and again, on SQLite and
// on PostgreSQL: after each kill it starts again on the same data, the players retry what they
// were sending when it died, and at the end the database is sound, the audit agrees with every
// balance, and every reward a player was told about is in the ledger exactly once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "server/economy/EconomyClock.h"
#include "server/store/PostgresConnection.h"
#include "server/store/SqliteConnection.h"
#include "tests/unit/ChildProcess.h"
#include "tests/unit/PostgresCluster.h"
#include "tests/unit/ServerTestClient.h"

namespace {

using nlohmann::json;

std::int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

constexpr int kRounds = 5;
constexpr int kPlayers = 4;  // one client thread each

std::filesystem::path ServerProgram() { return pqtest::ProgramDir() / "pebblequest-server"; }

int RunProgram(const std::string& args, std::string& output) {
  FILE* pipe = ::popen((ServerProgram().string() + " " + args + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  output.clear();
  char buffer[512];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  int status = ::pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A reply as an object; an empty one when none came (the connection dropped) or it was not JSON.
json Reply(const pqtest::HttpResult& result) {
  json reply = result.Json();
  return reply.is_object() ? reply : json::object();
}

// A request that pays and carries a retry key: sent until the player sees its reply.
struct Claim {
  std::string path;
  std::string body;
  std::string key;  // the key the server stores it under
};

// One player's side of the load: levels started and finished, and wheel spins. Each reward that
// was answered with success is remembered by its key; one whose answer never came (the server
// died) is sent again, the same report, once the server is back.
class Player {
 public:
  Player(int index, int resetHour) : device("\"crash-device-" + std::to_string(index) + "\""), resetHour(resetHour) {}

  // Until `stop`, or until the server stops answering. False when a reply made no sense.
  bool Play(const pqtest::GameClient& client, const std::atomic<bool>& stop, std::string& fault) {
    if (uid.empty()) {
      pqtest::HttpResult result = client.Post("/auth/device", "{\"device\":" + device + "}", "0", "", true);
      json auth = Reply(result);
      if (auth.value("code", -1) != 1) return Unanswered(result, "authentication", fault);
      uid = auth["data"]["userInfo"]["uid"];
      token = auth["data"]["token"];
    }
    if (pending) {
      ++retried;
      if (!Send(client, *pending, fault)) return fault.empty();
    }
    while (!stop) {
      pqtest::HttpResult start = client.Post("/levelGame/playLog/entranceByPhysical", R"({"playLevel":1})", uid, token);
      json started = Reply(start);
      if (started.value("code", -1) != 1) return Unanswered(start, "level start", fault);
      const std::string play = uid + "#" + std::to_string(started["data"].value("num", -1));
      pending = Claim{"/levelGame/playLog/getRewardByStar",
                      json{{"playLevel", 1}, {"num", play}, {"starNum", 3}}.dump(), "finish:" + play};
      if (!Send(client, *pending, fault)) return fault.empty();
      pending = Claim{"/levelGame/bigTurntable/reward", json{{"frequency", spins}}.dump(), ""};
      if (!Send(client, *pending, fault)) return fault.empty();
    }
    return true;
  }

  // `claim` sent again as the player's own request, its reply as it came.
  json Retry(const pqtest::GameClient& client, const Claim& claim) const {
    return Reply(client.Post(claim.path, claim.body, uid, token));
  }

  const std::string& Uid() const { return uid; }
  const std::vector<std::string>& Acknowledged() const { return acknowledged; }
  const std::optional<Claim>& LastFinish() const { return lastFinish; }
  int Retried() const { return retried; }

 private:
  // Sends `claim`; true when it was answered with success (the claim is then acknowledged).
  bool Send(const pqtest::GameClient& client, Claim claim, std::string& fault) {
    pqtest::HttpResult result = client.Post(claim.path, claim.body, uid, token);
    json reply = Reply(result);
    if (reply.value("code", -1) != 1) return Unanswered(result, claim.path, fault);
    if (claim.path == "/levelGame/bigTurntable/reward") {
      // The key names the day and the count the spin was made at.
      claim.key = "wheel:" + std::to_string(pqserver::EconomyDay(NowMs(), resetHour)) + ":" + std::to_string(spins);
      spins = reply["data"].value("todayNum", spins);
    } else {
      lastFinish = claim;
    }
    acknowledged.push_back(claim.key);
    pending.reset();
    return true;
  }

  // A reply that did not come is what a kill leaves; a reply that came and refused is a fault.
  static bool Unanswered(const pqtest::HttpResult& result, const std::string& what, std::string& fault) {
    if (result.status == 200 || (result.status != 0 && result.status != 503)) {
      fault = what + " answered " + std::to_string(result.status) + ": " + result.body;
    }
    return false;
  }

  std::string device;
  int resetHour;
  std::string uid;
  std::string token;
  int spins = 0;
  int retried = 0;  // claims sent again after a kill
  std::optional<Claim> pending;
  std::optional<Claim> lastFinish;
  std::vector<std::string> acknowledged;
};

class ServerCrashTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(ServerProgram())) GTEST_SKIP() << ServerProgram() << " is not built";
    if (GetParam() == "postgresql") {
      cluster = std::make_unique<pqtest::PostgresCluster>();
      if (cluster->BinariesMissing()) GTEST_SKIP() << cluster->Problem();
      ASSERT_TRUE(cluster->Available()) << cluster->Problem();
      db = cluster->NewDatabase("crash");
      ASSERT_FALSE(db.empty()) << cluster->Problem();
    }
    std::string output;
    ASSERT_EQ(RunProgram("keygen --data-dir " + Data(), output), 0) << output;
    settings.rsaPublicKey = pqtest::ReadBytes(dir / "data" / "rsa_public.b64");
    while (!settings.rsaPublicKey.empty() && settings.rsaPublicKey.back() == '\n') settings.rsaPublicKey.pop_back();
    // A level costs one life of a large stock, and the wheel has no daily limit to reach, so
    // that the load runs as long as it is let; the day changes half a day from now, not during
    // the test.
    resetHour = int((NowMs() / 3'600'000 + 12) % 24);
    pqtest::WriteBytes(dir / "rules.json", json{{"lives", {{"initial", 1000000}, {"levelCost", 1}}},
                                                {"wheel", {{"dailyLimit", 1000000}}},
                                                {"dailyResetHourUtc", resetHour}}
                                               .dump());
    pqtest::WriteBytes(dir / "config.json", json{{"webDir", std::string(PQ_ASSETS_DIR) + "/server/web"},
                                                 {"logLevel", "warn"},
                                                 {"db", db},
                                                 {"http", {{"ioThreads", 2}, {"workers", 4}}}}
                                                .dump());
  }

  std::string Data() const { return (dir / "data").string(); }
  std::string Settings() const {
    return "--data-dir " + Data() + " --config " + (dir / "config.json").string() + " --rules " +
           (dir / "rules.json").string();
  }

  // The program serving on a fresh loopback port; its port in `port`.
  std::unique_ptr<pqtest::Child> Serve(unsigned short& port) {
    auto child = std::make_unique<pqtest::Child>(
        ServerProgram().string(),
        std::vector<std::string>{"serve", "--data-dir", Data(), "--listen", "127.0.0.1:0", "--config",
                                 (dir / "config.json").string(), "--rules", (dir / "rules.json").string()},
        std::vector<std::string>{}, (dir / "serve.log").string());
    const std::string prefix = "listening on http://127.0.0.1:";
    std::string line = child->ReadLine(30).value_or("");
    port = line.rfind(prefix, 0) == 0 ? (unsigned short)std::stoi(line.substr(prefix.size())) : 0;
    return child;
  }

  std::unique_ptr<pqserver::SqlConnection> Connect() const {
    if (db == "sqlite") return std::make_unique<pqserver::SqliteConnection>(dir / "data" / "pebblequest.sqlite3");
    return std::make_unique<pqserver::PostgresConnection>(db);
  }

  pqtest::ScratchDir dir;
  pq::CryptoSettings settings;
  std::unique_ptr<pqtest::PostgresCluster> cluster;
  std::string db = "sqlite";
  int resetHour = 0;
};

// One statement in a transaction of its own.
pqserver::SqlResult Query(pqserver::SqlConnection& c, std::string_view sql,
                          const std::vector<pqserver::SqlValue>& params = {}) {
  c.Begin();
  pqserver::SqlResult r = c.Exec(sql, params);
  c.Commit();
  return r;
}

long long Count(pqserver::SqlConnection& c, std::string_view sql, const std::vector<pqserver::SqlValue>& params) {
  auto rows = Query(c, sql, params).rows;
  return rows.empty() || rows[0].empty() ? -1 : std::stoll(rows[0][0].value_or("-1"));
}

TEST_P(ServerCrashTest, KilledUnderLoadItRestartsWithEveryAcknowledgedRewardPaidOnce) {
  const auto started = std::chrono::steady_clock::now();
  std::vector<Player> players;
  for (int i = 0; i < kPlayers; ++i) players.emplace_back(i, resetHour);
  std::mt19937 rng(std::random_device{}());
  std::size_t acknowledgedBefore = 0;

  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    unsigned short port = 0;
    auto server = Serve(port);
    ASSERT_NE(port, 0) << "the server did not start again: " << pqtest::ReadBytes(dir / "serve.log");
    pqtest::GameClient client(port, settings);

    // The last finish each player was told about, reported again after the kill: answered
    // from its stored reply (the final count below shows it paid once).
    for (Player& p : players) {
      if (!p.LastFinish()) continue;
      json again = p.Retry(client, *p.LastFinish());
      EXPECT_EQ(again.value("code", -1), 1) << again.dump();
    }

    std::atomic<bool> stop{false};
    std::vector<std::string> faults(kPlayers);
    std::vector<std::thread> threads;
    for (int i = 0; i < kPlayers; ++i) {
      threads.emplace_back([&, i] { players[i].Play(client, stop, faults[i]); });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(300, 900)(rng)));
    server->Signal(SIGKILL, 10);
    stop = true;
    for (auto& t : threads) t.join();
    for (const std::string& fault : faults) EXPECT_EQ(fault, "");
    EXPECT_FALSE(pqtest::HttpCall(port, "GET", "/healthz", {}, {}, std::chrono::seconds(2)).connected);
  }
  int retried = 0;
  for (const Player& p : players) {
    acknowledgedBefore += p.Acknowledged().size();
    retried += p.Retried();
  }
  EXPECT_GT(acknowledgedBefore, std::size_t(kRounds * kPlayers)) << "the load hardly ran";
  std::cout << GetParam() << ": " << acknowledgedBefore << " rewards acknowledged, " << retried
            << " claims in flight at a kill sent again\n";

  // Once more, without a kill: every player retries what it had in flight when the last kill came.
  unsigned short port = 0;
  auto server = Serve(port);
  ASSERT_NE(port, 0) << pqtest::ReadBytes(dir / "serve.log");
  pqtest::GameClient client(port, settings);
  std::atomic<bool> stop{true};
  for (Player& p : players) {
    std::string fault;
    EXPECT_TRUE(p.Play(client, stop, fault)) << fault;
  }
  EXPECT_EQ(server->Signal(SIGTERM, 15), 0);

  auto connection = Connect();
  std::set<std::string> uids;
  for (const Player& p : players) {
    ASSERT_FALSE(p.Uid().empty());
    uids.insert(p.Uid());
    std::set<std::string> keys(p.Acknowledged().begin(), p.Acknowledged().end());
    EXPECT_EQ(keys.size(), p.Acknowledged().size()) << "one key acknowledged twice";
    for (const std::string& key : p.Acknowledged()) {
      EXPECT_EQ(
          Count(*connection, "SELECT COUNT(*) FROM wallet_ledger WHERE uid = $1 AND request_key = $2", {p.Uid(), key}),
          1)
          << p.Uid() << " " << key;
      EXPECT_EQ(
          Count(*connection, "SELECT COUNT(*) FROM idempotency WHERE uid = $1 AND request_key = $2", {p.Uid(), key}), 1)
          << p.Uid() << " " << key;
    }
  }
  EXPECT_EQ(uids.size(), std::size_t(kPlayers));
  // Nothing was paid twice under one key, acknowledged or not.
  EXPECT_EQ(Count(*connection,
                  "SELECT COUNT(*) FROM (SELECT uid, request_key FROM wallet_ledger WHERE request_key IS NOT NULL "
                  "GROUP BY uid, request_key HAVING COUNT(*) > 1) AS twice",
                  {}),
            0);
  if (db == "sqlite") {
    auto check = Query(*connection, "PRAGMA integrity_check").rows;
    ASSERT_FALSE(check.empty());
    EXPECT_EQ(check[0][0].value_or(""), "ok");
  }
  connection.reset();

  std::string output;
  EXPECT_EQ(RunProgram("admin audit " + Settings(), output), 0) << output;
  EXPECT_NE(output.find(std::to_string(kPlayers) + " players checked, 0 disagree"), std::string::npos) << output;
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(45));
}

INSTANTIATE_TEST_SUITE_P(Backends, ServerCrashTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace
