// What the game server refuses at its edge, on loopback against the real server: texts holding
// U+0000 (on SQLite and PostgreSQL alike), database and key files readable by others, /metrics
// without its token, and envelopes sealed too long ago, too far ahead, or sent a second time.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>

#include "tests/unit/PostgresCluster.h"
#include "tests/unit/ServerTestClient.h"

namespace {

using nlohmann::json;
using pqtest::GameClient;
using pqtest::TestServer;

// The database address for a backend name, with the PostgreSQL cluster kept in `cluster`; empty
// (and the reason in `skip`) when PostgreSQL cannot be used here.
std::string Database(const std::string& backend, std::unique_ptr<pqtest::PostgresCluster>& cluster, std::string& skip) {
  if (backend == "sqlite") return "sqlite";
  cluster = std::make_unique<pqtest::PostgresCluster>();
  if (cluster->BinariesMissing()) {
    skip = cluster->Problem();
    return {};
  }
  EXPECT_TRUE(cluster->Available()) << cluster->Problem();
  std::string db = cluster->NewDatabase("boundary");
  EXPECT_FALSE(db.empty()) << cluster->Problem();
  return db;
}

std::optional<std::string> StoredDevice(TestServer& server, const std::string& device) {
  std::optional<std::string> uid;
  server.Runner().GetStore().Transact([&](pqserver::StoreTransaction& tx) { uid = tx.DeviceUid(device); });
  return uid;
}

class ServerBoundaryStoreTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ServerBoundaryStoreTest, TextsHoldingNulAreRefusedAlikeAndNothingIsStored) {
  std::unique_ptr<pqtest::PostgresCluster> cluster;
  std::string skip;
  std::string db = Database(GetParam(), cluster, skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  ASSERT_FALSE(db.empty());
  TestServer server(db);
  ASSERT_TRUE(server.Running());
  GameClient client = server.Client();

  // The refusal a body that cannot be read gets; every text with U+0000 gets the same one.
  const std::string unreadable = client.Post("/auth/device", "not json", "0", "", true).body;
  ASSERT_EQ(json::parse(unreadable, nullptr, false).value("code", -1), 0) << unreadable;

  const std::vector<std::pair<std::string, std::string>> devices = {
      {"device text", R"({"device":"nul\u0000device"})"},
      {"inside a device object", R"({"device":{"id":"nul\u0000device"}})"},
      {"in a member name", R"({"device":{"nul\u0000device":1}})"},
      {"in a list", R"({"device":["nul","\u0000"]})"},
      {"beside the device", R"({"device":"nul","note":"\u0000"})"},
  };
  for (const auto& [name, body] : devices) {
    EXPECT_EQ(client.Post("/auth/device", body, "0", "", true).body, unreadable) << name;
  }
  // PostgreSQL would have kept the text up to the U+0000, SQLite all of it: neither is there,
  // and no guest was made (the first real one still gets the first uid).
  EXPECT_FALSE(StoredDevice(server, "nul").has_value());
  EXPECT_FALSE(StoredDevice(server, std::string("nul\0device", 10)).has_value());
  json guest = client.AuthDevice("\"device-clean\"");
  ASSERT_EQ(guest.value("code", -1), 1) << guest.dump();
  const std::string uid = guest["data"]["userInfo"]["uid"];
  const std::string token = guest["data"]["token"];
  EXPECT_EQ(uid, "100001");

  // A session's requests: a member of the body, and the cancellation's bare device text.
  EXPECT_EQ(client.Post("/levelGame/invite/callback", R"({"callbackData":"ref\u0000x"})", uid, token).body, unreadable);
  EXPECT_EQ(client.Post("/levelGame/user/cancellation", std::string("device-clean\0", 13), uid, token, true).body,
            unreadable);
  EXPECT_EQ(StoredDevice(server, "device-clean"), uid) << "the refused cancellation deleted nothing";
  EXPECT_EQ(client.Post("/levelGame/invite/callback", R"({"callbackData":"ref"})", uid, token).Json().value("code", -1),
            1);
}

int Lives(const GameClient& client, const std::string& token) {
  json reply = client.Get("/levelGame/physical/recovery", token).Json();
  EXPECT_EQ(reply.value("code", -1), 1) << reply.dump();
  return reply["data"]["physicalStrengthInfo"].value("currentNum", -1);
}

TEST_P(ServerBoundaryStoreTest, AnEnvelopeCountsOnceAndOnlyWhileItsTimeIsRecent) {
  std::unique_ptr<pqtest::PostgresCluster> cluster;
  std::string skip;
  std::string db = Database(GetParam(), cluster, skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  ASSERT_FALSE(db.empty());
  TestServer server(db);
  ASSERT_TRUE(server.Running());
  GameClient client = server.Client();

  // The refusal of an envelope that does not verify.
  const std::string unverified =
      pqtest::HttpCall(client.Port(), "POST", "/auth/device", {{"reqTag", "x"}, {"reqID", "y"}}, "reqBody=z").body;
  ASSERT_EQ(json::parse(unverified, nullptr, false).value("code", -1), 0) << unverified;

  // A copy of a device authentication would hand out a second session: refused.
  pq::ReqUserInfo auth = client.Seal(R"({"device":"device-window"})", "0", true);
  json first = client.Send("/auth/device", auth, "").Json();
  ASSERT_EQ(first.value("code", -1), 1) << first.dump();
  EXPECT_EQ(client.Send("/auth/device", auth, "").body, unverified);
  const std::string uid = first["data"]["userInfo"]["uid"];
  const std::string token = first["data"]["token"];

  // Starting a level costs a life and is not recognised as a retry by the economy: only the
  // envelope tells the copy from a new start.
  const std::string start = R"({"playLevel":1})";
  const int lives = Lives(client, token);
  pq::ReqUserInfo sealed = client.Seal(start, uid, false);
  pqtest::HttpResult once = client.Send("/levelGame/playLog/entranceByPhysical", sealed, token);
  ASSERT_EQ(once.Json().value("code", -1), 1) << once.body;
  const int cost = lives - Lives(client, token);
  ASSERT_GT(cost, 0);
  EXPECT_EQ(client.Send("/levelGame/playLog/entranceByPhysical", sealed, token).body, once.body);
  EXPECT_EQ(Lives(client, token), lives - cost) << "the copy ran again";
  EXPECT_NE(pqtest::MetricsCall(client.Port()).body.find("pq_replayed_replies_total 1\n"), std::string::npos);

  // Two starts sealed in the same second with the same number have the same digest, but are
  // two envelopes: both run.
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  auto twin = client.Safety().GetSafetyInfo(start, uid, now, 7);
  auto other = client.Safety().GetSafetyInfo(start, uid, now, 7);
  ASSERT_TRUE(twin && other);
  ASSERT_EQ(twin->reqID, other->reqID);
  EXPECT_EQ(client.Send("/levelGame/playLog/entranceByPhysical", *twin, token).Json().value("code", -1), 1);
  EXPECT_EQ(client.Send("/levelGame/playLog/entranceByPhysical", *other, token).Json().value("code", -1), 1);
  EXPECT_EQ(Lives(client, token), lives - 3 * cost);

  // Sealed too long ago or too far ahead: refused, and nothing runs. Near either edge of the
  // window: accepted (the defaults: ten minutes old, five minutes of clock difference).
  const pqserver::ServerConfig defaults;
  const std::int64_t oldest = now - defaults.envelopeMaxAgeSeconds - defaults.envelopeClockSkewSeconds;
  const std::int64_t latest = now + defaults.envelopeClockSkewSeconds;
  struct Case {
    const char* name;
    std::int64_t sealedAt;
    bool accepted;
  };
  const Case cases[] = {
      {"an hour old", now - 3600, false},    {"just too old", oldest - 30, false},
      {"far ahead", now + 24 * 3600, false}, {"just too far ahead", latest + 30, false},
      {"nearly too old", oldest + 30, true}, {"nearly too far ahead", latest - 30, true},
  };
  int expected = lives - 3 * cost;
  for (const Case& c : cases) {
    auto info = client.Safety().GetSafetyInfo(start, uid, c.sealedAt, 7);
    ASSERT_TRUE(info.has_value());
    pqtest::HttpResult result = client.Send("/levelGame/playLog/entranceByPhysical", *info, token);
    if (c.accepted) {
      EXPECT_EQ(result.Json().value("code", -1), 1) << c.name << ": " << result.body;
      expected -= cost;
    } else {
      EXPECT_EQ(result.body, unverified) << c.name;
    }
    EXPECT_EQ(Lives(client, token), expected) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, ServerBoundaryStoreTest, ::testing::Values("sqlite", "postgresql"));

mode_t ModeOf(const std::filesystem::path& file) {
  struct stat st {};
  EXPECT_EQ(::stat(file.c_str(), &st), 0) << file << " is missing";
  return st.st_mode & 0777;
}

TEST(ServerBoundaryTest, DataAndKeyFilesAreTheOwnersAloneWhateverTheUmask) {
  const mode_t umask = ::umask(0);
  {
    // A database file left readable by everyone is narrowed too.
    pqtest::ScratchDir scratch;
    const std::filesystem::path given = scratch / "given.sqlite3";
    { std::ofstream touch(given); }
    ASSERT_EQ(::chmod(given.c_str(), 0666), 0);

    for (const std::string& db : {std::string("sqlite"), "sqlite:" + given.string()}) {
      TestServer server(db);
      ASSERT_TRUE(server.Running());
      ASSERT_EQ(server.Client().AuthDevice("\"device-modes\"").value("code", -1), 1);
      const std::filesystem::path data = server.Dir().Path() / "data";
      const std::filesystem::path main = db == "sqlite" ? data / "pebblequest.sqlite3" : given;
      for (const std::filesystem::path& file :
           {main, std::filesystem::path(main.string() + "-wal"), std::filesystem::path(main.string() + "-shm"),
            data / "rsa_private.pem", data / "rsa_public.pem", data / "rsa_public.b64"}) {
        EXPECT_EQ(ModeOf(file), 0600u) << file;
      }
    }
  }
  ::umask(umask);
}

TEST(ServerBoundaryTest, MetricsNeedTheirTokenAndAreNotServedWithoutOne) {
  TestServer server;
  ASSERT_TRUE(server.Running());
  const unsigned short port = server.Port();
  pqtest::HttpResult allowed = pqtest::MetricsCall(port);
  EXPECT_EQ(allowed.status, 200);
  EXPECT_NE(allowed.body.find("pq_requests_total"), std::string::npos) << allowed.body;
  const std::string token = pqtest::kMetricsToken;
  for (const pqtest::Headers& headers : std::vector<pqtest::Headers>{
           {},
           {{"Authorization", "Bearer " + token + "x"}},
           {{"Authorization", "Bearer " + token.substr(1)}},
           {{"Authorization", "Basic " + token}},
           {{"Authorization", "Bearer " + token}, {"Authorization", "Bearer " + token}},
       }) {
    pqtest::HttpResult refused = pqtest::HttpCall(port, "GET", "/metrics", headers);
    EXPECT_EQ(refused.status, 401) << headers.size();
    EXPECT_EQ(refused.body.find("pq_requests_total"), std::string::npos);
    EXPECT_EQ(refused.Json().value("code", -1), 0) << refused.body;
  }

  // With no token set the game port does not serve them at all.
  TestServer closed("sqlite", [](pqserver::ServerConfig& c) { c.metricsToken.clear(); });
  ASSERT_TRUE(closed.Running());
  pqtest::HttpResult absent =
      pqtest::HttpCall(closed.Port(), "GET", "/metrics", {{"Authorization", "Bearer " + token}});
  EXPECT_EQ(absent.status, 404);
  EXPECT_EQ(absent.body.find("pq_requests_total"), std::string::npos);
}

}  // namespace
